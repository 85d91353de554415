// The scripted command line end to end: the classic text of --result against the
// dialogue and the golden files, the three output formats against each other,
// the grid and the picture, and the exit statuses with their messages.
#include <gtest/gtest.h>

#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/run_binary.h"

namespace {

std::string golden(const std::string& name, const std::string& file) {
  return read_file(std::string(WLRCI_TEST_DATA) + "/golden/" + name + "/" + file);
}

binary_run scripted(const std::vector<std::string>& arguments, const std::string& data,
                    const std::string& standard_input = "") {
  return run_binary({data, standard_input, std::nullopt, arguments, {}});
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, separator)) fields.push_back(field);
  if (!text.empty() && text.back() == separator) fields.push_back("");
  return fields;
}

// A plain CSV reader: a header line, then rows of comma-separated fields.
std::vector<std::map<std::string, std::string>> read_csv(const std::string& text) {
  std::vector<std::string> lines = split(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::vector<std::map<std::string, std::string>> rows;
  if (lines.empty()) return rows;
  const std::vector<std::string> header = split(lines[0], ',');
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = split(lines[i], ',');
    EXPECT_EQ(fields.size(), header.size()) << "CSV line " << i + 1 << ": " << lines[i];
    std::map<std::string, std::string> row;
    for (size_t c = 0; c < header.size() && c < fields.size(); ++c) row[header[c]] = fields[c];
    rows.push_back(row);
  }
  return rows;
}

std::string five_decimals(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.5f", x);
  return buffer;
}

std::string ratio_digits(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%#.5g", x);
  return buffer;
}

std::string scientific(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3e", x);
  return buffer;
}

// Dialogue and --result on the same data: the same result.txt, elapsed time aside.
struct agreement_case {
  const char* name;
  std::string data, answers, code;
};

std::vector<agreement_case> agreement_cases() {
  return {
      {"remission_lgr", golden("real-remission-lgr", "data.txt"), "42\n21\nlgr\n", "lgr"},
      // the dialogue ends at t_hat = 0 with the refusal line
      {"remission_ghn", golden("real-remission-ghn", "data.txt"), "42\n21\nghn\n", "ghn"},
      {"refusal_n20_ghn", golden("gen5-n20-ghn", "data.txt"), golden("gen5-n20-ghn", "answers"), "ghn"},
      // edge notices at grid points
      {"grid_notices_n15_flh", golden("gen3-n15-flh", "data.txt"), golden("gen3-n15-flh", "answers"), "flh"},
      // a crossing that never occurs: asterisks
      {"asterisks_n15_lgr", golden("gen4-n15-lgr", "data.txt"), golden("gen4-n15-lgr", "answers"), "lgr"},
      // a stop at the upper edge of the support in the coarse search
      {"edge_stop", "4 1 1\n1 1 0\n", "2\n1\ngwl\n", "gwl"},
      // a saddlepoint value the search cannot do without
      {"unavailable", "4 1 0\n4 1 1\n4 0 0\n", "3\n1\nflh\n", "flh"},
  };
}

class ResultOption : public ::testing::TestWithParam<agreement_case> {};

TEST_P(ResultOption, WritesWhatTheDialogueWrites) {
  const agreement_case& c = GetParam();
  const binary_run dialogue = run_binary({c.data, c.answers, std::nullopt, {}, {}});
  ASSERT_TRUE(dialogue.result.has_value());
  const binary_run run = scripted({"--test", c.code, "--result", "out.txt", "data.txt"}, c.data);
  EXPECT_EQ(mask_elapsed(read_file(run.directory + "/out.txt")), mask_elapsed(*dialogue.result));
  // The scripted run does not touch the dialogue's file name.
  EXPECT_FALSE(std::filesystem::exists(run.directory + "/result.txt"));
  // The command line finishes where the dialogue gives up: its own intervals need
  // no saddlepoint value where the normal one has its interval.
  EXPECT_EQ(run.status, 0) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, ResultOption, ::testing::ValuesIn(agreement_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineResult, SeveralTestsWriteOneFilePerCode) {
  const binary_run run = scripted({"--test", "lgr,ghn,lgr", "--result", "out/res.txt", "data.txt"},
                                  golden("real-remission-lgr", "data.txt"));
  // The directory must exist: nothing is created for it.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("writing out/res-lgr.txt"), std::string::npos) << run.errors;

  const binary_run again = scripted({"--test", "lgr,ghn", "--result", "res.txt", "data.txt"},
                                    golden("real-remission-lgr", "data.txt"));
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(mask_elapsed(read_file(again.directory + "/res-lgr.txt")), golden("real-remission-lgr", "result.txt"));
  EXPECT_EQ(read_file(again.directory + "/res-ghn.txt"), golden("real-remission-ghn", "result.txt"));
  EXPECT_FALSE(std::filesystem::exists(again.directory + "/res.txt"));
}

TEST(CommandLineFormats, TableCsvAndJsonCarryTheSameNumbers) {
  const std::string data = golden("real-remission-lgr", "data.txt");
  const binary_run table = scripted({"data.txt"}, data);
  const binary_run csv = scripted({"--format", "csv", "data.txt"}, data);
  const binary_run json = scripted({"--format", "json", "data.txt"}, data);
  for (const binary_run* run : {&table, &csv, &json}) {
    EXPECT_EQ(run->status, 0);
    EXPECT_EQ(run->errors, "");  // no progress line: standard error is not a terminal
  }

  // Table rows: test, method, interval, from, CDF, to, CDF, estimate (time ratios).
  std::map<std::string, std::vector<std::string>> table_rows;
  std::istringstream lines(unfolded(table.console));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    std::string word;
    while (words >> word) fields.push_back(word);
    if (fields.size() == 8 && fields[0] != "test" && fields[0].back() != ':') table_rows[fields[0] + fields[1] + fields[2]] = fields;
  }
  const auto csv_rows = read_csv(csv.console);
  const nlohmann::json document = nlohmann::json::parse(json.console);
  // The exact method is affordable here (n = 42), so --exact auto adds it.
  ASSERT_EQ(document["tests"].size(), 5u);
  ASSERT_EQ(csv_rows.size(), 45u);
  EXPECT_EQ(table_rows.size(), 45u);

  size_t row = 0;
  for (const auto& test : document["tests"]) {
    const std::string code = test["test"];
    EXPECT_EQ(test["end"], "interval");
    // The table says at how many shifts t_hat was 0, as CSV and JSON do.
    const int64_t zeros = test["zero_t_hat_shifts"];
    EXPECT_NE(table.console.find(code + ": bracket"), std::string::npos);
    if (zeros > 0) {
      EXPECT_NE(unfolded(table.console).find("t_hat was 0 at " + std::to_string(zeros) + " shift"), std::string::npos);
    }
    for (const auto& interval : test["intervals"]) {
      const auto& c = csv_rows.at(row++);
      const std::string key = code + std::string(interval["approximation"]) + std::string(interval["interval"]);
      ASSERT_TRUE(table_rows.count(key)) << key;
      const std::vector<std::string>& t = table_rows[key];
      EXPECT_EQ(c.at("test"), code);
      EXPECT_EQ(c.at("zero_t_hat_shifts"), std::to_string(zeros));
      EXPECT_EQ(c.at("from_end"), "crossing");
      EXPECT_EQ(c.at("to_end"), "crossing");
      const double estimate = interval["estimate_percent"];
      EXPECT_EQ(std::strtod(c.at("estimate_percent").c_str(), nullptr), estimate);
      const double estimate_ratio = interval["estimate_time_ratio"];
      EXPECT_EQ(t[7], ratio_digits(estimate_ratio));
      // The time ratio is exp(-shift), 1 + percent / 100 but for rounding.
      EXPECT_EQ(estimate_ratio, std::exp(-double(interval["estimate_shift"])));
      EXPECT_NEAR(estimate_ratio, 1.0 + estimate / 100.0, 1e-14 * estimate_ratio);
      const double p_value = interval["p_value"];
      EXPECT_EQ(std::strtod(c.at("p_value").c_str(), nullptr), p_value);
      const char* names[] = {"from_time_ratio", "from_cdf", "to_time_ratio", "to_cdf", "from_percent", "to_percent"};
      for (int i = 0; i < 6; ++i) {
        const double from_json = interval[names[i]];
        EXPECT_EQ(std::strtod(c.at(names[i]).c_str(), nullptr), from_json) << key << " " << names[i];
        if (i >= 4) continue;
        // A probability below 1e-4 shows in scientific notation.
        const bool small = i % 2 == 1 && from_json != 0.0 && from_json < 1e-4;
        EXPECT_EQ(t[3 + i], i % 2 == 0 ? ratio_digits(from_json) : small ? scientific(from_json)
                                                                         : five_decimals(from_json))
            << key << " " << names[i];
      }
      for (const char* side : {"from", "to"}) {
        const double ratio = interval[std::string(side) + "_time_ratio"];
        EXPECT_EQ(ratio, std::exp(-double(interval[std::string(side) + "_shift"]))) << key;
        EXPECT_NEAR(ratio, 1.0 + double(interval[std::string(side) + "_percent"]) / 100.0, 1e-14 * ratio) << key;
      }
    }
  }
  // Tied times are one risk-set step: the lgr normal p-value is survdiff's,
  // 4.1688091093345626e-05 (R: survdiff(Surv(time, status) ~ group, remission)).
  EXPECT_NEAR(std::strtod(csv_rows.at(3).at("p_value").c_str(), nullptr), 4.1688091093345626e-05, 1e-12 * 4.17e-05);
  EXPECT_EQ(csv_rows.at(3).at("approximation"), "normal");
  // --classic: the classic numbers of the remission example's lgr line, each end
  // point with its CDF, as result.txt has them.
  const binary_run classic = scripted({"--classic", "--test", "lgr", "data.txt"}, data);
  EXPECT_EQ(classic.status, 0);
  EXPECT_NE(classic.console.find("lgr   normal       conservative  1.9997  0.97908  8.7583  0.02021    4.0008\n"),
            std::string::npos) << classic.console;
}

TEST(CommandLineFormats, StandardInputAndThreadCountChangeNothing) {
  const std::string data = golden("gen3-n15-flh", "data.txt");
  const binary_run from_file = scripted({"--format", "csv", "--threads", "1", "data.txt"}, data);
  const binary_run from_stdin = scripted({"--format", "csv", "--threads", "3", "-"}, "", data);
  EXPECT_EQ(from_file.status, 0);
  EXPECT_EQ(from_stdin.status, 0);
  EXPECT_EQ(from_stdin.console, from_file.console);
  const binary_run table = scripted({"-"}, "", data);
  EXPECT_NE(table.console.find("standard input, 15 records, 7 in group 1"), std::string::npos) << table.console;
}

TEST(CommandLineCurve, HoldsTheStepsAndTheCrossings) {
  const std::string data = golden("real-remission-ghn", "data.txt");
  const binary_run run = scripted({"--test", "lgr,ghn", "--format", "json", "--curve", "grid.csv", "data.txt"}, data);
  ASSERT_EQ(run.status, 0) << run.errors;
  const nlohmann::json document = nlohmann::json::parse(run.console);
  const auto rows = read_csv(read_file(run.directory + "/grid.csv"));
  std::map<std::string, int64_t> points, normal_only;
  for (const auto& r : rows) {
    ++points[r.at("test")];
    if (r.at("availability") == "normal_only") ++normal_only[r.at("test")];
    if (r.at("availability") == "both") {
      EXPECT_NE(r.at("saddle_cdf"), "");
    }
  }
  for (const auto& test : document["tests"]) {
    const std::string code = test["test"];
    // The grid points where a step begins or ends (every grid point's value
    // is checked in output_files_test).
    EXPECT_GT(points[code], 2);
    EXPECT_LT(points[code], test["grid_points"].get<int64_t>());
    // Each end point lies on the grid with the distribution-function value reported for it.
    for (const auto& interval : test["intervals"]) {
      if (interval["interval"] == "precise") continue;  // change points, between the grid's
      const bool saddle = interval["approximation"] == "saddlepoint";
      for (const char* end : {"from", "to"}) {
        const double shift = interval[std::string(end) + "_shift"];
        const double cdf = interval[std::string(end) + "_cdf"];
        bool seen = false;
        for (const auto& r : rows) {
          if (r.at("test") != code || std::strtod(r.at("shift").c_str(), nullptr) != shift) continue;
          seen = true;
          const std::string column = interval["approximation"] == "exact" ? "exact_cdf" : saddle ? "saddle_cdf" : "normal_cdf";
          EXPECT_EQ(std::strtod(r.at(column).c_str(), nullptr), cdf);
        }
        EXPECT_TRUE(seen) << code << " " << end << " " << shift;
      }
    }
  }
  // Where t_hat was 0 the saddlepoint curve takes its limit: no holes.
  EXPECT_EQ(normal_only["lgr"], 0);
  EXPECT_EQ(normal_only["ghn"], 0);
  // The classic arithmetic meets t_hat = 0 on ghn here (the risk-set steps do not).
  const binary_run classic = scripted({"--classic", "--exact", "never", "--test", "ghn", "--format", "json", "data.txt"}, data);
  const nlohmann::json classic_document = nlohmann::json::parse(classic.console);
  EXPECT_GT(classic_document["tests"][0]["methods"][1]["centre_shifts"].get<int64_t>(), 0);
}

bool have_xmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

TEST(CommandLinePlot, IsWellFormedSvgWithBothCurves) {
  // A file name that needs escaping in the picture's title.
  const std::string data = golden("gen3-n15-flh", "data.txt");
  binary_run run = scripted({"--test", "flh", "--plot", "curve.svg", "data.txt"}, data);
  ASSERT_EQ(run.status, 0) << run.errors;
  write_file(run.directory + "/a&b<c>.txt", data);
  const binary_run named = scripted({"--test", "lgr,flh", "--plot", "p.svg", run.directory + "/a&b<c>.txt"}, "");
  ASSERT_EQ(named.status, 0) << named.errors;

  for (const std::string& path :
       {run.directory + "/curve.svg", named.directory + "/p-lgr.svg", named.directory + "/p-flh.svg"}) {
    const std::string svg = read_file(path);
    ASSERT_FALSE(svg.empty()) << path;
    for (const char* id : {"id=\"normal-cdf\" d=\"M", "id=\"saddle-cdf\" d=\"M", "0.025", "0.975",
                           "Normal conservative", "Saddlepoint regular"}) {
      EXPECT_NE(svg.find(id), std::string::npos) << path << ": " << id;
    }
    if (have_xmllint()) {
      EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0) << path;
    }
  }
  EXPECT_NE(read_file(named.directory + "/p-lgr.svg").find("a&amp;b&lt;c&gt;.txt"), std::string::npos);
  if (!have_xmllint()) GTEST_SKIP() << "xmllint is not installed: well-formedness not checked";
}

TEST(CommandLineStatus, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus", "data.txt"},   {"--test", "LGR", "data.txt"}, {"--test", "lgr,", "data.txt"},
      {"--format", "xml", "data.txt"}, {"--threads", "0", "data.txt"}, {"--threads", "many", "data.txt"},
      {"data.txt", "more.txt"}, {"--test", "lgr"},
  };
  for (const auto& arguments : cases) {
    const binary_run run = scripted(arguments, golden("gen4-n15-lgr", "data.txt"));
    EXPECT_EQ(run.status, 2) << arguments[0];
    EXPECT_EQ(run.console, "") << arguments[0];
    EXPECT_NE(run.errors.find("wlrci: "), std::string::npos) << arguments[0];
    EXPECT_NE(run.errors.find("--help"), std::string::npos) << arguments[0];
  }
}

// fh is asked for by name with its exponents; each misuse is a usage error that says why.
TEST(CommandLineFh, ExponentsAndTheirMisuse) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--rho", "1", "data.txt"}, "--rho: it sets an exponent of fh's weight; give --test fh as well"},
      {{"--test", "all", "--gamma", "1", "data.txt"}, "--gamma: it sets an exponent of fh's weight"},
      {{"--test", "fh", "--rho", "-1", "data.txt"}, "--rho: -1 is not a finite number of 0 or more"},
      {{"--test", "fh", "--gamma", "inf", "data.txt"}, "--gamma: inf is not a finite number of 0 or more"},
      {{"--test", "fh", "--rho", "1x", "data.txt"}, "--rho: 1x is not a finite number of 0 or more"},
      {{"--test", "fh", "--result", "r.txt", "data.txt"}, "--result: the dialogue's result.txt has only the five"},
  };
  for (const auto& c : cases) {
    const binary_run run = scripted(c.arguments, golden("gen4-n15-lgr", "data.txt"));
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  }
  // The CSV names it fh(rho,gamma), quoted for its comma, one row per method and
  // interval; with rho 0 and gamma 0 every other field is lgr's.
  const binary_run fh = scripted({"--test", "lgr,fh", "--rho", "0", "--format", "csv", "data.txt"},
                                 golden("gen4-n15-lgr", "data.txt"));
  ASSERT_EQ(fh.status, 0) << fh.errors;
  const std::vector<std::string> lines = split(fh.console, '\n');
  std::vector<std::string> lgr_rows, fh_rows;
  for (const std::string& line : lines) {
    if (line.rfind("lgr,", 0) == 0) lgr_rows.push_back(line.substr(4));
    if (line.rfind("\"fh(0,0)\",", 0) == 0) fh_rows.push_back(line.substr(10));
  }
  EXPECT_FALSE(fh_rows.empty());
  EXPECT_EQ(fh_rows, lgr_rows);
  // The grid's CSV quotes the name too: the quoted name and six fields on every line.
  const binary_run curve = scripted({"--test", "fh", "--gamma", "1", "--curve", "curve.csv", "data.txt"},
                                    golden("gen4-n15-lgr", "data.txt"));
  ASSERT_EQ(curve.status, 0) << curve.errors;
  std::vector<std::string> grid = split(read_file(curve.directory + "/curve.csv"), '\n');
  if (!grid.empty() && grid.back().empty()) grid.pop_back();
  ASSERT_GT(grid.size(), 2u);
  for (size_t i = 1; i < grid.size(); ++i) {
    ASSERT_EQ(grid[i].rfind("\"fh(0,1)\",", 0), 0u) << grid[i];
    EXPECT_EQ(split(grid[i].substr(10), ',').size(), 6u) << grid[i];
  }
}

TEST(CommandLineStatus, BadDataExitsWithOneAndSaysWhy) {
  struct bad_data {
    std::string data, operation, message;
  };
  const bad_data cases[] = {
      {"", "checking", "it holds no records"},
      {"1 1 0\n2 1", "reading", "the last record is incomplete"},
      {"1 1 0\n2 x 1\n", "reading", "record 2, status: 'x' is not a number"},
      {"1 1 0\n-2 1 1\n", "checking", "record 2: time -2 is not a finite number of 0 or more"},
      {"1 1 0\n2 2 1\n", "checking", "record 2: status 2 is neither 0 nor 1"},
      {"1 1 0\n2 1 0.5\n", "checking", "record 2: group 0.5 is neither 0 nor 1"},
      {"1 1 0\n2 1 0\n", "checking", "no record has group 1"},
      {"1 1 1\n2 1 1\n", "checking", "every record has group 1"},
  };
  for (const bad_data& c : cases) {
    const binary_run run = scripted({"data.txt"}, c.data);
    EXPECT_EQ(run.status, 1) << c.data;
    EXPECT_EQ(run.console, "") << c.data;
    EXPECT_EQ(run.errors.rfind("wlrci: " + c.operation + " data.txt\nwlrci: ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  }
  const binary_run missing = scripted({"missing.txt"}, "1 1 0\n2 1 1\n");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.errors, "wlrci: reading missing.txt\nwlrci: No such file or directory\n");
}

TEST(CommandLineStatus, DataThatRejectNoEffectGiveIntervalsOpenOnBothSides) {
  // One record in each group: every relabelling is as likely as the observed one,
  // so no shift is rejected, by any test, and the order is fixed past either edge.
  const binary_run edge = scripted({"--format", "json", "data.txt"}, "4 1 1\n1 1 0\n");
  EXPECT_EQ(edge.status, 0) << edge.errors;
  const nlohmann::json document = nlohmann::json::parse(edge.console);
  for (const auto& test : document["tests"]) {
    EXPECT_EQ(test["end"], "interval");
    EXPECT_EQ(test["finished"], true);
    // Three methods (the exact one costs nothing here), three intervals each.
    ASSERT_EQ(test["intervals"].size(), 9u);
    for (const auto& interval : test["intervals"]) {
      EXPECT_EQ(interval["from_open"], true) << test["test"];
      EXPECT_EQ(interval["to_open"], true) << test["test"];
      EXPECT_TRUE(interval["from_percent"].is_null());
      // the levels the functions settle at: the exact mid-p values 1/4 and 3/4
      EXPECT_EQ(interval["to_cdf"], 0.25);
      EXPECT_EQ(interval["from_cdf"], 0.75);
    }
  }
  const binary_run csv = scripted({"--format", "csv", "--test", "lgr", "data.txt"}, "4 1 1\n1 1 0\n");
  for (const auto& row : read_csv(csv.console)) {
    EXPECT_EQ(row.at("from_percent"), "-100");
    EXPECT_EQ(row.at("from_shift"), "inf");
    EXPECT_EQ(row.at("to_percent"), "inf");
    EXPECT_EQ(row.at("to_shift"), "-inf");
    EXPECT_EQ(row.at("from_end"), "open");
  }
  const binary_run table = scripted({"--test", "lgr", "data.txt"}, "4 1 1\n1 1 0\n");
  EXPECT_NE(table.console.find("open  0.75000  open  0.25000"), std::string::npos) << table.console;
  EXPECT_NE(table.console.find("lgr normal: open above"), std::string::npos) << table.console;
  EXPECT_EQ(table.console.back(), '\n');
}

TEST(CommandLineHelp, ShowsEveryOptionWithAnExampleAndTheVersion) {
  const binary_run help = scripted({"--help"}, "");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"DATA", "--test", "--format", "--result", "--curve", "--plot", "--threads",
                             "--help", "--version", "e.g. --test lgr,twr", "e.g. --plot curve.svg",
                             "STEM-CODE.EXT", "Exit status"}) {
    EXPECT_NE(help.console.find(option), std::string::npos) << option;
  }
  const binary_run version = scripted({"--version"}, "");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.console.rfind("wlrci ", 0) == 0 && version.console.back() == '\n') << version.console;
  EXPECT_NE(version.console.find('.'), std::string::npos);
}

}  // namespace

namespace {

// --level and --alternative on the remission data: the two-sided 0.9 interval
// lies inside the 0.95 one; one-sided, the side the alternative leaves open is
// open, the summary names the levels and the classic --result stays at 95 %.
TEST(CommandLineLevels, LevelAndAlternativeMoveTheEndsAndTheOpenSide) {
  const std::string data = golden("real-remission-lgr", "data.txt");
  auto rows_of = [](const binary_run& run) {
    std::map<std::string, std::map<std::string, std::string>> rows;
    std::istringstream in(run.console);
    std::string header, line;
    std::getline(in, header);
    const std::vector<std::string> names = split(header, ',');
    while (std::getline(in, line)) {
      const std::vector<std::string> fields = split(line, ',');
      std::map<std::string, std::string> row;
      for (size_t i = 0; i < names.size() && i < fields.size(); ++i) row[names[i]] = fields[i];
      rows[row["approximation"] + " " + row["interval"]] = row;
    }
    return rows;
  };
  const std::vector<std::string> base = {"--test", "lgr", "--exact", "never", "--format", "csv"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> arguments = base;
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.push_back("data.txt");
    return scripted(arguments, data);
  };
  const binary_run at_95 = with({}), at_90 = with({"--level", "0.9"});
  const binary_run greater = with({"--alternative", "greater", "--level", "0.9"});
  ASSERT_EQ(at_90.status, 0) << at_90.errors;
  ASSERT_EQ(greater.status, 0) << greater.errors;
  auto number = [](const std::string& text) { return std::strtod(text.c_str(), nullptr); };
  const auto wide_rows = rows_of(at_95), narrow_rows = rows_of(at_90), greater_rows = rows_of(greater);
  ASSERT_EQ(narrow_rows.size(), 6u);
  for (const auto& [key, row] : narrow_rows) {
    // from is the high-shift end, to the low-shift one.
    const auto& wide = wide_rows.at(key);
    EXPECT_LE(number(row.at("from_shift")), number(wide.at("from_shift"))) << key;
    EXPECT_GE(number(row.at("to_shift")), number(wide.at("to_shift"))) << key;
  }
  for (const auto& [key, row] : greater_rows) {
    EXPECT_EQ(row.at("to_end"), "open") << key;
    EXPECT_EQ(row.at("from_end"), "crossing") << key;
    // At level 0.9 one-sided, the from end is where F passes 0.9: the two-sided 0.8 end.
    if (key.ends_with("regular")) {
      EXPECT_LE(number(row.at("from_cdf")), 0.9) << key;
    }
  }
  const binary_run table = scripted({"--test", "lgr", "--exact", "never", "--alternative", "less", "--result",
                                     "result.txt", "data.txt"}, data);
  EXPECT_NE(unfolded(table.console).find("a shift is rejected where the distribution function is below 0.05"),
            std::string::npos) << table.console;
  EXPECT_NE(unfolded(table.console).find("lgr normal: open below by the one-sided alternative (less)"), std::string::npos);
  EXPECT_EQ(mask_elapsed(read_file(table.directory + "/result.txt")), golden("real-remission-lgr", "result.txt"));
  for (const auto& [arguments, message] :
       {std::pair<std::vector<std::string>, std::string>{{"--level", "1"}, "--level: 1 is not a confidence level"},
        {{"--level", "0.9x"}, "--level: 0.9x is not a confidence level"},
        {{"--alternative", "up"}, "--alternative: 'up' is not a choice; give two-sided, less or greater"}}) {
    const binary_run bad = with(arguments);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.errors.find(message), std::string::npos) << bad.errors;
  }
}

}  // namespace
