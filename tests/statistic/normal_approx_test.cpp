// The score variance term by term in its order of operations, the positions
// that never enter it, its verdict when it is not positive, and the two
// orientations of the normal probability.
#include "statistic/normal_approx.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "numlib/normal_cdf.h"
#include "support/plain_sample.h"

using namespace wlrci::detail;

namespace {

// The four vectors run in parallel, one entry per sorted position, and the test below also passes
// m[0] as n1. The expected variance is compared to the last bit.
struct variance_case {
  const char* what;
  const char* code;
  std::vector<double> d, z, r, m;
  double variance;
};

TEST(NormalApprox, VarianceOfOrderedSamples) {
  // sqrt(3) squared is not exactly 3 in double arithmetic, so the term is built in the same order
  // of operations as the tested code. Shortening it to 2.0 / 3.0 could change the last bit and
  // fail the exact comparison.
  const double twr_term = ((std::pow(std::sqrt(3.0), 2.0) * 1.0) * 1.0 / 3.0) * (1.0 - (1.0 / 3.0));
  // With weight 1 an event adds m / r * (1 - m / r): the first case is 2/4 * (1 - 2/4) = 0.25.
  // Sums are left as expressions, since a rounded decimal would not compare equal.
  const variance_case cases[] = {
      {"lgr event with m = 2, r = 4 gives 0.25", "lgr", {1, 0, 0, 0}, {0, 1, 1, 0}, {4, 3, 2, 1},
       {2, 2, 1, 0}, 0.25},
      {"an event at the last position never enters, even with m_n > r_n", "lgr", {1, 0, 0, 1},
       {0, 0, 0, 0}, {4, 3, 2, 1}, {2, 2, 2, 2}, 0.25},
      {"m_i = 0 once no treated record remains: position 3 adds nothing", "lgr", {1, 1, 1, 0},
       {1, 1, 0, 0}, {4, 3, 2, 1}, {2, 1, 0, 0}, ((1.0 / 3.0) * (1.0 - (1.0 / 3.0))) + 0.25},
      {"m_i = r_i once only treated records remain: position 3 adds nothing", "lgr",
       {1, 1, 1, 0}, {0, 0, 1, 1}, {4, 3, 2, 1}, {2, 2, 2, 1},
       ((2.0 / 3.0) * (1.0 - (2.0 / 3.0))) + 0.25},
      {"ghn weight squared: 4^2 * 1 / 4 * (1 - 1/4)", "ghn", {1, 0, 0, 0}, {1, 0, 0, 0},
       {4, 3, 2, 1}, {1, 0, 0, 0}, 3.0},
      {"twr: pow(sqrt 3, 2) carried through each step in turn", "twr", {0, 1, 0, 0}, {0, 0, 0, 1},
       {4, 3, 2, 1}, {1, 1, 1, 1}, twr_term + 0.0},
      {"n1 above the data makes m_i > r_i and the variance negative", "lgr", {0, 1, 0}, {0, 1, 0},
       {3, 2, 1}, {3, 3, 2}, (1.0 * 3.0 / 2.0) * (1.0 - 3.0 / 2.0)},
  };
  for (const variance_case& c : cases) {
    SCOPED_TRACE(c.what);
    const scored_sample s =
        classic_scored(ordered_positions(c.d, c.z, c.r, c.m), static_cast<int32_t>(c.m[0]), c.code);
    EXPECT_EQ(s.variance, c.variance);
    // Only a positive variance has a square root to divide by. The last case, 3/2 * (1 - 3/2) =
    // -0.75, takes the other branch, where the probability must be refused with its reason.
    if (c.variance > 0.0) {
      EXPECT_EQ(s.z, s.totals.score_sum / std::sqrt(c.variance));
    } else {
      EXPECT_EQ(normal_probability(s.z, s.variance, true).why, unavailable_reason::variance_not_positive);
    }
  }
}

// No variance, no normal probability: the verdict is the same in both
// orientations and no NaN reaches z_norm.
TEST(NormalApprox, VarianceNotPositiveIsUnavailable) {
  // Here variance is the value for weight 1; the test scales it by the squared weight at the
  // second position, the only one that contributes.
  struct sample_case {
    const char* what;
    std::vector<sample_row> rows;
    int32_t n1;
    double variance;
  };
  // In the second case the typed n1 = 3 gives 3 of 3 treated at risk at time 1, which adds 0, and
  // 3 of 2 at time 2, which adds 3/2 * (1 - 3/2) = -0.75. In the first there are no events, so
  // nothing is added.
  const sample_case cases[] = {
      {"every record censored", {{1, 0, 0}, {2, 0, 1}, {3, 0, 1}, {4, 0, 0}}, 2, 0.0},
      {"typed n1 = 3 with one treated record", {{1, 1, 0}, {2, 1, 1}, {3, 0, 0}}, 3, -0.75},
  };
  for (const sample_case& c : cases) {
    SCOPED_TRACE(c.what);
    const scored_sample s = classic_scored(c.rows, c.n1, "gwl", 0.0);
    EXPECT_EQ(s.variance, c.variance * std::pow(s.at.weight[1], 2.0));
    EXPECT_TRUE(std::isfinite(s.z));
    for (const bool upper : {true, false}) {
      const probability prob = normal_probability(s.z, s.variance, upper);
      EXPECT_FALSE(prob.available());
      EXPECT_EQ(prob.why, unavailable_reason::variance_not_positive);
    }
  }
}

TEST(NormalApprox, UpperTailAndDistributionFunctionAddToOne) {
  // Four treated records match n1 = 4. The outer shifts separate the groups completely: at -2 the
  // latest treated time, log 5 - 2 = -0.39, lies below the earliest control, log 2 = 0.69, and at
  // 3 the earliest treated, log 1 + 3, lies above log 5 = 1.61. At 0 four records of both groups
  // tie at time 5.
  const std::vector<sample_row> rows = {{5, 1, 0}, {5, 0, 1}, {3, 1, 1}, {5, 0, 0},
                                        {2, 1, 0}, {5, 1, 1}, {1, 1, 1}, {4, 1, 0}};
  for (const double shift : {-2.0, -0.5, 0.0, 0.7, 3.0}) {
    const scored_sample s = classic_scored(rows, 4, "flh", shift);
    const probability upper = normal_probability(s.z, s.variance, true);
    const probability cdf = normal_probability(s.z, s.variance, false);
    ASSERT_TRUE(upper.available() && cdf.available()) << "shift " << shift;
    EXPECT_EQ(cdf.value, DNORDF(s.z));
    // The upper tail is one minus the distribution function, not DNORDF(-z), which may differ in
    // the last bits. Exact equality pins that choice.
    EXPECT_EQ(upper.value, 1.0 - DNORDF(s.z));
    EXPECT_NEAR(upper.value + cdf.value, 1.0, DBL_EPSILON) << "shift " << shift;
  }
}

}  // namespace
