// Whole runs against results computed independently: every byte of result.txt
// but the elapsed-time number, the console transcript and the exit status.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/run_binary.h"

namespace {

const char* const golden_cases[] = {
    "gen3-n15-flh",       "gen4-n15-lgr",       "gen5-n20-ghn",       "gen7-n30-gwl",
    "gen9-n50-twr",       "real-remission-flh", "real-remission-ghn", "real-remission-gwl",
    "real-remission-lgr", "real-remission-twr",
};

class GoldenRun : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenRun, ResultMatchesByteForByte) {
  const std::string folder = std::string(WLRCI_TEST_DATA) + "/golden/" + GetParam();
  const binary_run run = run_binary(
      {read_file(folder + "/data.txt"), read_file(folder + "/answers"), std::nullopt, {}, {}});
  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(mask_elapsed(*run.result), read_file(folder + "/result.txt"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  const bool refused = run.result->find("t_hat=0") != std::string::npos;
  EXPECT_EQ(run.console,
            std::string(" Enter the total # of points\n Enter # of points in the treatment group\n"
                        " Enter the test name :  lgr, gwl, ghn, twr, or flh") +
                (refused ? "" : "\nStop - Program terminated.\n"));
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenRun, ::testing::ValuesIn(golden_cases),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
