// Whether an observed score sum sits at an edge of its permutation support, and
// the mid-p value there, under the same rule of equal sums as the exact counts
// (exact_scores.h's equal_sum_tolerance for computed scores): the sum S is at the
// lower edge when S - min T <= tolerance, at the upper edge when max T - S <=
// tolerance, and the relabellings whose sums are within tolerance of S are the
// ones that count as equal to it.
#pragma once

#include <cstdint>

// unsettled: near an edge, but the scores could not be counted (a lattice, or
// more steps than the walk is given).
enum class edge_side { none, lower, upper, both, unsettled };

struct support_edge {
  edge_side side = edge_side::none;
  double cdf = 0.0, upper = 0.0;  // P(T < S) + P(T = S) / 2 and P(T > S) + P(T = S) / 2
};

// n scores, one stratum of n1 treated (treated[i] 1.0 or 0.0). rounded: the scores
// were computed in floating point (sums within the rounding tolerance are equal).
// At an edge, with E = P(|T - S| <= tolerance) counted over every relabelling:
//   lower edge: cdf = E / 2, upper = 1 - E / 2; upper edge: the two exchanged;
//   both (every sum counts as equal to S): 1/2 and 1/2.
// E is counted by tail_enumeration.h's walk (relative error about 1e-13); side is
// none when the sum is not at an edge.
support_edge edge_of_support(const double* score, const double* treated, int32_t n, int32_t n1, bool rounded);
