// The conventional exact p-value against every relabelling listed with the
// log-rank scores formed here in rational arithmetic, delta_i - H(t_i) with H the
// pooled Nelson-Aalen sum of d_j / r_j over the distinct event times up to t_i
// (tied times one risk-set step; within strata where there are strata): the
// two-sided p is 2 min(P(T <= S), P(T >= S)) whatever the scores' sign, and the
// one-sided pair is {P(T <= S), P(T >= S)}.
// Its intervals hold the mid-p ones, and over every labelling of an uncensored
// 5 v 5 sample the conventional test rejects no more often than its level.
#include <gtest/gtest.h>

#include <gmpxx.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "wlrci.h"

namespace {

struct listed_tails {
  double at_most = 0.0, at_least = 0.0;
};

// Risk sets and relabellings within strata where there are strata.
listed_tails enumerated_tails(const wlrci::observations& data) {
  const size_t n = data.time.size();
  const auto stratum = [&data](size_t i) { return data.stratum.empty() ? 0 : data.stratum[i]; };
  std::vector<mpq_class> score(n);
  for (size_t i = 0; i < n; ++i) {
    mpq_class hazard = 0;
    std::vector<double> seen;
    for (size_t j = 0; j < n; ++j) {
      const double t = data.time[j];
      if (stratum(j) != stratum(i) || data.status[j] != 1.0 || t > data.time[i] ||
          std::find(seen.begin(), seen.end(), t) != seen.end()) {
        continue;
      }
      seen.push_back(t);
      long events = 0, at_risk = 0;
      for (size_t k = 0; k < n; ++k) {
        if (stratum(k) != stratum(i)) continue;
        events += data.time[k] == t && data.status[k] == 1.0;
        at_risk += data.time[k] >= t;
      }
      hazard += mpq_class(events, at_risk);
    }
    score[i] = mpq_class(static_cast<long>(data.status[i])) - hazard;
  }
  mpq_class observed = 0;
  int n1 = 0;
  for (size_t i = 0; i < n; ++i) {
    if (data.group[i] == 1.0) {
      observed += score[i];
      ++n1;
    }
  }
  // The treated count of each stratum, which every relabelling keeps.
  std::vector<int> treated_in(n + 1, 0);
  for (size_t i = 0; i < n; ++i) treated_in[static_cast<size_t>(stratum(i))] += data.group[i] == 1.0;
  long at_most = 0, at_least = 0, total = 0;
  for (uint32_t mask = 0; mask < (1u << n); ++mask) {
    if (__builtin_popcount(mask) != n1) continue;
    std::vector<int> in(n + 1, 0);
    for (size_t i = 0; i < n; ++i) in[static_cast<size_t>(stratum(i))] += (mask >> i) & 1u;
    if (in != treated_in) continue;
    mpq_class t = 0;
    for (size_t i = 0; i < n; ++i) {
      if (mask & (1u << i)) t += score[i];
    }
    ++total;
    at_most += t <= observed;
    at_least += t >= observed;
  }
  return {static_cast<double>(at_most) / static_cast<double>(total),
          static_cast<double>(at_least) / static_cast<double>(total)};
}

wlrci::options conventional(wlrci::alternative_kind alternative = wlrci::alternative_kind::two_sided) {
  wlrci::options opts;
  opts.test = "lgr";
  opts.exact = wlrci::exact_use::always;
  opts.exact_p = wlrci::exact_p_kind::conventional;
  opts.alternative = alternative;
  opts.threads = 1;
  return opts;
}

double exact_p(const wlrci::observations& data, const wlrci::options& opts) {
  const wlrci::result r = wlrci::analyse(data, opts);
  const wlrci::method_result& m = r.methods[static_cast<int>(wlrci::method::exact)];
  EXPECT_TRUE(m.computed) << m.refusal.message;
  return m.p_value.value_or(NAN);
}

// Ties within and across groups, censorings at an event time, and both groups
// of unequal size.
const wlrci::observations tied_sample = {
    {1, 2, 2, 3, 4, 4, 5, 6, 7, 8, 9, 9},
    {1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 0},
    {1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 0, 0},
    {}};

}  // namespace

TEST(ConventionalExactP, EqualsTheTailsOfEveryRelabellingListed) {
  using wlrci::alternative_kind;
  wlrci::observations separated = tied_sample;
  for (size_t i = 0; i < separated.time.size(); ++i) separated.time[i] += separated.group[i] == 1.0 ? 0.0 : 10.0;
  wlrci::observations stratified = tied_sample;
  stratified.stratum = {0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0};
  for (const wlrci::observations& data : {tied_sample, separated, stratified}) {
    const listed_tails tails = enumerated_tails(data);
    const double two_sided = std::min(1.0, 2.0 * std::min(tails.at_most, tails.at_least));
    EXPECT_NEAR(exact_p(data, conventional()), two_sided, 1e-15 * two_sided);
    const double less = exact_p(data, conventional(alternative_kind::less));
    const double greater = exact_p(data, conventional(alternative_kind::greater));
    EXPECT_NEAR(std::min(less, greater), std::min(tails.at_most, tails.at_least), 1e-15);
    EXPECT_NEAR(std::max(less, greater), std::max(tails.at_most, tails.at_least), 1e-15);
    // The mid-p value is the average of the pair.
    wlrci::options mid = conventional(alternative_kind::less);
    mid.exact_p = wlrci::exact_p_kind::mid;
    const double mid_less = exact_p(data, mid);
    EXPECT_NEAR(mid_less, less - (tails.at_most + tails.at_least - 1.0) / 2.0, 1e-15);
  }
}

TEST(ConventionalExactP, ItsIntervalsHoldTheMidPOnesAndItsEstimateIsTheirs) {
  wlrci::options opts = conventional();
  opts.level = 0.9;
  wlrci::options mid = opts;
  mid.exact_p = wlrci::exact_p_kind::mid;
  const wlrci::method_result c = wlrci::analyse(tied_sample, opts).methods[static_cast<int>(wlrci::method::exact)];
  const wlrci::method_result m = wlrci::analyse(tied_sample, mid).methods[static_cast<int>(wlrci::method::exact)];
  ASSERT_TRUE(c.has_interval() && m.has_interval());
  for (const auto& [wide, narrow] : {std::pair{c.precise, m.precise}, std::pair{c.regular, m.regular}}) {
    EXPECT_LE(wide.to.shift, narrow.to.shift);
    EXPECT_GE(wide.from.shift, narrow.from.shift);
  }
  // Here the conventional test keeps every large effect (the mid-p one ends at R = 3.5).
  EXPECT_EQ(c.precise.to.kind, wlrci::side_kind::open);
  EXPECT_EQ(m.precise.to.kind, wlrci::side_kind::crossing);
  EXPECT_EQ(c.estimate.shift, m.estimate.shift);
}

// Without censoring and ties the scores do not depend on the labelling, so the
// permutation law is the same for every labelling: the share of the C(10, 5)
// labellings the test rejects at a level is its size there.
TEST(ConventionalExactP, RejectsNoMoreOftenThanItsLevelOverEveryLabelling) {
  wlrci::observations data;
  for (int i = 1; i <= 10; ++i) {
    data.time.push_back(i * 1.1);
    data.status.push_back(1.0);
    data.group.push_back(0.0);
  }
  std::vector<double> conventional_p, mid_p;
  for (uint32_t mask = 0; mask < (1u << 10); ++mask) {
    if (__builtin_popcount(mask) != 5) continue;
    for (int i = 0; i < 10; ++i) data.group[static_cast<size_t>(i)] = (mask >> i) & 1u ? 1.0 : 0.0;
    wlrci::options opts = conventional();
    conventional_p.push_back(exact_p(data, opts));
    opts.exact_p = wlrci::exact_p_kind::mid;
    mid_p.push_back(exact_p(data, opts));
  }
  const auto share = [](const std::vector<double>& p, double alpha) {
    return static_cast<double>(std::count_if(p.begin(), p.end(), [alpha](double x) { return x <= alpha; })) /
           static_cast<double>(p.size());
  };
  bool mid_above_somewhere = false;
  for (const double alpha : {0.02, 0.05, 0.1, 0.2, 0.3}) {
    EXPECT_LE(share(conventional_p, alpha), alpha) << alpha;
    EXPECT_GE(share(mid_p, alpha), share(conventional_p, alpha)) << alpha;
    mid_above_somewhere = mid_above_somewhere || share(mid_p, alpha) > alpha;
  }
  // The reason for offering the conventional p: the mid-p test can exceed its level.
  EXPECT_TRUE(mid_above_somewhere);
}
