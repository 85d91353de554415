// The relabellings beyond an observed sum, counted one group of subsets at a time
// while they are few: how many of the within-stratum relabellings give a treated
// sum T above S and how many give T = S, on exact integer scores (exact_scores.h),
// so that equal sums are equal whatever the order of addition.
#pragma once

#include <cstdint>
#include <vector>

#include "exact/exact_scores.h"

// One stratum's integer scores and its number of treated records.
struct counted_stratum {
  std::vector<wide_int> value;
  int32_t n1 = 0;
};

struct tail_enumeration {
  bool done = false;  // false: more than the limit lie at or above S (counts partial)
  int64_t above = 0, equal = 0;
};

// Counts the subsets (one n1_k-subset per stratum) with T >= S while above + equal
// stays within limit. Branch and bound over the scores sorted from the largest: a
// branch whose largest reachable sum is below S is dropped, one whose smallest is
// above S is counted whole by its binomial coefficients; the nodes visited are
// bounded by a multiple of the limit, so a call costs O(limit * n) at most.
tail_enumeration count_at_or_above(const std::vector<counted_stratum>& strata, wide_int S, int64_t limit);
