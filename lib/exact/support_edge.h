// Whether an observed score sum sits at an edge of its permutation support, and
// the mid-p value there, under the same rule of equal sums as the exact counts
// (exact_scores.h's equal_sum_tolerance for computed scores): the sum S is at the
// lower edge when S - min T <= tolerance, at the upper edge when max T - S <=
// tolerance, and the relabellings whose sums are within tolerance of S are the
// ones that count as equal to it. The treated labels are exchangeable within
// each of K >= 1 strata (one stratum: the unstratified test), T = sum_k T_k, and
// min T (max T) is the sum of each stratum's n1_k smallest (largest) scores.
#pragma once

#include <cstdint>

namespace wlrci::detail {

enum class edge_side { none, lower, upper, both };

struct support_edge {
  edge_side side = edge_side::none;
  double cdf = 0.0, upper = 0.0;  // P(T < S) + P(T = S) / 2 and P(T > S) + P(T = S) / 2
};

// n scores stratum by stratum: stratum k holds records stratum_start[k] ..
// stratum_start[k + 1] - 1 (stratum_start[0] = 0, stratum_start[strata] = n);
// treated[i] is 1.0 for a treated record, else 0.0. rounded: the scores were
// computed in floating point (sums within the rounding tolerance are equal).
// At an edge, with E = P(|T - S| <= tolerance) counted over every relabelling
// within strata:
//   lower edge: cdf = E / 2, upper = 1 - E / 2; upper edge: the two exchanged;
//   both (every sum counts as equal to S): 1/2 and 1/2.
// E is counted by tail_enumeration.h's walk (relative error about 1e-13). Where
// the scores cannot be counted so (a lattice, or more steps than the walk is
// given), the edges are taken by exact comparisons of the scores instead (see
// support_edge.cpp). side is none when the sum is not at an edge.
support_edge edge_of_support(const double* score, const double* treated, const int32_t* stratum_start,
                             int32_t strata, bool rounded);

}  // namespace wlrci::detail
