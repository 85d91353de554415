// The command line's statistic with tied times as one risk-set step: a hand
// example, every weight code against the weighted log-rank formula written out
// here from its definition, survdiff's values, a far tail against erfc, times of
// 0, and the invariances the data alone decide (record order, group labels).
#include "statistic/risk_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "search/evaluate_shift.h"
#include "statistic/order_sample.h"
#include "support/sample_fixture.h"
#include "wlrci.h"

using namespace wlrci::detail;

namespace {

// The weighted log-rank statistic O - E of the treated at shift 0 and its
// hypergeometric variance, from the definitions: at each distinct time t, n and
// n1 at risk (time >= t), d and d1 events there; w(t) by code.
struct reference {
  double u = 0.0, v = 0.0;
};

reference weighted_log_rank(const wlrci::observations& data, const std::string& code) {
  std::set<double> times(data.time.begin(), data.time.end());
  reference out;
  double km_before = 1.0, peto = 1.0;
  for (const double t : times) {
    double n = 0, n1 = 0, d = 0, d1 = 0;
    for (size_t i = 0; i < data.time.size(); ++i) {
      if (data.time[i] < t) continue;
      n += 1;
      n1 += data.group[i];
      if (data.time[i] == t && data.status[i] == 1.0) {
        d += 1;
        d1 += data.group[i];
      }
    }
    peto *= 1.0 - d / (n + 1.0);
    const double w = code == "lgr" ? 1.0 : code == "ghn" ? n : code == "twr" ? std::sqrt(n)
                     : code == "flh" ? km_before : peto;
    if (d > 0) {
      out.u += w * (d1 - d * n1 / n);
      if (n > 1) out.v += w * w * d * (n1 / n) * (1.0 - n1 / n) * (n - d) / (n - 1.0);
    }
    km_before *= 1.0 - d / n;
  }
  return out;
}

double normal_p_value(const reference& r) { return std::erfc(std::fabs(r.u) / std::sqrt(r.v) / std::sqrt(2.0)); }

wlrci::observations tied_sample(std::mt19937_64& random, int n, int n1, double step) {
  std::exponential_distribution<double> time(1.0);
  std::bernoulli_distribution event(0.7);
  wlrci::observations data;
  for (int i = 0; i < n; ++i) {
    const double t = time(random) * (i < n1 ? 0.7 : 1.0);
    data.time.push_back(std::ceil(t / step) * step);
    data.status.push_back(event(random) ? 1.0 : 0.0);
    data.group.push_back(i < n1 ? 1.0 : 0.0);
  }
  return data;
}

wlrci::options fast_options(const std::string& code, wlrci::exact_use exact = wlrci::exact_use::never) {
  wlrci::options options;
  options.test = code;
  options.exact = exact;
  options.threads = 2;
  return options;
}

// Times 1, 1, 2, 2, 2, 3 (treated: the first 1, the first two 2s), events but the
// last 2. Step 1: n 6, d 2, n1 3; step 2: n 4, d 2, n1 2; step 3: n 1, d 1, n1 0.
// lgr: H = 2/6, 2/6 + 2/4, + 1; the tied censored record at 2 is at risk there.
TEST(RiskSets, TiedStepsByHand) {
  const double time[] = {1, 1, 2, 2, 2, 3}, event[] = {1, 1, 1, 1, 0, 1}, treated[] = {1, 0, 1, 1, 0, 0};
  double at_risk[6], treated_at_risk[6], weight[6], score[6];
  const log_rank_sums sums = tied_log_rank("lgr", 6, time, event, treated, at_risk, treated_at_risk, weight, score);
  const double h1 = 2.0 / 6.0, h2 = h1 + 2.0 / 4.0, h3 = h2 + 1.0;
  const double expected[] = {h1 - 1, h1 - 1, h2 - 1, h2 - 1, h2, h3 - 1};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(score[i], expected[i]) << i;
  EXPECT_EQ(at_risk[4], 4.0);
  EXPECT_EQ(treated_at_risk[3], 2.0);
  // E - O = (2 * 3/6 + 2 * 2/4) - 3 = -1; V = 2 (1/2)(1/2)(4/5) + 2 (1/2)(1/2)(2/3).
  EXPECT_DOUBLE_EQ(sums.score_sum, -1.0);
  EXPECT_DOUBLE_EQ(sums.statistic, -1.0);
  EXPECT_DOUBLE_EQ(sums.variance, 2 * 0.25 * 0.8 + 2 * 0.25 * (2.0 / 3.0));
  // gwl: Peto's 1 - 2/7, then times 1 - 2/5; flh: 1, then 1 - 2/6.
  tied_log_rank("gwl", 6, time, event, treated, at_risk, treated_at_risk, weight, score);
  EXPECT_DOUBLE_EQ(weight[0], 5.0 / 7.0);
  EXPECT_DOUBLE_EQ(weight[2], 5.0 / 7.0 * 3.0 / 5.0);
  tied_log_rank("flh", 6, time, event, treated, at_risk, treated_at_risk, weight, score);
  EXPECT_EQ(weight[1], 1.0);
  EXPECT_DOUBLE_EQ(weight[4], 4.0 / 6.0);
}

TEST(RiskSets, EveryCodeIsTheWeightedLogRankFormulaOnTiedData) {
  std::mt19937_64 random(17);
  for (int trial = 0; trial < 12; ++trial) {
    const int n = 20 + 7 * trial, n1 = n / 2 - trial % 3;
    const wlrci::observations data = tied_sample(random, n, n1, trial % 2 ? 0.25 : 0.5);
    for (const char* code : {"lgr", "gwl", "ghn", "twr", "flh"}) {
      const wlrci::result r = wlrci::analyse(data, fast_options(code));
      ASSERT_TRUE(r.methods[0].p_value.has_value()) << code;
      const double expected = normal_p_value(weighted_log_rank(data, code));
      EXPECT_NEAR(*r.methods[0].p_value, expected, 1e-12 * expected) << code << " trial " << trial;
    }
  }
}

// survival::aml, maintained chemotherapy as group 1:
// survdiff(Surv(time, status) ~ x, aml) and with rho = 1.
TEST(RiskSets, SurvdiffOnAml) {
  wlrci::observations aml;
  aml.time = {9, 13, 13, 18, 23, 28, 31, 34, 45, 48, 161, 5, 5, 8, 8, 12, 16, 23, 27, 30, 33, 43, 45};
  aml.status = {1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1};
  for (size_t i = 0; i < aml.time.size(); ++i) aml.group.push_back(i < 11 ? 1.0 : 0.0);
  const struct {
    const char* code;
    double survdiff;
  } cases[] = {{"lgr", 0.065339322040505132}, {"flh", 0.095491115406492827}};
  for (const auto& c : cases) {
    const wlrci::result r = wlrci::analyse(aml, fast_options(c.code));
    EXPECT_NEAR(*r.methods[0].p_value, c.survdiff, 1e-12 * c.survdiff) << c.code;
  }
}

// Far in the tail: n = 10,000 without ties, treated times at 0.6 of the
// controls'. The normal value is erfc of the z written out above, to 1e-9
// relative, where 1 - F would have underflowed to 0.
TEST(RiskSets, FarTailIsTheComplementaryErrorFunctionOfZ) {
  std::mt19937_64 random(3);
  std::exponential_distribution<double> time(1.0);
  wlrci::observations data;
  for (int i = 0; i < 10000; ++i) {
    data.time.push_back(time(random) * (i < 5000 ? 1.7 : 1.0));  // treated live longer
    data.status.push_back(i % 5 != 0 ? 1.0 : 0.0);
    data.group.push_back(i < 5000 ? 1.0 : 0.0);
  }
  const reference ref = weighted_log_rank(data, "lgr");
  const double z = ref.u / std::sqrt(ref.v);
  ASSERT_LT(z, -15.0);
  run_context run = risk_set_run(data, "lgr");
  evaluation ev;
  allocate_workspace(run, ev);
  const shift_outcome at_zero = evaluate_shift_fine(run, ev, 0.0);
  ASSERT_TRUE(at_zero.tails.normal.available());
  // The score sum is E - O, so the upper tail of the score sum is the lower of O - E.
  const double lower_o_minus_e = 0.5 * std::erfc(-z / std::sqrt(2.0));
  const double upper = at_zero.tails.normal.upper;
  EXPECT_GT(upper, 0.0);
  EXPECT_LT(upper, 1e-50);
  EXPECT_NEAR(upper, lower_o_minus_e, 1e-9 * lower_o_minus_e);
  EXPECT_NEAR(at_zero.tails.normal.value, 1.0, 1e-15);
  const wlrci::result r = wlrci::analyse(data, fast_options("lgr"));
  EXPECT_NEAR(*r.methods[0].p_value, 2.0 * lower_o_minus_e, 1e-9 * 2.0 * lower_o_minus_e);
}

// log(1 - Phi(x)) for x >= 5 by Laplace's continued fraction of Mills' ratio,
// R(x) = 1 / (x + 1 / (x + 2 / (x + ...))), from its 400th level back.
double log_upper_by_continued_fraction(double x) {
  double f = x;
  for (int k = 400; k >= 1; --k) f = x + k / f;
  return -(x * x) / 2.0 - 0.5 * std::log(2.0 * M_PI) - std::log(f);
}

// Past the double range (3,000 records, the treated living ten times longer, z
// below -39): the p-value underflows to 0 and its log is log 2 + log(1 - Phi(|z|))
// of the statistic written out above, to 1e-12; both tails' logs are carried,
// the near one's as log1p of the far one (so about -1e-420, that is -0).
TEST(RiskSets, BelowTheDoubleRangeTheLogPValueIsThatOfZ) {
  std::mt19937_64 random(4);
  std::exponential_distribution<double> time(1.0);
  wlrci::observations data;
  for (int i = 0; i < 3000; ++i) {
    data.time.push_back(time(random) * (i < 1500 ? 10.0 : 1.0));
    data.status.push_back(i % 5 != 0 ? 1.0 : 0.0);
    data.group.push_back(i < 1500 ? 1.0 : 0.0);
  }
  const reference ref = weighted_log_rank(data, "lgr");
  const double z = ref.u / std::sqrt(ref.v);
  ASSERT_LT(z, -39.0);
  const double log_tail = log_upper_by_continued_fraction(-z);
  run_context run = risk_set_run(data, "lgr");
  evaluation ev;
  allocate_workspace(run, ev);
  const probability normal = evaluate_shift_fine(run, ev, 0.0).tails.normal;
  ASSERT_TRUE(normal.available());
  EXPECT_EQ(normal.upper, 0.0);
  EXPECT_NEAR(normal.log_of_upper(), log_tail, 1e-12 * std::fabs(log_tail));
  EXPECT_EQ(normal.log_of_value(), 0.0);
  const wlrci::result r = wlrci::analyse(data, fast_options("lgr"));
  const double want = std::log(2.0) + log_tail;
  EXPECT_EQ(*r.methods[0].p_value, 0.0);
  EXPECT_NEAR(*r.methods[0].log_p_value, want, 1e-12 * std::fabs(want));
  // The saddlepoint's (a heavier tail, about 1e-269) is its p-value's log.
  ASSERT_TRUE(r.methods[1].log_p_value.has_value());
  EXPECT_NEAR(*r.methods[1].log_p_value, std::log(*r.methods[1].p_value), 1e-12 * 600.0);
}

// Times of 0 in both groups (R: d <- data.frame(time = c(0,0,2,3,3,5, 0,1,3,4,4,6,7),
// status = c(1,0,1,1,0,1, 1,1,1,0,1,1,0), group = rep(1:0, c(6, 7))); survdiff,
// rho 0 and 1). They stay tied and first at every shift: the bracket is an
// ordinary one, not the widest.
TEST(RiskSets, TimeZeroIsATimeTiedAtEveryShift) {
  wlrci::observations data;
  data.time = {0, 0, 2, 3, 3, 5, 0, 1, 3, 4, 4, 6, 7};
  data.status = {1, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0};
  data.group = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  const struct {
    const char* code;
    double survdiff;
  } cases[] = {{"lgr", 0.47008305365064895}, {"flh", 0.62269788850549057}};
  for (const auto& c : cases) {
    const wlrci::result r = wlrci::analyse(data, fast_options(c.code, wlrci::exact_use::always));
    ASSERT_EQ(r.end, wlrci::outcome::finished) << r.message;
    EXPECT_NEAR(*r.methods[0].p_value, c.survdiff, 1e-12 * c.survdiff) << c.code;
    EXPECT_LT(r.delta_hi - r.delta_lo, 100.0);
    EXPECT_TRUE(r.methods[2].has_interval());
  }
  // The three zeros share one step at any shift: their scores stay equal by status.
  run_context run = risk_set_run(data, "lgr");
  evaluation ev;
  allocate_workspace(run, ev);
  for (const double shift : {-3.0, 0.0, 2.5}) {
    evaluate_shift_fine(run, ev, shift);
    EXPECT_EQ(ev.log_time[0], -INFINITY);
    EXPECT_EQ(ev.log_time[2], -INFINITY);
    EXPECT_EQ(ev.at_risk[2], 13.0) << shift;
    EXPECT_EQ(ev.score[0], ev.score[1]) << shift;  // the two events at 0
  }
  wlrci::options classic = fast_options("lgr");
  classic.classic_arithmetic = true;
  EXPECT_EQ(wlrci::analyse(data, classic).end, wlrci::outcome::bad_input);
}

// Shuffling the records and exchanging the groups (the effects mirrored) leave
// every p-value as it was, each method's to 1e-12 relative.
TEST(RiskSets, RecordOrderAndGroupLabelsChangeNoPValue) {
  std::mt19937_64 random(29);
  int compared = 0;
  for (int trial = 0; trial < 16; ++trial) {
    const int n = trial % 2 ? 14 : 40, n1 = n / 2 - trial % 3;
    const wlrci::observations data = tied_sample(random, n, n1, 0.25);
    wlrci::observations shuffled = data, swapped = data;
    std::vector<size_t> order(data.time.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i = 0; i < order.size(); ++i) {
      shuffled.time[i] = data.time[order[i]];
      shuffled.status[i] = data.status[order[i]];
      shuffled.group[i] = data.group[order[i]];
      swapped.group[i] = 1.0 - data.group[i];
    }
    const char* code = std::array<const char*, 5>{"lgr", "gwl", "ghn", "twr", "flh"}[trial % 5];
    const wlrci::options options = fast_options(code, n <= 14 ? wlrci::exact_use::always : wlrci::exact_use::never);
    const wlrci::result a = wlrci::analyse(data, options), b = wlrci::analyse(shuffled, options),
                        c = wlrci::analyse(swapped, options);
    for (int m = 0; m < wlrci::method_count; ++m) {
      if (!a.methods[m].p_value) continue;
      const double p = *a.methods[m].p_value;
      ASSERT_TRUE(b.methods[m].p_value && c.methods[m].p_value) << code << " " << m;
      EXPECT_EQ(*b.methods[m].p_value, p) << code << " method " << m << " trial " << trial;
      EXPECT_NEAR(*c.methods[m].p_value, p, 1e-12 * p) << code << " method " << m << " trial " << trial;
      ++compared;
    }
    // The grid and the intervals, too, are those of the data: the shuffled run's are the same.
    EXPECT_EQ(b.methods[0].regular.to.shift, a.methods[0].regular.to.shift);
    EXPECT_EQ(b.methods[0].estimate.shift, a.methods[0].estimate.shift);
  }
  EXPECT_GT(compared, 35);
}

// A p-value and the interval of the same method agree: no effect is inside the
// regular interval exactly when the p-value is at least 0.05.
TEST(RiskSets, PValueAndIntervalAgree) {
  std::mt19937_64 random(41);
  for (int trial = 0; trial < 20; ++trial) {
    const int n = 10 + trial % 6;
    const wlrci::observations data = tied_sample(random, n, n / 2, 0.25);
    const wlrci::result r = wlrci::analyse(data, fast_options("lgr", wlrci::exact_use::always));
    for (const wlrci::method_result& m : r.methods) {
      if (!m.has_interval() || !m.p_value) continue;
      const bool inside = m.regular.to.shift <= 0.0 && 0.0 <= m.regular.from.shift;
      // 0.0499 to 0.0501 would hinge on the levels' single-precision widening.
      if (std::fabs(*m.p_value - 0.05) < 1e-4) continue;
      EXPECT_EQ(inside, *m.p_value >= 0.05) << wlrci::method_name(m.which) << " trial " << trial << " p "
                                            << *m.p_value;
    }
  }
}

}  // namespace
