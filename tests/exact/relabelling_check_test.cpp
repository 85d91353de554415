// Random relabellings against the exact distribution: within four standard
// errors over several seeds, a spread over many seeds that matches
// sqrt(p (1 - p) / N), sums that tie as reals counted as ties, and the same
// counts whatever the number of threads.
#include "exact/relabelling_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "exact/exact_distribution.h"

using namespace wlrci::detail;

namespace {

struct check_sample {
  std::vector<double> score, treated;
  int32_t n, n1;
};

// Scores with repeats (every third one shared), n1 treated picked by a seed.
check_sample make_sample(int32_t n, int32_t n1, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  check_sample s{{}, std::vector<double>(static_cast<size_t>(n), 0.0), n, n1};
  for (int32_t i = 0; i < n; ++i) s.score.push_back(i % 3 == 2 ? s.score.back() : u(random));
  for (int32_t i = 0; i < n1; ++i) s.treated[static_cast<size_t>(i)] = 1.0;
  std::shuffle(s.treated.begin(), s.treated.end(), random);
  return s;
}

TEST(RelabellingCheck, WithinFourStandardErrorsOfTheExactValue) {
  struct size_case {
    int32_t n, n1;
  };
  for (const size_case c : {size_case{16, 8}, {16, 11}, {15, 3}, {40, 20}}) {
    for (uint64_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(testing::Message() << "n " << c.n << " n1 " << c.n1 << " seed " << seed);
      const check_sample s = make_sample(c.n, c.n1, 100 * seed + c.n);
      const exact_value e = exact_mid_p(s.score.data(), s.treated.data(), s.n, s.n1);
      ASSERT_TRUE(e.done);
      const relabelling_tally v =
          relabelling_check(s.score.data(), s.treated.data(), s.n, s.n1, 20000, seed, 7, 2);
      ASSERT_TRUE(v.done);
      EXPECT_EQ(v.relabellings, 20000);
      EXPECT_EQ(v.se, std::sqrt(v.cdf * (1.0 - v.cdf) / 20000.0));
      EXPECT_LE(std::fabs(v.cdf - e.cdf), 4.0 * v.se) << e.cdf << " " << v.cdf;
    }
  }
}

TEST(RelabellingCheck, SpreadOverSeedsIsTheStandardError) {
  // Distinct scores, so that T = S only for the observed subset itself
  // (probability 1 / C(16, 8)): the estimate is a binomial proportion.
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> score(16), treated(16, 0.0);
  for (double& a : score) a = u(random);
  for (int i = 0; i < 8; ++i) treated[static_cast<size_t>(2 * i)] = 1.0;
  const double p = exact_mid_p(score.data(), treated.data(), 16, 8).cdf;
  ASSERT_GT(p, 0.2);
  ASSERT_LT(p, 0.8);

  const int64_t per_run = 2000;
  const int runs = 400;
  double sum = 0.0, sum_sq = 0.0;
  for (int r = 0; r < runs; ++r) {
    const relabelling_tally v =
        relabelling_check(score.data(), treated.data(), 16, 8, per_run, 1000 + r, 0, 1);
    sum += v.cdf;
    sum_sq += v.cdf * v.cdf;
  }
  const double mean = sum / runs, sd = std::sqrt((sum_sq - runs * mean * mean) / (runs - 1));
  const double se = std::sqrt(p * (1.0 - p) / per_run);
  // The sample standard deviation of 400 runs has a relative error of about
  // 1 / sqrt(800) = 3.5%: 15% is over four of those.
  EXPECT_NEAR(sd / se, 1.0, 0.15);
  EXPECT_NEAR(mean, p, 4.0 * se / std::sqrt(runs));
}

TEST(RelabellingCheck, SumsEqualAsRealsCountAsEqual) {
  // (0.1 + 0.2) + 0.3 != (0.3 + 0.2) + 0.1 in double arithmetic, but 8 of the
  // 20 subsets add the same three doubles: P(T = S) = 0.4.
  const std::vector<double> score = {0.1, 0.2, 0.3, 0.3, 0.2, 0.1};
  const std::vector<double> treated = {1, 1, 1, 0, 0, 0};
  const int64_t relabellings = 50000;
  const relabelling_tally v =
      relabelling_check(score.data(), treated.data(), 6, 3, relabellings, 3, 0, 1);
  const double p_equal = static_cast<double>(v.equal) / relabellings;
  EXPECT_NEAR(p_equal, 0.4, 4.0 * std::sqrt(0.4 * 0.6 / relabellings));
}

TEST(RelabellingCheck, SameSeedSameCountsOnAnyThreadCount) {
  const check_sample s = make_sample(300, 120, 9);
  // Not a whole number of blocks, so the last block is short.
  const int64_t relabellings = 5 * relabelling_block + 123;
  const relabelling_tally one =
      relabelling_check(s.score.data(), s.treated.data(), s.n, s.n1, relabellings, 42, 17, 1);
  const relabelling_tally eight =
      relabelling_check(s.score.data(), s.treated.data(), s.n, s.n1, relabellings, 42, 17, 8);
  EXPECT_EQ(one.less, eight.less);
  EXPECT_EQ(one.equal, eight.equal);
  EXPECT_EQ(one.cdf, eight.cdf);
  // Another point or another seed draws other relabellings.
  const relabelling_tally other_point =
      relabelling_check(s.score.data(), s.treated.data(), s.n, s.n1, relabellings, 42, 18, 8);
  const relabelling_tally other_seed =
      relabelling_check(s.score.data(), s.treated.data(), s.n, s.n1, relabellings, 43, 17, 8);
  EXPECT_NE(one.less, other_point.less);
  EXPECT_NE(one.less, other_seed.less);
}

TEST(RelabellingCheck, Refusals) {
  const double score[] = {1.0, 2.0, 3.0}, nan_score[] = {1.0, std::nan(""), 3.0};
  const double one[] = {1, 0, 0}, half[] = {1, 0.5, 0};
  EXPECT_FALSE(relabelling_check(score, one, 3, 1, 0, 1, 1, 1).done);
  EXPECT_FALSE(relabelling_check(score, half, 3, 1, 10, 1, 1, 1).done);
  EXPECT_FALSE(relabelling_check(score, one, 3, 2, 10, 1, 1, 1).done);
  const relabelling_tally v = relabelling_check(nan_score, one, 3, 1, 10, 1, 1, 1);
  EXPECT_FALSE(v.done);
  EXPECT_EQ(v.refusal.reason, wlrci::failure::scores_not_finite);
  EXPECT_EQ(v.refusal.message, "a score is not finite");
}

}  // namespace
