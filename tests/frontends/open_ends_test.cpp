// Two small samples end to end, the whole table compared: a saddlepoint side open
// above while the normal side has an end, and a sample whose treated records are
// all censored, which bounds the effect from below only.
#include <gtest/gtest.h>

#include "support/run_binary.h"

namespace {

// Feeds data to the program as the data.txt that the arguments must name. The second field, the
// typed answers, stays empty because the command line settles everything, and std::nullopt means
// no earlier result file is put in place.
binary_run scripted(const std::vector<std::string>& arguments, const std::string& data) {
  return run_binary({data, "", std::nullopt, arguments, {}});
}

TEST(OpenEnds, SaddlepointOpenAboveWhileTheNormalSideEnds) {
  const std::string data =
      "0.51 0 1\n0.19 0 1\n0.54 1 1\n0.16 1 1\n0.04 1 1\n1.28 0 1\n"
      "0.56 0 0\n1.19 1 0\n0.87 1 0\n1.83 1 0\n0.64 1 0\n0.06 1 0\n";
  const binary_run run = scripted({"--test", "lgr", "data.txt"}, data);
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
      "lgr: bracket -5 to 4, 9001 grid points 0.001 apart, all evaluated\n"
      "lgr: p-value for no effect: exact 0.7024, normal 0.6994, saddlepoint 0.7024\n"
      "lgr: read first: the normal interval (censoring: relabelled records are\n"
      "  exchangeable at no effect only; survdiff's log-rank test, valid under\n"
      "  independent censoring, liberal in small samples) and the exact p-value (mid-p;\n"
      "  the permutation test of no effect, valid under randomisation with the same\n"
      "  follow-up in both arms)\n"
      "lgr exact: computed by --exact auto, its estimated cost on one thread about\n"
      "  5.3e-05 s\n"
      "lgr exact: open above: the distribution function settles at 0.07359 without\n"
      "  falling to 0.025, so no effect however large is rejected\n"
      "lgr saddlepoint: open above: the distribution function settles at 0.07359\n"
      "  without falling to 0.025, so no effect however large is rejected\n"
      "lgr saddlepoint: the tails counted exactly at 9001 grid shifts (few relabellings\n"
      "  beyond the observed sum, or few distinct scores)\n");
}

TEST(OpenEnds, TreatedAllCensoredFinishesOpenAbove) {
  const std::string data =
      "3.1 0 1\n0.7 0 1\n2.2 0 1\n5.0 0 1\n1.4 0 1\n0.9 1 0\n2.5 1 0\n1.1 1 0\n4.0 0 0\n0.3 1 0\n";
  const binary_run run = scripted({"--test", "lgr", "data.txt"}, data);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.console,
      "wlrci 1.0.0: data.txt, 10 records, 5 in group 1 (0 events, 5 censored), 5 in\n"
      "  group 0 (4 events, 1 censored)\n"
      "\n"
      "Time ratio R: treated times are R times the control times ((R - 1) x 100 %).\n"
      "\n"
      "test  method       interval        from      CDF    to      CDF  estimate\n"
      "lgr   normal       precise       1.2400  0.97362  open      n/a       n/a\n"
      "lgr   normal       conservative  1.2399  0.98109  open      n/a       n/a\n"
      "lgr   normal       regular       1.2411  0.97362  open      n/a       n/a\n"
      "lgr   exact        precise       2.0000  0.92857  open  0.50000       n/a\n"
      "lgr   exact        conservative  1.9997  0.97619  open  0.50000       n/a\n"
      "lgr   exact        regular       2.0017  0.92857  open  0.50000       n/a\n"
      "lgr   saddlepoint  precise       2.0000  0.92857  open  0.50000       n/a\n"
      "lgr   saddlepoint  conservative  1.9997  0.97619  open  0.50000       n/a\n"
      "lgr   saddlepoint  regular       2.0017  0.92857  open  0.50000       n/a\n"
      "\n"
      "lgr: bracket -4 to 1, 5001 grid points 0.001 apart, all evaluated\n"
      "lgr: p-value for no effect: exact 0.03571, normal 0.03783, saddlepoint 0.03571\n"
      "lgr: read first: the normal interval (censoring: relabelled records are\n"
      "  exchangeable at no effect only; survdiff's log-rank test, valid under\n"
      "  independent censoring, liberal in small samples) and the exact p-value (mid-p;\n"
      "  the permutation test of no effect, valid under randomisation with the same\n"
      "  follow-up in both arms)\n"
      "lgr exact: computed by --exact auto, its estimated cost on one thread about\n"
      "  1.5e-05 s\n"
      "lgr exact: open above: the distribution function settles at 0.50000 without\n"
      "  falling to 0.025, so no effect however large is rejected\n"
      "lgr exact: no estimate: the distribution function is 0.5 up to an end of the\n"
      "  grid, beyond which the sample's order no longer changes: the data do not fix\n"
      "  the shift\n"
      "lgr normal: open above: no value from some shift on toward larger effects, so no\n"
      "  effect however large is rejected\n"
      "lgr normal: no value at 1187 grid shifts (variance not positive 1187); no\n"
      "  rejection there\n"
      "lgr normal: no estimate: the distribution function stays above 0.5 on the grid\n"
      "lgr saddlepoint: open above: the distribution function settles at 0.50000\n"
      "  without falling to 0.025, so no effect however large is rejected\n"
      "lgr saddlepoint: the tails counted exactly at 5001 grid shifts (few relabellings\n"
      "  beyond the observed sum, or few distinct scores)\n"
      "lgr saddlepoint: no estimate: the distribution function is 0.5 up to an end of\n"
      "  the grid, beyond which the sample's order no longer changes: the data do not\n"
      "  fix the shift\n");
}

}  // namespace
