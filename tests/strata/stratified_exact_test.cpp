// The stratified saddlepoint against the permutation law it approximates, with
// labels relabelled only within strata: every relabelling of small strata, and
// random relabellings (with their standard error) of larger ones.
//
// Tolerance. The approximation is continuous and the permutation law discrete, so
// it is compared with the mid-p value at points of the support, away from the far
// tails (mid-p in [0.01, 0.99]). Its error is O(1/N) in the total N of records,
// with a constant that grows with the coarseness of the law: 0.01 where the law has
// a few thousand relabellings and no atom above 2.5%; 0.015 for the two coarsest
// laws here (630 and 1000 relabellings, atoms up to 4.7%), where 0.0135 and 0.0113
// were measured. The random-relabelling comparison allows four standard errors on
// top of 0.01.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "saddlepoint/stratified_saddle.h"
#include "strata/strata_support.h"

using namespace wlrci::detail;

namespace {

constexpr double tolerance = 0.01;

struct small_case {
  const char* what;
  std::vector<int32_t> n, n1;
  double event_rate;
  uint64_t seed;
  double tolerance;
};

const small_case small_cases[] = {
    {"5, 6, 7 records, about half treated", {5, 6, 7}, {2, 3, 3}, 0.8, 11, 0.01},
    {"7, 7, 7, one treated in one stratum", {7, 7, 7}, {1, 3, 2}, 0.7, 12, 0.01},
    {"6, 5, 7, unbalanced (630 relabellings)", {6, 5, 7}, {1, 4, 2}, 1.0, 13, 0.015},
    {"5, 5, 5, heavy censoring (1000 relabellings)", {5, 5, 5}, {2, 2, 3}, 0.5, 14, 0.015},
    {"7, 6, 7, mostly treated", {7, 6, 7}, {5, 4, 6}, 0.9, 15, 0.01},
};

strata_sample make_sample(const std::vector<int32_t>& n, const std::vector<int32_t>& n1,
                          double event_rate, uint64_t seed) {
  std::mt19937_64 random(seed);
  strata_sample sample;
  for (size_t k = 0; k < n.size(); ++k) {
    // a stratum whose scores are all equal would be dropped by the caller; redraw
    std::vector<double> a;
    do a = logrank_scores(n[k], event_rate, random);
    while (std::all_of(a.begin(), a.end(), [&](double x) { return x == a[0]; }));
    sample.score.push_back(a);
    sample.n1.push_back(n1[k]);
  }
  return sample;
}

TEST(StratifiedExact, CloseToEveryRelabellingOfSmallStrata) {
  double worst = 0.0;
  int compared = 0;
  for (const small_case& c : small_cases) {
    SCOPED_TRACE(c.what);
    const strata_sample sample = make_sample(c.n, c.n1, c.event_rate, c.seed);
    const exact_law law = enumerate_relabellings(sample);
    const auto view = sample.view();
    double case_worst = 0.0;
    // the sums at 99 quantiles of the exact law
    const auto& sums = law.sorted_sums;
    for (int q = 1; q < 100; ++q) {
      const double s = sums[sums.size() * static_cast<size_t>(q) / 100];
      {
        const double exact = law.mid_p(s);
        if (exact < 0.01 || exact > 0.99) continue;
        const stratified_saddle_value v = stratified_saddle_cdf(view, s);
        if (v.why != wlrci::unavailable_reason::none) {
          ADD_FAILURE() << "no value at S = " << s << ": " << wlrci::reason_name(v.why);
          continue;
        }
        case_worst = std::max(case_worst, std::fabs(v.cdf - exact));
        EXPECT_LT(std::fabs(v.cdf - exact), c.tolerance) << "S = " << s << ", exact " << exact;
        ++compared;
      }
    }
    std::printf("[ measured ] %s: %zu relabellings, largest |F_saddle - mid-p| = %.5f\n", c.what,
                sums.size(), case_worst);
    worst = std::max(worst, case_worst);
  }
  std::printf("[ measured ] every relabelling: %d points, largest distance %.5f\n", compared, worst);
  EXPECT_GT(compared, 400);
}

TEST(StratifiedExact, CloseToRandomRelabellingsOfLargerStrata) {
  struct larger_case {
    const char* what;
    std::vector<int32_t> n, n1;
    double event_rate;
    uint64_t seed;
  };
  const larger_case cases[] = {
      {"10, 15, 20 records, half treated", {10, 15, 20}, {5, 7, 10}, 0.8, 21},
      {"20, 12, 16, unbalanced", {20, 12, 16}, {3, 9, 4}, 0.6, 22},
      {"14, 18, 10, few events", {14, 18, 10}, {7, 6, 5}, 0.35, 23},
  };
  constexpr int32_t draws = 200000;
  double worst = 0.0, worst_se = 0.0;
  for (const larger_case& c : cases) {
    SCOPED_TRACE(c.what);
    const strata_sample sample = make_sample(c.n, c.n1, c.event_rate, c.seed);
    const auto view = sample.view();
    std::mt19937_64 random(c.seed * 7919);
    // observed sums from random relabellings themselves, so they lie on the support
    std::vector<double> observed;
    for (int i = 0; i < 60; ++i) observed.push_back(random_sum(sample, random));
    const exact_law law = sample_relabellings(sample, draws, random);
    double case_worst = 0.0;
    for (const double s : observed) {
      const double sampled = law.mid_p(s);
      const double se = std::sqrt(sampled * (1.0 - sampled) / draws);
      if (sampled < 0.01 || sampled > 0.99) continue;
      const stratified_saddle_value v = stratified_saddle_cdf(view, s);
      ASSERT_TRUE(v.why == wlrci::unavailable_reason::none && !v.limit_used) << "S = " << s;
      const double distance = std::fabs(v.cdf - sampled);
      EXPECT_LT(distance, tolerance + 4.0 * se) << "S = " << s << ", sampled " << sampled;
      case_worst = std::max(case_worst, distance);
      worst_se = std::max(worst_se, se);
    }
    std::printf("[ measured ] %s: largest |F_saddle - sampled mid-p| = %.5f\n", c.what, case_worst);
    worst = std::max(worst, case_worst);
  }
  std::printf("[ measured ] random relabellings: largest distance %.5f, largest standard error %.5f\n",
              worst, worst_se);
}

// At the null mean the formula is 0/0; its limit carries the skewness of the
// strata's scores, which moves it from 1/2 towards the exact mid-p value.
TEST(StratifiedExact, LimitAtTheNullMeanBeatsOneHalfOnUnbalancedStrata) {
  const small_case cases[] = {
      {"one treated of 7 in each stratum", {7, 7, 7}, {1, 1, 1}, 1.0, 31, 0.0},
      {"few treated, censored", {6, 7, 5}, {1, 2, 1}, 0.6, 32, 0.0},
      {"most treated", {7, 6, 7}, {6, 5, 5}, 0.9, 33, 0.0},
      {"mixed", {5, 7, 6}, {1, 5, 2}, 0.8, 34, 0.0},
  };
  for (const small_case& c : cases) {
    SCOPED_TRACE(c.what);
    const strata_sample sample = make_sample(c.n, c.n1, c.event_rate, c.seed);
    const double s = sample.null_mean();
    const stratified_saddle_value v = stratified_saddle_cdf(sample.view(), s);
    ASSERT_TRUE(v.limit_used && v.why == wlrci::unavailable_reason::none);
    const double exact = enumerate_relabellings(sample).mid_p(s);
    std::printf("[ measured ] %s: limit %.5f, exact mid-p %.5f\n", c.what, v.cdf, exact);
    EXPECT_LT(std::fabs(v.cdf - exact), std::fabs(0.5 - exact));
  }
}

}  // namespace
