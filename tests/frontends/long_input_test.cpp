// Input without bounds: an endless answer line, and a data file for the command
// line with more records than any run accepts. Each is refused without being
// taken into memory whole.
#include <gtest/gtest.h>

#include "support/run_binary.h"

namespace {

TEST(LongInput, AnAnswerLineBeyondTheLimitIsRefused) {
  const binary_run run = run_binary({std::string("1 1 1\n2 1 0\n"), std::string(100000, '4'),
                                     std::string("old\r\n"), {}, {}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors,
            "wlrci: reading the total # of points from the console\n"
            "wlrci: the answer line is longer than 4096 characters\n");
  EXPECT_EQ(run.result, "old\r\n");
}

TEST(LongInput, AZeroByteInAnAnswerIsShownEscaped) {
  const binary_run run = run_binary({std::string("1 1 1\n2 1 0\n"), std::string("4\0x\n", 4),
                                     std::string("old\r\n"), {}, {}});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("the answer '4\\x00x' is not a whole number"), std::string::npos)
      << run.errors;
}

TEST(LongInput, TheCommandLineRefusesMoreRecordsThanItAccepts) {
  std::string data;
  for (int i = 0; i < 10001; ++i) data += std::to_string(1 + i % 50) + " 1 " + std::to_string(i % 2) + "\n";
  data += "this is never read, nor anything after it\n";
  const binary_run run = run_binary({data, "", std::nullopt, {"data.txt"}, {}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors,
            "wlrci: checking data.txt\n"
            "wlrci: it holds more than 10000 records; at most 10000 are accepted\n");
}

}  // namespace
