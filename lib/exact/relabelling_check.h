// A Monte Carlo check of the exact distribution: N random relabellings, each a
// uniformly random choice of n1 of the n records as treated, estimate the mid-p
// F(S) by (#(T < S) + #(T = S) / 2) / N, with standard error sqrt(p (1 - p) / N).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wlrci.h"

namespace wlrci::detail {

struct relabelling_tally {
  bool done = false;
  wlrci::status refusal;  // why not, when !done
  double cdf = 0.0, se = 0.0;
  int64_t relabellings = 0, less = 0, equal = 0;
  bool lattice = false;  // sums compared on rounded scores, as in exact_value
  double lattice_step = 1.0;
};

// Relabellings per block: each block draws from its own generator, seeded from
// (seed, point_id, block index), so the counts do not depend on threads.
inline constexpr int64_t relabelling_block = 4096;

// Same arguments as exact_mid_p; threads <= 1 runs in the caller's thread.
relabelling_tally relabelling_check(const double* score, const double* treated, int32_t n, int32_t n1,
                              int64_t relabellings, uint64_t seed, uint64_t point_id,
                              int threads, bool rounding_tolerance = false);
// Relabelling within strata: the records lie stratum by stratum, strata[k]
// records in the k-th, and each relabelling draws within every stratum as many
// treated as it has.
relabelling_tally relabelling_check(const double* score, const double* treated, int32_t n, int32_t n1,
                              const std::vector<int32_t>& strata, int64_t relabellings, uint64_t seed,
                              uint64_t point_id, int threads, bool rounding_tolerance = false);

}  // namespace wlrci::detail
