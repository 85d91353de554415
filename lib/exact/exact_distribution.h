// The exact permutation distribution of the treated score sum: T is the sum of n1
// of the n scores, each of the C(n, n1) subsets equally likely, and the mid-p
// distribution function at the observed sum S is F(S) = P(T < S) + P(T = S) / 2.
#pragma once

#include <cstdint>
#include <string>

#include "exact/exact_scores.h"

namespace wlrci::detail {

enum class exact_method {
  automatic,       // the cheaper of the two for these scores
  meet_in_middle,  // any scores; n up to exact_n_for_any_group
  sum_table,       // scores on a narrow lattice (few distinct, evenly spaced values)
};

struct exact_value {
  bool done = false;
  wlrci::status refusal;  // why not, when !done
  double cdf = 0.0;     // mid-p F(S)
  double upper = 0.0;   // mid-p upper tail P(T > S) + P(T = S) / 2, from its own counts
  double p_less = 0.0, p_equal = 0.0;
  wide_count count_less = 0, count_equal = 0, count_total = 0;  // subsets, exactly
  exact_method method = exact_method::automatic;                // the one used
  // lattice: the scores were rounded to multiples of lattice_step (see
  // exact_scores.h); the exact F(S) of the unrounded scores then lies within
  // bound of cdf, bound being the probability of |T - S| <= n1 * lattice_step.
  bool lattice = false;
  double lattice_step = 1.0, bound = 0.0;
};

// The estimated time of one count of these scores in seconds, by the method
// exact_method::automatic picks: table additions at 0.2 ns, merge steps at 6 ns,
// fewer of them by the tied lists' saving where those are used (the benchmark's
// figures; within a factor of a few of the time taken). 0 for a sample beyond
// the method's limits, which the count itself refuses at once.
double exact_count_seconds(const double* score, int32_t n, int32_t n1);

// Every n1 in 0..n is counted by meet in the middle up to this n.
inline constexpr int32_t exact_n_for_any_group = 48;

// Whether meet in the middle takes (n, n1) within its memory limit, whatever
// the scores (larger n is within it when n1 or n - n1 is small).
bool exact_within_limit(int32_t n, int32_t n1);

// treated[i] is 1.0 for a treated record and 0.0 otherwise, n1 of them; S is
// their score sum, formed on the same exact integers as every T.
// rounding_tolerance: the scores come from floating-point arithmetic, and sums
// within equal_sum_tolerance of S count as equal to it (exact_scores.h).
exact_value exact_mid_p(const double* score, const double* treated, int32_t n, int32_t n1,
                        exact_method method = exact_method::automatic, bool rounding_tolerance = false);

}  // namespace wlrci::detail
