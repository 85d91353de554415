// Where t_hat is 0 the command line takes the tail formula's limit,
// 1/2 + phi(0) k3 / (6 k2^(3/2)): on small unbalanced samples whose observed sum
// is its null mean, the limit is nearer the exact mid-p value (every relabelling
// counted) than 1/2 is, and it is the formula's own limit as the sum approaches
// the mean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "saddlepoint/saddle_tail.h"
#include "saddlepoint/solver.h"
#include "support/exact_distribution.h"
#include "support/plain_sample.h"

using namespace wlrci::detail;

namespace {

// The command line's rules: the limit, not a refusal, at t_hat = 0.
solved_tail saddle_at(const std::vector<double>& scores, int32_t n1, double observed) {
  return classic_tail(scores, n1, observed, orientation::distribution_function, true);
}

struct limit_case {
  std::vector<double> scores;
  int32_t n1;
  double mean;  // n1 / n times the sum of the scores, reached by some relabelling
};

TEST(ZeroTHatLimit, IsNearerTheExactMidPThanOneHalf) {
  const limit_case cases[] = {
      {{0, 0, 0, 0, 0, 0, 1, 1, 4}, 3, 2},
      {{-1, -1, -1, -1, 0, 0, 2, 6}, 2, 1},
      {{0, 0, 0, 1, 1, 2, 3, 5, 8, 10}, 2, 6},
      {{-3, -2, -1, 0, 0, 0, 1, 9}, 6, 3},
      {{-4, -1, -1, -1, 0, 0, 1, 1, 2, 3, 6, 12}, 4, 6},
      {{0, 0, 0, 0, 0, 1, 2, 2, 3, 4, 4, 8}, 3, 6},
      {{0, 0, 0, 0, 0, 1, 2, 2, 3, 4, 4, 8}, 8, 16},
  };
  for (const limit_case& c : cases) {
    const solved_tail run = saddle_at(c.scores, c.n1, c.mean);
    const probability limit = run.tail.tails.saddle;
    ASSERT_EQ(run.solution.t_hat, 0.0);
    ASSERT_TRUE(run.tail.limit_used);
    ASSERT_TRUE(limit.available());
    const double exact = exact_mid_p_cdf(c.scores, c.n1, c.mean);
    std::printf("n %zu n1 %d: exact mid-p %.4f, limit %.4f, 0.5 off by %.4f, limit off by %.4f\n",
                c.scores.size(), c.n1, exact, limit.value, std::fabs(0.5 - exact), std::fabs(limit.value - exact));
    EXPECT_LT(std::fabs(limit.value - exact), std::fabs(0.5 - exact)) << c.scores.size() << " " << c.n1;
  }
}

TEST(ZeroTHatLimit, IsTheFormulasLimitAtTheMeanAndOneHalfWhenBalanced) {
  const std::vector<double> scores = {-0.9, -0.5, -0.2, 0.1, 0.3, 0.35, 1.4, 2.9};
  for (const int32_t n1 : {2, 3, 4, 6}) {
    double total = 0.0;
    for (double a : scores) total += a;
    const double mean = static_cast<double>(n1) * total / static_cast<double>(scores.size());
    const solved_tail at_mean = saddle_at(scores, n1, mean);
    const probability limit = at_mean.tail.tails.saddle;
    ASSERT_TRUE(at_mean.tail.limit_used);
    // The formula on either side of the mean, close enough for t_hat to be
    // nonzero but small: its average tends to the limit (the linear term cancels).
    const double step = 1e-3;
    const solved_tail below = saddle_at(scores, n1, mean - step), above = saddle_at(scores, n1, mean + step);
    const probability low = below.tail.tails.saddle, high = above.tail.tails.saddle;
    ASSERT_NE(below.solution.t_hat, 0.0);
    ASSERT_TRUE(low.available() && high.available());
    EXPECT_NEAR((low.value + high.value) / 2.0, limit.value, 2e-4) << n1;
    if (2 * n1 == static_cast<int32_t>(scores.size())) {
      EXPECT_EQ(limit.value, 0.5);
    }
  }
}

}  // namespace
