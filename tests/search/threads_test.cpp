// A whole run gives the same result.txt on one thread and on several; the
// command line the same CSV and JSON, its precise ends' passes run side by side.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "support/process_limits.h"
#include "support/run_binary.h"
#include "wlrci.h"

namespace {

// 300 records, times to one decimal (ties), a third censored, a moderate effect.
std::string mid_size_data(int& n1) {
  std::mt19937_64 random(2026);
  std::exponential_distribution<double> control(1.0), treated(0.6);
  std::uniform_real_distribution<double> censoring(0.0, 3.0);
  std::string data;
  n1 = 0;
  for (int i = 0; i < 300; ++i) {
    const int group = i % 2;
    const double survival = group ? treated(random) : control(random);
    const double censor = censoring(random);
    const double time = std::max(0.1, std::round(std::min(survival, censor) * 10.0) / 10.0);
    data += std::to_string(time) + " " + (survival <= censor ? "1" : "0") + " " +
            std::to_string(group) + "\n";
    n1 += group;
  }
  return data;
}

TEST(GridThreads, OneAndSeveralThreadsWriteTheSameResult) {
  int n1 = 0;
  const std::string data = mid_size_data(n1);
  int intervals = 0;
  for (const char* code : {"lgr", "gwl", "ghn", "twr", "flh"}) {
    SCOPED_TRACE(code);
    const std::string answers = "300\n" + std::to_string(n1) + "\n" + code + "\n";
    const binary_run one = run_binary({data, answers, std::nullopt, {}, {"WLRCI_THREADS=1"}});
    const binary_run several = run_binary({data, answers, std::nullopt, {}, {"WLRCI_THREADS=6"}});
    ASSERT_TRUE(one.result && several.result);
    EXPECT_FALSE(one.result->empty());
    EXPECT_EQ(mask_elapsed(*one.result), mask_elapsed(*several.result));
    EXPECT_EQ(one.console, several.console);
    EXPECT_EQ(one.status, several.status);
    intervals += one.result->find("Saddle regular") != std::string::npos;
  }
  EXPECT_GE(intervals, 4);
}

// A refusal on the grid, after edge notices: every thread count writes exactly the
// notices before the first refused point and then the refusal line.
TEST(GridThreads, ARefusalOnTheGridEndsAtTheSamePointOnEveryThreadCount) {
  const std::string data = "4 1 1\n1 1 0\n1 1 1\n6 0 0\n6 1 1\n6 1 1\n8 1 1\n5 0 1\n3 1 0\n";
  const binary_run one = run_binary({data, "9\n6\nghn\n", std::nullopt, {}, {"WLRCI_THREADS=1"}});
  ASSERT_TRUE(one.result.has_value());
  const std::string refusal = " you can not use Saddlepoint Approx. t_hat=0\r\n";
  ASSERT_GE(one.result->size(), refusal.size());
  EXPECT_EQ(one.result->substr(one.result->size() - refusal.size()), refusal);
  EXPECT_NE(one.result->find("Mid P-value"), std::string::npos);
  EXPECT_EQ(one.status, 0);
  for (const char* threads : {"WLRCI_THREADS=2", "WLRCI_THREADS=7", "WLRCI_THREADS=16"}) {
    const binary_run several = run_binary({data, "9\n6\nghn\n", std::nullopt, {}, {threads}});
    EXPECT_EQ(several.result, one.result) << threads;
    EXPECT_EQ(several.console, one.console) << threads;
    EXPECT_EQ(several.status, 0) << threads;
  }
}

// JSON's "elapsed_seconds": numbers replaced by 0.
std::string without_elapsed(std::string text) {
  return std::regex_replace(text, std::regex("(\"elapsed_seconds\": )[0-9.e+-]+"), "$1 0");
}

// The command line's precise ends (every method's ends and estimate a pass of
// its own, run side by side): the same bytes on one thread and on eight, for
// all five tests on the tied sample above, and for a stratified sample of 18
// records with the exact method's passes too (the JSON's elapsed times masked).
TEST(GridThreads, TheCommandLineWritesTheSameOnOneAndEightThreads) {
  int n1 = 0;
  const std::string tied = mid_size_data(n1);
  std::mt19937_64 random(77);
  std::exponential_distribution<double> times(1.0);
  std::string stratified = "time,status,group,centre\n";
  for (int i = 0; i < 18; ++i) {
    stratified += std::to_string(std::round(times(random) * (i % 2 ? 1.8 : 1.0) * 100.0) / 100.0 + 0.01) + "," +
                  (i % 5 == 0 ? "0" : "1") + "," + std::to_string(i % 2) + "," + std::to_string(i % 3 % 2) + "\n";
  }
  struct data_case {
    const std::string& data;
    std::vector<std::string> arguments;
  };
  const std::vector<data_case> cases = {
      {tied, {"--test", "all", "--exact", "never", "--format", "json"}},
      {tied, {"--test", "all", "--exact", "never", "--format", "csv", "--level", "0.9"}},
      {stratified, {"--test", "all", "--exact", "always", "--strata", "centre", "--format", "csv"}},
  };
  for (const data_case& c : cases) {
    auto with_threads = [&c](const char* threads) {
      std::vector<std::string> arguments = c.arguments;
      arguments.insert(arguments.end(), {"--threads", threads, "data.txt"});
      return run_binary({c.data, "", std::nullopt, arguments, {}});
    };
    const binary_run one = with_threads("1");
    const binary_run eight = with_threads("8");
    SCOPED_TRACE(c.arguments[5]);
    EXPECT_EQ(one.status, 0) << one.errors;
    EXPECT_NE(one.console.find("precise"), std::string::npos);
    EXPECT_EQ(without_elapsed(one.console), without_elapsed(eight.console));
    // Where the process may run on fewer than 8 CPUs, the request is capped, and said so.
    const std::string capped = wlrci::threads_capped_words(8);
    EXPECT_EQ((capped.empty() ? "" : "wlrci: --threads 8: " + capped + "\n") + one.errors, eight.errors);
    EXPECT_EQ(one.status, eight.status);
  }
}

// WLRCI_THREADS read by the library's rule: a malformed value is a usage
// error naming it, an empty one is unset, and --threads makes it unread.
TEST(GridThreads, TheCommandLineReadsTheEnvironmentByOneRule) {
  const std::string data = "1 1 0\n10 1 1\n22 1 0\n3 0 1\n5 1 0\n8 1 1\n";
  const binary_run plain = run_binary({data, "", std::nullopt, {"--test", "lgr", "data.txt"}, {}});
  ASSERT_EQ(plain.status, 0) << plain.errors;
  const struct {
    const char* value;
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {"abc", {}, 2}, {"0", {}, 2}, {"4x", {}, 2}, {"1e9", {}, 2}, {"1025", {}, 2},
      {"", {}, 0},    {"3", {}, 0}, {"abc", {"--threads", "2"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<std::string> arguments = {"--test", "lgr"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back("data.txt");
    const binary_run run = run_binary({data, "", std::nullopt, arguments, {std::string("WLRCI_THREADS=") + c.value}});
    EXPECT_EQ(run.status, c.status);
    if (c.status == 2) {
      EXPECT_EQ(run.console, "");
      EXPECT_EQ(run.errors, "wlrci: WLRCI_THREADS=" + std::string(c.value) +
                                " is not a thread count; give a whole number 1..1024 or unset it\n"
                                "wlrci: run 'wlrci --help' for the options\n");
    } else {
      EXPECT_EQ(run.console, plain.console);
      EXPECT_EQ(run.errors, "");
    }
  }
}

// A child started under a mask of one CPU takes one thread whatever is asked,
// and says so where the request was larger.
TEST(GridThreads, TheAffinityMaskCapsTheCommandLine) {
  one_cpu_mask mask;
  ASSERT_TRUE(mask.ok);
  const std::string data = "1 1 0\n10 1 1\n22 1 0\n3 0 1\n5 1 0\n8 1 1\n";
  const binary_run asked = run_binary({data, "", std::nullopt, {"--test", "lgr", "--threads", "4", "data.txt"}, {}});
  const binary_run environment = run_binary({data, "", std::nullopt, {"--test", "lgr", "data.txt"}, {"WLRCI_THREADS=16"}});
  const binary_run fitting = run_binary({data, "", std::nullopt, {"--test", "lgr", "data.txt"}, {}});
  ASSERT_TRUE(mask.restore());
  EXPECT_EQ(asked.status, 0);
  EXPECT_EQ(asked.errors, "wlrci: --threads 4: capped at 1 thread, the CPUs this process may run on\n");
  EXPECT_EQ(environment.errors, "wlrci: WLRCI_THREADS=16: capped at 1 thread, the CPUs this process may run on\n");
  EXPECT_EQ(fitting.errors, "");
  EXPECT_EQ(asked.console, fitting.console);
}

}  // namespace
