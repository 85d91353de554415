// Counting the n1-subsets of integer values whose sum T lies below or at given
// thresholds, without listing the subsets: meet in the middle (any values) and a
// table over (count, sum) (values on a narrow range). Used by exact_distribution,
// which passes n1 <= n - n1 (a larger group is counted as its complement).
#pragma once

#include <cstdint>
#include <vector>

#include "exact/exact_scores.h"

namespace wlrci::detail {

// One query: how many subsets have T < below and how many have T <= at_most.
struct count_query {
  wide_int below = 0, at_most = 0;
};
struct count_answer {
  wide_count less = 0, at_most = 0;
};

// The meet-in-the-middle lists are held to this many entries per half (n/2
// values and the rest): 2^24 sums of 8 or 16 bytes (64-bit sums when every sum
// stays below 2^61), 128 or 256 MB per half; tied lists add 4 bytes an entry.
inline constexpr int64_t half_list_limit = int64_t{1} << 24;

// Entries of the larger half's lists for (n, n1); saturates far above the limit.
int64_t half_list_entries(int32_t n, int32_t n1);

// Sums written while both halves' lists grow, held to merge_work_limit: it is
// about twice the entries when n1 is near n/2, but far more when n1 is small and
// n large (C(n/2 + 1, n1 + 1) against C(n/2, n1)).
inline constexpr int64_t merge_work_limit = int64_t{1} << 26;
int64_t merge_work(int32_t n, int32_t n1);

// Subsets in total, answers in query order. Needs both limits met.
wide_count meet_in_middle_count(const std::vector<wide_int>& value, int32_t n1,
                                const std::vector<count_query>& queries,
                                std::vector<count_answer>& answers);

// log2 of how many times fewer entries the lists with multiplicities need at
// most (from the tie groups alone; coinciding sums save more).
double tied_list_saving(const std::vector<wide_int>& value);

// The same over distinct sums with multiplicities, for values with ties; narrow:
// every sum and threshold is below 2^61 in size, so 64-bit sums serve.
wide_count tied_meet_in_middle_count(const std::vector<wide_int>& value, int32_t n1, bool narrow,
                                     const std::vector<count_query>& queries,
                                     std::vector<count_answer>& answers);

// Work of the (count, sum) table: cells times values; -1 when the table would
// exceed sum_table_cell_limit cells or its counts could exceed 127 bits.
inline constexpr int64_t sum_table_cell_limit = int64_t{1} << 22;
int64_t sum_table_work(const std::vector<wide_int>& value, int32_t n1);

wide_count sum_table_count(const std::vector<wide_int>& value, int32_t n1,
                           const std::vector<count_query>& queries,
                           std::vector<count_answer>& answers);

}  // namespace wlrci::detail
