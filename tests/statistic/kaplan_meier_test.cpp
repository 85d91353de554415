// The Kaplan-Meier estimate against survival::survfit's on aml's and lung's
// groups and on a hand-made sample of tied events and censorings (the fixture
// and the R script that wrote it are in tests/data/kaplan_meier), and its
// refusals of input it cannot take.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "wlrci.h"

namespace {

// One named group's records: time[i] and status[i] belong to the same record, so the two vectors
// must grow together.
struct sample {
  std::vector<double> time, status;
};

// What survfit reports for one group, one entry per distinct time in all five vectors. The counts
// are int64_t so that they compare directly with the curve's own vectors.
struct survfit_rows {
  std::vector<double> time, surv;
  std::vector<int64_t> at_risk, events, censored;
};

// Splits at each comma with no quoting, so no field may contain one. A file that cannot be opened
// yields no rows rather than an error, which the size checks in MatchesSurvfit then catch.
std::vector<std::vector<std::string>> csv_rows(const std::string& name) {
  std::ifstream in(std::string(WLRCI_TEST_DATA) + "/kaplan_meier/" + name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

TEST(KaplanMeier, MatchesSurvfit) {
  std::map<std::string, sample> samples;
  // The first column names the sample. Its rows are gathered under that key in file order, so the
  // rows of different samples may be mixed.
  for (const auto& row : csv_rows("inputs.csv")) {
    samples[row[0]].time.push_back(std::stod(row[1]));
    samples[row[0]].status.push_back(std::stod(row[2]));
  }
  std::map<std::string, survfit_rows> expected;
  for (const auto& row : csv_rows("survfit.csv")) {
    survfit_rows& e = expected[row[0]];
    e.time.push_back(std::stod(row[1]));
    e.at_risk.push_back(std::stoll(row[2]));
    e.events.push_back(std::stoll(row[3]));
    e.censored.push_back(std::stoll(row[4]));
    e.surv.push_back(std::stod(row[5]));
  }
  // Without these counts a missing or empty fixture would leave the loop below with nothing to
  // compare, and the test would pass.
  ASSERT_EQ(samples.size(), 5u);
  ASSERT_EQ(expected.size(), 5u);
  for (const auto& [name, s] : samples) {
    const wlrci::survival_curve curve = wlrci::kaplan_meier(s.time, s.status);
    // A name absent from survfit.csv gets an empty entry here, and the comparison of times then
    // fails for it.
    const survfit_rows& e = expected[name];
    ASSERT_TRUE(curve.problem.empty()) << name;
    // Times must agree exactly and in number, and a mismatch ends the test, because the loop below
    // pairs the two curves by index.
    ASSERT_EQ(curve.time, e.time) << name;
    EXPECT_EQ(curve.at_risk, e.at_risk) << name;
    EXPECT_EQ(curve.events, e.events) << name;
    EXPECT_EQ(curve.censored, e.censored) << name;
    // The tolerance is relative, so where survfit's value is 0 the curve must be exactly 0 too.
    // That holds when everyone left has an event, since (r - d) / r is then 0 / r.
    for (size_t j = 0; j < e.surv.size(); ++j) {
      // survfit multiplies the factors 1 - d/r, this one (r - d)/r: both within a few ulps.
      EXPECT_NEAR(curve.survival[j], e.surv[j], 1e-14 * e.surv[j]) << name << " at " << e.time[j];
    }
  }
}

TEST(KaplanMeier, RecordOrderDoesNotMatterAndEveryEventCounts) {
  const std::vector<double> time = {5, 1, 3, 3, 8, 2, 2, 9, 8, 2};
  const std::vector<double> status = {1, 1, 0, 0, 1, 1, 1, 0, 0, 0};
  const wlrci::survival_curve curve = wlrci::kaplan_meier(time, status);
  // The hand case of the fixture in another order: 0.9, 0.7, 0.7, 0.525, 0.35, 0.35.
  const std::vector<double> want = {0.9, 0.9 * 7 / 9, 0.9 * 7 / 9, 0.9 * 7 / 9 * 3 / 4, 0.9 * 7 / 9 * 3 / 4 * 2 / 3,
                                    0.9 * 7 / 9 * 3 / 4 * 2 / 3};
  ASSERT_EQ(curve.survival.size(), want.size());
  for (size_t j = 0; j < want.size(); ++j) EXPECT_NEAR(curve.survival[j], want[j], 1e-15) << j;
  // A record censored at a time is still at risk there: at time 2, two events and one censoring
  // all count among the 9, giving the factor 7/9. Times 3 and 9 have only censorings, yet keep an
  // entry that repeats the previous survival.
  EXPECT_EQ(curve.at_risk, (std::vector<int64_t>{10, 9, 6, 4, 3, 1}));

  // Both records are events at the same time, so the single factor is (2 - 2) / 2 = 0.
  const wlrci::survival_curve all_events = wlrci::kaplan_meier({4, 4}, {1, 1});
  EXPECT_EQ(all_events.survival, std::vector<double>{0.0});
  EXPECT_TRUE(wlrci::kaplan_meier({}, {}).time.empty());
}

TEST(KaplanMeier, RefusesWhatItCannotTake) {
  const struct {
    std::vector<double> time, status;
    const char* problem;
  } cases[] = {
      {{1, 2}, {1}, "differ in number"},
      {{1, 0}, {1, 1}, "time 2 is not positive"},
      {{1, NAN}, {1, 1}, "time 2 is not positive"},
      {{1, INFINITY}, {1, 1}, "time 2 is not positive"},
      {{1, 2}, {2, 1}, "status 1 is neither"},
  };
  // The record number in a message counts from 1. A refused input must also leave the curve
  // without times, so a caller cannot mistake part of a curve for a result.
  for (const auto& c : cases) {
    const wlrci::survival_curve curve = wlrci::kaplan_meier(c.time, c.status);
    EXPECT_NE(curve.problem.find(c.problem), std::string::npos) << curve.problem;
    EXPECT_TRUE(curve.time.empty());
  }
}

}  // namespace
