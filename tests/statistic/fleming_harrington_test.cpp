// The Fleming-Harrington family fh(rho, gamma): its weight S(t-)^rho (1 -
// S(t-))^gamma against the weighted log-rank formula written out here on tied
// data, survdiff's rho, the exact method against a listing of every relabelling,
// and fh(0,0) / fh(1,0) as lgr / flh in every output column, strata included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/exact_distribution.h"
#include "wlrci.h"

namespace {

// At shift 0, from the definitions: at each distinct time t, n and n1 at risk
// (time >= t), d and d1 events there, S(t-) the product over earlier times of
// (n - d) / n. Each record's score H(t) - w(t) event, H(t) the sum of w d / n
// up to t; the statistic O - E of the treated and its hypergeometric variance.
struct reference {
  double u = 0.0, v = 0.0;
  std::vector<double> scores;  // per record, in the records' order
};

reference fh_reference(const wlrci::observations& data, double rho, double gamma) {
  const std::set<double> times(data.time.begin(), data.time.end());
  reference out;
  out.scores.assign(data.time.size(), 0.0);
  double s_before = 1.0, hazard = 0.0;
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
    const double w = std::pow(s_before, rho) * std::pow(1.0 - s_before, gamma);
    hazard += w * d / n;
    for (size_t i = 0; i < data.time.size(); ++i) {
      if (data.time[i] == t) out.scores[i] = hazard - w * data.status[i];
    }
    if (d > 0) {
      out.u += w * (d1 - d * n1 / n);
      if (n > 1) out.v += w * w * d * (n1 / n) * (1.0 - n1 / n) * (n - d) / (n - 1.0);
    }
    s_before *= (n - d) / n;
  }
  return out;
}

double normal_p_value(const reference& r) { return std::erfc(std::fabs(r.u) / std::sqrt(r.v) / std::sqrt(2.0)); }

wlrci::observations tied_sample(std::mt19937_64& random, int n, int n1, double step, int strata = 0) {
  std::exponential_distribution<double> time(1.0);
  std::bernoulli_distribution event(0.7);
  wlrci::observations data;
  for (int i = 0; i < n; ++i) {
    const double t = time(random) * (i < n1 ? 0.6 : 1.0);
    data.time.push_back(std::ceil(t / step) * step);
    data.status.push_back(event(random) ? 1.0 : 0.0);
    data.group.push_back(i < n1 ? 1.0 : 0.0);
    if (strata > 0) data.stratum.push_back(i % strata);
  }
  return data;
}

wlrci::options fh_options(double rho, double gamma, wlrci::exact_use exact = wlrci::exact_use::never) {
  wlrci::options options;
  options.test = "fh";
  options.rho = rho;
  options.gamma = gamma;
  options.exact = exact;
  options.threads = 2;
  return options;
}

const double exponents[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 2}, {3, 0.25}};

TEST(FlemingHarrington, IsTheWeightedLogRankFormulaOnTiedData) {
  std::mt19937_64 random(29);
  for (int trial = 0; trial < 8; ++trial) {
    const int n = 24 + 9 * trial, n1 = n / 2 - trial % 3;
    const wlrci::observations data = tied_sample(random, n, n1, trial % 2 ? 0.2 : 0.5);
    for (const auto& e : exponents) {
      const wlrci::result r = wlrci::analyse(data, fh_options(e[0], e[1]));
      ASSERT_TRUE(r.methods[0].p_value.has_value()) << r.test << " " << r.message;
      const double expected = normal_p_value(fh_reference(data, e[0], e[1]));
      EXPECT_NEAR(*r.methods[0].p_value, expected, 1e-12 * expected) << r.test << " trial " << trial;
    }
  }
}

// survival::aml (maintained as group 1) and survival::lung (sex 2 as group 1):
// 1 - pchisq(survdiff(Surv(time, status) ~ group, rho = rho)$chisq, 1), which
// is the normal method's two-sided p-value at no effect for fh(rho, 0).
TEST(FlemingHarrington, SurvdiffRho) {
  wlrci::observations aml;
  aml.time = {9, 13, 13, 18, 23, 28, 31, 34, 45, 48, 161, 5, 5, 8, 8, 12, 16, 23, 27, 30, 33, 43, 45};
  aml.status = {1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1};
  for (size_t i = 0; i < aml.time.size(); ++i) aml.group.push_back(i < 11 ? 1.0 : 0.0);
  const struct {
    double rho, survdiff;
  } cases[] = {{0.5, 0.082312300579023862}, {2, 0.10335203541275254}, {3, 0.096808955975759323}};
  for (const auto& c : cases) {
    const wlrci::result r = wlrci::analyse(aml, fh_options(c.rho, 0));
    EXPECT_NEAR(*r.methods[0].p_value, c.survdiff, 1e-12 * c.survdiff) << r.test;
  }
}

// The exact p-value 2 min(F, 1 - F) at no effect, F the mid-p distribution
// function of the treated score sum over every relabelling, from the scores above.
TEST(FlemingHarrington, ExactIsTheListingOfEveryRelabelling) {
  std::mt19937_64 random(41);
  for (int trial = 0; trial < 4; ++trial) {
    const wlrci::observations data = tied_sample(random, 14, 6 + trial % 2, 0.4);
    for (const auto& e : {std::array<double, 2>{0.5, 2}, {0, 1}, {2, 0.5}}) {
      const wlrci::result r = wlrci::analyse(data, fh_options(e[0], e[1], wlrci::exact_use::always));
      const wlrci::method_result& exact = r.methods[static_cast<int>(wlrci::method::exact)];
      ASSERT_TRUE(exact.computed && exact.p_value.has_value()) << r.test << " " << exact.refusal.message;
      const reference ref = fh_reference(data, e[0], e[1]);
      double sum = 0.0;
      for (size_t i = 0; i < ref.scores.size(); ++i) sum += data.group[i] * ref.scores[i];
      const int32_t n1 = static_cast<int32_t>(std::count(data.group.begin(), data.group.end(), 1.0));
      const double f0 = exact_mid_p_cdf(ref.scores, n1, sum);
      EXPECT_NEAR(*exact.p_value, std::min(1.0, 2.0 * std::min(f0, 1.0 - f0)), 1e-12) << r.test << " " << trial;
    }
  }
}

// Every column of every row but the test's name, as the CSV writes it.
std::vector<std::string> row_cells(const wlrci::result& r) {
  std::vector<std::string> cells;
  for (const wlrci::result_row& row : wlrci::result_rows(r)) {
    for (const wlrci::column& column : wlrci::result_columns()) {
      if (std::string(column.name) == "test") continue;
      const wlrci::cell c = column.get(row);
      cells.push_back(std::string(column.name) + "=" + (c.missing ? "" : c.text + wlrci::csv_number(c.number)));
    }
  }
  return cells;
}

// fh(0,0) is lgr and fh(1,0) flh to the last digit: their weights are pow(x, 0) = 1
// and pow(S, 1) = S exactly, and the rest of the arithmetic is the same.
TEST(FlemingHarrington, ZeroZeroIsLgrAndOneZeroIsFlhInEveryColumn) {
  std::mt19937_64 random(7);
  for (int strata : {0, 3}) {
    const wlrci::observations data = tied_sample(random, 26, 12, 0.25, strata);
    for (const auto& [rho, code] : {std::pair{0.0, "lgr"}, std::pair{1.0, "flh"}}) {
      wlrci::options fixed = fh_options(rho, 0, wlrci::exact_use::always);
      fixed.test = code;
      fixed.check = 500;
      wlrci::options fh = fh_options(rho, 0, wlrci::exact_use::always);
      fh.check = 500;
      const wlrci::result a = wlrci::analyse(data, fixed), b = wlrci::analyse(data, fh);
      ASSERT_TRUE(a.finished()) << a.message;
      EXPECT_EQ(b.test, rho == 0.0 ? "fh(0,0)" : "fh(1,0)");
      EXPECT_EQ(row_cells(a), row_cells(b)) << code << " strata " << strata;
      EXPECT_EQ(wlrci::summary_lines(a).size(), wlrci::summary_lines(b).size());
    }
  }
}

TEST(FlemingHarrington, NamesAndRefusals) {
  wlrci::options o = fh_options(0.5, 2);
  EXPECT_EQ(wlrci::test_name(o), "fh(0.5,2)");
  o.rho = 0.1;
  o.gamma = 1e-3;
  EXPECT_EQ(wlrci::test_name(o), "fh(0.1,0.001)");
  std::mt19937_64 random(3);
  const wlrci::observations data = tied_sample(random, 20, 10, 0.5);
  for (const auto& e : {std::array<double, 2>{-1, 0}, {0, -0.5}, {NAN, 0}, {0, INFINITY}}) {
    const wlrci::result r = wlrci::analyse(data, fh_options(e[0], e[1]));
    EXPECT_EQ(r.end, wlrci::outcome::bad_input);
    EXPECT_NE(r.message.find("rho and gamma must be finite numbers of 0 or more"), std::string::npos) << r.message;
  }
  // The classic rules have only the five fixed weights.
  wlrci::options classic = fh_options(1, 0);
  classic.rules = wlrci::rule_set::classic;
  EXPECT_EQ(wlrci::analyse(data, classic).end, wlrci::outcome::bad_input);
}

}  // namespace
