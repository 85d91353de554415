// The column table and the tables for people, on a small sample whose
// saddlepoint interval is open below (the open-above example with its groups
// swapped): the CSV's columns in their documented order, each end's effect the
// effect of its shift, and an open side shown as open in both tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "wlrci.h"

namespace {

wlrci::result open_below(int64_t check) {
  wlrci::observations data;
  data.time = {0.51, 0.19, 0.54, 0.16, 0.04, 1.28, 0.56, 1.19, 0.87, 1.83, 0.64, 0.06};
  data.status = {0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1};
  data.group = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
  wlrci::options options;
  options.test = "lgr";
  options.check = check;
  options.seed = 3;
  options.threads = 2;
  return wlrci::analyse(data, options);
}

TEST(OutputColumns, CsvColumnsInTheirDocumentedOrder) {
  std::vector<std::string> csv;
  for (const wlrci::column& column : wlrci::result_columns()) {
    if (column.places & wlrci::in_csv) csv.push_back(column.name);
  }
  const std::vector<std::string> documented = {
      "test", "approximation", "interval", "from_percent", "from_time_ratio", "from_cdf", "to_percent",
      "to_time_ratio", "to_cdf", "from_shift", "to_shift", "end", "zero_t_hat_shifts", "lower_edge_points",
      "upper_edge_points", "from_end", "to_end", "estimate_percent", "estimate_time_ratio", "estimate_shift",
      "p_value", "log_p_value", "centre_shifts", "exact_tail_shifts", "unavailable_shifts",
      "unavailable_reasons", "from_check", "from_check_se", "to_check", "to_check_se", "estimate_check",
      "estimate_check_se"};
  EXPECT_EQ(csv, documented);
}

TEST(OutputColumns, EachEndsEffectIsItsShiftsAndAnOpenSideIsMarked) {
  const wlrci::result r = open_below(0);
  const auto& columns = wlrci::result_columns();
  auto get = [&columns](const char* name, const wlrci::result_row& row) {
    for (const wlrci::column& column : columns) {
      if (std::string(column.name) == name) return column.get(row);
    }
    ADD_FAILURE() << "no column " << name;
    return wlrci::cell{};
  };
  const std::vector<wlrci::result_row> rows = wlrci::result_rows(r);
  ASSERT_EQ(rows.size(), 6u);
  int open = 0;
  for (const wlrci::result_row& row : rows) {
    for (const auto& [percent, shift, end, ratio] :
         {std::tuple{"from_percent", "from_shift", "from_end", "from_time_ratio"},
          std::tuple{"to_percent", "to_shift", "to_end", "to_time_ratio"}}) {
      const wlrci::cell p = get(percent, row), s = get(shift, row), t = get(ratio, row);
      ASSERT_FALSE(p.missing || s.missing || t.missing);
      EXPECT_EQ(p.open, get(end, row).text == "open");
      EXPECT_EQ(t.open, p.open);
      // The time ratio exp(-shift): an open lower end is exactly 0, not 1 + (-100) / 100 rounded.
      EXPECT_EQ(t.number, std::exp(-s.number));
      if (p.open) {
        ++open;
        EXPECT_EQ(p.number, -100.0);
        EXPECT_EQ(s.number, INFINITY);
        EXPECT_EQ(t.number, 0.0);
      } else {
        EXPECT_EQ(p.number, wlrci::effect_percent(s.number));
        EXPECT_NEAR(t.number, 1.0 + p.number / 100.0, 1e-14 * t.number);
      }
    }
  }
  EXPECT_EQ(open, 3);  // the saddlepoint's precise, conservative and regular lower ends
}

// The saddlepoint's tails are counted on these 924 relabellings: its level is the
// exact one, 1 - 0.07359 of the open-above example.
TEST(OutputColumns, AnOpenLowerEndIsShownOpenInTheCheckTable) {
  const wlrci::result r = open_below(2000);
  const std::string checks = wlrci::check_table_text({&r});
  EXPECT_NE(checks.find("\nlgr   saddlepoint  from            open  0.92641 "), std::string::npos) << checks;
  EXPECT_EQ(checks.find("-100.00000"), std::string::npos) << checks;
  const std::string table = wlrci::interval_table_text({&r});
  EXPECT_NE(table.find("lgr   saddlepoint  regular           open  0.92641"), std::string::npos) << table;
}

}  // namespace
