// The convolution of the strata's laws against independent counts: matched
// pairs against the binomial sign test worked out here, small strata against
// the direct enumeration of every relabelling within strata, and the limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "exact/convolved_law.h"
#include "strata/strata_support.h"

using namespace wlrci::detail;

namespace {

// Strata side by side, as the kernel takes them.
struct flat_strata {
  std::vector<double> score, treated;
  std::vector<int32_t> start = {0};
  void add(const std::vector<double>& a, const std::vector<double>& t) {
    score.insert(score.end(), a.begin(), a.end());
    treated.insert(treated.end(), t.begin(), t.end());
    start.push_back(static_cast<int32_t>(score.size()));
  }
  convolved_tails law(bool rounded = true) const {
    return convolved_mid_p(score.data(), treated.data(), start.data(), static_cast<int32_t>(start.size()) - 1,
                           rounded);
  }
};

// P(K < k) + P(K = k) / 2 and P(K > k) + P(K = k) / 2 for K ~ Binomial(n, 1/2),
// each tail summed from its own end, the terms C(n, j) 2^-n in long double.
struct sign_tails {
  double lower, upper;
};
sign_tails sign_test(int n, int k) {
  auto term = [n](int j) {
    return std::exp(std::lgamma(n + 1.0L) - std::lgamma(j + 1.0L) - std::lgamma(n - j + 1.0L) -
                    n * std::log(2.0L));
  };
  long double less = 0.0L, greater = 0.0L;
  for (int j = 0; j < k; ++j) less += term(j);
  for (int j = n; j > k; --j) greater += term(j);
  return {static_cast<double>(less + term(k) / 2.0L), static_cast<double>(greater + term(k) / 2.0L)};
}

// n pairs of two events: the first to fail scores 1 - 1/2 = +1/2 under the
// log-rank weight, the second -1/2; the treated record fails first in k of them.
// The treated sum is k / 2 - (n - k) / 2, and under relabelling within pairs the
// number of pairs whose treated record fails first is Binomial(n, 1/2): the law
// is the sign test's.
TEST(ConvolvedLaw, MatchedPairsGiveTheSignTest) {
  const struct {
    int n, k;
  } cases[] = {{2, 0}, {2, 1}, {7, 2}, {40, 31}, {1000, 0}, {1000, 470}, {1000, 500}, {1000, 541}, {1000, 999}};
  for (const auto& c : cases) {
    flat_strata pairs;
    for (int i = 0; i < c.n; ++i) pairs.add({0.5, -0.5}, i < c.k ? std::vector<double>{1.0, 0.0} : std::vector<double>{0.0, 1.0});
    const convolved_tails got = pairs.law(false);
    const sign_tails want = sign_test(c.n, c.k);
    ASSERT_TRUE(got.done) << c.n << " " << c.k;
    EXPECT_NEAR(got.lower / want.lower, 1.0, 1e-11) << c.n << " " << c.k;
    EXPECT_NEAR(got.upper / want.upper, 1.0, 1e-11) << c.n << " " << c.k;
  }
}

// Small strata of log-rank scores (with and without ties, so that sums equal in
// exact arithmetic differ in their last bits): every relabelling within strata
// enumerated (strata_support.h) gives the same mid-p tails, and the strata in
// another order give the same bits.
TEST(ConvolvedLaw, SmallStrataMatchTheirEnumeration) {
  const struct {
    std::vector<int32_t> n, n1;
    double event_rate;
  } shapes[] = {{{3, 3, 3, 3, 3, 3}, {1, 2, 1, 1, 2, 1}, 1.0},
                {{4, 5, 3, 6}, {2, 2, 1, 3}, 0.7},
                {{2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.6},
                {{8, 7}, {3, 4}, 0.9}};
  std::mt19937_64 random(31);
  for (const auto& shape : shapes) {
    for (int trial = 0; trial < 5; ++trial) {
      strata_sample sample;
      flat_strata flat, reversed;
      std::vector<std::pair<std::vector<double>, std::vector<double>>> strata;
      for (size_t k = 0; k < shape.n.size(); ++k) {
        std::vector<double> a = logrank_scores(shape.n[k], shape.event_rate, random);
        std::vector<double> t(a.size(), 0.0);
        std::vector<size_t> order(a.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        for (int32_t i = 0; i < shape.n1[k]; ++i) t[order[static_cast<size_t>(i)]] = 1.0;
        sample.score.push_back(a);
        sample.n1.push_back(shape.n1[k]);
        strata.emplace_back(a, t);
        flat.add(a, t);
      }
      for (auto s = strata.rbegin(); s != strata.rend(); ++s) reversed.add(s->first, s->second);
      double observed = 0.0;
      for (const auto& [a, t] : strata) {
        for (size_t i = 0; i < a.size(); ++i) observed += t[i] * a[i];
      }
      const exact_law law = enumerate_relabellings(sample);
      const convolved_tails got = flat.law();
      ASSERT_TRUE(got.done);
      EXPECT_NEAR(got.lower, law.mid_p(observed), 1e-12) << trial;
      EXPECT_NEAR(got.lower + got.upper, 1.0, 1e-12) << trial;
      const convolved_tails other = reversed.law();
      EXPECT_EQ(other.lower, got.lower);
      EXPECT_EQ(other.upper, got.upper);
    }
  }
}

// Beyond the limits, and where there is nothing to convolve: not done.
TEST(ConvolvedLaw, RefusesBeyondItsLimits) {
  std::mt19937_64 random(5);
  // Two strata of 16 untied scores, 8 treated each: C(16, 8)^2 = 1.7e8 products in one step.
  flat_strata wide;
  for (int k = 0; k < 2; ++k) {
    std::vector<double> t(16, 0.0);
    for (int i = 0; i < 8; ++i) t[static_cast<size_t>(2 * i)] = 1.0;
    wide.add(logrank_scores(16, 1.0, random), t);
  }
  EXPECT_FALSE(wide.law().done);
  // A stratum of 20 records, 10 treated: C(20, 10) = 184,756 subsets, over the list's limit.
  flat_strata long_list;
  long_list.add({0.5, -0.5}, {1.0, 0.0});
  std::vector<double> t(20, 0.0);
  for (int i = 0; i < 10; ++i) t[static_cast<size_t>(i)] = 1.0;
  long_list.add(logrank_scores(20, 1.0, random), t);
  EXPECT_FALSE(long_list.law().done);
  // One stratum with a contrast: the one-stratum methods' case.
  flat_strata single;
  single.add({0.5, -0.5}, {1.0, 0.0});
  single.add({0.0, 0.0}, {1.0, 0.0});
  EXPECT_FALSE(single.law().done);
}

}  // namespace
