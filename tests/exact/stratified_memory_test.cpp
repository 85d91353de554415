// The memory a stratified exact count holds at once, worked out by hand from
// its plan: the strata split largest list first into the group with the smaller
// product, the first list of a group becoming its sums in place, and each later
// one living beside the sums so far and their sumset.
#include <gtest/gtest.h>

#include "exact/stratified_count.h"

using namespace wlrci::detail;

namespace {

TEST(StratifiedCountMemory, FollowsThePlanOfTheCount) {
  // 26, 6 and 6 records, half treated: C(26, 13) = 10400600 sums in one group
  // (in place), then 20 and, beside those 20, 20 more and their 400 sums.
  EXPECT_EQ(stratified_count_bytes({10400600, 20, 20}), 16 * (10400600 + 20 + 20 + 400));
  // 6, 5, 4, 3: groups {6, 3} (6, then 6 + 3 + 18 live) and {5, 4} beside the
  // first group's 18 sums (18 + 5, then 18 + 5 + 4 + 20).
  const strata_split split = split_strata({6, 5, 4, 3});
  EXPECT_EQ(split.group[0], (std::vector<size_t>{0, 3}));
  EXPECT_EQ(split.group[1], (std::vector<size_t>{1, 2}));
  EXPECT_EQ(stratified_count_bytes({6, 5, 4, 3}), 16 * (18 + 5 + 4 + 20));
  // A count the method refuses (a group over 2^24 sums) takes nothing.
  EXPECT_EQ(stratified_count_bytes({int64_t{1} << 25, 2}), 0);
}

}  // namespace
