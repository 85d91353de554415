// The edge rule of the command line against the exact law on random small tied
// samples: at every grid point of whole searches the scores are rebuilt in
// rational arithmetic (lgr: an event at t scores H(t) - 1, a censoring H(t),
// H(t) the sum of d_j / n_j over the distinct times up to t, tied times one
// step), every relabelling is enumerated (GMP), and each point's kind and every
// method's value at an edge must be the law's; for all five tests the edge
// value is the exact method's count on the same floating-point scores; and with
// strata, the edges and their values are those of the rational law of every
// relabelling within strata.
#include <gtest/gtest.h>

#include <gmpxx.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "exact/exact_distribution.h"
#include "search/sample_steps.h"
#include "statistic/scores.h"
#include "support/sample_fixture.h"
#include "support/splitmix.h"
#include "wlrci.h"
#include "workspace/run_context.h"

using namespace wlrci::detail;

namespace {

// Times on a coarse grid of 1 / unit (many ties), censoring uniform on (0, 2) or
// none.
wlrci::observations tied_sample(int n1, int n0, bool censored, generator& g, double unit = 4.0) {
  wlrci::observations data;
  for (int i = 0; i < n1 + n0; ++i) {
    const bool treated = i < n1;
    const double survival = -std::log(g.uniform()) / (treated ? 0.6 : 1.0);
    const double limit = censored ? 2.0 * g.uniform() : INFINITY;
    data.time.push_back(std::fmax(std::round(std::fmin(survival, limit) * unit) / unit, 1.0 / unit));
    data.status.push_back(survival <= limit ? 1.0 : 0.0);
    data.group.push_back(treated ? 1.0 : 0.0);
  }
  return data;
}

struct rational_law {
  uint64_t less = 0, equal = 0, more = 0;
  double cdf() const {
    mpq_class p(mpz_class(2 * less + equal), mpz_class(2 * (less + equal + more)));
    p.canonicalize();
    return mpf_class(p, 200).get_d();
  }
};

void enumerate(const std::vector<mpq_class>& score, size_t from, int32_t left, const mpq_class& sum,
               const mpq_class& S, rational_law& law) {
  if (left == 0) {
    const int order = cmp(sum, S);
    ++(order < 0 ? law.less : order == 0 ? law.equal : law.more);
    return;
  }
  for (size_t j = from; j + static_cast<size_t>(left) <= score.size(); ++j) {
    enumerate(score, j + 1, left - 1, sum + score[j], S, law);
  }
}

// The sample of run at a shift, scored lgr in rationals from the library's
// shifted log times (equal log times are one step).
rational_law lgr_law(const run_context& run, const evaluation& ev) {
  const size_t n = static_cast<size_t>(run.n);
  std::vector<mpq_class> score(n);
  mpq_class S = 0;
  for (size_t i = 0; i < n; ++i) {
    mpq_class hazard = 0;
    std::map<double, std::pair<int, int>> steps;  // time: events, at risk
    for (size_t j = 0; j < n; ++j) {
      if (ev.log_time[j] > ev.log_time[i]) continue;
      const double t = ev.log_time[j];
      if (steps.count(t) != 0) continue;
      int d = 0, at_risk = 0;
      for (size_t k = 0; k < n; ++k) {
        at_risk += ev.log_time[k] >= t;
        d += ev.log_time[k] == t && ev.event[k] == 1.0;
      }
      steps[t] = {d, at_risk};
    }
    for (const auto& [t, step] : steps) hazard += mpq_class(step.first, step.second);
    score[i] = hazard - (ev.event[i] == 1.0 ? mpq_class(1) : mpq_class(0));
    EXPECT_NEAR(score[i].get_d(), ev.score[i], 1e-13);
    if (ev.treated[i] == 1.0) S += score[i];
  }
  rational_law law;
  enumerate(score, 0, run.n1, mpq_class(0), S, law);
  return law;
}

wlrci::result curve_of(const wlrci::observations& data, const char* code) {
  wlrci::options o;
  o.test = code;
  o.exact = wlrci::exact_use::always;
  o.keep_curve = true;
  o.threads = 2;
  return wlrci::analyse(data, o);
}

TEST(EdgeRule, LgrEdgesAreTheRationalLawsOnTiedSamples) {
  generator g{517};
  int64_t edges = 0, regular = 0;
  for (int s = 0; s < 40; ++s) {
    const wlrci::observations data = tied_sample(5 + s % 2, 5, s % 2 == 0, g, (s / 2) % 2 ? 10.0 : 4.0);
    const wlrci::result r = curve_of(data, "lgr");
    run_context run = risk_set_run(data, "lgr");
    evaluation ev = workspace_for(run);
    for (size_t k = 0; k < r.curve.size(); k += 13) {
      const wlrci::curve_point& p = r.curve[k];
      ASSERT_TRUE(order_sample(run, ev, p.shift));
      score_sample(run, ev);
      const rational_law law = lgr_law(run, ev);
      const wlrci::point_kind kind = law.less == 0 && law.more == 0 ? p.kind  // every sum equal: either edge
                                     : law.less == 0                  ? wlrci::point_kind::lower_edge
                                     : law.more == 0                  ? wlrci::point_kind::upper_edge
                                                                      : wlrci::point_kind::regular;
      ASSERT_EQ(p.kind, kind) << "sample " << s << " shift " << p.shift;
      if (kind == wlrci::point_kind::regular) {
        ++regular;
        ASSERT_TRUE(p.cdf[2].available());
        EXPECT_NEAR(p.cdf[2].cdf, law.cdf(), 1e-13) << "sample " << s << " shift " << p.shift;
        continue;
      }
      ++edges;
      for (const wlrci::value& v : p.cdf) {
        ASSERT_TRUE(v.available());
        EXPECT_NEAR(v.cdf, law.cdf(), 1e-13) << "sample " << s << " shift " << p.shift;
        EXPECT_NEAR(v.cdf + v.upper, 1.0, 1e-15);
      }
    }
  }
  EXPECT_GT(edges, 100);
  EXPECT_GT(regular, 100);
}

// Every test: at an edge point each method's value is the exact method's count
// on the same scores (sums within rounding equal), and so is the kind.
TEST(EdgeRule, EveryTestsEdgeValueIsTheExactCount) {
  generator g{517};
  int64_t edges = 0;
  for (int s = 0; s < 60; ++s) {
    const wlrci::observations data = tied_sample(5 + s % 2, 5, s % 2 == 0, g, (s/2) % 2 ? 10.0 : 4.0);
    for (const char* code : {"lgr", "gwl", "ghn", "twr", "flh"}) {
      const wlrci::result r = curve_of(data, code);
      run_context run = risk_set_run(data, code);
      evaluation ev = workspace_for(run);
      for (size_t k = 0; k < r.curve.size(); k += 5) {
        const wlrci::curve_point& p = r.curve[k];
        ASSERT_TRUE(order_sample(run, ev, p.shift));
        score_sample(run, ev);
        const exact_value e = exact_mid_p(ev.score.data(), ev.treated.data(), run.n, run.n1,
                                          exact_method::automatic, true);
        ASSERT_TRUE(e.done);
        const bool at_edge = e.count_less == 0 || e.count_less + e.count_equal == e.count_total;
        EXPECT_EQ(p.kind != wlrci::point_kind::regular, at_edge) << code << " sample " << s << " shift " << p.shift;
        EXPECT_NEAR(p.cdf[2].cdf, e.cdf, 1e-13) << code << " sample " << s << " shift " << p.shift;
        if (!at_edge) continue;
        ++edges;
        for (const wlrci::value& v : p.cdf) EXPECT_NEAR(v.cdf, e.cdf, 1e-13) << code << " shift " << p.shift;
      }
    }
  }
  EXPECT_GT(edges, 100);
}

// lgr scores of one stratum in rationals from shifted log times formed as the
// library forms them (log first, then the shift; equal log times are one step).
std::vector<mpq_class> lgr_rational_scores(const std::vector<double>& log_time, const std::vector<double>& event) {
  const size_t n = log_time.size();
  std::set<double> times(log_time.begin(), log_time.end());
  std::map<double, mpq_class> hazard;  // H(t), the sum of d_j / n_j up to t
  mpq_class running = 0;
  for (const double t : times) {
    int d = 0, at_risk = 0;
    for (size_t k = 0; k < n; ++k) {
      at_risk += log_time[k] >= t;
      d += log_time[k] == t && event[k] == 1.0;
    }
    running += mpq_class(d, at_risk);
    hazard[t] = running;
  }
  std::vector<mpq_class> score(n);
  for (size_t i = 0; i < n; ++i) score[i] = hazard[log_time[i]] - (event[i] == 1.0 ? 1 : 0);
  return score;
}

// Every product of per-stratum n1_k-subsets, each stratum's sum added in turn.
void enumerate_strata(const std::vector<std::vector<mpq_class>>& score, const std::vector<int32_t>& n1, size_t k,
                      const mpq_class& sum, const mpq_class& S, rational_law& law) {
  if (k == score.size()) {
    const int order = cmp(sum, S);
    ++(order < 0 ? law.less : order == 0 ? law.equal : law.more);
    return;
  }
  auto walk = [&](auto&& self, size_t from, int32_t left, const mpq_class& partial) -> void {
    if (left == 0) {
      enumerate_strata(score, n1, k + 1, partial, S, law);
      return;
    }
    for (size_t j = from; j + static_cast<size_t>(left) <= score[k].size(); ++j) {
      self(self, j + 1, left - 1, partial + score[k][j]);
    }
  };
  walk(walk, 0, n1[k], sum);
}

// Strata of 3 to 6 records with both groups and coarse, tied times: at every
// grid point of whole lgr searches (all three methods, the exact one computed),
// the point's kind is the rational law's (lower edge when no relabelling within
// strata gives a smaller sum, upper when none gives a larger) and at an edge
// every method's value is the law's mid-p value, as is the exact method's
// everywhere. The rule of equal sums is the exact counts': the law's ties are
// exact, the library's within the rounding tolerance.
TEST(EdgeRule, StratifiedEdgesAreTheRationalLawsOnTiedSamples) {
  generator g{1723};
  int64_t edges = 0, regular = 0;
  // Two strata of a control event, a control censoring and a later treated
  // event alone at risk: its score (1/3 + 1) - 1 falls a rounding below the
  // censoring's 1/3, which it equals, so for shifts above log(2/3) the sum is at
  // its upper edge, with F = 1 - (2/3 . 2/3) / 2 (two of three relabellings of
  // each stratum give its sum); the random samples follow.
  const wlrci::observations rounding_tie = {
      {1, 2, 3, 1.5, 3, 4.5}, {1, 0, 1, 1, 0, 1}, {0, 0, 1, 0, 0, 1}, {0, 0, 0, 1, 1, 1}};
  for (int s = -1; s < 30; ++s) {
    wlrci::observations data = s < 0 ? rounding_tie : wlrci::observations{};
    const int strata = s < 0 ? 2 : 2 + s % 2;
    for (int k = 0; k < strata && s >= 0; ++k) {
      const int size = 3 + static_cast<int>(g.uniform() * 4.0);
      const wlrci::observations part = tied_sample(1 + size / 3, size - 1 - size / 3, s % 3 != 0, g, s % 2 ? 4.0 : 2.0);
      for (size_t i = 0; i < part.time.size(); ++i) {
        data.time.push_back(part.time[i]);
        data.status.push_back(part.status[i]);
        data.group.push_back(part.group[i]);
        data.stratum.push_back(k);
      }
    }
    const wlrci::result r = curve_of(data, "lgr");
    if (r.end != wlrci::outcome::finished) continue;
    for (size_t p_index = 0; p_index < r.curve.size(); p_index += s < 0 ? 1 : 7) {
      const wlrci::curve_point& p = r.curve[p_index];
      std::vector<std::vector<mpq_class>> score(static_cast<size_t>(strata));
      std::vector<int32_t> n1(static_cast<size_t>(strata), 0);
      mpq_class S = 0;
      for (int k = 0; k < strata; ++k) {
        std::vector<double> log_time, event, treated;
        for (size_t i = 0; i < data.time.size(); ++i) {
          if (data.stratum[i] != k) continue;
          log_time.push_back(data.group[i] == 1.0 ? std::log(data.time[i]) + p.shift : std::log(data.time[i]));
          event.push_back(data.status[i]);
          treated.push_back(data.group[i]);
        }
        score[static_cast<size_t>(k)] = lgr_rational_scores(log_time, event);
        for (size_t i = 0; i < treated.size(); ++i) {
          if (treated[i] != 1.0) continue;
          S += score[static_cast<size_t>(k)][i];
          ++n1[static_cast<size_t>(k)];
        }
      }
      rational_law law;
      enumerate_strata(score, n1, 0, mpq_class(0), S, law);
      const wlrci::point_kind kind = law.less == 0 && law.more == 0 ? p.kind  // every sum equal: either edge
                                     : law.less == 0                  ? wlrci::point_kind::lower_edge
                                     : law.more == 0                  ? wlrci::point_kind::upper_edge
                                                                      : wlrci::point_kind::regular;
      ASSERT_EQ(p.kind, kind) << "sample " << s << " shift " << p.shift;
      ASSERT_TRUE(p.cdf[2].available()) << "sample " << s << " shift " << p.shift;
      EXPECT_NEAR(p.cdf[2].cdf, law.cdf(), 1e-13) << "sample " << s << " shift " << p.shift;
      if (kind == wlrci::point_kind::regular) {
        ++regular;
        continue;
      }
      ++edges;
      if (s < 0 && p.shift > std::log(2.0 / 3.0) + 1e-9) {
        EXPECT_EQ(p.kind, wlrci::point_kind::upper_edge);
        EXPECT_NEAR(p.cdf[0].cdf, 1.0 - (2.0 / 3.0) * (2.0 / 3.0) / 2.0, 1e-13);
      }
      for (const wlrci::value& v : p.cdf) {
        ASSERT_TRUE(v.available());
        EXPECT_NEAR(v.cdf, law.cdf(), 1e-13) << "sample " << s << " shift " << p.shift;
        EXPECT_NEAR(v.cdf + v.upper, 1.0, 1e-15);
      }
    }
  }
  EXPECT_GT(edges, 50);
  EXPECT_GT(regular, 50);
}

}  // namespace
