// Stratified analyses through the library: one stratum gives every number of the
// unstratified run; the stratified log-rank normal p-value is the stratified
// chi-square test's; and on three-centre trials the stratified saddlepoint at the
// interval ends agrees with relabelling within strata.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "wlrci.h"

namespace {

struct trial {
  wlrci::observations data;
};

// Draws exponential event and censoring times by inversion, centre by centre, with low to high
// records in each, both ends included. Treated records have 0.7 times the centre's hazard, and
// censoring runs at half of it. Record 0 is treated and record 1 is a control whatever is drawn,
// so a centre has both groups as long as low is at least 2.
wlrci::observations random_trial(std::mt19937_64& random, int centres, int low, int high) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  wlrci::observations data;
  for (int c = 0; c < centres; ++c) {
    const int n = low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    const double hazard = 0.5 + c;  // the centres differ
    for (int i = 0; i < n; ++i) {
      const bool treated = unit(random) < 0.5 || i == 0;
      const bool control = i == 1;
      const double g = control ? 0.0 : treated ? 1.0 : 0.0;
      // 1 - unit lies in (0, 1], which keeps the logarithm finite.
      const double t = -std::log(1.0 - unit(random)) / (hazard * (g == 1.0 ? 0.7 : 1.0));
      const double cens = -std::log(1.0 - unit(random)) / (hazard * 0.5);
      // Times fall on a grid of 0.001, so ties can occur. The added 0.001 keeps them above zero: a
      // draw of 0.0004 rounds to 0 and is stored as 0.001.
      data.time.push_back(std::round(std::min(t, cens) * 1000.0) / 1000.0 + 0.001);
      data.status.push_back(t <= cens ? 1.0 : 0.0);
      data.group.push_back(g);
      data.stratum.push_back(c);
    }
  }
  return data;
}

wlrci::result analysed(const wlrci::observations& data, const char* code) {
  wlrci::options options;
  options.test = code;
  options.threads = 2;
  // The one-stratum test compares the curves point by point, so they have to be kept.
  options.keep_curve = true;
  return wlrci::analyse(data, options);
}

// Equality is exact on purpose: both runs should do the same arithmetic. Infinite shifts of open
// sides compare equal too, and so do two missing cdf values.
void expect_same_side(const wlrci::interval_side& a, const wlrci::interval_side& b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.shift, b.shift);
  EXPECT_EQ(a.percent, b.percent);
  EXPECT_EQ(a.cdf, b.cdf);
}

TEST(StrataAnalysis, OneStratumGivesTheUnstratifiedNumbers) {
  std::mt19937_64 random(11);
  const char* codes[] = {"lgr", "gwl", "ghn", "twr", "flh"};
  for (int set = 0; set < 12; ++set) {
    wlrci::observations plain = random_trial(random, 1, 8, 40);
    // An empty stratum column makes this the unstratified run.
    plain.stratum.clear();
    wlrci::observations one = plain;
    // The single label is 3, so the result must not depend on labels starting at 0.
    one.stratum.assign(one.time.size(), 3);
    // A second stratum with treated records only: it adds nothing, and is counted.
    wlrci::observations with_empty = one;
    // Label 0 sorts before 3, so the stratum without controls comes first in label order. As a.n
    // must equal b.n below, its three records may not count in n.
    for (int i = 0; i < 3; ++i) {
      with_empty.time.push_back(1.0 + i);
      with_empty.status.push_back(1.0);
      with_empty.group.push_back(1.0);
      with_empty.stratum.push_back(0);
    }
    for (const char* code : codes) {
      SCOPED_TRACE(std::string(code) + " set " + std::to_string(set));
      const wlrci::result a = analysed(plain, code);
      for (const wlrci::observations* other : {&one, &with_empty}) {
        const wlrci::result b = analysed(*other, code);
        EXPECT_EQ(b.strata, 1);
        EXPECT_EQ(b.strata_without_contrast, other == &with_empty ? 1 : 0);
        EXPECT_EQ(a.end, b.end);
        EXPECT_EQ(a.n, b.n);
        EXPECT_EQ(a.grid_points, b.grid_points);
        EXPECT_EQ(a.delta_lo, b.delta_lo);
        for (int m = 0; m < 2; ++m) {
          const wlrci::method_result &x = a.methods[m], &y = b.methods[m];
          for (const auto& [i, j] : {std::pair{&x.conservative, &y.conservative}, std::pair{&x.regular, &y.regular}}) {
            expect_same_side(i->from, j->from);
            expect_same_side(i->to, j->to);
          }
          EXPECT_EQ(x.estimate.shift, y.estimate.shift);
          EXPECT_EQ(x.p_value, y.p_value);
          EXPECT_EQ(x.unavailable, y.unavailable);
        }
        // The sizes must agree before the loop indexes both curves with one k.
        ASSERT_EQ(a.curve.size(), b.curve.size());
        for (size_t k = 0; k < a.curve.size(); ++k) {
          EXPECT_EQ(a.curve[k].cdf[0].cdf, b.curve[k].cdf[0].cdf);
          EXPECT_EQ(a.curve[k].cdf[1].cdf, b.curve[k].cdf[1].cdf);
        }
      }
    }
  }
}

// The stratified log-rank chi-square test, written out: per stratum, at each event
// time (no ties) the treated expectation m/r and variance m (r - m) / r^2, summed
// over strata; chi2 = (O - E)^2 / V.
double stratified_log_rank_p(const wlrci::observations& d) {
  // With 4 at risk, 2 of them treated, a treated event adds 1 - 0.5 = 0.5 to O - E and 0.25 to V.
  // A risk set of one group only adds 0 to both. d.stratum must hold a label for each record.
  double o_minus_e = 0.0, v = 0.0;
  for (size_t e = 0; e < d.time.size(); ++e) {
    if (d.status[e] != 1.0) continue;
    double r = 0.0, m = 0.0;
    for (size_t i = 0; i < d.time.size(); ++i) {
      if (d.stratum[i] == d.stratum[e] && d.time[i] >= d.time[e]) {
        r += 1.0;
        m += d.group[i];
      }
    }
    o_minus_e += d.group[e] - m / r;
    v += m * (r - m) / (r * r);
  }
  // For one degree of freedom the upper chi-square tail is erfc(sqrt(chi2 / 2)); chi2 = 3.84 gives
  // about 0.05.
  return std::erfc(std::sqrt(o_minus_e * o_minus_e / v / 2.0));
}

TEST(StrataAnalysis, LogRankNormalPValueIsTheStratifiedChiSquareTests) {
  std::mt19937_64 random(5);
  for (int set = 0; set < 20; ++set) {
    wlrci::observations d = random_trial(random, 3, 10, 20);
    // With at most 60 records the offsets stay below 0.00001, far under the 0.001 grid, so they
    // break ties without reordering distinct times.
    for (size_t i = 0; i < d.time.size(); ++i) d.time[i] += static_cast<double>(i) * 1e-7;  // no ties
    const wlrci::result r = analysed(d, "lgr");
    ASSERT_EQ(r.strata, 3);
    ASSERT_TRUE(r.methods[0].p_value.has_value());
    EXPECT_NEAR(*r.methods[0].p_value, stratified_log_rank_p(d), 2e-6) << set;
  }
}

// Mid-p distribution function of the stratified statistic at its observed value,
// from relabellings within strata, with the scores of the shift taken by ordering
// and scoring each stratum as the library does (lgr: a_i = H_i - d_i).
struct relabelled {
  double cdf, se;
};

// Scores are computed once at the given shift; each draw then deals them out anew inside each
// stratum, keeping its number of treated records. The share of draws below the observed sum, ties
// counted half, estimates the distribution function.
relabelled within_strata(const wlrci::observations& d, double shift, int draws, std::mt19937_64& random) {
  // lgr scores per stratum at the shift, ties by file order (the data have none).
  std::vector<std::vector<double>> scores;
  std::vector<int> treated_count;
  double observed = 0.0;
  int centres = 0;
  // Labels index the strata directly, so they must not be negative; an unused label just gives an
  // empty score list.
  for (int s : d.stratum) centres = std::max(centres, s + 1);
  for (int c = 0; c < centres; ++c) {
    std::vector<std::pair<double, size_t>> order;
    for (size_t i = 0; i < d.time.size(); ++i) {
      // Adding the shift to a log time multiplies the treated time by exp(shift): 0.693 about
      // doubles it.
      if (d.stratum[i] == c) order.push_back({std::log(d.time[i]) + (d.group[i] == 1.0 ? shift : 0.0), i});
    }
    std::sort(order.begin(), order.end());
    std::vector<double> a;
    double hazard = 0.0;
    int treated = 0;
    for (size_t p = 0; p < order.size(); ++p) {
      const size_t i = order[p].second;
      // order.size() - p records are still at risk at position p. Three events in a row give
      // hazards 1/3, 5/6, 11/6 and scores -2/3, -1/6, 5/6, which sum to 0.
      hazard += d.status[i] / static_cast<double>(order.size() - p);
      a.push_back(hazard - d.status[i]);
      if (d.group[i] == 1.0) {
        observed += a.back();
        ++treated;
      }
    }
    scores.push_back(a);
    treated_count.push_back(treated);
  }
  int64_t less = 0, equal = 0;
  for (int draw = 0; draw < draws; ++draw) {
    double sum = 0.0;
    for (size_t c = 0; c < scores.size(); ++c) {
      // After shuffling a copy, the first treated_count[c] entries are a random choice without
      // replacement.
      std::vector<double> a = scores[c];
      std::shuffle(a.begin(), a.end(), random);
      for (int j = 0; j < treated_count[c]; ++j) sum += a[static_cast<size_t>(j)];
    }
    // The same scores added in another order can differ in the last bits, so sums within 1e-9
    // count as equal.
    if (std::fabs(sum - observed) < 1e-9) ++equal;
    else if (sum < observed) ++less;
  }
  const double p = (static_cast<double>(less) + 0.5 * static_cast<double>(equal)) / draws;
  // The binomial standard error of the estimate: p = 0.025 from 40000 draws gives about 0.0008.
  return {p, std::sqrt(p * (1.0 - p) / draws)};
}

TEST(StrataAnalysis, SaddlepointAtTheEndsAgreesWithRelabellingWithinStrata) {
  std::mt19937_64 random(2026);
  double largest = 0.0;
  int points = 0;
  for (int set = 0; set < 6; ++set) {
    wlrci::observations d = random_trial(random, 3, 10, 20);
    for (size_t i = 0; i < d.time.size(); ++i) d.time[i] += static_cast<double>(i) * 1e-7;
    const wlrci::result r = analysed(d, "lgr");
    const wlrci::method_result& saddle = r.methods[1];
    for (const wlrci::interval_side* side : {&saddle.regular.from, &saddle.regular.to}) {
      // Open and missing sides have no finite crossing to relabel at, so they are skipped.
      if (side->kind != wlrci::side_kind::crossing || !side->cdf) continue;
      const relabelled check = within_strata(d, side->shift, 40000, random);
      const double distance = std::fabs(*side->cdf - check.cdf);
      std::printf("n %zu: saddlepoint %.4f, relabelling %.4f +- %.4f\n", d.time.size(), *side->cdf, check.cdf,
                  check.se);
      largest = std::max(largest, distance);
      ++points;
      // The bound allows 0.01 for the approximation itself and four standard errors for the draws,
      // about 0.013 in all at 0.025.
      EXPECT_LT(distance, 0.01 + 4 * check.se);
    }
  }
  std::printf("%d interval ends, largest distance %.4f\n", points, largest);
  // Six data sets offer at most 12 ends; requiring more than 6 keeps the test from passing because
  // most were skipped.
  EXPECT_GT(points, 6);
}

}  // namespace
