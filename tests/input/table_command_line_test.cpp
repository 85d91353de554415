// Tables with a header through the built wlrci, in a fresh directory each: the
// same data read from a table (by name, by position, by label, CSV with CRLF or
// tab-separated) and from bare numbers give the same output to the last digit;
// the bare-number files of lung and aml were written by R from the same data
// frames, so they check the reader independently. Refusals come with their
// message and exit status 1. The colon example is checked against R's survdiff.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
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
  const std::string bare_text = unfolded(bare.console), table_text = unfolded(table.console);
  const size_t first_end = bare_text.find('\n');
  EXPECT_EQ(table_text.substr(0, table_text.find('\n')),
            "wlrci 1.0.0: data.txt, 42 records, 21 in group 1 (9 events, 12 censored), 21 in group 0 (21 events, 0 "
            "censored) (46 rows read, 4 in further groups left out)");
  EXPECT_EQ(table_text.substr(table_text.find('\n')), bare_text.substr(first_end));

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
  const std::string text = unfolded(run.console);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "wlrci 1.0.0: data.txt, 4 records, 2 in group 1 (2 events, 0 censored), 2 in group 0 (1 event, 1 censored) (5 "
            "rows read, 1 dropped for missing values)");
}

// Several small trials in one table, told apart by a column; trial C has no
// control record, so it fails, and the others go on.
std::string trials_table(std::vector<std::string>& bare) {
  std::string table = "trial,time,status,group,centre\r\n";
  uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>((state >> 33) % 1000) / 100.0 + 0.01;
  };
  for (const char* trial : {"A", "B", "C"}) {
    std::string numbers;
    for (int i = 0; i < 14; ++i) {
      const int group = trial[0] == 'C' ? 1 : i % 2;
      const int status = i % 5 == 0 ? 0 : 1;
      char row[128];
      std::snprintf(row, sizeof row, "%.2f %d %d\n", next(), status, group);
      numbers += row;
      double time = 0;
      int st = 0, gr = 0;
      std::sscanf(row, "%lf %d %d", &time, &st, &gr);
      char line[128];
      std::snprintf(line, sizeof line, "%s,%.2f,%d,%d,1\r\n", trial, time, st, gr);
      table += line;
    }
    bare.push_back(numbers);
  }
  return table;
}

TEST(TableOptions, ByRunsEveryDataSetAsItsOwnRunAndGoesOnPastAFailure) {
  std::vector<std::string> bare;
  const std::string table = trials_table(bare);
  const binary_run run = scripted(with(csv_output, {"--by", "trial"}), table);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("(trial C)"), std::string::npos) << run.errors;
  std::map<std::string, std::string> rows;  // by value: its rows without the first column
  std::istringstream lines(run.console);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line.rfind("trial,test,approximation,", 0), 0u) << line;
  while (std::getline(lines, line)) rows[line.substr(0, line.find(','))] += line.substr(line.find(',') + 1) + "\n";
  EXPECT_EQ(rows.count("C"), 0u);
  for (int k = 0; k < 2; ++k) {
    const binary_run alone = scripted(csv_output, bare[static_cast<size_t>(k)]);
    ASSERT_EQ(alone.status, 0) << alone.errors;
    const std::string body = alone.console.substr(alone.console.find('\n') + 1);
    EXPECT_EQ(rows[k == 0 ? "A" : "B"], body) << k;
  }
  // The table and JSON carry the value too; --result files get it in their names.
  const binary_run shown = scripted({"--by", "trial", "--test", "lgr", "--result", "r.txt"}, table);
  EXPECT_NE(shown.console.find("trial C: failed: "), std::string::npos) << shown.console;
  EXPECT_NE(shown.console.find("trial A: lgr: bracket"), std::string::npos) << shown.console;
  EXPECT_TRUE(std::filesystem::exists(shown.directory + "/r-A-lgr.txt"));
  EXPECT_TRUE(std::filesystem::exists(shown.directory + "/r-B-lgr.txt"));
  const binary_run json = scripted({"--by", "trial", "--format", "json", "--test", "lgr"}, table);
  EXPECT_NE(json.console.find("\"by_value\": \"B\""), std::string::npos);
}

TEST(TableOptions, OneStratumGivesTheUnstratifiedOutput) {
  std::vector<std::string> bare;
  const std::string table = trials_table(bare);
  for (const char* format : {"csv", "json"}) {
    const std::vector<std::string> options = {"--by", "trial", "--format", format, "--curve", "grid.csv"};
    const binary_run plain = scripted(options, table);
    const binary_run one = scripted(with(options, {"--strata", "centre"}), table);
    if (std::string(format) == "csv") {
      EXPECT_EQ(one.console, plain.console);
    }
    EXPECT_EQ(read_file(one.directory + "/grid.csv"), read_file(plain.directory + "/grid.csv"));
  }
}

TEST(TableOptions, StrataAreCountedAndThoseWithoutBothGroupsLeftOut) {
  std::string table = "time,status,group,centre\n";
  for (int i = 0; i < 30; ++i) {
    table += std::to_string(1 + (i * 7) % 23) + "." + std::to_string(i % 10) + "," + std::to_string(i % 4 == 0 ? 0 : 1) +
             "," + std::to_string(i < 27 ? i % 2 : 1) + "," + (i < 27 ? std::to_string(i % 3) : std::string("X")) + "\n";
  }
  const binary_run run = scripted({"--strata", "centre", "--test", "lgr"}, table);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.console.find("4 strata"), std::string::npos) << run.console;
  EXPECT_NE(unfolded(run.console).find("3 strata with both groups, 1 without"), std::string::npos) << run.console;
}

// The example of docs/command-line.md: survival::colon's deaths as R writes them, Lev+5FU
// against Obs (Lev left out), without strata, by the extent of the tumour, and by
// extent and node4, where R tabulates one stratum (extent 1, node4 1) with a
// single Lev+5FU patient and no Obs one. R counts 304 and 315 patients, 310 on
// Lev; survdiff(Surv(time, status) ~ rx [+ strata(...)]) gives the chi-square
// p-values below. The log-rank normal p-value comes within 1% of them:
// survdiff's hypergeometric variance treats ties (552 distinct times in 619)
// otherwise than the permutation variance.
struct colon_case {
  std::vector<std::string> strata;
  double survdiff_p;
  const char* strata_line;  // on the summary line; without strata the word is nowhere
};

TEST(TableOptions, ColonStrataAgreeWithSurvdiff) {
  const std::string colon = read_file(std::string(WLRCI_TEST_DATA) + "/../../examples/colon/colon.csv");
  ASSERT_FALSE(colon.empty());
  const std::vector<colon_case> cases = {
      {{}, 0.00159486, ""},
      {{"--strata", "extent"}, 0.00247499, "; 4 strata with both groups\n"},
      {{"--strata", "extent,node4"}, 0.00370021, "; 7 strata with both groups, 1 without (no contrast there"},
  };
  auto field = [](const std::string& line, size_t index) {
    std::istringstream cells(line);
    std::string cell;
    for (size_t i = 0; i <= index; ++i) std::getline(cells, cell, ',');
    return cell;
  };
  for (const colon_case& c : cases) {
    const std::vector<std::string> options =
        with({"--group", "rx", "--treated", "Lev+5FU", "--control", "Obs", "--test", "lgr"}, c.strata);
    const binary_run run = scripted(with(options, csv_output), colon);
    ASSERT_EQ(run.status, 0) << run.errors;
    std::istringstream lines(run.console);
    std::string header, row;
    std::getline(lines, header);
    std::getline(lines, row);  // lgr, normal, conservative
    size_t column = 0;
    while (field(header, column) != "p_value") ASSERT_LT(++column, 40u) << header;
    ASSERT_EQ(row.rfind("lgr,normal,", 0), 0u) << row;
    EXPECT_NEAR(std::stod(field(row, column)), c.survdiff_p, 0.01 * c.survdiff_p) << c.strata_line;

    const binary_run folded = scripted(options, colon);
    const std::string table = unfolded(folded.console);
    EXPECT_NE(table.find("619 records, 304 in group 1"), std::string::npos) << table;
    EXPECT_NE(table.find("310 in further groups left out"), std::string::npos) << table;
    const std::string strata_line = *c.strata_line ? c.strata_line : "strata";
    EXPECT_EQ(table.find(strata_line) != std::string::npos, !c.strata.empty()) << table;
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
