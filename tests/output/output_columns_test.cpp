// The column table and the tables for people, on a small sample whose
// saddlepoint interval is open below (the open-above example with its groups
// swapped): the CSV's columns in their documented order, each end's effect the
// effect of its shift, and an open side shown as open in both tables.
#include <gtest/gtest.h>

#include <algorithm>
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
  options.exact = wlrci::exact_use::never;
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
      "estimate_check_se", "from_check_flagged", "to_check_flagged", "estimate_check_flagged"};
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

// The exact method --exact auto left out: said once for the run, each test
// named where some tests had it or the reasons differ; a refusal under
// --exact always stays with its test. Results made by hand: only the fields read.
TEST(OutputColumns, TheExactMethodLeftOutByAutoIsOneLineForTheRun) {
  auto made = [](const char* test, bool automatic, const char* refusal) {
    wlrci::result r;
    r.test = test;
    for (const wlrci::method m : {wlrci::method::normal, wlrci::method::saddlepoint}) {
      r.methods[static_cast<int>(m)].which = m;
      r.methods[static_cast<int>(m)].computed = true;  // the grid was read
    }
    wlrci::method_result& exact = r.methods[static_cast<int>(wlrci::method::exact)];
    exact.which = wlrci::method::exact;
    exact.automatic = automatic;
    exact.computed = refusal == nullptr;
    if (refusal) exact.refusal = {wlrci::failure::beyond_reach, refusal};
    return r;
  };
  const wlrci::result lgr = made("lgr", true, "too large"), ghn = made("ghn", true, "too large"),
                      flh = made("flh", true, "too costly"), twr = made("twr", true, nullptr),
                      gwl = made("gwl", false, "too large");
  const struct {
    std::vector<const wlrci::result*> results;
    std::vector<std::string> labels, lines;
  } cases[] = {
      {{&lgr, &ghn}, {}, {"exact: not computed by --exact auto: too large"}},
      {{&lgr, &ghn, &twr}, {}, {"exact: not computed by --exact auto for lgr, ghn: too large"}},
      {{&lgr, &flh}, {}, {"exact: not computed by --exact auto: lgr: too large; flh: too costly"}},
      {{&lgr, &ghn}, {"centre 1", "centre 2"}, {"exact: not computed by --exact auto: too large"}},
      {{&lgr, &twr}, {"centre 1", "centre 2"}, {"exact: not computed by --exact auto for centre 1 lgr: too large"}},
      {{&twr, &gwl}, {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(wlrci::run_summary_lines(c.results, c.labels), c.lines);
  // The test's own lines keep an --exact always refusal and leave out an automatic one.
  const std::vector<std::string> always = wlrci::summary_lines(gwl), automatic = wlrci::summary_lines(lgr);
  EXPECT_NE(std::find(always.begin(), always.end(), "gwl exact: not computed: too large"), always.end());
  for (const std::string& line : automatic) EXPECT_EQ(line.find("exact"), std::string::npos) << line;
  // No rows for an exact method not computed.
  for (const wlrci::result_row& row : wlrci::result_rows(lgr)) EXPECT_NE(row.method->which, wlrci::method::exact);
}

}  // namespace
