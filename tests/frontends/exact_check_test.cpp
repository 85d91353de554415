// --exact and --check end to end: the whole table of a small sample with both,
// the exact rows in CSV and the curve, a refusal that leaves the other methods
// standing, the same numbers on any thread count, and the usage errors.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "support/run_binary.h"

namespace {

// The empty second field means no console answers are given, and std::nullopt means no old
// result.txt exists before the run. All choices therefore have to come from the arguments, which
// name data.txt themselves.
binary_run scripted(const std::vector<std::string>& arguments, const std::string& data) {
  return run_binary({data, "", std::nullopt, arguments, {}});
}

// Twelve records, six treated: the saddlepoint and the exact function level off
// above 0.025 as the shift falls; the normal one crosses it. Listing the 924
// relabellings with the scores in rational arithmetic gives the exact level
// 17/231 = 0.07359 and F(0) = 59/168, p = 0.7024 (sums equal as rationals
// count as equal; in double some differ in their last bit).
const std::string open_above =
    "0.51 0 1\n0.19 0 1\n0.54 1 1\n0.16 1 1\n0.04 1 1\n1.28 0 1\n"
    "0.56 0 0\n1.19 1 0\n0.87 1 0\n1.83 1 0\n0.64 1 0\n0.06 1 0\n";

TEST(ExactAndCheck, WholeTableOfASmallSample) {
  const binary_run run = scripted({"--test", "lgr", "--exact", "always", "--check", "20000", "--seed", "4", "data.txt"},
                                  open_above);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.console,
      "wlrci 1.0.0: data.txt, 12 records, 6 in group 1 (3 events, 3 censored), 6 in\n"
      "  group 0 (5 events, 1 censored)\n"
      "\n"
      "Time ratio R: treated times are R times the control times ((R - 1) x 100 %).\n"
      "\n"
      "test  method       interval          from      CDF      to      CDF  estimate\n"
      "lgr   normal       precise        0.13445  0.96908  21.333  0.03299   0.69945\n"
      "lgr   normal       conservative   0.13439  0.98001  21.349  0.01505   0.69942\n"
      "lgr   normal       regular        0.13453  0.96908  21.328  0.03299   0.69942\n"
      "lgr   exact        precise       0.087432  0.97457    open  0.07359   0.69945\n"
      "lgr   exact        conservative  0.087423  0.98323    open  0.07359   0.69942\n"
      "lgr   exact        regular       0.087510  0.97457    open  0.07359   0.69942\n"
      "lgr   saddlepoint  precise       0.087432  0.97457    open  0.07359   0.69945\n"
      "lgr   saddlepoint  conservative  0.087423  0.98323    open  0.07359   0.69942\n"
      "lgr   saddlepoint  regular       0.087510  0.97457    open  0.07359   0.69942\n"
      "\n"
      "Random relabellings at the regular intervals' ends and the estimates (mid-p\n"
      "value and its standard error; * where it differs from the method's by more than\n"
      "four standard errors, or puts an end on the wrong side of its level by more\n"
      "than one):\n"
      "\n"
      "test  method       point     time ratio      CDF  relabelled       se\n"
      "lgr   normal       from         0.13453  0.96908     0.96125  0.00136  *\n"
      "lgr   normal       to            21.328  0.03299     0.09607  0.00208  *\n"
      "lgr   normal       estimate     0.69942  0.60502     0.59080  0.00348  *\n"
      "lgr   exact        from        0.087510  0.97457     0.97555  0.00109\n"
      "lgr   exact        to              open  0.07359     0.07090  0.00181\n"
      "lgr   exact        estimate     0.69942  0.59632     0.59080  0.00348\n"
      "lgr   saddlepoint  from        0.087510  0.97457     0.97555  0.00109\n"
      "lgr   saddlepoint  to              open  0.07359     0.07090  0.00181\n"
      "lgr   saddlepoint  estimate     0.69942  0.59632     0.59080  0.00348\n"
      "\n"
      "lgr: bracket -5 to 4, 9001 grid points 0.001 apart, all evaluated\n"
      "lgr: p-value for no effect: exact 0.7024, normal 0.6994, saddlepoint 0.7024\n"
      "lgr: read first: the normal interval (censoring: relabelled records are\n"
      "  exchangeable at no effect only; survdiff's log-rank test, valid under\n"
      "  independent censoring, liberal in small samples) and the exact p-value (mid-p;\n"
      "  the permutation test of no effect, valid under randomisation with the same\n"
      "  follow-up in both arms)\n"
      "lgr exact: open above: the distribution function settles at 0.07359 without\n"
      "  falling to 0.025, so no effect however large is rejected\n"
      "lgr normal: at the regular interval's lower end the random relabellings differ\n"
      "  from the method by more than four standard errors\n"
      "lgr normal: at the regular interval's upper end the random relabellings differ\n"
      "  from the method by more than four standard errors\n"
      "lgr normal: at the estimate the random relabellings differ from the method by\n"
      "  more than four standard errors\n"
      "lgr saddlepoint: open above: the distribution function settles at 0.07359\n"
      "  without falling to 0.025, so no effect however large is rejected\n"
      "lgr saddlepoint: the tails counted exactly at 9001 grid shifts (few relabellings\n"
      "  beyond the observed sum, or few distinct scores)\n");
}

// Splits at line feeds and keeps empty lines in the middle, but a final line feed adds no empty
// element. The curve test relies on this: an extra empty row would fail its check for a sixth
// field.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ExactAndCheck, ExactRowsInCsvAndValuesAtEveryCurvePoint) {
  const binary_run run =
      scripted({"--test", "lgr,ghn", "--exact", "always", "--format", "csv", "--curve", "grid.csv", "data.txt"}, open_above);
  ASSERT_EQ(run.status, 0) << run.errors;
  int exact_rows = 0;
  for (const std::string& line : lines_of(run.console)) exact_rows += line.rfind(",exact,") != std::string::npos;
  EXPECT_EQ(exact_rows, 6);  // two tests, precise, conservative and regular
  const std::vector<std::string> grid = lines_of(read_file(run.directory + "/grid.csv"));
  ASSERT_GT(grid.size(), 3u);  // the heading and the grid points where a step begins or ends
  EXPECT_NE(grid[0].find("exact_cdf"), std::string::npos);
  // The exact column is the sixth: test,shift,effect_percent,normal_cdf,saddle_cdf,exact_cdf,...
  for (size_t i = 1; i < grid.size(); ++i) {
    std::istringstream fields(grid[i]);
    std::string field;
    for (int c = 0; c < 6; ++c) std::getline(fields, field, ',');
    ASSERT_FALSE(field.empty()) << grid[i];
  }
}

TEST(ExactAndCheck, JsonCarriesTheFlagsAndTheCountedOrders) {
  const binary_run run =
      scripted({"--test", "lgr", "--exact", "always", "--check", "20000", "--seed", "4", "--format", "json", "data.txt"},
               open_above);
  ASSERT_EQ(run.status, 0) << run.errors;
  const nlohmann::json test = nlohmann::json::parse(run.console)["tests"][0];
  // The regular rows (each method's third): exact (leading), normal, saddlepoint (as the table above flags them).
  const nlohmann::json& normal = test["intervals"][5];
  EXPECT_EQ(normal["to_check_flagged"], true);
  EXPECT_EQ(normal["from_check_flagged"], true);
  EXPECT_EQ(test["intervals"][2]["approximation"], "exact");
  EXPECT_EQ(test["intervals"][2]["to_check_flagged"], false);
  EXPECT_EQ(test["intervals"][2]["to_check"], 1418.0 / 20000);  // (less + equal / 2) / N
  const nlohmann::json& exact = test["methods"][0];
  EXPECT_EQ(exact["approximation"], "exact");
  EXPECT_GT(exact["exact_shifts"].get<int64_t>(), 1);
  EXPECT_LE(exact["exact_shifts"].get<int64_t>(), 37);  // n1 (n - n1) + 1
  EXPECT_EQ(exact["estimate_flagged"], false);
}

// A refused method makes the exit status 1, yet the report is still printed, with the remaining
// methods' rows and a note on the refusal.
TEST(ExactAndCheck, RefusalLeavesTheOtherMethodsAndExitsOne) {
  std::string data;
  for (int i = 0; i < 60; ++i) {
    // Since 97 is prime, the 60 times are all different. The columns are time, event and group: i
    // = 3 gives 111 % 97 = 14 and so "15 0 1". In all, 40 records are events and 30 are treated.
    data += std::to_string(1 + (i * 37) % 97) + " " + std::to_string(i % 3 != 0) + " " + std::to_string(i % 2) + "\n";
  }
  const binary_run run = scripted({"--test", "lgr", "--exact", "always", "data.txt"}, data);
  EXPECT_EQ(run.status, 1);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves open the text after "needs ".
  EXPECT_EQ(run.errors.rfind("wlrci: test lgr: the exact method was refused\nwlrci: n = 60 with n1 = 30 needs ", 0),
            0u)
      << run.errors;
  EXPECT_NE(run.console.find("lgr   saddlepoint  regular"), std::string::npos);
  EXPECT_NE(run.console.find("lgr exact: not computed: n = 60 with n1 = 30"), std::string::npos);
}

TEST(ExactAndCheck, SameNumbersOnAnyThreadCount) {
  const std::vector<std::string> base = {"--test", "flh,gwl", "--exact", "always", "--check", "5000", "--format", "csv"};
  std::vector<std::string> one = base, many = base;
  // The thread count is the only difference between the two commands. Neither gives a seed, so the
  // outputs must agree without one.
  one.insert(one.end(), {"--threads", "1", "data.txt"});
  many.insert(many.end(), {"--threads", "7", "data.txt"});
  const binary_run a = scripted(one, open_above), b = scripted(many, open_above);
  // Without this check, two runs that failed alike with empty consoles would compare equal.
  ASSERT_EQ(a.status, 0) << a.errors;
  EXPECT_EQ(a.console, b.console);
}

TEST(ExactAndCheck, UsageErrors) {
  // A null message means that only the status and the empty console are checked, not the error
  // text.
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--seed", "3", "data.txt"}, "wlrci: --seed: it sets the seed of --check's relabellings; give --check N as well\n"},
      {{"--check", "0", "data.txt"}, "wlrci: --check: 0 is not a number of relabellings in 1..1000000000\n"},
      {{"--check", "x", "data.txt"}, nullptr},
  };
  for (const auto& c : cases) {
    const binary_run run = scripted(c.arguments, open_above);
    // Usage errors end with 2, which sets them apart from the 1 of a refused method.
    EXPECT_EQ(run.status, 2) << c.arguments[0];
    EXPECT_EQ(run.console, "");
    // The null test also protects the std::string built from the message, which must not be given
    // a null pointer.
    if (c.message != nullptr) {
      EXPECT_EQ(run.errors, std::string(c.message) + "wlrci: run 'wlrci --help' for the options\n");
    }
  }
}

}  // namespace
