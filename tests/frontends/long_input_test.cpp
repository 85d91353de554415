// Input without bounds: an endless answer line is refused without being taken
// into memory whole; a data file of 100,000 records is analysed.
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

// 100,000 records (no record limit outside the classic dialogue): times
// 7919 i mod 997 + 1, plus a tenth for the treated, so that both groups have many ties; one
// record in three censored. The scan's ends are the full grid's (checked once
// with full_grid_records above n; the scan against the full grid is tested on
// small samples in large_sample_scan_test.cpp).
TEST(LongInput, TheCommandLineTakesAHundredThousandRecords) {
  std::string data;
  for (int i = 0; i < 100000; ++i) {
    const int group = i % 2;
    data += std::to_string(1 + (i * 7919) % 997) + (group == 1 ? ".1" : "") + (i % 3 == 0 ? " 0 " : " 1 ") +
            std::to_string(group) + "\n";
  }
  const binary_run run = run_binary({data, "", std::nullopt, {"--test", "lgr", "data.txt"}, {}});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.console,
            "wlrci 1.0.0: data.txt, 100000 records, 50000 in group 1 (33333 events, 16667\n"
            "  censored), 50000 in group 0 (33333 events, 16667 censored)\n"
            "\n"
            "Time ratio R: treated times are R times the control times ((R - 1) x 100 %).\n"
            "\n"
            "test  method       interval         from      CDF      to      CDF  estimate\n"
            "lgr   normal       precise       0.99801  0.97498  1.0022  0.02501    1.0001\n"
            "lgr   normal       conservative  0.99800  0.97583  1.0030  0.01339    1.0005\n"
            "lgr   normal       regular       0.99900  0.89480  1.0020  0.07602    1.0005\n"
            "lgr   saddlepoint  precise       0.99801  0.97489  1.0022  0.02509    1.0001\n"
            "lgr   saddlepoint  conservative  0.99800  0.97574  1.0030  0.01345    1.0005\n"
            "lgr   saddlepoint  regular       0.99900  0.89470  1.0020  0.07611    1.0005\n"
            "\n"
            "lgr: bracket -2 to 2, 4001 grid points 0.001 apart, 253 evaluated (scanned)\n"
            "lgr: p-value for no effect: normal 0.56, saddlepoint 0.5601\n"
            "lgr: read first: the normal interval (censoring: relabelled records are\n"
            "  exchangeable at no effect only; survdiff's log-rank test, valid under\n"
            "  independent censoring, liberal in small samples) and the saddlepoint p-value\n"
            "  (approximating the permutation test of no effect, valid under randomisation\n"
            "  with the same follow-up in both arms)\n"
            "exact: not computed by --exact auto: the exact method takes samples of at most\n"
            "  10000 records, whose every grid point is evaluated; here there are 100000\n");
}

}  // namespace
