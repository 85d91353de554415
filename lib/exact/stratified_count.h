// The exact mid-p distribution function of a stratified score sum: within each
// stratum every choice of its n1_k treated among its n_k records is equally
// likely, independently across strata, and T = sum_k T_k. Its distribution is the
// convolution of the strata's: each stratum's treated sums are listed (C(n_k,
// n1_k) of them), the strata are split into two groups, each group's lists are
// combined into all sums of one sum per stratum, and the pairs (a, b) of the two
// groups' sorted sums with a + b < S and a + b = S are counted by two pointers
// (meet in the middle over strata). Sums are the exact integers of exact_scores,
// so equal sums are equal; counts are exact.
#pragma once

#include <cstdint>
#include <vector>

#include "exact/exact_distribution.h"

namespace wlrci::detail {

// Each group's sums are held to this many (2^24 of 16 bytes: 256 MB).
inline constexpr int64_t strata_list_limit = int64_t{1} << 24;

// score and treated stratum by stratum, strata[k] records in the k-th; n1 the
// treated in all. Refused (with the sizes) when a group's sums exceed the limit.
// rounding_tolerance as for exact_mid_p.
exact_value stratified_mid_p(const double* score, const double* treated, int32_t n, int32_t n1,
                             const std::vector<int32_t>& strata, bool rounding_tolerance = false);

// The split of the strata into the two groups met in the middle: strata taken
// largest list first into the group with the smaller product (saturated at
// exact_lists::saturated). lists[k] is C(n_k, n1_k).
struct strata_split {
  std::vector<size_t> group[2];  // stratum indices, in the order their lists are combined
  int64_t product[2] = {1, 1};   // each group's number of sums
};
strata_split split_strata(const std::vector<int64_t>& lists);

// The most bytes stratified_mid_p holds at once for strata with these list
// sizes: while a group is built, the sums so far, the next stratum's list and
// their sumset live together (the first stratum's list becomes the sums in
// place), besides the first group's finished sums. 0 when it would refuse.
int64_t stratified_count_bytes(const std::vector<int64_t>& lists);

}  // namespace wlrci::detail
