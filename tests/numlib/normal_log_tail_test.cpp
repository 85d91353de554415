// The normal law's log tails and the excess of Mills' ratio against values
// computed to 40 digits (mpmath: log(erfc(x / sqrt 2) / 2), and
// (erfc(x / sqrt 2) / 2) / phi(x) - 1/x), on both sides of each switch of form;
// the Lugannani-Rice far tail in log form against the formula evaluated in
// 40 digits; and the log tail against a continued fraction of Mills' ratio
// written here, over the whole range where the tail underflows.
#include <gtest/gtest.h>

#include <cmath>

#include "numlib/normal_log_tail.h"
#include "saddlepoint/saddle_log_tail.h"

using namespace wlrci::detail;

namespace {

struct log_case {
  double x;
  double want;  // the 40-digit value rounded
};

TEST(NormalLogTail, MatchesHighPrecisionValues) {
  const log_case cases[] = {
      {-8.0, -6.2209605742717860585e-16}, {-1.0, -0.17275377902344988953}, {0.0, -0.69314718055994530942},
      {0.5, -1.1759117615936186089},      {3.0, -6.6077262215103495433},   {20.0, -203.91715537109726394},
      {36.5, -670.64200000031370137},     {37.0, -689.0305855768905936},   {37.5, -707.66898931750719107},
      {38.5, -745.69527029041108133},     {45.0, -1017.2260942419523707},  {100.0, -5005.5242086942050886},
      {1000.0, -500007.82669481218431},   {1e5, -5000000012.4318639983},   {1e8, -5000000000000019.3396},
  };
  for (const log_case& c : cases) {
    EXPECT_NEAR(log_normal_upper(c.x), c.want, 1e-14 * std::fabs(c.want)) << "x = " << c.x;
    EXPECT_NEAR(log_normal_lower(-c.x), c.want, 1e-14 * std::fabs(c.want)) << "x = " << -c.x;
  }
  // Phi(-40) is about 4e-350: its complement's log is -0 in double.
  EXPECT_EQ(log_normal_upper(-40.0), 0.0);
}

TEST(NormalLogTail, MillsExcessMatchesHighPrecisionValues) {
  const log_case cases[] = {
      {30.0, -0.000036914260836119951465}, {31.5, -0.000031897737533208533576},
      {40.0, -0.000015595794279428852612}, {100.0, -9.9970014989509439618e-7},
      {1000.0, -9.99997000014999895e-10},  {1e6, -9.9999999999700000969e-19},
  };
  for (const log_case& c : cases) EXPECT_NEAR(mills_excess(c.x), c.want, 1e-15 * std::fabs(c.want)) << "x = " << c.x;
}

// Mills' ratio by Laplace's continued fraction R(x) = 1 / (x + 1 / (x + 2 / (x + ...))),
// evaluated from its 400th level back (far past convergence for x >= 5).
double log_tail_by_continued_fraction(double x) {
  double f = x;
  for (int k = 400; k >= 1; --k) f = x + k / f;
  return -(x * x) / 2.0 - 0.5 * std::log(2.0 * M_PI) - std::log(f);
}

TEST(NormalLogTail, AgreesWithAContinuedFractionWhereTheTailUnderflows) {
  for (double x = 5.0; x < 1e4; x *= 1.17) {
    const double want = log_tail_by_continued_fraction(x);
    EXPECT_NEAR(log_normal_upper(x), want, 1e-13 * std::fabs(want)) << "x = " << x;
  }
}

struct far_case {
  double w, u;
  double want;  // log(Phi(-w) - phi(w) (1/w - 1/u)) in 40 digits
};

TEST(SaddleLogTail, FarTailMatchesTheFormulaInHighPrecision) {
  const far_case cases[] = {
      {30.0, 28.0, -454.25217717721540779},     {40.0, 41.5, -804.64527939544473968},
      {60.0, 52.0, -1804.870422821122134},      {300.0, 240.0, -45006.399586345178777},
      {1000.0, 900.0, -500007.72133419652669},
  };
  for (const far_case& c : cases) {
    EXPECT_NEAR(log_far_tail(c.w, c.u), c.want, 1e-14 * std::fabs(c.want)) << "w = " << c.w;
    // The mirror: the lower tail at -w, -u.
    const log_tail_pair mirrored = lugannani_rice_logs(-c.w, -c.u, 0.0, 1.0);
    EXPECT_NEAR(mirrored.lower, c.want, 1e-14 * std::fabs(c.want)) << "w = " << -c.w;
    EXPECT_DOUBLE_EQ(mirrored.upper, -std::exp(c.want));  // log1p(-tail), -0 once it underflows
  }
  // A bracket that is not positive (1/u below the excess) has no log.
  EXPECT_TRUE(std::isnan(log_far_tail(30.0, 1e6)));
}

TEST(SaddleLogTail, NearTheCentreTheLogsAreThoseOfTheTails) {
  // The larger tail's log from the smaller tail, where log(value) would lose it.
  const log_tail_pair logs = logs_of_tails(1e-20, 1.0);
  EXPECT_EQ(logs.lower, std::log(1e-20));
  EXPECT_EQ(logs.upper, -1e-20);
  const log_tail_pair mid = lugannani_rice_logs(1.0, 1.1, 0.8, 0.2);
  EXPECT_EQ(mid.upper, std::log(0.2));
  EXPECT_EQ(mid.lower, std::log1p(-0.2));
}

}  // namespace
