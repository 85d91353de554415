// Whole runs on small samples whose result.txt follows from the data by hand:
// the refusal, an edge stop in each phase, edge notices on the grid with a
// crossing that never occurs, a phase ended by a treatment group that has passed
// every control, and an approximation that breaks down in the coarse search.
#include <gtest/gtest.h>

#include <cmath>

#include "report/report_numbers.h"
#include "support/run_binary.h"

namespace {

const std::string prompts =
    " Enter the total # of points\n Enter # of points in the treatment group\n"
    " Enter the test name :  lgr, gwl, ghn, twr, or flh";
const std::string stopped = prompts + "\nStop - Program terminated.\n";

binary_run run_case(const std::string& data, const std::string& answers) {
  return run_binary({data, answers, std::string("old\r\n"), {}, {}});
}

// Four events at times 1..4, treated at 1 and 4: the ghn scores by position are
// 1-4, 2-3, 3-2, 4-1 = -3, -1, 1, 3, so S = -3 + 3 = 0 is the null mean
// p * (sum of scores) = 0 exactly. The first Newton step is zero: t_hat = 0.
TEST(SearchRuns, ScoreSumAtItsNullMeanEndsWithTheRefusal) {
  const binary_run run = run_case("1 1 1\n2 1 0\n3 1 0\n4 1 1\n", "4\n2\nghn\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, prompts);  // no stop message
  EXPECT_EQ(run.result, crlf_lines({" you can not use Saddlepoint Approx. t_hat=0"}));
}

// Treated at times 1 and 2 fill the first two sorted positions at shift 0: the
// smallest possible sum, whose upper tail is not below 0.025.
TEST(SearchRuns, TreatmentAtTheBottomStopsTheUpwardPhase) {
  const binary_run run = run_case("1 1 1\n2 1 1\n3 1 0\n4 1 0\n", "4\n2\nlgr\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, stopped);
  EXPECT_EQ(run.result,
            crlf_lines({" you hit the lower bound of the support, the smallest  probability is larger tha",
                        " n .025. The program will be closed."}));
}

// Treated at 6..10, controls at 1..5: at shift 0 the largest sum, exact upper
// tail 1/252, normal z about 3: both tails below 0.025, so the upward phase ends
// at once; shift 0 again is not above 0.975, and the last five positions are all
// treated.
TEST(SearchRuns, TreatmentAtTheTopStopsTheDownwardPhase) {
  const binary_run run = run_case(
      "1 1 0\n2 1 0\n3 1 0\n4 1 0\n5 1 0\n6 1 1\n7 1 1\n8 1 1\n9 1 1\n10 1 1\n", "10\n5\nlgr\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.console, stopped);
  EXPECT_EQ(run.result,
            crlf_lines({" you hit the upper bound of the support, the largest   probability is less than ",
                        " .975. The program will be closed."}));
}

// Treated at 1 and 4, controls at 2 and 3, all events, lgr. n = 4 allows no tail
// below 0.025, so each phase ends where the treatment has passed every control:
// upward at shift 2 (log 1 + 2 > log 3), bracket top 3; downward at shift -1
// (log 4 - 1 < log 2), bracket bottom -2. On the grid from -2 the treated fill the
// first two positions below log 2 - log 4 and the last two above log 3 - log 1:
// each such point writes the three notice lines with 0.5 / (4 choose 2) = 1/12.
// The lower-edge points store 0, so the 0.025 crossing runs from the last of
// them to the first regular point; the function never rises past 0.975, so that
// crossing is missing and its fields show asterisks.
TEST(SearchRuns, EdgeNoticesAndAMissingCrossing) {
  const binary_run run = run_case("1 1 1\n2 1 0\n3 1 0\n4 1 1\n", "4\n2\nlgr\n");
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.console, stopped);

  std::vector<double> grid(5001);
  grid[0] = -2.0;
  for (size_t k = 1; k < grid.size(); ++k) grid[k] = grid[k - 1] + 0.001;
  std::vector<std::string> lines;
  size_t last_lower = 0;
  for (size_t k = 0; k < grid.size(); ++k) {
    const bool lower = grid[k] < std::log(2.0) - std::log(4.0);
    const bool upper = grid[k] > std::log(3.0) - std::log(1.0);
    if (!lower && !upper) continue;
    if (lower) last_lower = k;
    lines.push_back(std::string(" you hit the ") + (lower ? "lower" : "upper") +
                    " bound of the support using lgr");
    lines.push_back(" Mid P-value = .5/(n chose n1) =   8.333334E-02");
    lines.push_back(" ");
  }
  ASSERT_EQ(lines.size(), 3u * (1307 + 1902));
  auto percent = [](double x) { return fixed_real((std::exp(-x) - 1.0) * 100.0, 12, 5); };
  const std::string outer = percent(grid[last_lower]), inner = percent(grid[last_lower + 1]);
  ASSERT_EQ(outer, "   100.17064");
  // First regular point: order t, c, t, c; scores -3/4, -5/12, 1/12, 13/12;
  // S = -2/3, V = 1/4 + 2/9 + 1/4 = 13/18, Phi(S / sqrt(V)) = 0.216384.
  const std::string stars(12, '*');
  lines.push_back(" Normal conservative C.I. for lgr is (" + stars + "," + outer + ") with CDF      .00000 and" + stars);
  lines.push_back("");
  lines.push_back(" Normal regular C.I. for lgr is (" + stars + "," + inner + ") with CDF      .21638 and" + stars);
  lines.push_back("");
  const std::string expected_head = crlf_lines(lines);
  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(run.result->substr(0, expected_head.size()), expected_head);

  const std::string saddle_conservative =
      " Saddle conservative C.I. for  lgr is (" + stars + "," + outer + ") with CDF      .00000 and" + stars + "\r\n\r\n";
  const std::string saddle_regular_start = " Saddle regular C.I. for  lgr is (" + stars + "," + inner + ") with CDF      .";
  const std::string tail = run.result->substr(expected_head.size());
  EXPECT_EQ(tail.substr(0, saddle_conservative.size()), saddle_conservative);
  const std::string rest = tail.substr(saddle_conservative.size());
  EXPECT_EQ(rest.substr(0, saddle_regular_start.size()), saddle_regular_start);
  EXPECT_NE(rest.find(" and" + stars + "\r\n\r\nElapsed Time ="), std::string::npos);
}

// Events only at the three treated times 4. At shift 1 the sorted sample ends
// with treated 3 (censored) and the three events, and every event position has
// only treated members at risk (m = r) or is the last: the variance is 0. The
// score sum (0) is neither the smallest (-2/3) nor the largest (2/3) sum, and the
// treated 1 (log 1 + 1 = 1) still lies below control 5 (log 5): the run stops.
TEST(SearchRuns, ABreakdownInTheCoarseSearchEndsTheRunWithItsReason) {
  const binary_run run =
      run_case("3 0 1\n2 0 0\n1 0 1\n4 1 1\n5 0 0\n3 0 0\n4 1 1\n4 1 1\n", "8\n5\nflh\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.console, stopped);
  EXPECT_EQ(run.result,
            crlf_lines({" Normal approx. unavailable at delta = 1: variance not positive"}));
}

}  // namespace
