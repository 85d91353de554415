// The library called directly, with no file or console: its result record on a
// small sample, the p-value for no effect against the log-rank chi-square test,
// an open end against the permutation distribution itself, and, over many random
// data sets of every shape, the properties every answer must have.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "search/sample_steps.h"
#include "statistic/scores.h"
#include "support/exact_distribution.h"
#include "support/sample_fixture.h"
#include "wlrci.h"

using namespace wlrci::detail;

namespace {

using wlrci::side_kind;

wlrci::observations sample(const std::vector<sample_row>& rows) {
  wlrci::observations data;
  for (const sample_row& row : rows) {
    data.time.push_back(row.time);
    data.status.push_back(row.status);
    data.group.push_back(row.group);
  }
  return data;
}

wlrci::result analysed(const wlrci::observations& data, const char* code, bool curve = false) {
  wlrci::options options;
  options.test = code;
  options.threads = 1;
  options.keep_curve = curve;
  options.exact = wlrci::exact_use::never;  // the two approximations
  return wlrci::analyse(data, options);
}

// Twelve records (six treated): the saddlepoint function levels off above 0.025
// as the shift falls, while the normal one crosses it.
const std::vector<sample_row> open_above = {
    {0.51, 0, 1}, {0.19, 0, 1}, {0.54, 1, 1}, {0.16, 1, 1}, {0.04, 1, 1}, {1.28, 0, 1},
    {0.56, 0, 0}, {1.19, 1, 0}, {0.87, 1, 0}, {1.83, 1, 0}, {0.64, 1, 0}, {0.06, 1, 0}};

TEST(Analysis, ResultRecordOfASmallSample) {
  const wlrci::result r = analysed(sample(open_above), "lgr", true);
  EXPECT_EQ(r.end, wlrci::outcome::finished);
  EXPECT_TRUE(r.finished());
  EXPECT_EQ(r.n, 12);
  EXPECT_EQ(r.n1, 6);
  EXPECT_EQ(r.test, "lgr");
  EXPECT_EQ(static_cast<int64_t>(r.curve.size()), r.grid_points);
  EXPECT_EQ(r.grid_points, static_cast<int64_t>(std::lround((r.delta_hi - r.delta_lo) * 1000)) + 1);
  const wlrci::method_result& normal = r.methods[0];
  const wlrci::method_result& saddle = r.methods[1];
  EXPECT_FALSE(r.methods[2].computed);
  ASSERT_TRUE(normal.has_interval() && saddle.has_interval());
  // normal: finite on both sides; the conservative interval holds the regular one
  EXPECT_EQ(normal.regular.to.kind, side_kind::crossing);
  EXPECT_EQ(normal.regular.from.kind, side_kind::crossing);
  EXPECT_LT(normal.conservative.to.shift, normal.regular.to.shift);
  EXPECT_GT(normal.conservative.from.shift, normal.regular.from.shift);
  EXPECT_LT(*normal.conservative.to.cdf, 0.025);
  EXPECT_GE(*normal.regular.to.cdf, 0.025);
  // saddlepoint: open above, at the level of the last grid point
  EXPECT_EQ(saddle.regular.to.kind, side_kind::open);
  EXPECT_EQ(saddle.regular.to.percent, INFINITY);
  EXPECT_EQ(saddle.regular.to.shift, -INFINITY);
  EXPECT_EQ(*saddle.regular.to.cdf, r.curve.front().cdf[1].cdf);
  EXPECT_GT(*saddle.regular.to.cdf, 0.025);
  for (const wlrci::method_result* m : {&normal, &saddle}) {
    ASSERT_TRUE(m->estimate.found);
    EXPECT_GT(m->estimate.shift, m->regular.to.shift);
    EXPECT_LT(m->estimate.shift, m->regular.from.shift);
    EXPECT_DOUBLE_EQ(m->estimate.percent, wlrci::effect_percent(m->estimate.shift));
    ASSERT_TRUE(m->p_value.has_value());
    EXPECT_DOUBLE_EQ(*m->p_value, 2 * std::min(*m->cdf_at_zero, 1 - *m->cdf_at_zero));
  }
  // Classic rules fill the crossing records the dialogue writes, and no methods.
  wlrci::options classic;
  classic.test = "lgr";
  classic.rules = wlrci::rule_set::classic;
  const wlrci::result c = wlrci::analyse(sample(open_above), classic);
  EXPECT_FALSE(c.methods[0].computed);
  EXPECT_TRUE(c.crossings[0].found);   // normal 0.025
  EXPECT_FALSE(c.crossings[2].found);  // saddle 0.025: the function never falls that far
  // Bad input is a value, not an end of the process.
  wlrci::observations bad = sample(open_above);
  bad.time[3] = -1.0;
  const wlrci::result refused = analysed(bad, "lgr");
  EXPECT_EQ(refused.end, wlrci::outcome::bad_input);
  EXPECT_EQ(refused.message, "record 4: time -1 is not a finite number of 0 or more");
  EXPECT_EQ(analysed(sample(open_above), "LGR").end, wlrci::outcome::bad_input);
}

TEST(Analysis, AnOpenSaddlepointSideIsThePermutationTestsOwnAnswer) {
  // Far below the grid's lowest shift every treated record precedes every control:
  // the scores there are those the function settles with, and the exact
  // permutation distribution function of their sum stays above 0.025 too.
  run_context run = sample_run(open_above, 6, "lgr");
  evaluation ev = workspace_for(run);
  ASSERT_TRUE(order_sample(run, ev, -50.0));
  score_sample(run, ev);
  const std::vector<double> scores(ev.score.begin(), ev.score.begin() + run.n);
  const double exact = exact_mid_p_cdf(scores, 6, ev.score_sum);
  const wlrci::result r = analysed(sample(open_above), "lgr");
  std::printf("settled level: saddlepoint %.4f, normal %.4f, exact mid-p %.4f\n",
              *r.methods[1].regular.to.cdf, r.methods[0].conservative.to.cdf.value_or(-1), exact);
  EXPECT_GT(exact, 0.025);
  EXPECT_NEAR(*r.methods[1].regular.to.cdf, exact, 0.02);
}

// The log-rank chi-square test, written out: at each event time (no ties) the
// treated expectation m/r, the variance m (r - m) / r^2, and chi2 = (O - E)^2 / V.
double log_rank_p_value(const std::vector<sample_row>& rows) {
  double o_minus_e = 0.0, v = 0.0;
  for (const sample_row& event : rows) {
    if (event.status != 1.0) continue;
    double r = 0.0, m = 0.0;
    for (const sample_row& other : rows) {
      if (other.time >= event.time) {
        r += 1.0;
        m += other.group;
      }
    }
    o_minus_e += event.group - m / r;
    v += m * (r - m) / (r * r);
  }
  const double chi2 = o_minus_e * o_minus_e / v;
  return std::erfc(std::sqrt(chi2 / 2.0));
}

TEST(Analysis, LogRankNormalPValueIsTheChiSquareTestsOnUntiedData) {
  // R's survival::survdiff on this sample: chisq 0.12502565695687098, p 0.72364641466482449.
  const std::vector<sample_row> untied = {{5.1, 1, 1}, {0.7, 1, 1}, {2.2, 0, 1}, {3.9, 1, 1},
                                          {1.4, 1, 1}, {6.3, 0, 1}, {0.9, 1, 0}, {2.5, 1, 0},
                                          {1.1, 1, 0}, {4.4, 0, 0}, {0.3, 1, 0}, {7.2, 1, 0}};
  const wlrci::result r = analysed(sample(untied), "lgr");
  ASSERT_TRUE(r.methods[0].p_value.has_value());
  // The scores' running sums are single precision: agreement to about 1e-7.
  EXPECT_NEAR(*r.methods[0].p_value, 0.72364641466482449, 1e-6);
  EXPECT_NEAR(*r.methods[0].p_value, log_rank_p_value(untied), 1e-6);
  // And on random untied samples.
  std::mt19937_64 random(20261222);
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<sample_row> rows;
    const int n = 8 + static_cast<int>(random() % 40);
    for (int i = 0; i < n; ++i) {
      rows.push_back({std::ldexp(static_cast<double>(random() % 1000000 + 1), -10) + i * 1e-9,
                      random() % 4 == 0 ? 0.0 : 1.0, i % 2 == 0 ? 1.0 : 0.0});
    }
    const wlrci::result t = analysed(sample(rows), "lgr");
    ASSERT_TRUE(t.methods[0].p_value.has_value()) << trial;
    EXPECT_NEAR(*t.methods[0].p_value, log_rank_p_value(rows), 2e-6) << trial;
  }
}

// Random data sets of every shape: ties, heavy censoring, groups without events,
// a treatment group beyond every control, tiny samples.
std::vector<sample_row> random_sample(std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int n = 2 + static_cast<int>(random() % 30);
  const int n1 = 1 + static_cast<int>(random() % (n - 1));
  const double censoring = unit(random) < 0.2 ? 1.0 : unit(random) * 0.8;
  const int shape = static_cast<int>(random() % 4);
  std::vector<sample_row> rows;
  for (int i = 0; i < n; ++i) {
    const bool treated = i < n1;
    double time = -std::log(1.0 - unit(random)) * (treated ? 1.5 : 1.0);
    if (shape == 1) time = std::round(time * 4.0) / 4.0 + 0.25;              // many ties
    if (shape == 2 && treated) time += 10.0;                                  // treated beyond controls
    if (shape == 3) time = std::exp(unit(random) * 40.0 - 20.0);              // forty decades
    const double status = unit(random) < censoring ? 0.0 : 1.0;
    rows.push_back({std::max(time, 1e-6), status, treated ? 1.0 : 0.0});
  }
  return rows;
}

TEST(Analysis, EveryRandomDataSetGetsASoundAnswer) {
  std::mt19937_64 random(7);
  const char* codes[] = {"lgr", "gwl", "ghn", "twr", "flh"};
  int runs = 0, open_sides = 0;
  for (int set = 0; set < 150; ++set) {
    const std::vector<sample_row> rows = random_sample(random);
    for (const char* code : codes) {
      const wlrci::result r = analysed(sample(rows), code);
      SCOPED_TRACE(std::string(code) + " data set " + std::to_string(set));
      ++runs;
      // Every test has an interval for some approximation, or says why not.
      if (!r.finished()) {
        EXPECT_EQ(r.end, wlrci::outcome::no_interval);
        EXPECT_FALSE(r.message.empty());
      }
      for (const wlrci::method_result* m : {&r.methods[0], &r.methods[1]}) {
        ASSERT_TRUE(m->computed);
        for (const wlrci::interval* i : {&m->conservative, &m->regular}) {
          for (const wlrci::interval_side* side : {&i->from, &i->to}) {
            // A side is never missing where the function settled without crossing.
            if (side->kind == side_kind::not_found) {
              EXPECT_TRUE(side->reason.find("stays") != std::string::npos ||
                          side->reason.find("no value at any") != std::string::npos)
                  << side->reason;
            }
            if (side->kind == side_kind::open) ++open_sides;
            if (side->cdf) {
              EXPECT_GE(*side->cdf, 0.0);
              EXPECT_LE(*side->cdf, 1.0);
            }
          }
        }
        if (m->p_value) {
          EXPECT_GE(*m->p_value, 0.0);
          EXPECT_LE(*m->p_value, 1.0);
        }
        // Every estimate lies inside every interval of its approximation.
        if (m->estimate.found && m->has_interval()) {
          for (const wlrci::interval* i : {&m->conservative, &m->regular}) {
            EXPECT_GE(m->estimate.shift, i->to.shift);
            EXPECT_LE(m->estimate.shift, i->from.shift);
          }
        }
      }
    }
  }
  std::printf("%d runs, %d open interval sides\n", runs, open_sides);
}

}  // namespace
