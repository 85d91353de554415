// The grid's reading where a method has no value at some shifts: such a shift is
// neither rejected nor accepted, so an end with one beyond it is not determined
// (the hull might reach it), while one inside the hull changes nothing; a
// statistic without spread rejects no shift. One grid per row, read by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/interval_ends.h"

using namespace wlrci::detail;

namespace {

using wlrci::side_kind;
using wlrci::unavailable_reason;

// A grid written as letters, lowest shift first: L below 0.025, H above 0.975
// (rejected), A accepted (0.5), u no value (u is zero), v no spread.
std::vector<probability> grid_of(const std::string& letters) {
  std::vector<probability> cdf;
  for (const char c : letters) {
    switch (c) {
      case 'L': cdf.push_back({0.01, 0.99}); break;
      case 'H': cdf.push_back({0.99, 0.01}); break;
      case 'A': cdf.push_back({0.5, 0.5}); break;
      case 'u': cdf.push_back({0.0, 0.0, unavailable_reason::u_zero}); break;
      default: cdf.push_back({0.0, 0.0, unavailable_reason::variance_not_positive}); break;
    }
  }
  return cdf;
}

TEST(IntervalEnds, ShiftsWithoutAValueLeaveTheEndsBeyondThemNotDetermined) {
  const struct {
    const char* grid;
    side_kind to, from;           // the to-side at the low shifts, the from-side at the high ones
    double to_shift, from_shift;  // regular ends' grid indices where crossings
  } rows[] = {
      {"LLAAAHH", side_kind::crossing, side_kind::crossing, 2, 4},
      {"LuAAAHH", side_kind::not_determined, side_kind::crossing, 0, 4},
      {"LLAAAHu", side_kind::crossing, side_kind::not_determined, 2, 0},
      {"uLAAAHH", side_kind::not_determined, side_kind::crossing, 0, 4},  // beyond a rejected stretch too
      {"LLAuAHH", side_kind::crossing, side_kind::crossing, 2, 4},       // inside the hull
      {"LLuuuHH", side_kind::not_determined, side_kind::not_determined, 0, 0},
      {"LvAAAHH", side_kind::crossing, side_kind::crossing, 1, 4},  // no spread: not rejected
  };
  const run_context run;
  const level_rule levels = levels_for(0.95, wlrci::alternative_kind::two_sided);
  for (const auto& row : rows) {
    const std::vector<probability> cdf = grid_of(row.grid);
    std::vector<double> shifts;
    for (size_t k = 0; k < cdf.size(); ++k) shifts.push_back(static_cast<double>(k));
    const method_ends ends = find_ends(run, shifts, cdf, levels, false, false, {});
    EXPECT_EQ(ends.regular.to.kind, row.to) << row.grid;
    EXPECT_EQ(ends.regular.from.kind, row.from) << row.grid;
    EXPECT_EQ(ends.conservative.to.kind, row.to) << row.grid;
    EXPECT_EQ(ends.precise.from.kind, row.from) << row.grid;
    if (row.to == side_kind::crossing) {
      EXPECT_EQ(ends.regular.to.shift, row.to_shift) << row.grid;
    }
    if (row.from == side_kind::crossing) {
      EXPECT_EQ(ends.regular.from.shift, row.from_shift) << row.grid;
    }
    if (row.to == side_kind::not_determined) {
      EXPECT_NE(ends.regular.to.reason.find("no value at"), std::string::npos) << ends.regular.to.reason;
      EXPECT_NE(ends.regular.to.reason.find("u is zero"), std::string::npos) << ends.regular.to.reason;
    }
    EXPECT_FALSE(ends.extend_low || ends.extend_high) << row.grid;
  }
  // The reason counts the shifts beyond the end alone.
  const std::vector<probability> cdf = grid_of("uuLAuAH");
  const method_ends ends = find_ends(run, {0, 1, 2, 3, 4, 5, 6}, cdf, levels, false, false, {});
  EXPECT_EQ(ends.regular.to.reason,
            "the method has no value at 2 grid shifts beyond it (u is zero 2), which may lie in the interval");
}

}  // namespace
