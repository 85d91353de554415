// The stratified saddlepoint on its own terms: one stratum is today's unstratified
// approximation; the solver meets its K + 1 equations and the tail its dense
// formula, on many strata too; invariances the conditional law has; the removable
// limit at t_hat = 0; and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "workspace/run_context.h"
#include "numlib/normal_cdf.h"
#include "saddlepoint/saddle_tail.h"
#include "saddlepoint/solver.h"
#include "saddlepoint/stratified_saddle.h"
#include "strata/strata_support.h"
#include "support/plain_sample.h"

using namespace wlrci::detail;

namespace {

// Today's unstratified approximation of P(S <= s) for one set of scores.
probability unstratified_cdf(const std::vector<double>& scores, int32_t n1, double s) {
  return classic_tail(scores, n1, s, orientation::distribution_function).tail.tails.saddle;
}

// Random strata of log-rank scores, sizes in [lo, hi], treated counts in 1..n-1.
strata_sample random_strata(int32_t count, int32_t lo, int32_t hi, std::mt19937_64& random) {
  strata_sample sample;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t n = lo + static_cast<int32_t>(random() % static_cast<uint64_t>(hi - lo + 1));
    std::vector<double> a;
    do a = logrank_scores(n, 0.75, random);
    while (a.front() == a.back());
    sample.score.push_back(a);
    sample.n1.push_back(1 + static_cast<int32_t>(random() % static_cast<uint64_t>(n - 1)));
  }
  return sample;
}

TEST(StratifiedSaddle, OneStratumIsTheUnstratifiedApproximation) {
  std::mt19937_64 random(101);
  int compared = 0, limits = 0;
  for (int data_set = 0; data_set < 40; ++data_set) {
    const strata_sample sample = random_strata(1, 4, 40, random);
    const std::vector<double>& a = sample.score[0];
    const int32_t n1 = sample.n1[0];
    // observed sums of random relabellings, and the null mean itself
    std::vector<double> sums = {sample.null_mean()};
    for (int i = 0; i < 5; ++i) sums.push_back(random_sum(sample, random));
    for (const double s : sums) {
      SCOPED_TRACE("data set " + std::to_string(data_set) + ", S = " + std::to_string(s));
      const stratified_saddle_value v = stratified_saddle_cdf(sample.view(), s);
      const probability today = unstratified_cdf(a, n1, s);
      if (today.why == unavailable_reason::t_hat_zero) {
        // today refuses; the limit is returned instead
        EXPECT_TRUE(v.limit_used && v.why == wlrci::unavailable_reason::none);
        ++limits;
        continue;
      }
      ASSERT_EQ(today.available(), v.why == wlrci::unavailable_reason::none && !v.limit_used);
      if (!today.available()) continue;
      EXPECT_NEAR(v.cdf, today.value, 1e-12);
      ++compared;
    }
  }
  EXPECT_GT(compared, 150);
  EXPECT_GT(limits, 20);
}

// K_s and K_t at a point, straight from pi_i = p e_i / (1 - p + p e_i).
struct gradient {
  std::vector<double> count;
  double score = 0.0;
};
gradient gradient_at(const strata_sample& sample, const std::vector<double>& s, double t) {
  gradient g;
  for (size_t k = 0; k < sample.score.size(); ++k) {
    const double p = static_cast<double>(sample.n1[k]) / static_cast<double>(sample.score[k].size());
    double count = 0.0;
    for (const double a : sample.score[k]) {
      const double e = std::exp(s[k] + t * a);
      const double pi = p * e / (1.0 - p + p * e);
      count += pi;
      g.score += a * pi;
    }
    g.count.push_back(count);
  }
  return g;
}

// The tail from the dense (K + 1) x (K + 1) Hessian and its determinant by
// Gaussian elimination with partial pivoting, at the solver's point.
double dense_cdf(const strata_sample& sample, const stratified_saddlepoint& hat, double observed) {
  const size_t count = sample.score.size(), dim = count + 1;
  std::vector<std::vector<double>> h(dim, std::vector<double>(dim, 0.0));
  double k_hat = 0.0, det_null = 1.0;
  for (size_t k = 0; k < count; ++k) {
    const double n = static_cast<double>(sample.score[k].size());
    const double p = sample.n1[k] / n;
    det_null *= n * p * (1.0 - p);
    for (const double a : sample.score[k]) {
      const double e = std::exp(hat.s_hat[k] + hat.t_hat * a);
      const double pi = p * e / (1.0 - p + p * e), v = pi * (1.0 - pi);
      k_hat += std::log(1.0 - p + p * e);
      h[k][k] += v;
      h[k][count] += a * v;
      h[count][k] += a * v;
      h[count][count] += a * a * v;
    }
    k_hat -= hat.s_hat[k] * sample.n1[k];
  }
  k_hat -= hat.t_hat * observed;
  double det = 1.0;
  for (size_t c = 0; c < dim; ++c) {
    size_t pivot = c;
    for (size_t r = c + 1; r < dim; ++r) {
      if (std::fabs(h[r][c]) > std::fabs(h[pivot][c])) pivot = r;
    }
    if (pivot != c) {
      std::swap(h[pivot], h[c]);
      det = -det;
    }
    det *= h[c][c];
    for (size_t r = c + 1; r < dim; ++r) {
      const double f = h[r][c] / h[c][c];
      for (size_t j = c; j < dim; ++j) h[r][j] -= f * h[c][j];
    }
  }
  const double w = std::copysign(std::sqrt(-2.0 * k_hat), hat.t_hat);
  const double u = hat.t_hat * std::sqrt(std::fabs(det) / det_null);
  const double phi = std::exp(-w * w / 2.0) / std::sqrt(2.0 * 3.141592654);
  return DNORDF(w) + phi * (1.0 / w - 1.0 / u);
}

// Many strata: the Newton point solves every equation, in a handful of steps
// however many strata there are, and the tail equals the dense formula.
TEST(StratifiedSaddle, SolvesTheEquationsAndMatchesTheDenseFormula) {
  struct size_case {
    int32_t strata, lo, hi;
  };
  const size_case cases[] = {{2, 3, 8}, {5, 5, 30}, {20, 50, 50}, {200, 3, 10}};
  std::mt19937_64 random(202);
  for (const size_case& c : cases) {
    for (int data_set = 0; data_set < 5; ++data_set) {
      SCOPED_TRACE(std::to_string(c.strata) + " strata, data set " + std::to_string(data_set));
      const strata_sample sample = random_strata(c.strata, c.lo, c.hi, random);
      const double s = interior_sum(sample, random);
      const stratified_saddlepoint hat = solve_stratified_saddlepoint(sample.view(), s);
      ASSERT_FALSE(hat.failed);
      EXPECT_LE(hat.iterations, 12);
      const gradient g = gradient_at(sample, hat.s_hat, hat.t_hat);
      for (size_t k = 0; k < sample.score.size(); ++k) {
        EXPECT_NEAR(g.count[k], sample.n1[k], 1e-7) << "stratum " << k;
      }
      EXPECT_NEAR(g.score, s, 1e-7);
      const stratified_saddle_value v = stratified_saddle_cdf(sample.view(), s);
      ASSERT_TRUE(v.why == wlrci::unavailable_reason::none && !v.limit_used);
      EXPECT_EQ(v.t_hat, hat.t_hat);
      EXPECT_NEAR(v.cdf, dense_cdf(sample, hat, s), 1e-10);
    }
  }
}

// The conditional law is unchanged by (a) a stratum whose scores are all equal, which
// adds n1_k a to S and no spread, (b) a shift c_k of one stratum's scores with S moved
// by n1_k c_k, (c) one positive scale of every score and S; and (d) negating every
// score and S reflects it: F becomes 1 - F. (a), (c) and (d) leave the Newton path
// the same up to its coordinates, so they hold to rounding.
TEST(StratifiedSaddle, InvariancesOfTheConditionalLaw) {
  std::mt19937_64 random(303);
  for (int data_set = 0; data_set < 30; ++data_set) {
    SCOPED_TRACE("data set " + std::to_string(data_set));
    const strata_sample sample = random_strata(1 + data_set % 4, 4, 25, random);
    const double s = interior_sum(sample, random);
    const stratified_saddle_value base = stratified_saddle_cdf(sample.view(), s);
    ASSERT_TRUE(base.why == wlrci::unavailable_reason::none && !base.limit_used);

    strata_sample constant = sample;
    constant.score.push_back(std::vector<double>(6, 0.75));
    constant.n1.push_back(2);
    const stratified_saddle_value with_constant =
        stratified_saddle_cdf(constant.view(), s + 2 * 0.75);
    ASSERT_TRUE(with_constant.why == wlrci::unavailable_reason::none && !with_constant.limit_used);
    EXPECT_NEAR(with_constant.cdf, base.cdf, 1e-9);

    strata_sample shifted = sample;
    double moved = s;
    for (size_t k = 0; k < shifted.score.size(); ++k) {
      const double c = 0.5 + 1.5 * static_cast<double>(k);
      for (double& a : shifted.score[k]) a += c;
      moved += shifted.n1[k] * c;
    }
    const stratified_saddle_value after_shift = stratified_saddle_cdf(shifted.view(), moved);
    ASSERT_TRUE(after_shift.why == wlrci::unavailable_reason::none && !after_shift.limit_used);
    // the Newton path changes (s_k moves by -t c_k), and the returned point is
    // within the last sub-tolerance step of the saddlepoint, not at it
    EXPECT_NEAR(after_shift.cdf, base.cdf, 1e-6);

    strata_sample scaled = sample, negated = sample;
    for (auto& stratum : scaled.score) {
      for (double& a : stratum) a *= 3.0;
    }
    for (auto& stratum : negated.score) {
      for (double& a : stratum) a = -a;
    }
    const stratified_saddle_value after_scale = stratified_saddle_cdf(scaled.view(), 3.0 * s);
    ASSERT_TRUE(after_scale.why == wlrci::unavailable_reason::none && !after_scale.limit_used);
    EXPECT_NEAR(after_scale.cdf, base.cdf, 1e-9);
    const stratified_saddle_value reflected = stratified_saddle_cdf(negated.view(), -s);
    ASSERT_TRUE(reflected.why == wlrci::unavailable_reason::none && !reflected.limit_used);
    EXPECT_NEAR(reflected.cdf, 1.0 - base.cdf, 1e-9);
  }
}

// One stratum, scores 0, 0, 0, 1, one treated (p = 1/4), S = the mean 1/4:
// kappa2 = (3/16)(3 (1/4)^2 + (3/4)^2) = 9/64, kappa3 = (3/16)(1/2)(-3/64 + 27/64) = 9/256,
// kappa3 / (6 kappa2^(3/2)) = 1/9, F = 1/2 + phi(0) / 9. Two strata of it: the cumulants
// double, the ratio falls by sqrt(2).
TEST(StratifiedSaddle, LimitAtZeroTHatByHand) {
  const std::vector<double> a = {0.0, 0.0, 0.0, 1.0};
  const double phi0 = 1.0 / std::sqrt(2.0 * 3.141592654);
  struct limit_case {
    std::vector<stratum_scores> strata;
    double s, expected;
  };
  const limit_case cases[] = {
      {{{a.data(), 4, 1}}, 0.25, 0.5 + phi0 / 9.0},
      {{{a.data(), 4, 1}, {a.data(), 4, 1}}, 0.5, 0.5 + phi0 / (9.0 * std::sqrt(2.0))},
  };
  for (const limit_case& c : cases) {
    const stratified_saddle_value v = stratified_saddle_cdf(c.strata, c.s);
    EXPECT_TRUE(v.limit_used && v.why == wlrci::unavailable_reason::none);
    EXPECT_EQ(v.t_hat, 0.0);
    EXPECT_EQ(v.iterations, 1);
    EXPECT_NEAR(v.cdf, c.expected, 1e-15);
  }
}

// The limit is the value the formula tends to: the mean of the values at
// S = mean -+ eps (whose first-order terms cancel) agrees with it to O(eps^2).
// eps is 1% of the spread: much closer, t_hat is so small that the solver's
// sub-tolerance error in it (up to 1e-8) is no longer small against t_hat, and
// 1/w - 1/u, a difference of two values of order 1/t_hat, loses its digits.
TEST(StratifiedSaddle, LimitIsTheRemovableValue) {
  std::mt19937_64 random(404);
  int skewed = 0;
  for (int data_set = 0; data_set < 20; ++data_set) {
    SCOPED_TRACE("data set " + std::to_string(data_set));
    strata_sample sample = random_strata(1 + data_set % 5, 4, 20, random);
    // log-rank scores have mean 0 in every stratum: move the means apart, so that
    // each stratum's own mean is needed
    for (size_t k = 0; k < sample.score.size(); ++k) {
      for (double& a : sample.score[k]) a += 0.1 + 0.3 * static_cast<double>(k);
    }
    const double mean = sample.null_mean();
    const stratified_saddle_value limit = stratified_saddle_cdf(sample.view(), mean);
    ASSERT_TRUE(limit.limit_used && limit.why == wlrci::unavailable_reason::none);
    const double eps = 0.01 * spread(sample);
    const stratified_saddle_value below = stratified_saddle_cdf(sample.view(), mean - eps);
    const stratified_saddle_value above = stratified_saddle_cdf(sample.view(), mean + eps);
    ASSERT_TRUE(below.why == wlrci::unavailable_reason::none && !below.limit_used);
    ASSERT_TRUE(above.why == wlrci::unavailable_reason::none && !above.limit_used);
    EXPECT_NEAR(0.5 * (below.cdf + above.cdf), limit.cdf, 1e-5);
    skewed += std::fabs(limit.cdf - 0.5) > 1e-3 ? 1 : 0;
  }
  EXPECT_GE(skewed, 10);
}

TEST(StratifiedSaddle, RefusalsAreValues) {
  const std::vector<double> a = {-1.0, 0.5, 0.25, 2.0, 1.0};
  const std::vector<double> zeros(5, 0.0);
  struct refusal_case {
    const char* what;
    std::vector<stratum_scores> strata;
    double s;
    wlrci::unavailable_reason why;
  };
  const refusal_case cases[] = {
      {"no stratum", {}, 0.0, wlrci::unavailable_reason::not_computed},
      {"no treated in a stratum", {{a.data(), 5, 2}, {a.data(), 5, 0}}, 1.0,
       wlrci::unavailable_reason::not_computed},
      {"all treated in a stratum", {{a.data(), 5, 5}}, 2.75, wlrci::unavailable_reason::not_computed},
      {"no scores", {{nullptr, 5, 2}}, 0.0, wlrci::unavailable_reason::not_computed},
      // every score 0: no spread, the Schur complement is exactly 0
      {"no spread", {{zeros.data(), 5, 2}}, 0.0, wlrci::unavailable_reason::newton_breakdown},
      // beyond the largest sum two of the scores can give (3): no saddlepoint
      {"beyond the support", {{a.data(), 5, 2}}, 3.5, wlrci::unavailable_reason::newton_breakdown},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.what);
    const stratified_saddle_value v = stratified_saddle_cdf(c.strata, c.s);
    EXPECT_EQ(v.why, c.why);
    EXPECT_EQ(v.cdf, 0.0);
  }
}

}  // namespace
