// N! as the single-precision value nearest to it, for N = 0..34 (34! is the
// largest factorial below the single-precision maximum).
#pragma once

#include <cstdint>

#include "numlib/library_error.h"

namespace wlrci::detail {

inline constexpr int32_t factorial_limit = 34;

// On N < 0 or N > 34 fills error (codes 5 and 4, routine "fac") and returns 0.
float FAC(int32_t N, routine_error& error);

}  // namespace wlrci::detail
