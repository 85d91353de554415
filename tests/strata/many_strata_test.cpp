// Many small strata through the whole analysis: matched pairs against the sign
// test inverted here by hand, strata of three against their exact law counted
// here on the log-rank scores' lattice, and a sample whose saddlepoint has no
// value beyond its ends, whose interval is then not determined.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/splitmix.h"
#include "wlrci.h"

namespace {

// A stratum of records (log times are taken by the library).
struct stratum_rows {
  std::vector<double> time, group;
};

wlrci::observations stratified(const std::vector<stratum_rows>& strata) {
  wlrci::observations data;
  for (size_t k = 0; k < strata.size(); ++k) {
    for (size_t i = 0; i < strata[k].time.size(); ++i) {
      data.time.push_back(strata[k].time[i]);
      data.status.push_back(1.0);
      data.group.push_back(strata[k].group[i]);
      data.stratum.push_back(static_cast<int32_t>(k));
    }
  }
  return data;
}

// Exponential times with a frailty a stratum, the treated ones 0.95 times as long.
double draw_time(generator& g, double frailty, double group) {
  return frailty * (group != 0.0 ? 0.95 : 1.0) * -std::log(g.uniform());
}

wlrci::options lgr_options(bool curve) {
  wlrci::options opts;
  opts.test = "lgr";
  opts.threads = 4;
  opts.keep_curve = curve;
  return opts;
}

const wlrci::method_result& saddle(const wlrci::result& r) {
  return r.methods[static_cast<int>(wlrci::method::saddlepoint)];
}

// Mid-p of Binomial(n, 1/2) at k: P(K < k) + P(K = k) / 2.
double sign_mid_p(int n, int k) {
  long double less = 0.0L, at = 0.0L;
  for (int j = 0; j <= k; ++j) {
    const long double term =
        std::exp(std::lgamma(n + 1.0L) - std::lgamma(j + 1.0L) - std::lgamma(n - j + 1.0L) - n * std::log(2.0L));
    (j < k ? less : at) += term;
  }
  return static_cast<double>(less + at / 2.0L);
}

// 1,000 pairs of two events. At a shift delta the treated record of pair i fails
// first where log t1 + delta < log t0, that is delta < d_i = log t0 - log t1; the
// log-rank statistic on a pair is then a sign, and its permutation law that of
// the number K of pairs whose treated record fails first, Binomial(n, 1/2).
// With F(k) = P(K < k) + P(K = k) / 2 the accepted counts are those with
// 0.025 <= F(k) <= 0.975, k_lo..k_hi, and k(delta) = #{d_i > delta} is n - j
// between the order statistics d_(j) and d_(j+1): the shifts not rejected are
// d_(n - k_hi) < delta < d_(n - k_lo + 1), whose ends are the precise interval's.
TEST(ManyStrata, MatchedPairsGiveTheSignTestInterval) {
  constexpr int n = 1000;
  generator g{2026};
  std::vector<stratum_rows> pairs;
  std::vector<double> d;
  for (int i = 0; i < n; ++i) {
    const double frailty = std::exp(2.0 * g.uniform() - 1.0);
    const double t0 = draw_time(g, frailty, 0.0), t1 = draw_time(g, frailty, 1.0);
    pairs.push_back({{t0, t1}, {0.0, 1.0}});
    d.push_back(std::log(t0) - std::log(t1));
  }
  std::sort(d.begin(), d.end());
  int k_lo = 0, k_hi = n;
  while (sign_mid_p(n, k_lo) < 0.025) ++k_lo;
  while (sign_mid_p(n, k_hi) > 0.975) --k_hi;
  const double low = d[static_cast<size_t>(n - k_hi - 1)], high = d[static_cast<size_t>(n - k_lo)];

  const wlrci::result r = wlrci::analyse(stratified(pairs), lgr_options(false));
  ASSERT_EQ(r.end, wlrci::outcome::finished) << r.message;
  const wlrci::method_result& m = saddle(r);
  ASSERT_TRUE(m.has_interval());
  EXPECT_FALSE(m.not_determined);
  EXPECT_EQ(m.unavailable_shifts(), 0);
  EXPECT_NEAR(m.precise.to.shift, low, 1e-12);
  EXPECT_NEAR(m.precise.from.shift, high, 1e-12);
  // The grid's ends are the grid points inside and outside those change points.
  EXPECT_GT(m.regular.to.shift, low);
  EXPECT_LT(m.regular.to.shift - 0.001, low);
  EXPECT_LT(m.regular.from.shift, high);
  EXPECT_GT(m.regular.from.shift + 0.001, high);
  // Every grid shift's value was the counted law's.
  EXPECT_EQ(m.exact_tail_shifts, r.grid_points);
}

// 500 strata of three events, one or two treated. The log-rank scores of three
// events in time order are -2/3, -1/6 and 5/6 (a_i = sum_{j <= i} 1/r_j - 1), in
// sixths -4, -1 and 5, so the treated sum of a stratum takes one of three values
// on that lattice and the law of their sum is counted here exactly by
// convolution (long double probabilities). Every grid value of the saddlepoint
// is that law's mid-p value, and the interval's grid ends are the hull of the
// grid shifts it does not reject.
std::vector<stratum_rows> triples(int strata, uint64_t seed) {
  generator g{seed};
  std::vector<stratum_rows> rows;
  for (int k = 0; k < strata; ++k) {
    const double frailty = std::exp(2.0 * g.uniform() - 1.0);
    stratum_rows s;
    s.group = {0.0, 1.0, g.uniform() < 0.5 ? 0.0 : 1.0};
    for (const double group : s.group) s.time.push_back(draw_time(g, frailty, group));
    rows.push_back(s);
  }
  return rows;
}

TEST(ManyStrata, StrataOfThreeTakeTheirExactLaw) {
  constexpr int strata = 500;
  const std::vector<stratum_rows> rows = triples(strata, 31);
  // The law in sixths, offset by 5 strata-units: sums from -5 to 5 a stratum.
  constexpr int reach = 5 * strata;
  std::vector<long double> law(2 * reach + 1, 0.0L);
  law[reach] = 1.0L;
  for (const stratum_rows& s : rows) {
    const bool two = s.group[2] != 0.0;
    const int values[3] = {two ? -5 : -4, two ? 1 : -1, two ? 4 : 5};
    std::vector<long double> next(law.size(), 0.0L);
    for (size_t x = 0; x < law.size(); ++x) {
      if (law[x] == 0.0L) continue;
      for (const int v : values) next[x + v] += law[x] / 3.0L;
    }
    law.swap(next);
  }
  auto mid_p_at = [&](double shift) {
    int sum = 0;
    for (const stratum_rows& s : rows) {
      // Positions in ascending shifted log time; the treated ones' scores.
      std::vector<std::pair<double, double>> keyed;
      for (size_t i = 0; i < 3; ++i) keyed.push_back({std::log(s.time[i]) + (s.group[i] != 0.0 ? shift : 0.0), s.group[i]});
      std::sort(keyed.begin(), keyed.end());
      const int score[3] = {-4, -1, 5};
      for (int i = 0; i < 3; ++i) sum += keyed[static_cast<size_t>(i)].second != 0.0 ? score[i] : 0;
    }
    long double less = 0.0L;
    for (int x = -reach; x < sum; ++x) less += law[static_cast<size_t>(x + reach)];
    return static_cast<double>(less + law[static_cast<size_t>(sum + reach)] / 2.0L);
  };

  const wlrci::result r = wlrci::analyse(stratified(rows), lgr_options(true));
  ASSERT_EQ(r.end, wlrci::outcome::finished) << r.message;
  const wlrci::method_result& m = saddle(r);
  ASSERT_TRUE(m.has_interval());
  ASSERT_EQ(m.regular.from.kind, wlrci::side_kind::crossing);
  ASSERT_EQ(m.regular.to.kind, wlrci::side_kind::crossing);
  double low = INFINITY, high = -INFINITY, largest = 0.0;
  for (const wlrci::curve_point& point : r.curve) {
    const wlrci::value& v = point.cdf[static_cast<int>(wlrci::method::saddlepoint)];
    ASSERT_TRUE(v.available()) << point.shift;
    const double exact = mid_p_at(point.shift);
    largest = std::max(largest, std::fabs(v.cdf - exact));
    if (exact >= 0.025 && exact <= 0.975) {
      low = std::min(low, point.shift);
      high = std::max(high, point.shift);
    }
  }
  EXPECT_LT(largest, 1e-12);
  EXPECT_EQ(m.regular.to.shift, low);
  EXPECT_EQ(m.regular.from.shift, high);
}

// 2,000 strata of three: their law is beyond the convolution's limits of work,
// and the formula has no value at shifts towards large effects. No side is
// open (no proof that the function settles there), and a side next to shifts
// without a value is not determined rather than a crossing the values do not
// support.
TEST(ManyStrata, ManyMoreStrataOfThreeAreNotLeftOpen) {
  const wlrci::result r = wlrci::analyse(stratified(triples(2000, 7)), lgr_options(false));
  const wlrci::method_result& m = saddle(r);
  ASSERT_TRUE(m.computed);
  for (const wlrci::interval_side* side : {&m.regular.from, &m.regular.to, &m.precise.from, &m.precise.to}) {
    EXPECT_NE(side->kind, wlrci::side_kind::open);
    EXPECT_TRUE(side->kind == wlrci::side_kind::crossing || side->kind == wlrci::side_kind::not_determined);
  }
  EXPECT_TRUE(m.not_determined);
  EXPECT_FALSE(m.has_interval());
}

// 1,000 pairs beside one stratum of 20 records: C(20, 10) relabellings of that
// stratum are too many for the convolution, and the saddlepoint's formula has no
// value at many shifts (its Hessian's product over a thousand strata underflows,
// u = 0). Those shifts are neither rejected nor accepted: ends with them beyond
// are not determined, with the reason, and the method has no interval, while
// the normal method has its own.
TEST(ManyStrata, EndsBeyondShiftsWithoutAValueAreNotDetermined) {
  generator g{77};
  std::vector<stratum_rows> rows;
  for (int i = 0; i < 1000; ++i) {
    const double frailty = std::exp(2.0 * g.uniform() - 1.0);
    rows.push_back({{draw_time(g, frailty, 0.0), draw_time(g, frailty, 1.0)}, {0.0, 1.0}});
  }
  stratum_rows wide;
  for (int i = 0; i < 20; ++i) {
    wide.group.push_back(i % 2);
    wide.time.push_back(draw_time(g, 1.0, i % 2));
  }
  rows.push_back(wide);
  const wlrci::result r = wlrci::analyse(stratified(rows), lgr_options(false));
  ASSERT_EQ(r.end, wlrci::outcome::finished) << r.message;
  const wlrci::method_result& m = saddle(r);
  EXPECT_TRUE(m.computed);
  EXPECT_TRUE(m.not_determined);
  EXPECT_FALSE(m.has_interval());
  EXPECT_GT(m.unavailable[static_cast<int>(wlrci::unavailable_reason::u_zero)], 0);
  int undetermined = 0;
  for (const wlrci::interval_side* side : {&m.regular.from, &m.regular.to}) {
    if (side->kind != wlrci::side_kind::not_determined) continue;
    ++undetermined;
    EXPECT_NE(side->reason.find("u is zero"), std::string::npos) << side->reason;
  }
  EXPECT_GT(undetermined, 0);
  const wlrci::method_result& normal = r.methods[static_cast<int>(wlrci::method::normal)];
  EXPECT_TRUE(normal.has_interval());
  EXPECT_FALSE(normal.not_determined);
  // Every face's words for it: the summary says which end and why.
  const std::vector<std::string> lines = wlrci::summary_lines(r);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("lgr saddlepoint: ") == 0 && line.find("end not determined: the method has no value at") !=
                                                       std::string::npos;
  }));
}

}  // namespace
