// The relabelling check's flags at the intervals' ends: an end whose relabelled
// value lies on the wrong side of its level by more than its standard error is
// flagged, even where it is within four standard errors of the method's value.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "wlrci.h"

namespace {

wlrci::observations bare_numbers(const std::string& path) {
  wlrci::observations data;
  std::ifstream in(path);
  double time = 0.0, status = 0.0, group = 0.0;
  while (in >> time >> status >> group) {
    data.time.push_back(time);
    data.status.push_back(status);
    data.group.push_back(group);
  }
  return data;
}

// 30 records, twr, 20,000 relabellings (seed 1): the normal method's regular
// lower end has F = 0.97470, inside the interval, where the relabellings give
// 0.97705 with a standard error of 0.00106: 2.2 standard errors from the method
// (no flag by that rule), but 1.9 standard errors above 0.975, so the
// relabellings reject the shift the method keeps.
TEST(AnswerChecks, AnEndOnTheWrongSideOfItsLevelIsFlagged) {
  wlrci::options opts;
  opts.test = "twr";
  opts.check = 20000;
  opts.seed = 1;
  opts.threads = 2;
  const wlrci::result r = wlrci::analyse(bare_numbers(WLRCI_TEST_DATA "/golden/gen7-n30-gwl/data.txt"), opts);
  ASSERT_EQ(r.end, wlrci::outcome::finished) << r.message;
  const wlrci::method_result& normal = r.methods[static_cast<int>(wlrci::method::normal)];
  const wlrci::check_value& from = normal.regular.from.check;
  ASSERT_TRUE(from.done);
  ASSERT_TRUE(normal.regular.from.cdf.has_value());
  EXPECT_LE(*normal.regular.from.cdf, 0.975);
  EXPECT_GT(from.cdf, 0.975 + from.se);
  EXPECT_FALSE(from.far_from_method);
  EXPECT_TRUE(from.wrong_side);
  EXPECT_TRUE(from.flagged);
  // Every checked end, inside or outside, by the rule written out here.
  for (const wlrci::method_result& m : r.methods) {
    if (!m.computed) continue;
    for (const bool regular : {true, false}) {
      const wlrci::interval& i = regular ? m.regular : m.conservative;
      for (const bool to_side : {true, false}) {
        const wlrci::interval_side& side = to_side ? i.to : i.from;
        if (side.kind != wlrci::side_kind::crossing || !side.check.done) continue;
        const double p = side.check.cdf, se = side.check.se;
        const bool wrong = regular ? (p < 0.025 - se || p > 0.975 + se) : (to_side ? p > 0.025 + se : p < 0.975 - se);
        EXPECT_EQ(side.check.wrong_side, wrong) << wlrci::method_name(m.which) << regular << to_side;
        EXPECT_EQ(side.check.flagged, wrong || side.check.far_from_method);
      }
    }
  }
  const std::vector<std::string> lines = wlrci::summary_lines(r);
  const std::string joined = [&] {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }();
  EXPECT_NE(joined.find("twr normal: at the regular interval's lower end the random relabellings put the shift on "
                        "the other side of its level"),
            std::string::npos)
      << joined;
}

}  // namespace
