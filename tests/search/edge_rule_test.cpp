// The edge rule of the command line against the exact law on random small tied
// samples: at every grid point of whole searches the scores are rebuilt in
// rational arithmetic (lgr: an event at t scores H(t) - 1, a censoring H(t),
// H(t) the sum of d_j / n_j over the distinct times up to t, tied times one
// step), every relabelling is enumerated (GMP), and each point's kind and every
// method's value at an edge must be the law's; for all five tests the edge
// value is the exact method's count on the same floating-point scores.
#include <gtest/gtest.h>

#include <gmpxx.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "exact/exact_distribution.h"
#include "search/sample_steps.h"
#include "statistic/scores.h"
#include "support/sample_fixture.h"
#include "support/splitmix.h"
#include "wlrci.h"
#include "workspace/run_context.h"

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
    for (size_t k = 0; k < r.curve.size(); k += 13) {
      const wlrci::curve_point& p = r.curve[k];
      ASSERT_TRUE(order_sample(run, run.eval, p.shift));
      score_sample(run, run.eval);
      const rational_law law = lgr_law(run, run.eval);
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
      for (size_t k = 0; k < r.curve.size(); k += 5) {
        const wlrci::curve_point& p = r.curve[k];
        ASSERT_TRUE(order_sample(run, run.eval, p.shift));
        score_sample(run, run.eval);
        const exact_value e = exact_mid_p(run.eval.score.data(), run.eval.treated.data(), run.n, run.n1,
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

}  // namespace
