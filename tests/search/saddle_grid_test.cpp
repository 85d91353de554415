// The command line's saddlepoint at every grid point of whole searches, against
// the exact method (counted, itself tested against GMP enumeration) on seeded
// random small samples, among them regenerated versions of the kinds of sample
// where the saddlepoint used to fail: every control censored (5 vs 5), flh at
// 5 vs 5, gwl at 8 vs 30 near the centre, and flh at 50 vs 50 (no exact method
// there: against random relabellings of the scores); and the
// colon flh curve through its centre at shift -0.428, end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <algorithm>
#include <random>

#include "search/sample_steps.h"
#include "statistic/scores.h"
#include "support/run_binary.h"
#include "support/sample_fixture.h"
#include "support/splitmix.h"
#include "wlrci.h"
#include "workspace/run_context.h"

using namespace wlrci::detail;

namespace {

enum class censoring { none, light, heavy, controls };

// Exponential times, the treated at 0.6 times the control hazard; censoring
// none, uniform on (0, 3), uniform on (0, 1), or every control censored; times
// to four decimals or, tied, to one.
wlrci::observations sample(int n1, int n0, censoring c, bool tied, generator& g) {
  wlrci::observations data;
  for (int i = 0; i < n1 + n0; ++i) {
    const bool treated = i < n1;
    const double survival = -std::log(g.uniform()) / (treated ? 0.6 : 1.0);
    const double limit = c == censoring::light ? 3.0 * g.uniform() : c == censoring::heavy ? g.uniform() : INFINITY;
    const bool event = survival <= limit && !(c == censoring::controls && !treated);
    const double unit = tied ? 10.0 : 10000.0;
    data.time.push_back(std::fmax(std::round(std::fmin(survival, limit) * unit) / unit, 1.0 / unit));
    data.status.push_back(event ? 1.0 : 0.0);
    data.group.push_back(treated ? 1.0 : 0.0);
  }
  return data;
}

wlrci::result curve_of(const wlrci::observations& data, const char* code, bool exact) {
  wlrci::options o;
  o.test = code;
  o.exact = exact ? wlrci::exact_use::always : wlrci::exact_use::never;
  o.keep_curve = true;
  o.threads = 2;
  return wlrci::analyse(data, o);
}

struct distances {
  int64_t points = 0, holes = 0;
  double largest = 0.0;
};

void measure(const wlrci::result& r, distances& d) {
  for (const wlrci::curve_point& p : r.curve) {
    const wlrci::value& saddle = p.cdf[1];
    if (!saddle.available()) {
      ++d.holes;
      continue;
    }
    EXPECT_NEAR(saddle.cdf + saddle.upper, 1.0, 1e-12);
    const wlrci::value& exact = p.cdf[2];
    // At an edge of the support every method takes the edge rule's value, which
    // is the exact count's (edge_rule_test.cpp): those points count too.
    if (!exact.available()) continue;
    ++d.points;
    d.largest = std::fmax(d.largest, std::fabs(saddle.cdf - exact.cdf));
  }
}

const char* const codes[] = {"lgr", "gwl", "ghn", "twr", "flh"};

// 5 vs 5 and 8 vs 12, every censoring pattern, tied and untied, all five
// tests: 252 relabellings, or a law cheap to count whole (125,970
// relabellings, about 4,000 merge steps), so the saddlepoint is the exact law
// at every point (8 vs 12 is where the formula had been up to 0.011 off).
TEST(SaddleGrid, SmallSamplesAreTheExactLawAtEveryPoint) {
  generator g{20261222};
  distances d;
  for (int s = 0; s < 80; ++s) {
    const auto c = static_cast<censoring>(s % 4);
    const bool larger = s >= 48;
    const wlrci::observations data = sample(larger ? 8 : 5, larger ? 12 : 5, c, s % 8 >= 4, g);
    for (const char* code : codes) measure(curve_of(data, code, true), d);
  }
  EXPECT_GT(d.points, 150000);
  EXPECT_EQ(d.holes, 0);
  EXPECT_LT(d.largest, 1e-12);
}

// 8 vs 30 (C(38, 8) ~ 4.9e7 relabellings), gwl and flh, near the centre and
// everywhere: no grid point without a value; the largest distance measured over
// these samples is recorded (the continuous formula's own error on laws with
// large atoms, every control censored, can reach a few hundredths).
TEST(SaddleGrid, EightAgainstThirtyHasNoHoleAndStaysNearTheExactLaw) {
  generator g{38};
  distances d, central;
  for (int s = 0; s < 6; ++s) {
    const wlrci::observations data = sample(8, 30, static_cast<censoring>(s % 3), s >= 3, g);
    for (const char* code : {"gwl", "flh"}) {
      const wlrci::result r = curve_of(data, code, true);
      measure(r, d);
      for (const wlrci::curve_point& p : r.curve) {
        if (!p.cdf[0].available() || std::fabs(p.cdf[0].cdf - 0.5) > 0.02) continue;
        ASSERT_TRUE(p.cdf[1].available()) << code << " sample " << s << " shift " << p.shift;
        if (p.cdf[2].available()) {
          central.points += 1;
          central.largest = std::fmax(central.largest, std::fabs(p.cdf[1].cdf - p.cdf[2].cdf));
        }
      }
    }
  }
  EXPECT_EQ(d.holes, 0);
  EXPECT_GT(central.points, 0);
  EXPECT_LT(central.largest, 0.02);
  EXPECT_LT(d.largest, 0.05);
  RecordProperty("largest", std::to_string(d.largest));
  RecordProperty("largest_central", std::to_string(central.largest));
}

// The runs of 8 vs 30 where the formula had been over 0.01 from the exact law
// (bench/saddle_study.cpp, seed 7: every one heavily censored and untied, up
// to 0.015 at lgr's 0.702 against 0.716; 1866: of the 2,000-sample study,
// lgr 0.508 against 0.522, a few large scores beside the two clusters),
// regenerated as the study draws them:
// within 0.01 of the exact law at every grid point now.
TEST(SaddleGrid, EightAgainstThirtyWithinTheGoalWhereTheFormulaMissed) {
  struct run_case {
    uint64_t job;
    const char* code;
  };
  const run_case cases[] = {{90, "lgr"}, {130, "lgr"}, {194, "lgr"}, {194, "ghn"},
                            {34, "ghn"}, {74, "ghn"},  {106, "ghn"}, {106, "twr"}, {1866, "lgr"}};
  distances d;
  for (const run_case& c : cases) {
    // The study's seed of sample `job` of the 8 vs 30 design; job % 4 == 2: censoring
    // uniform on (0, 1); (job / 4) % 2 == 0: untied.
    generator g{7 ^ (c.job * 0x9E3779B97F4A7C15ULL) ^ (uint64_t{830} << 40)};
    const wlrci::observations data = sample(8, 30, static_cast<censoring>(c.job % 4), (c.job / 4) % 2 == 1, g);
    distances one;
    measure(curve_of(data, c.code, true), one);
    EXPECT_LT(one.largest, 0.01) << "sample " << c.job << " " << c.code;
    EXPECT_EQ(one.holes, 0);
    d.largest = std::fmax(d.largest, one.largest);
  }
  RecordProperty("largest", std::to_string(d.largest));
}

// 50 vs 50, flh: no hole, and at every 250th grid point within four standard
// errors (plus 0.003) of 10,000 random relabellings of the scores there (the
// old failure put two points at 0.0094 where the law was near 0.5). Every
// control censored is among the samples: there the normal value is off by up to
// 0.2, the saddlepoint is not.
TEST(SaddleGrid, FiftyAgainstFiftyFollowsRandomRelabellings) {
  generator g{50};
  std::mt19937_64 random(11);
  for (int s = 0; s < 6; ++s) {
    const wlrci::observations data = sample(50, 50, static_cast<censoring>(s % 4), s % 2 == 0, g);
    const wlrci::result r = curve_of(data, "flh", false);
    // The scores as the run computes them: tied times as one risk-set step.
    run_context run = risk_set_run(data, "flh");
    evaluation ev = workspace_for(run);
    for (size_t k = 0; k < r.curve.size(); ++k) {
      const wlrci::curve_point& p = r.curve[k];
      ASSERT_TRUE(p.cdf[1].available()) << "sample " << s << " shift " << p.shift;
      if (k % 250 != 0 || p.kind != wlrci::point_kind::regular) continue;
      ASSERT_TRUE(order_sample(run, ev, p.shift));
      score_sample(run, ev);
      std::vector<double> score(ev.score.begin(), ev.score.begin() + run.n);
      const double S = ev.score_sum;
      const double tolerance = 1e-9 * (1.0 + std::fabs(S));
      double below = 0.0;
      const int draws = 10000;
      for (int d = 0; d < draws; ++d) {
        std::shuffle(score.begin(), score.end(), random);
        double T = 0.0;
        for (int32_t i = 0; i < run.n1; ++i) T += score[static_cast<size_t>(i)];
        below += std::fabs(T - S) <= tolerance ? 0.5 : T < S ? 1.0 : 0.0;
      }
      const double mid_p = below / draws;
      const double se = std::sqrt(mid_p * (1.0 - mid_p) / draws);
      EXPECT_NEAR(p.cdf[1].cdf, mid_p, 4.0 * se + 0.003) << "sample " << s << " shift " << p.shift;
    }
  }
}

// survival's colon, Lev+5FU against Obs, flh, through its centre (where the
// saddlepoint once had no value, at shift -0.428 with ties broken in file
// order): at the grid point where the normal value is nearest 0.5 the
// saddlepoint has its value, between its neighbours' and within 1e-3 of the
// normal one, and no grid point lacks one.
TEST(SaddleGrid, ColonFlhHasItsCentre) {
  const std::string colon = read_file(std::string(WLRCI_SOURCE_DIR) + "/examples/colon/colon.csv");
  ASSERT_FALSE(colon.empty());
  const binary_run run = run_binary({colon, "", std::nullopt,
                                     {"--group", "rx", "--treated", "Lev+5FU", "--control", "Obs", "--test",
                                      "flh", "--curve", "grid.csv", "data.txt"},
                                     {}});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.console.find("no value"), std::string::npos) << run.console;
  std::istringstream grid(read_file(run.directory + "/grid.csv"));
  std::string line;
  std::getline(grid, line);
  ASSERT_EQ(line.rfind("test,shift,effect_percent,normal_cdf,saddle_cdf", 0), 0u) << line;
  std::vector<double> shift, normal, saddle;
  while (std::getline(grid, line)) {
    std::istringstream cells(line);
    std::string cell[5];
    for (std::string& c : cell) std::getline(cells, c, ',');
    ASSERT_FALSE(cell[4].empty()) << line;
    shift.push_back(std::stod(cell[1]));
    normal.push_back(std::stod(cell[3]));
    saddle.push_back(std::stod(cell[4]));
  }
  size_t k = 0;
  for (size_t i = 0; i < shift.size(); ++i) {
    if (std::fabs(normal[i] - 0.5) < std::fabs(normal[k] - 0.5)) k = i;
  }
  ASSERT_TRUE(k > 0 && k + 1 < shift.size());
  EXPECT_NEAR(normal[k], 0.5, 1e-3);
  EXPECT_NEAR(saddle[k], normal[k], 1e-3);
  // The function rises with the shift here.
  EXPECT_GT(saddle[k + 1], saddle[k]);
  EXPECT_LT(saddle[k - 1], saddle[k]);
}

}  // namespace
