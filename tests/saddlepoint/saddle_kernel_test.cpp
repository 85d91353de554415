// The command line's saddlepoint kernel on plain data: the stable Bernoulli
// cumulant piece against long double; both tails against the exact permutation
// law (the library's exact counts, themselves tested against GMP enumeration) on
// seeded random samples with tied scores, unstratified and stratified; the centre
// expansion continuous with the formula and tending to the derived limit; far
// tails, counted and by the formula, mirrored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "exact/exact_distribution.h"
#include "exact/stratified_count.h"
#include "saddlepoint/saddle_kernel.h"
#include "strata/strata_support.h"

using namespace wlrci::detail;

namespace {

struct sample {
  std::vector<double> score, treated;
  std::vector<int32_t> start{0};
  saddle_tails run() const {
    return saddle_kernel({score.data(), treated.data(), start.data(), static_cast<int32_t>(start.size()) - 1});
  }
  void add_stratum(const std::vector<double>& a, const std::vector<double>& t) {
    score.insert(score.end(), a.begin(), a.end());
    treated.insert(treated.end(), t.begin(), t.end());
    start.push_back(static_cast<int32_t>(score.size()));
  }
};

// n scores, n1 of them treated at random; ties: scores drawn from a few values
// (several equal scores, as tied times give), else log-rank-like skewed scores.
void random_stratum(int32_t n, int32_t n1, bool ties, std::mt19937_64& random, sample& s) {
  std::vector<double> a(static_cast<size_t>(n)), t(static_cast<size_t>(n), 0.0);
  if (ties) {
    for (double& x : a) x = std::floor(uniform01(random) * 4.0) * 0.25 - 0.4;
  } else {
    a = logrank_scores(n, 0.7, random);
  }
  std::vector<int32_t> order(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), random);
  for (int32_t i = 0; i < n1; ++i) t[static_cast<size_t>(order[static_cast<size_t>(i)])] = 1.0;
  s.add_stratum(a, t);
}

exact_value exact_of(const sample& s) {
  int32_t n1 = 0;
  for (double t : s.treated) n1 += t != 0.0;
  const auto n = static_cast<int32_t>(s.score.size());
  if (s.start.size() == 2) return exact_mid_p(s.score.data(), s.treated.data(), n, n1);
  std::vector<int32_t> sizes;
  for (size_t k = 1; k < s.start.size(); ++k) sizes.push_back(s.start[k] - s.start[k - 1]);
  return stratified_mid_p(s.score.data(), s.treated.data(), n, n1, sizes);
}

// The upper mid-p tail from the exact counts, without forming 1 - F.
double exact_upper(const exact_value& e) {
  const auto above = static_cast<double>(e.count_total - e.count_less - e.count_equal);
  return (above + 0.5 * static_cast<double>(e.count_equal)) / static_cast<double>(e.count_total);
}

TEST(SaddleKernel, BernoulliExcessCgfToFullRelativeAccuracy) {
  for (const double p : {0.02, 0.2, 0.5, 0.79, 0.97}) {
    for (const double x : {-40.0, -3.0, -1.0, -0.99, -0.5, -0.011, -0.0099, -1e-3, -1e-7, 1e-9, 1e-5, 0.0099,
                           0.0101, 0.03, 0.3, 0.99, 1.0, 2.0, 35.0}) {
      const long double lp = p, lx = x;
      const long double reference = std::log1pl(lp * std::expm1l(lx)) - lp * lx;
      // The long double difference itself cancels for small x: take the series there.
      const long double v = lp * (1.0L - lp), b = 1.0L - 2.0L * lp;
      const long double series = lx * lx * (v / 2.0L + lx * v * b / 6.0L + lx * lx * v * (1.0L - 6.0L * v) / 24.0L);
      const long double expected = std::fabs(x) < 1e-4 ? series : reference;
      // Within a few units in the last place for p <= 1/2 (the kernel's range), a
      // little more above it.
      EXPECT_NEAR(bernoulli_excess_cgf(p, x) / static_cast<double>(expected), 1.0, p <= 0.5 ? 2e-15 : 1e-13)
          << p << " " << x;
    }
  }
}

// Samples with at most exact_tail_limit relabellings in all are counted at every
// observed sum: both tails exact, whatever the scores.
TEST(SaddleKernel, SmallSamplesGiveTheExactTails) {
  std::mt19937_64 random(20261222);
  for (int trial = 0; trial < 400; ++trial) {
    sample s;
    const bool ties = trial % 2 == 0;
    if (trial % 4 < 2) {
      random_stratum(10, 5, ties, random, s);  // 252 relabellings
    } else {
      random_stratum(5, 2, ties, random, s);  // 10 x 20 x 6
      random_stratum(6, 3, ties, random, s);
      random_stratum(4, 2, !ties, random, s);
    }
    const saddle_tails t = s.run();
    const exact_value e = exact_of(s);
    ASSERT_TRUE(e.done);
    ASSERT_EQ(t.regime, saddle_regime::exact_tail) << trial;
    EXPECT_NEAR(t.lower, e.cdf, 1e-13) << trial;
    EXPECT_NEAR(t.upper, exact_upper(e), 1e-13) << trial;
  }
}

// Laws of few atoms in samples of 20 to 30 (scores of three values, C(30, 8) ~
// 5.9e6 relabellings): counted, by the walk or whole, whatever the observed sum.
TEST(SaddleKernel, LumpyLawsAreCounted) {
  std::mt19937_64 random(23);
  for (int trial = 0; trial < 60; ++trial) {
    const int32_t n = 20 + trial % 11, n1 = 5 + trial % 4;
    std::vector<double> a(static_cast<size_t>(n)), t(static_cast<size_t>(n), 0.0);
    for (double& x : a) x = std::floor(uniform01(random) * 3.0) * 0.3 - 0.2;
    for (int32_t i = 0; i < n1; ++i) t[static_cast<size_t>((i * 7 + trial) % n)] = 1.0;
    sample s;
    s.add_stratum(a, t);
    const saddle_tails k = s.run();
    const exact_value e = exact_of(s);
    ASSERT_TRUE(e.done);
    ASSERT_EQ(k.regime, saddle_regime::exact_tail) << trial;
    EXPECT_NEAR(k.lower, e.cdf, 1e-13) << trial;
    EXPECT_NEAR(k.upper, exact_upper(e), 1e-13) << trial;
  }
}

// Larger samples (C(16, 6) = 8008 up to C(24, 10) ~ 2e6 relabellings, and three
// strata, one of 13): the formula or its centre expansion in the middle, counted
// tails near the edges; every value within 0.015 of the exact law (the largest
// distance measured over these samples is 0.0027 untied and 0.0050 with tied
// scores),
// the two tails adding to 1.
TEST(SaddleKernel, ModerateSamplesStayNearTheExactLaw) {
  std::mt19937_64 random(17);
  double largest[2] = {0.0, 0.0};
  int regimes[4] = {0, 0, 0, 0};
  for (int trial = 0; trial < 240; ++trial) {
    sample s;
    const bool ties = trial % 2 == 0;
    if (trial % 3 == 0) {
      // A stratum whose list is too long for the convolution of the strata's
      // laws (convolved_law.h), which would count smaller ones exactly.
      random_stratum(13, 5, ties, random, s);
      random_stratum(9, 3, ties, random, s);
      random_stratum(7, 3, ties, random, s);
    } else {
      const int32_t n = 16 + trial % 9;
      random_stratum(n, 6 + trial % 5, ties, random, s);
    }
    const saddle_tails t = s.run();
    const exact_value e = exact_of(s);
    ASSERT_TRUE(e.done);
    ASSERT_NE(t.regime, saddle_regime::none) << trial;
    ++regimes[static_cast<int>(t.regime)];
    EXPECT_NEAR(t.lower + t.upper, 1.0, 1e-12) << trial;
    const double d = std::fabs(t.lower - e.cdf);
    largest[ties ? 1 : 0] = std::max(largest[ties ? 1 : 0], d);
    EXPECT_LT(d, 0.015) << trial << " regime " << static_cast<int>(t.regime);
  }
  EXPECT_GT(regimes[static_cast<int>(saddle_regime::formula)], 0);
  EXPECT_GT(regimes[static_cast<int>(saddle_regime::exact_tail)], 0);
  RecordProperty("largest_untied", std::to_string(largest[0]));
  RecordProperty("largest_tied", std::to_string(largest[1]));
}

// The two clusters' ratio, written here from its definition: over every split
// of the sorted scores between two distinct values, the least pooled spread
// within the clusters of n1 (1 - n1 / n) scores against the distance of the
// clusters' means.
double two_cluster_ratio(std::vector<double> a, int32_t n1) {
  std::sort(a.begin(), a.end());
  const auto n = static_cast<int32_t>(a.size());
  auto mean = [](const std::vector<double>& v) {
    double m = 0.0;
    for (double x : v) m += x;
    return m / static_cast<double>(v.size());
  };
  double least = INFINITY;
  for (int32_t split = 1; split < n; ++split) {
    if (a[split] == a[split - 1]) continue;
    const std::vector<double> lower(a.begin(), a.begin() + split), upper(a.begin() + split, a.end());
    const double ml = mean(lower), mu = mean(upper);
    double ss = 0.0;
    for (double x : lower) ss += (x - ml) * (x - ml);
    for (double x : upper) ss += (x - mu) * (x - mu);
    least = std::min(least, std::sqrt(n1 * (1.0 - static_cast<double>(n1) / n) * ss / n) / (mu - ml));
  }
  return least;
}

// Samples beyond the cheap whole count but within the exact method's reach,
// against the exact law. 8 vs 30 (C(38, 8) ~ 4.9e7 relabellings) with heavy
// or light censoring: scores in two clusters far apart (ratio below 0.6) are
// counted whole, to rounding; the others keep the formula (or its centre
// expansion, or a counted far tail). 12 vs 28 (C(40, 12) ~ 5.6e9) is past every
// whole count: the formula, within 0.01 of the exact law (the goal of the
// study in bench/README.md; the largest distance here is 0.0055).
TEST(SaddleKernel, ClusteredScoresAreCountedAndTheFormulaHoldsBeyond) {
  struct design {
    int32_t n, n1;
    double event_rate;
  };
  const design designs[] = {{38, 8, 0.3}, {38, 8, 0.6}, {38, 8, 0.95}, {40, 12, 0.3}, {40, 12, 0.8}};
  std::mt19937_64 random(1717);
  int whole = 0, formula = 0;
  double largest = 0.0;
  for (const design& d : designs) {
    for (int trial = 0; trial < 12; ++trial) {
      sample s;
      std::vector<double> a = logrank_scores(d.n, d.event_rate, random), t(static_cast<size_t>(d.n), 0.0);
      std::vector<int32_t> order(static_cast<size_t>(d.n));
      for (int32_t i = 0; i < d.n; ++i) order[static_cast<size_t>(i)] = i;
      std::shuffle(order.begin(), order.end(), random);
      for (int32_t i = 0; i < d.n1; ++i) t[static_cast<size_t>(order[static_cast<size_t>(i)])] = 1.0;
      s.add_stratum(a, t);
      const saddle_tails k = s.run();
      const exact_value e = exact_of(s);
      ASSERT_TRUE(e.done);
      ASSERT_NE(k.regime, saddle_regime::none);
      const bool clustered = d.n == 38 && two_cluster_ratio(a, d.n1) < clustered_ratio;
      if (clustered) {
        ++whole;
        ASSERT_EQ(k.regime, saddle_regime::exact_tail) << d.n1 << " " << trial;
        EXPECT_NEAR(k.lower, e.cdf, 1e-13);
        EXPECT_NEAR(k.upper, exact_upper(e), 1e-13);
        continue;
      }
      formula += k.regime != saddle_regime::exact_tail;
      if (d.n == 40) {
        EXPECT_NE(k.regime, saddle_regime::exact_tail) << trial << " " << e.cdf;
      }
      const double distance = std::fabs(k.lower - e.cdf);
      largest = std::max(largest, distance);
      EXPECT_LT(distance, 0.01) << d.n1 << " " << d.event_rate << " " << trial;
      EXPECT_NEAR(k.lower + k.upper, 1.0, 1e-12);
    }
  }
  EXPECT_GT(whole, 6);
  EXPECT_GT(formula, 30);
  RecordProperty("largest_formula_distance", std::to_string(largest));
}

// A sample met again (the search meets one order at several shifts) takes its
// tails from the law counted before: the same bits; the same scores with one
// label moved, or one score changed in its last bit, are other samples, each
// with its own exact law (8 vs 30, heavily censored: counted whole).
TEST(SaddleKernel, ASampleMetAgainHasItsOwnLaw) {
  std::mt19937_64 random(4242);
  sample first;
  std::vector<double> a = logrank_scores(38, 0.3, random), t(38, 0.0);
  while (two_cluster_ratio(a, 8) >= 0.6) a = logrank_scores(38, 0.3, random);
  for (int32_t i = 0; i < 8; ++i) t[static_cast<size_t>(4 * i + 1)] = 1.0;
  first.add_stratum(a, t);
  sample moved = first, nudged = first;
  moved.treated[1] = 0.0;
  moved.treated[0] = 1.0;
  nudged.score[1] = std::nextafter(nudged.score[1], 10.0);
  const saddle_tails once = first.run();
  for (const sample* s : {&moved, &nudged, &first}) {
    const saddle_tails k = s->run();
    const exact_value e = exact_of(*s);
    ASSERT_EQ(k.regime, saddle_regime::exact_tail);
    EXPECT_NEAR(k.lower, e.cdf, 1e-13);
    EXPECT_NEAR(k.upper, exact_upper(e), 1e-13);
  }
  const saddle_tails again = first.run();
  EXPECT_EQ(again.lower, once.lower);
  EXPECT_EQ(again.upper, once.upper);
  EXPECT_NE(moved.run().lower, once.lower);
}

// Near t_hat = 0: one treated score moved by eps moves the observed sum by eps.
// Inside the centre radius the expansion is used; it meets the formula at the
// radius to 1e-9 and tends to the derived limit 1/2 + phi(0) k3 / (6 k2^(3/2)).
// Samples of 50, beyond every whole count, so that the formula is what is tested.
TEST(SaddleKernel, CentreExpansionIsContinuousWithTheFormula) {
  std::mt19937_64 random(5);
  for (int trial = 0; trial < 20; ++trial) {
    sample s;
    random_stratum(50, 8 + trial % 7, false, random, s);
    // Centre the observed sum: move one treated score so that S equals its null mean.
    const auto n = static_cast<double>(s.score.size());
    double total = 0.0, S = 0.0, n1 = 0.0;
    size_t moved = 0;
    for (size_t i = 0; i < s.score.size(); ++i) {
      total += s.score[i];
      if (s.treated[i] != 0.0) {
        S += s.score[i];
        n1 += 1.0;
        moved = i;
      }
    }
    // Moving a treated score by d moves S by d and the mean by n1 d / n.
    const double to_centre = (n1 * total / n - S) / (1.0 - n1 / n);
    const double base = s.score[moved] + to_centre;
    double k2 = 0.0, k3 = 0.0;
    auto at = [&](double d) {
      s.score[moved] = base + d;
      return s.run();
    };
    const saddle_tails centre = at(0.0);
    {
      double mean = 0.0;
      for (double a : s.score) mean += a / n;
      for (double a : s.score) {
        k2 += (a - mean) * (a - mean);
        k3 += (a - mean) * (a - mean) * (a - mean);
      }
      const double p = n1 / n;
      k2 *= p * (1.0 - p);
      k3 *= p * (1.0 - p) * (1.0 - 2.0 * p);
    }
    ASSERT_EQ(centre.regime, saddle_regime::centre_expansion) << trial;
    const double limit = 0.5 + k3 / (6.0 * std::pow(k2, 1.5)) / std::sqrt(2.0 * M_PI);
    EXPECT_NEAR(centre.lower, limit, 1e-9) << trial;
    // Walk through the switch on both sides: inside, just inside, just outside.
    const double sd = std::sqrt(k2);
    for (const double sign : {-1.0, 1.0}) {
      const saddle_tails inside = at(sign * 0.999 * centre_radius * sd);
      const saddle_tails outside = at(sign * 1.001 * centre_radius * sd);
      if (outside.regime != saddle_regime::formula) continue;  // t_hat and S differ a little
      ASSERT_EQ(inside.regime, saddle_regime::centre_expansion);
      // The two points are 0.002 radius apart: the function moves by about phi(0) of that.
      const double step = 0.002 * centre_radius * 0.4;
      EXPECT_NEAR(outside.lower - inside.lower, sign * step, 0.5 * step + 1e-9) << trial;
      EXPECT_NEAR(inside.lower + inside.upper, 1.0, 1e-14);
    }
    // Tiny moves: no hole and no jump, the value within phi(0) |d| / sd of the limit.
    for (const double d : {1e-12, -1e-10, 3e-8, -2e-6}) {
      const saddle_tails t = at(d * sd);
      ASSERT_EQ(t.regime, saddle_regime::centre_expansion);
      EXPECT_NEAR(t.lower, limit + d / std::sqrt(2.0 * M_PI) * (1.0 + 0.0), 2.0 * std::fabs(d) + 1e-9) << d;
    }
  }
}

// Far tails. A counted one (C(40, 20) ~ 1.4e11 relabellings, about 40 beyond the
// sum) exactly, and the mirrored sample's lower tail the same; a formula tail
// near 1e-270 (n = 3000) positive, the same from the mirrored sample, and of the
// size the normal tail of w gives (Mills' ratio).
TEST(SaddleKernel, FarTailsKeepTheirRelativeAccuracy) {
  std::mt19937_64 random(3);
  sample s;
  std::vector<double> a(40), t(40, 0.0);
  for (int i = 0; i < 40; ++i) a[static_cast<size_t>(i)] = i + 0.25 * uniform01(random);
  for (int i = 21; i < 40; ++i) t[static_cast<size_t>(i)] = 1.0;
  t[16] = 1.0;
  s.add_stratum(a, t);
  const saddle_tails counted = s.run();
  const exact_value e = exact_of(s);
  ASSERT_TRUE(e.done);
  ASSERT_EQ(counted.regime, saddle_regime::exact_tail);
  EXPECT_NEAR(counted.upper / exact_upper(e), 1.0, 1e-12);
  EXPECT_LT(counted.upper, 1e-8);
  sample mirrored = s;
  for (double& x : mirrored.score) x = -x;
  EXPECT_NEAR(mirrored.run().lower / counted.upper, 1.0, 1e-12);

  sample big;
  const int n = 3000;
  std::vector<double> b(n), u(n, 0.0);
  // Treated: 88 % of the upper half of the scores and 12 % of the lower half.
  for (int i = 0; i < n; ++i) {
    b[static_cast<size_t>(i)] = std::log(1.0 + i) + 0.1 * uniform01(random);
    const int r = (i * 37) % 100;
    u[static_cast<size_t>(i)] = (i >= n / 2 ? r < 88 : r < 12) ? 1.0 : 0.0;
  }
  big.add_stratum(b, u);
  const saddle_tails far = big.run();
  ASSERT_EQ(far.regime, saddle_regime::formula);
  EXPECT_GT(far.upper, 1e-300);
  EXPECT_LT(far.upper, 1e-250);
  EXPECT_EQ(far.lower, 1.0);
  const double mills = -far.w * far.w / 2.0 - std::log(far.w * std::sqrt(2.0 * M_PI));
  EXPECT_NEAR(std::log(far.upper) / mills, 1.0, 0.01);
  sample big_mirrored = big;
  for (double& x : big_mirrored.score) x = -x;
  EXPECT_NEAR(big_mirrored.run().lower / far.upper, 1.0, 1e-9);
}

// Tails below the double range live on in their logs: n = 3000, the treated ever
// more of the upper half of the scores. Where the formula's tail is a normal
// double its log form agrees with the log of the tail as computed directly (the
// two share nothing past w and u); beyond, the tail is 0 and its log falls on
// with the separation; the mirrored sample gives the same lower tail's log.
TEST(SaddleKernel, TailsBelowTheDoubleRangeLiveOnInTheirLogs) {
  std::mt19937_64 random(5);
  const int n = 3000;
  std::vector<double> b(n);
  for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = std::log(1.0 + i) + 0.1 * uniform01(random);
  double previous = 0.0;
  int underflowed = 0, compared = 0;
  for (const int share : {82, 86, 88, 92, 96, 99}) {
    sample s;
    std::vector<double> u(n, 0.0);
    for (int i = 0; i < n; ++i) {
      const int r = (i * 37) % 100;
      u[static_cast<size_t>(i)] = (i >= n / 2 ? r < share : r < 100 - share) ? 1.0 : 0.0;
    }
    s.add_stratum(b, u);
    const saddle_tails far = s.run();
    ASSERT_EQ(far.regime, saddle_regime::formula) << share;
    ASSERT_TRUE(std::isfinite(far.log_upper)) << share;
    EXPECT_LT(far.log_upper, previous) << share;
    previous = far.log_upper;
    EXPECT_EQ(far.log_lower, std::log1p(-std::exp(far.log_upper))) << share;
    if (far.upper >= 1e-300) {
      ++compared;
      EXPECT_NEAR(far.log_upper / std::log(far.upper), 1.0, 1e-12) << share;
    } else {
      ++underflowed;
      EXPECT_EQ(far.upper, 0.0) << share;
      EXPECT_LT(far.log_upper, std::log(1e-308)) << share;
    }
    sample mirrored = s;
    for (double& x : mirrored.score) x = -x;
    EXPECT_NEAR(mirrored.run().log_lower / far.log_upper, 1.0, 1e-12) << share;
  }
  EXPECT_GT(compared, 0);
  EXPECT_GT(underflowed, 0);
}

// Swapping the group labels mirrors the law: the tails change places, to 1e-12
// relative (unstratified and stratified, tied and untied, every regime).
TEST(SaddleKernel, SwappedLabelsSwapTheTails) {
  std::mt19937_64 random(31);
  int regimes[4] = {0, 0, 0, 0};
  for (int trial = 0; trial < 300; ++trial) {
    sample s;
    const int32_t n = 12 + trial % 150;
    random_stratum(n, 2 + trial % (n - 3), trial % 3 == 0, random, s);
    if (trial % 4 == 0) random_stratum(9, 2 + trial % 6, trial % 2 == 0, random, s);
    sample swapped = s;
    for (double& t : swapped.treated) t = 1.0 - t;
    const saddle_tails a = s.run(), b = swapped.run();
    ++regimes[static_cast<int>(a.regime)];
    ASSERT_EQ(a.regime, b.regime) << trial;
    EXPECT_NEAR(a.lower / b.upper, 1.0, 1e-12) << trial;
    EXPECT_NEAR(a.upper / b.lower, 1.0, 1e-12) << trial;
  }
  EXPECT_GT(regimes[static_cast<int>(saddle_regime::formula)], 0);
  EXPECT_GT(regimes[static_cast<int>(saddle_regime::exact_tail)], 0);
}

// Near the centre (the treated set nearest the null mean of 400 random ones, on
// tied and untied scores, the centre expansion and the formula beside it),
// shuffling the records leaves every bit of both tails as it was, and shuffled
// and swapped labels together swap the tails to 1e-12 relative.
TEST(SaddleKernel, RecordOrderChangesNoBitNearTheCentre) {
  std::mt19937_64 random(77);
  int centre = 0;
  for (int trial = 0; trial < 120; ++trial) {
    const auto n = static_cast<int32_t>(10 + trial % 60);
    const int32_t n1 = 3 + trial % (n / 2);
    sample s;
    random_stratum(n, n1, trial % 2 == 0, random, s);
    if (trial % 5 == 0) s.score[static_cast<size_t>(trial % n)] += 1e-9;  // no exact centre
    double mean = 0.0;
    for (const double a : s.score) mean += a / n;
    std::vector<double> best = s.treated, labels = s.treated;
    double nearest = INFINITY;
    for (int draw = 0; draw < 400; ++draw) {
      std::shuffle(labels.begin(), labels.end(), random);
      double S = 0.0;
      for (size_t i = 0; i < labels.size(); ++i) S += labels[i] * (s.score[i] - mean);
      if (std::fabs(S) > 0.0 && std::fabs(S) < nearest) {
        nearest = std::fabs(S);
        best = labels;
      }
    }
    s.treated = best;
    const saddle_tails a = s.run();
    centre += a.regime == saddle_regime::centre_expansion;
    for (int shuffle = 0; shuffle < 4; ++shuffle) {
      std::vector<size_t> order(s.score.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), random);
      sample shuffled = s, swapped = s;
      for (size_t i = 0; i < order.size(); ++i) {
        shuffled.score[i] = s.score[order[i]];
        shuffled.treated[i] = s.treated[order[i]];
        swapped.score[i] = shuffled.score[i];
        swapped.treated[i] = 1.0 - shuffled.treated[i];
      }
      const saddle_tails b = shuffled.run(), c = swapped.run();
      EXPECT_EQ(b.lower, a.lower) << trial;
      EXPECT_EQ(b.upper, a.upper) << trial;
      EXPECT_NEAR(c.upper / a.lower, 1.0, 1e-12) << trial;
      EXPECT_NEAR(c.lower / a.upper, 1.0, 1e-12) << trial;
    }
  }
  EXPECT_GT(centre, 10);
}

// A stratum with one group only adds a constant and no spread: leaving it out
// changes nothing; one stratum is the unstratified kernel.
TEST(SaddleKernel, StrataWithoutContrastChangeNothing) {
  std::mt19937_64 random(9);
  for (int trial = 0; trial < 30; ++trial) {
    sample one, more;
    random_stratum(26, 9, trial % 2 == 0, random, one);
    more = one;
    more.add_stratum({0.3, -0.7, 1.1}, {1.0, 1.0, 1.0});
    more.add_stratum({0.5, 0.2}, {0.0, 0.0});
    const saddle_tails a = one.run(), b = more.run();
    EXPECT_EQ(a.regime, b.regime);
    EXPECT_NEAR(a.lower, b.lower, 1e-14);
    EXPECT_NEAR(a.upper, b.upper, 1e-14);
  }
  sample constant;
  constant.add_stratum({0.4, 0.4, 0.4, 0.4}, {1.0, 0.0, 1.0, 0.0});
  const saddle_tails c = constant.run();
  EXPECT_EQ(c.regime, saddle_regime::exact_tail);
  EXPECT_EQ(c.lower, 0.5);
  EXPECT_EQ(c.upper, 0.5);
}

}  // namespace
