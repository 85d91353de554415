// Tied data end to end: every p-value the same whatever the record order, the
// group labels and the input format; survdiff's values on lung and colon; data
// that cannot tell the shift; times of 0; --exact and --classic.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

binary_run scripted(const std::vector<std::string>& arguments, const std::string& data) {
  return run_binary({data, "", std::nullopt, arguments, {}});
}

struct record {
  double time;
  int status, group;
};

std::string as_text(const std::vector<record>& rows, const char* format) {
  const std::string f = format;
  std::string text = f == "csv" ? "time,status,group\n" : f == "tsv" ? "time\tstatus\tgroup\n" : "";
  const char* between = f == "csv" ? "," : f == "tsv" ? "\t" : " ";
  for (const record& r : rows) {
    char line[96];
    std::snprintf(line, sizeof line, "%.17g%s%d%s%d\n", r.time, between, r.status, between, r.group);
    text += line;
  }
  return text;
}

// A CSV line's fields (none of the lines read here quotes one).
std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> out(1);
  for (const char c : line) {
    if (c == separator) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// Each test's p-values by method.
std::map<std::string, double> p_values(const binary_run& run) {
  std::map<std::string, double> out;
  const nlohmann::json document = nlohmann::json::parse(run.console);
  for (const auto& test : document["tests"]) {
    for (const auto& m : test["methods"]) {
      if (!m["p_value"].is_null()) out[std::string(test["test"]) + " " + std::string(m["approximation"])] = m["p_value"];
    }
  }
  return out;
}

TEST(Ties, RecordOrderGroupLabelsAndFormatChangeNoPValue) {
  std::mt19937_64 random(7);
  std::exponential_distribution<double> time(1.0);
  std::bernoulli_distribution event(0.7);
  for (int trial = 0; trial < 3; ++trial) {
    const int n = trial == 0 ? 16 : 36, n1 = n / 2 - trial;
    std::vector<record> rows;
    for (int i = 0; i < n; ++i) {
      const double t = std::ceil(time(random) * (i < n1 ? 0.7 : 1.0) * 4.0) / 4.0;
      rows.push_back({t, event(random) ? 1 : 0, i < n1 ? 1 : 0});
    }
    std::vector<record> shuffled = rows, swapped = rows;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    for (record& r : swapped) r.group = 1 - r.group;
    const std::map<std::string, double> first = p_values(scripted({"--format", "json", "data.txt"}, as_text(rows, "")));
    ASSERT_EQ(first.size(), 15u);  // five tests, three methods (exact by --exact auto)
    for (const char* format : {"", "csv", "tsv"}) {
      for (const std::vector<record>* data : {&rows, &shuffled, &swapped}) {
        const binary_run run = scripted({"--format", "json", "data.txt"}, as_text(*data, format));
        ASSERT_EQ(run.status, 0) << run.errors;
        const std::map<std::string, double> p = p_values(run);
        ASSERT_EQ(p.size(), first.size());
        for (const auto& [key, value] : first) {
          EXPECT_NEAR(p.at(key), value, 1e-12 * value) << key << " format '" << format << "' trial " << trial;
        }
      }
    }
  }
}

// lgr and flh normal p-values against survdiff's: survival's lung by sex
// (survdiff(Surv(time, status) ~ sex, lung), with rho = 1) and the colon deaths,
// Lev+5FU against observation (examples/colon: survdiff(Surv(time, status) ~ rx,
// colon, subset = etype == 2 & rx != "Lev")).
TEST(Ties, SurvdiffOnLungAndColon) {
  const struct {
    std::vector<std::string> arguments;
    std::string file;
    double lgr, flh;
  } cases[] = {
      {{"--status", "status", "--event", "2", "--group", "sex", "--treated", "2"},
       WLRCI_TEST_DATA "/tables/lung.csv", 0.0013111645203554882, 0.00036289892759891056},
      {{"--group", "rx", "--treated", "Lev+5FU", "--control", "Obs"},
       WLRCI_SOURCE_DIR "/examples/colon/colon.csv", 0.0015948649815253127, 0.003583346076132247},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    for (const char* more : {"--test", "lgr,flh", "--exact", "never", "--format", "json", "data.txt"}) {
      arguments.push_back(more);
    }
    const binary_run run = scripted(arguments, read_file(c.file));
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::map<std::string, double> p = p_values(run);
    EXPECT_NEAR(p.at("lgr normal"), c.lgr, 1e-12 * c.lgr) << c.file;
    EXPECT_NEAR(p.at("flh normal"), c.flh, 1e-12 * c.flh) << c.file;
  }
}

// Below the double range a p-value is printed from its log and carried in
// log_p_value: 4,000 records, the treated times about three times the controls'
// (R: i <- 0:3999; time = ifelse(i %% 2 == 0, 3 * (1 + ((i * 53) %% 1000) / 10),
// 1 + ((i * 37) %% 1000) / 10), status = i %% 5 != 0, group = i %% 2 == 0), where
// survdiff's chi-square gives log p = pchisq(chisq, 1, lower.tail = FALSE,
// log.p = TRUE): lgr -905.05349231646051 (p = 8.715e-394), flh (rho = 1)
// -677.32057812187736 (p = 6.973e-295, a normal double).
TEST(Ties, PValuesBelowTheDoubleRangeKeepTheirLogs) {
  std::vector<record> rows;
  for (int i = 0; i < 4000; ++i) {
    const bool treated = i % 2 == 0;
    const double time = treated ? 3.0 * (1.0 + ((i * 53) % 1000) / 10.0) : 1.0 + ((i * 37) % 1000) / 10.0;
    rows.push_back({time, i % 5 != 0 ? 1 : 0, treated ? 1 : 0});
  }
  const std::string data = as_text(rows, "space");
  const binary_run table = scripted({"--test", "lgr,flh", "--exact", "never", "data.txt"}, data);
  ASSERT_EQ(table.status, 0) << table.errors;
  EXPECT_NE(table.console.find("lgr: p-value for no effect: normal 8.715e-394, saddlepoint "), std::string::npos)
      << table.console;
  EXPECT_NE(table.console.find("flh: p-value for no effect: normal 6.973e-295, saddlepoint "), std::string::npos)
      << table.console;

  const binary_run csv = scripted({"--test", "lgr,flh", "--exact", "never", "--format", "csv", "data.txt"}, data);
  ASSERT_EQ(csv.status, 0) << csv.errors;
  std::istringstream lines(csv.console);
  std::string line;
  std::getline(lines, line);
  std::vector<std::string> header = split(line, ',');
  const auto column = [&](const char* name) {
    return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  int normal_rows = 0, saddle_rows = 0;
  while (std::getline(lines, line)) {
    const std::vector<std::string> cell = split(line, ',');
    const double p = std::stod(cell[column("p_value")]), log_p = std::stod(cell[column("log_p_value")]);
    if (cell[column("approximation")] == "normal") {
      ++normal_rows;
      const double want = cell[column("test")] == "lgr" ? -905.05349231646051 : -677.32057812187736;
      EXPECT_NEAR(log_p, want, 1e-12 * std::fabs(want)) << line;
      if (cell[column("test")] == "lgr") {
        EXPECT_EQ(p, 0.0) << line;
      }
    } else {
      ++saddle_rows;
      EXPECT_TRUE(std::isfinite(log_p) && log_p < std::log(1e-250)) << line;
      if (p > 0.0) {
        EXPECT_NEAR(log_p, std::log(p), 1e-12 * std::fabs(log_p)) << line;
      }
    }
  }
  EXPECT_EQ(normal_rows, 6);
  EXPECT_EQ(saddle_rows, 6);
}

TEST(Ties, DataThatCannotTellTheShiftSaySo) {
  // No event: every relabelling gives the same statistic.
  const binary_run none = scripted({"--test", "lgr", "data.txt"}, "1 0 1\n2 0 1\n3 0 1\n4 0 0\n5 0 0\n6 0 0\n");
  EXPECT_EQ(none.status, 0) << none.errors;
  EXPECT_NE(unfolded(none.console).find("lgr: no record has an event: every relabelling gives the same statistic at every "
                              "shift, so the data cannot tell the shift (no estimate, every effect accepted, "
                              "p-value 1)\n"),
            std::string::npos)
      << none.console;
  EXPECT_NE(unfolded(none.console).find("lgr: p-value for no effect: exact 1, normal 1, saddlepoint 1\n"), std::string::npos);
  EXPECT_NE(unfolded(none.console).find("lgr   normal       regular       open  0.50000  open  0.50000       n/a\n"),
            std::string::npos)
      << none.console;
  EXPECT_NE(unfolded(none.console).find("lgr normal: no estimate: the distribution function is 0.5 up to an end of the grid"),
            std::string::npos);

  // Every time tied: the groups' times meet only at shift 0, the regular interval
  // is that single shift and the conservative ends its neighbours.
  std::string tied;
  for (int i = 0; i < 20; ++i) tied += std::string("5 ") + (i % 3 ? "1 " : "0 ") + (i < 10 ? "1\n" : "0\n");
  const binary_run all = scripted({"--test", "lgr", "--format", "json", "data.txt"}, tied);
  ASSERT_EQ(all.status, 0) << all.errors;
  const nlohmann::json test = nlohmann::json::parse(all.console)["tests"][0];
  EXPECT_NE(std::string(test["degenerate"]).find("every record has the same time"), std::string::npos);
  for (const auto& interval : test["intervals"]) {
    // The precise ends are the one change point, 0: the value there is the tie's.
    if (interval["interval"] != "conservative") {
      EXPECT_EQ(interval["from_shift"], 0.0) << interval["approximation"];
      EXPECT_EQ(interval["to_shift"], 0.0);
      EXPECT_EQ(interval["estimate_shift"], 0.0);
    } else {
      EXPECT_EQ(interval["from_shift"], 0.001);
      EXPECT_EQ(interval["to_shift"], -0.001);
    }
  }
  bool single = false;
  for (const auto& line : test["summary"]) {
    single = single || std::string(line).find("the regular interval is the single grid shift 0.000") != std::string::npos;
  }
  EXPECT_TRUE(single);

  // The treated all censored before the first event: at shift 0 no event time has
  // both groups at risk, so the log-rank statistic has no spread there.
  const binary_run apart =
      scripted({"--test", "lgr", "data.txt"}, "1 0 1\n2 0 1\n3 0 1\n4 1 0\n5 1 0\n6 1 0\n7 0 0\n");
  EXPECT_EQ(apart.status, 0) << apart.errors;
  EXPECT_NE(unfolded(apart.console).find("normal n/a (variance not positive)"), std::string::npos) << apart.console;
  EXPECT_NE(unfolded(apart.console).find("lgr normal: no p-value: at shift 0 no event time has records of both groups at risk, "
                               "so the statistic has no spread\n"),
            std::string::npos);
}

TEST(Ties, TimeZeroInATableAndClassicRefusesIt) {
  const std::string table = "time,status,group\n0,1,1\n0,0,1\n2,1,1\n3,1,1\n0,1,0\n1,1,0\n3,1,0\n4,0,0\n";
  const binary_run run = scripted({"--test", "lgr", "--format", "csv", "data.txt"}, table);
  EXPECT_EQ(run.status, 0) << run.errors;
  const binary_run classic = scripted({"--classic", "--test", "lgr", "data.txt"}, table);
  EXPECT_EQ(classic.status, 1);
  EXPECT_NE(classic.errors.find("record 1: time 0 is not a positive finite number"), std::string::npos)
      << classic.errors;
}

TEST(Ties, ExactAutoAndItsChoices) {
  // n = 60, 30 treated: beyond the exact method's reach, so --exact auto leaves
  // it out and says why, with exit status 0 (--exact always: status 1).
  std::string data;
  for (int i = 0; i < 60; ++i) {
    data += std::to_string(1 + (i * 37) % 97) + " " + std::to_string(i % 3 != 0) + " " + std::to_string(i % 2) + "\n";
  }
  const binary_run automatic = scripted({"--test", "lgr", "data.txt"}, data);
  EXPECT_EQ(automatic.status, 0) << automatic.errors;
  EXPECT_NE(unfolded(automatic.console).find("\nexact: not computed by --exact auto: n = 60 with n1 = 30 needs "),
            std::string::npos)
      << automatic.console;
  EXPECT_EQ(unfolded(automatic.console).find("lgr   exact"), std::string::npos);
  // Several tests: one line for the run, and no exact rows in CSV or JSON.
  const binary_run three = scripted({"--test", "lgr,ghn,flh", "data.txt"}, data);
  size_t lines = 0;
  for (size_t at = unfolded(three.console).find("not computed"); at != std::string::npos;
       at = unfolded(three.console).find("not computed", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << three.console;
  // Gehan's integer scores are counted on their (count, sum) table: only lgr and flh are left out.
  EXPECT_NE(unfolded(three.console).find("\nexact: not computed by --exact auto for lgr, flh: n = 60"), std::string::npos);
  EXPECT_NE(unfolded(three.console).find("ghn   exact"), std::string::npos);
  const binary_run csv = scripted({"--test", "lgr,flh", "--format", "csv", "data.txt"}, data);
  EXPECT_EQ(csv.console.find(",exact,"), std::string::npos) << csv.console;
  EXPECT_EQ(std::count(csv.console.begin(), csv.console.end(), '\n'), 13);  // the header and 2 x 6 rows
  const binary_run json = scripted({"--test", "lgr", "--format", "json", "data.txt"}, data);
  const nlohmann::json document = nlohmann::json::parse(json.console);
  for (const nlohmann::json& row : document["tests"][0]["intervals"]) {
    EXPECT_NE(row["approximation"], "exact");
  }
  // --exact always still says why for each test, and fails.
  const binary_run always = scripted({"--test", "lgr,flh", "--exact", "always", "data.txt"}, data);
  EXPECT_EQ(always.status, 1);
  EXPECT_NE(unfolded(always.console).find("lgr exact: not computed: n = 60"), std::string::npos) << always.console;
  EXPECT_NE(unfolded(always.console).find("flh exact: not computed: n = 60"), std::string::npos);
  EXPECT_EQ(unfolded(always.console).find("by --exact auto"), std::string::npos);
  // n = 44, 22 treated, no ties: within reach but estimated far above a second.
  std::string costly;
  for (int i = 0; i < 44; ++i) {
    costly += std::to_string(1 + (i * 37) % 97 + i / 100.0) + " " + std::to_string(i % 3 != 0) + " " +
              std::to_string(i % 2) + "\n";
  }
  const binary_run skipped = scripted({"--test", "lgr", "data.txt"}, costly);
  EXPECT_EQ(skipped.status, 0);
  EXPECT_NE(unfolded(skipped.console).find("exact: not computed by --exact auto: its estimated cost on one thread, about "),
            std::string::npos)
      << skipped.console;
  EXPECT_NE(unfolded(skipped.console).find(" s, is above 1 s (--exact always computes it)\n"), std::string::npos);
  const binary_run never = scripted({"--test", "lgr", "--exact", "never", "data.txt"}, data);
  EXPECT_EQ(unfolded(never.console).find("exact"), std::string::npos) << never.console;
  const binary_run bad = scripted({"--exact", "sometimes", "data.txt"}, data);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.errors.find("--exact: 'sometimes' is not a choice; give auto, always or never"), std::string::npos);
  // A small sample: counted and said; with censoring the normal interval is read first.
  const binary_run small = scripted({"--test", "ghn", "data.txt"}, "1 1 1\n3 1 1\n4 0 1\n2 1 0\n5 1 0\n6 1 0\n");
  EXPECT_NE(unfolded(small.console).find("ghn exact: computed by --exact auto, its estimated cost on one thread about "),
            std::string::npos);
  EXPECT_NE(unfolded(small.console).find("estimate\nghn   normal       precise"), std::string::npos) << small.console;
  EXPECT_NE(unfolded(small.console).find("\nghn   exact        precise"), std::string::npos);
}

}  // namespace
