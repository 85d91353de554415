// The permutation law beyond an observed sum, counted one group of relabellings at
// a time while the groups are few: P(T > S) and P(T = S) for the treated sum T of
// one n1_k-subset per stratum, every product of subsets equally likely, on exact
// integer scores (exact_scores.h), so that equal sums are equal whatever the order
// of addition. Equal scores are taken together: choosing m of a value held c times
// is one step of weight C(c, m), so a law of few distinct scores costs few steps
// however many records hold them.
#pragma once

#include <cstdint>
#include <vector>

#include "exact/exact_scores.h"

namespace wlrci::detail {

// One stratum: its distinct integer scores with how many records hold each, and
// its number of treated records.
struct counted_stratum {
  std::vector<wide_int> value;
  std::vector<int32_t> count;
  int32_t n1 = 0;
};

// One stratum's scores grouped (any order in, largest first out).
counted_stratum group_scores(std::vector<wide_int> values, int32_t n1);

struct tail_enumeration {
  bool done = false;  // false: the walk needed more than the step limit (nothing counted)
  double above = 0.0, equal = 0.0;  // P(T > S) and P(T = S)
};

// Branch and bound over the distinct scores from the largest, stratum after
// stratum: a branch whose largest reachable sum is below S is dropped, one whose
// smallest is above S (or whose sums are all S) is added whole; at most
// step_limit steps. Each probability is a sum of positive terms
// exp(sum log C(c, m) + log C(rest) - log_total) through lgamma: relative error
// about 1e-13 (at n = 10,000, where log_total is about 7,000, about 1e-12).
// Sums within tolerance of S count as equal to it (exact_scores.h's
// equal_sum_tolerance for computed scores, 0 for exact ones).
tail_enumeration count_at_or_above(const std::vector<counted_stratum>& strata, wide_int S,
                                   int64_t step_limit, wide_int tolerance = 0);

}  // namespace wlrci::detail
