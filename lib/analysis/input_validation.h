// Input validation: what the library refuses in its observations and options,
// found before any arithmetic.
#pragma once

#include <string>

#include "wlrci.h"

namespace wlrci::detail {

// The first problem of the test, fh's exponents, the observations (see
// wlrci::observations_problem), the level and the classic rules' limits (95 %
// two-sided, no strata), in that order (bad_input, or one_group); ok when
// there is none.
wlrci::status input_problem(const wlrci::observations& data, const wlrci::options& opts);

}  // namespace wlrci::detail
