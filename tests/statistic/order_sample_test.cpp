// The shifted, sorted sample position by position: the six-record example, a
// tie that only the shift creates, and a group value other than 0 and 1.
#include "statistic/order_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "support/plain_sample.h"

using namespace wlrci::detail;

namespace {

// One sample and the layout expected of it. Everything after shift is indexed by sorted position,
// and order holds record numbers counted from 1, not vector indices.
struct ordering_case {
  const char* what;
  std::vector<sample_row> rows;
  int32_t n1;
  double shift;
  std::vector<double> log_time;
  std::vector<int32_t> order;
  std::vector<double> event, treated, at_risk, treated_at_risk;
};

// The tie orders are those the permutation sort leaves, traced by hand.
const std::vector<ordering_case>& ordering_cases() {
  // Built once and returned by reference. OverwritesEverythingOfThePreviousShift takes the first
  // entry and types its n1 = 3 itself, so that case must stay first.
  static const std::vector<ordering_case> cases = {
      {"six records at shift 0: the four records with time 5 come out 1, 4, 2, 6",
       {{5, 1, 0}, {5, 0, 1}, {3, 1, 1}, {5, 0, 0}, {2, 1, 0}, {5, 1, 1}},
       3,
       0.0,
       {std::log(2.0), std::log(3.0), std::log(5.0), std::log(5.0), std::log(5.0), std::log(5.0)},
       {5, 3, 1, 4, 2, 6},
       {1, 1, 1, 0, 0, 1},
       {0, 1, 0, 0, 1, 1},
       {6, 5, 4, 3, 2, 1},
       {3, 3, 2, 2, 2, 1}},
      {"shift log 2 ties the treated time 2 with the control time 4; the treated one comes first",
       {{4, 1, 0}, {2, 0, 1}, {1, 1, 0}},
       1,
       std::log(2.0),
       {0.0, std::log(4.0), std::log(4.0)},
       {3, 2, 1},
       {1, 0, 1},
       {0, 1, 0},
       {3, 2, 1},
       {1, 1, 0}},
      {"group 2 is shifted but never counted among the treated at risk",
       {{1, 1, 2}, {2, 1, 1}, {3, 1, 0}},
       2,
       5.0,
       {std::log(3.0), 5.0, std::log(2.0) + 5.0},
       {3, 1, 2},
       {1, 1, 1},
       {0, 2, 1},
       {3, 2, 1},
       {2, 2, 2}},
      {"n1 typed larger than the treatment group: every m_i is off by the difference",
       {{1, 1, 1}, {2, 1, 0}},
       4,
       0.0,
       {0.0, std::log(2.0)},
       {1, 2},
       {1, 1},
       {1, 0},
       {2, 1},
       {4, 3}},
      {"one record", {{7, 0, 1}}, 1, -2.0, {std::log(7.0) - 2.0}, {1}, {0}, {1}, {1}, {1}},
  };
  return cases;
}

TEST(OrderSample, LaysOutEachCaseExactly) {
  // The cross-group tie needs log 2 + log 2 to equal log 4 to the last bit.
  ASSERT_EQ(std::log(2.0) + std::log(2.0), std::log(4.0));
  for (const ordering_case& c : ordering_cases()) {
    SCOPED_TRACE(c.what);
    const plain_records records = plain_rows(c.rows, c.n1);
    // The buffers are sized to the sample beforehand, and the ordering writes its results into
    // them through at.ordering().
    plain_ordered at(c.rows.size());
    ASSERT_TRUE(order_by_sort(records.view(), c.shift, at.ordering()));
    // Equality is exact because the expected values are formed as the code forms them, the
    // logarithm first and then the shift. A rounded decimal would fail here.
    EXPECT_EQ(at.log_time, c.log_time);
    EXPECT_EQ(at.order, c.order);
    EXPECT_EQ(at.event, c.event);
    EXPECT_EQ(at.treated, c.treated);
    EXPECT_EQ(at.at_risk, c.at_risk);
    // This count starts at n1 and drops by one after each position of group 1: with n1 = 3 and
    // groups 0, 1, 0, 0, 1, 1 it runs 3, 3, 2, 2, 2, 1. Group 2 lowers nothing, so the third case
    // stays at 2.
    EXPECT_EQ(at.treated_at_risk, c.treated_at_risk);
  }
}

// The same buffers serve one shift after another, so a value left over from shift 3 would show up
// when shift 0 is laid out again.
TEST(OrderSample, OverwritesEverythingOfThePreviousShift) {
  const plain_records records = plain_rows(ordering_cases()[0].rows, 3);
  plain_ordered at(records.time.size());
  ASSERT_TRUE(order_by_sort(records.view(), 0.0, at.ordering()));
  // The copy has to be taken before the next call, which writes over at.
  const plain_ordered at_zero = at;
  ASSERT_TRUE(order_by_sort(records.view(), 3.0, at.ordering()));
  // Proves that the shift in between really changed the buffers. Treated record 3 moves from
  // second place to behind every control, as log 3 + 3 = 4.10 exceeds log 5 = 1.61. Without such a
  // change the comparisons below would show nothing.
  EXPECT_NE(at.order, at_zero.order);
  ASSERT_TRUE(order_by_sort(records.view(), 0.0, at.ordering()));
  EXPECT_EQ(at.log_time, at_zero.log_time);
  EXPECT_EQ(at.order, at_zero.order);
  EXPECT_EQ(at.event, at_zero.event);
  EXPECT_EQ(at.treated, at_zero.treated);
  EXPECT_EQ(at.treated_at_risk, at_zero.treated_at_risk);
}

// Both ways of ordering report an empty sample by returning false, which is why the other tests
// assert the return value before they read the buffers. The merge also needs the groups sorted
// first, by sort_groups.
TEST(OrderSample, RefusesAnEmptySample) {
  const plain_records records = plain_rows({}, 0);
  plain_ordered at(0);
  EXPECT_FALSE(order_by_sort(records.view(), 0.0, at.ordering()));
  EXPECT_FALSE(order_by_merge(records.view(), sort_groups(records.view()), 0.0, at.ordering()));
}

}  // namespace
