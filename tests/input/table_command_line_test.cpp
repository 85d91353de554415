// Tables with a header through the built wlrci, in a fresh directory each: the
// same data read from a table (by name, by position, by label, CSV with CRLF or
// tab-separated) and from bare numbers give the same output to the last digit;
// the bare-number files of lung and aml were written by R from the same data
// frames, so they check the reader independently. Refusals come with their
// message and exit status 1.
#include <gtest/gtest.h>

#include <sstream>

#include "support/run_binary.h"

namespace {

std::string table_file(const std::string& name) {
  return read_file(std::string(WLRCI_TEST_DATA) + "/tables/" + name);
}

binary_run scripted(std::vector<std::string> arguments, const std::string& data) {
  arguments.push_back("data.txt");
  return run_binary({data, "", std::nullopt, arguments, {}});
}

// Every test in CSV, every value with 17 significant digits.
const std::vector<std::string> csv_output = {"--format", "csv"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct same_data_case {
  const char* name;
  const char* table;
  std::vector<std::string> options;
  const char* bare;
};

class TableAsBareNumbers : public ::testing::TestWithParam<same_data_case> {};

TEST_P(TableAsBareNumbers, GiveTheSameNumbers) {
  const same_data_case& c = GetParam();
  const binary_run bare = scripted(csv_output, table_file(c.bare));
  const binary_run table = scripted(with(csv_output, c.options), table_file(c.table));
  ASSERT_EQ(bare.status, 0) << bare.errors;
  EXPECT_EQ(table.status, 0) << table.errors;
  EXPECT_EQ(table.errors, "");
  EXPECT_EQ(table.console, bare.console);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, TableAsBareNumbers,
    ::testing::Values(
        same_data_case{"lung_by_name", "lung30.csv",
                       {"--time", "time", "--status", "status", "--event", "2", "--group", "sex", "--treated", "2"},
                       "lung30.txt"},
        // without --time: the column named "time"
        same_data_case{"lung_time_by_its_name", "lung30.csv",
                       {"--status", "status", "--event", "2", "--group", "sex", "--treated", "2"}, "lung30.txt"},
        same_data_case{"lung_by_position", "lung30.csv",
                       {"--time", "2", "--status", "3", "--event", "2.0", "--group", "5", "--treated", "2"},
                       "lung30.txt"},
        same_data_case{"lung_by_label", "lung30.csv",
                       {"--status", "status", "--event", "2", "--group", "sex_label", "--treated", "female"},
                       "lung30.txt"},
        same_data_case{"aml_tab_separated", "aml.tsv", {"--group", "x", "--treated", "Maintained"}, "aml.txt"},
        same_data_case{"aml_tab_separated_as_told", "aml.tsv",
                       {"--delimiter", "tab", "--group", "3", "--treated", "Maintained", "--control",
                        "Nonmaintained"},
                       "aml.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// The remission trial as a table whose arm column has a third group, C, and a
// missing arm; bare numbers hold only groups A (1) and B (0).
struct three_groups {
  std::string bare, table;
};

three_groups remission_with_a_third_group() {
  three_groups out;
  out.bare = read_file(std::string(WLRCI_TEST_DATA) + "/golden/real-remission-lgr/data.txt");
  out.table = "id,weeks,relapse,arm\n";
  std::istringstream in(out.bare);
  double time = 0, status = 0, group = 0;
  int id = 0;
  while (in >> time >> status >> group) {
    std::ostringstream row;
    row << ++id << ',' << time << ',' << status << ',' << (group == 1 ? "A" : "B") << '\n';
    out.table += row.str();
    if (id % 10 == 0) out.table += std::to_string(100 + id) + ",7,1,C\n";
  }
  return out;
}

TEST(TableGroups, ControlChoosesTheOtherGroupAndLeavesOutFurtherOnes) {
  const three_groups data = remission_with_a_third_group();
  const std::vector<std::string> columns = {"--time", "weeks", "--status", "relapse", "--group", "arm",
                                            "--treated", "A", "--test", "lgr"};
  const binary_run bare = scripted({"--test", "lgr"}, data.bare);
  const binary_run table = scripted(with(columns, {"--control", "B"}), data.table);
  ASSERT_EQ(bare.status, 0) << bare.errors;
  ASSERT_EQ(table.status, 0) << table.errors;
  // The summary line says what was left out; the rest is the same to the digit.
  const size_t first_end = bare.console.find('\n');
  EXPECT_EQ(table.console.substr(0, table.console.find('\n')),
            "wlrci 1.0.0: data.txt, 42 records, 21 in group 1 (46 rows read, 4 in further groups left out)");
  EXPECT_EQ(table.console.substr(table.console.find('\n')), bare.console.substr(first_end));

  const binary_run refused = scripted(columns, data.table);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.errors,
            "wlrci: checking data.txt\n"
            "wlrci: row 11 (line 12), column \"arm\": 'C' is a third group (groups found: 'B' in 21 rows, 'A' in "
            "21, 'C' in 4); --control VALUE chooses the control group, and the rows of further groups are then "
            "left out\n");
  EXPECT_EQ(refused.console, "");
}

struct refusal_case {
  const char* name;
  std::string table;
  std::vector<std::string> options;
  std::string errors;
};

class TableRefusal : public ::testing::TestWithParam<refusal_case> {};

TEST_P(TableRefusal, SaysWhatAndWhere) {
  const refusal_case& c = GetParam();
  const binary_run run = scripted(c.options, c.table);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, c.errors);
  EXPECT_EQ(run.console, "");
}

const std::string small_table = "time,status,group,age\n5,1,1,NA\n8,0,0,61\n6,1,0,\n";

INSTANTIATE_TEST_SUITE_P(
    CommandLine, TableRefusal,
    ::testing::Values(
        refusal_case{"missing_column", table_file("lung30.csv"), {"--time", "futime"},
                     "wlrci: reading data.txt\nwlrci: --time 'futime': no column has that name; the header holds "
                     "'inst', 'time', 'status', 'age', 'sex', 'ph.ecog', 'ph.karno', 'pat.karno', 'meal.cal', "
                     "'wt.loss', 'sex_label'\n"},
        refusal_case{"third_status_value", "time,status,group\n5,1,1\n8,0,0\n6,2,0\n", {},
                     "wlrci: checking data.txt\nwlrci: row 3 (line 4), column \"status\": '2' is neither the event "
                     "value (--event 1) nor the one other value '0' that would mean censored (values found: '1' in "
                     "1 row, '0' in 1, '2' in 1)\n"},
        refusal_case{"missing_time", "time,status,group\n5,1,1\nNA,0,0\n6,1,0\n", {},
                     "wlrci: checking data.txt\nwlrci: row 2 (line 3), column \"time\": 'NA' is a missing value; "
                     "--drop-missing leaves such rows out\n"},
        refusal_case{"empty_group_after_selection", "time,status,group\n5,1,1\nNA,0,0\n.,1,0\n7,0,1\n",
                     {"--drop-missing"},
                     "wlrci: checking data.txt\nwlrci: no record is left in the control group (column \"group\" "
                     "'0') after 2 rows were dropped for missing values\n"},
        refusal_case{"table_options_for_bare_numbers", "5 1 1\n8 0 0\n", {"--event", "2"},
                     "wlrci: checking data.txt\nwlrci: it holds bare numbers (time, status, group) with no header "
                     "line; --time, --status, --group, --event, --treated, --control, --drop-missing and "
                     "--delimiter apply to a table with a header\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableMissing, DropMissingSaysHowManyRowsWereLeftOut) {
  const binary_run run = scripted({"--drop-missing", "--test", "lgr"},
                                  small_table + "NA,1,1,70\n9,1,1,72\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.console.substr(0, run.console.find('\n')),
            "wlrci 1.0.0: data.txt, 4 records, 2 in group 1 (5 rows read, 1 dropped for missing values)");
}

TEST(TableOptions, ByAndStrataAreNotYetSupported) {
  for (const auto& option : std::vector<std::vector<std::string>>{{"--by", "inst"}, {"--strata", "sex,ph.ecog"}}) {
    const binary_run run = scripted(option, table_file("lung30.csv"));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(option[0] + ": not yet supported"), std::string::npos) << run.errors;
  }
}

}  // namespace

namespace {

TEST(BareNumbers, CommentLinesAreSkipped) {
  const std::string data = read_file(std::string(WLRCI_TEST_DATA) + "/golden/real-remission-lgr/data.txt");
  const size_t middle = data.find('\n', data.size() / 2) + 1;
  const std::string commented = "# remission trial: weeks, relapse, 6-MP\n\n" + data.substr(0, middle) +
                                "#the placebo arm, 4 1 0, follows\n" + data.substr(middle);
  const binary_run plain = scripted(with(csv_output, {"--test", "lgr"}), data);
  const binary_run run = scripted(with(csv_output, {"--test", "lgr"}), commented);
  ASSERT_EQ(plain.status, 0) << plain.errors;
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.console, plain.console);
}

}  // namespace
