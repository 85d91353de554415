// Whole runs on many random data sets drawn with a fixed seed: ties, heavy
// censoring, groups without events, treatment groups that lie beyond every
// control, times spread over forty decades, every code, n from 1 to 200, and a
// few inputs the driver must refuse. Every run ends in one of the program's
// defined ends, result.txt holds only lines of the defined forms in a defined
// order, no field shows NaN or infinity, and no interval line shows an end point
// without the crossing it comes from or probabilities on the wrong side of 0.025
// and 0.975.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

const char* const codes[] = {"lgr", "gwl", "ghn", "twr", "flh"};
const std::string prompts =
    " Enter the total # of points\n Enter # of points in the treatment group\n"
    " Enter the test name :  lgr, gwl, ghn, twr, or flh";
const std::string stop_message = "\nStop - Program terminated.\n";
const std::string old_result = "the result of an earlier run\r\n";

// ---- the lines of result.txt ----------------------------------------------

// A number of a fixed layout: 12 characters, d decimals, no 0 before the point;
// or 12 asterisks.
const std::string fixed_field = "( {0,11}-?[0-9]*\\.[0-9]{5}|\\*{12})";
const std::regex interval_line(
    " (Normal conservative C\\.I\\. for|Normal regular C\\.I\\. for|Saddle conservative C\\.I\\. for "
    "|Saddle regular C\\.I\\. for ) (lgr|gwl|ghn|twr|flh) is \\(" +
    fixed_field + "," + fixed_field + "\\) with CDF" + fixed_field + " and" + fixed_field);
const std::regex elapsed_line("Elapsed Time =( {0,11}[0-9]*\\.[0-9]{3}|\\*{12})");
const std::regex support_hit_line(" you hit the (lower|upper) bound of the support using (lgr|gwl|ghn|twr|flh)");
// One blank, the 31-character text and a single-precision number in 15 characters.
const std::regex mid_p_line(
    " Mid P-value = \\.5/\\(n chose n1\\) =( *-?[0-9]\\.[0-9]{6}E[-+][0-9]{2}| *-?[0-9]+\\.[0-9]{6})");
const std::regex unavailable_line(
    " (Normal|Saddlepoint) approx\\. unavailable at delta = -?[0-9]+: [a-zA-Z0-9 ,\\[\\]]+");
const std::string refusal_line = " you can not use Saddlepoint Approx. t_hat=0";
const std::string lower_stop[] = {
    " you hit the lower bound of the support, the smallest  probability is larger tha",
    " n .025. The program will be closed."};
const std::string upper_stop[] = {
    " you hit the upper bound of the support, the largest   probability is less than ",
    " .975. The program will be closed."};

// The ends a run can reach, told apart by what result.txt holds.
enum class run_end { interval, support_stop, refusal, unavailable, malformed };

const char* end_name(run_end end) {
  switch (end) {
    case run_end::interval: return "interval";
    case run_end::support_stop: return "support stop";
    case run_end::refusal: return "t_hat refusal";
    case run_end::unavailable: return "approximation unavailable";
    case run_end::malformed: return "malformed";
  }
  return "?";
}

std::vector<std::string> crlf_split(const std::string& text, std::string& problem) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      problem = "the last line has no CR LF";
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool is_asterisks(const std::string& field) { return field == std::string(12, '*'); }
double field_value(const std::string& field) { return std::strtod(field.c_str(), nullptr); }

// The four interval lines in their order: the right labels and code, every
// shown probability within [0, 1] and on its side of the threshold, no end point
// without the crossing it comes from, and each regular interval inside the
// conservative one of its approximation.
std::string interval_problem(const std::vector<std::smatch>& lines, const std::string& code) {
  const char* const labels[] = {"Normal conservative C.I. for", "Normal regular C.I. for",
                                "Saddle conservative C.I. for ", "Saddle regular C.I. for "};
  double shown[4][4];
  bool missing[4][4];
  for (int k = 0; k < 4; ++k) {
    const std::smatch& m = lines[k];
    if (m[1] != labels[k]) return "interval line " + std::to_string(k + 1) + " has the wrong label";
    if (m[2] != code) return "interval line " + std::to_string(k + 1) + " has the wrong code";
    for (int f = 0; f < 4; ++f) {
      missing[k][f] = is_asterisks(m[3 + f]);
      shown[k][f] = missing[k][f] ? 0.0 : field_value(m[3 + f]);
    }
    const bool conservative = k % 2 == 0;
    const std::string line = "interval line " + std::to_string(k + 1) + ": ";
    // e1 comes from the 0.975 crossing as p2 does, e2 from the 0.025 one as p1.
    if (missing[k][3] && !missing[k][0]) return line + "an end point without its 0.975 crossing";
    if (missing[k][2] && !missing[k][1]) return line + "an end point without its 0.025 crossing";
    for (int f = 0; f < 2; ++f) {
      if (!missing[k][f] && shown[k][f] < -100.0) return line + "an end point below -100";
    }
    for (int f = 2; f < 4; ++f) {
      if (!missing[k][f] && (shown[k][f] < 0.0 || shown[k][f] > 1.0)) {
        return line + "a probability outside [0, 1]";
      }
    }
    if (!missing[k][2] && (conservative ? shown[k][2] > 0.025 : shown[k][2] < 0.025)) {
      return line + "the 0.025 probability lies on the wrong side";
    }
    if (!missing[k][3] && (conservative ? shown[k][3] < 0.975 : shown[k][3] > 0.975)) {
      return line + "the 0.975 probability lies on the wrong side";
    }
  }
  for (int k = 0; k < 4; k += 2) {
    const std::string pair = k == 0 ? "normal" : "saddlepoint";
    if (!missing[k][0] && !missing[k + 1][0] && shown[k][0] > shown[k + 1][0]) {
      return "the " + pair + " regular interval starts below the conservative one";
    }
    if (!missing[k][1] && !missing[k + 1][1] && shown[k][1] < shown[k + 1][1]) {
      return "the " + pair + " regular interval ends above the conservative one";
    }
  }
  return "";
}

// Sorts result.txt into one of the ends, or says what is malformed.
run_end classify_result(const std::string& result, const std::string& code, std::string& problem) {
  std::vector<std::string> lines = crlf_split(result, problem);
  if (!problem.empty()) return run_end::malformed;
  // One letter per line, so the order of the lines can be checked as a pattern.
  std::string shape;
  std::vector<std::smatch> intervals;
  // A grid can write the same notice thousands of times: each distinct line is
  // matched once.
  std::map<std::string, char> known;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (const auto seen = known.find(line); seen != known.end()) {
      shape += seen->second;
      continue;
    }
    std::smatch m;
    if (std::regex_match(line, m, interval_line)) {
      intervals.push_back(m);
      shape += 'I';
    } else if (line.empty()) {
      shape += 'e';
    } else if (std::regex_match(line, m, elapsed_line)) {
      shape += 'T';
    } else if (std::regex_match(line, m, support_hit_line)) {
      if (m[2] != code) {
        problem = "line " + std::to_string(i + 1) + " names the wrong code";
        return run_end::malformed;
      }
      shape += 'H';
    } else if (std::regex_match(line, m, mid_p_line)) {
      const double p = field_value(m[1]);
      if (!(p >= 0.0 && p <= 0.5)) {
        problem = "line " + std::to_string(i + 1) + " shows a mid-p value outside [0, 0.5]";
        return run_end::malformed;
      }
      shape += 'M';
    } else if (line == " ") {
      shape += 'B';
    } else if (line == refusal_line) {
      shape += 'R';
    } else if (line == lower_stop[0]) {
      shape += 'L';
    } else if (line == lower_stop[1]) {
      shape += 'l';
    } else if (line == upper_stop[0]) {
      shape += 'U';
    } else if (line == upper_stop[1]) {
      shape += 'u';
    } else if (std::regex_match(line, unavailable_line)) {
      shape += 'A';
    } else {
      problem = "line " + std::to_string(i + 1) + " has no defined form: '" + line + "'";
      return run_end::malformed;
    }
    if (shape.back() != 'I') known.emplace(line, shape.back());
  }
  static const std::regex interval_shape("(HMB)*(Ie){4}T");
  static const std::regex stop_shape("Ll|Uu");
  static const std::regex refusal_shape("(HMB)*R");
  if (std::regex_match(shape, interval_shape)) {
    problem = interval_problem(intervals, code);
    return problem.empty() ? run_end::interval : run_end::malformed;
  }
  if (std::regex_match(shape, stop_shape)) return run_end::support_stop;
  if (std::regex_match(shape, refusal_shape)) return run_end::refusal;
  if (shape == "A") return run_end::unavailable;
  problem = "the lines come in no defined order (" + shape.substr(0, 40) + ")";
  return run_end::malformed;
}

bool shows_nan_or_infinity(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find("nan") != std::string::npos || text.find("inf") != std::string::npos;
}

// ---- random data sets -----------------------------------------------------

enum class kind {
  plain,             // distinct times, most of them events
  ties,              // times from 1..4 only
  heavy_censoring,   // one record in ten an event
  censored_group,    // one group without a single event
  all_censored,      // no events at all
  treated_later,     // every treated time a million times the controls'
  treated_earlier,   // every treated time a millionth of the controls'
  wide_magnitudes,   // times from 1e-20 to 1e20
};

// Runs without events write a notice at every grid point, which makes them the
// slowest: one run in 50 has none, the others cycle through the other kinds.
kind kind_of_run(int i) {
  constexpr kind others[] = {kind::plain,         kind::ties,          kind::heavy_censoring,
                             kind::censored_group, kind::treated_later, kind::treated_earlier,
                             kind::wide_magnitudes};
  return i % 50 == 12 ? kind::all_censored : others[i % std::size(others)];
}

struct record {
  double time;
  int status, group;
};

struct random_source {
  std::mt19937_64 engine;
  uint64_t below(uint64_t k) { return engine() % k; }
  double unit() { return static_cast<double>(engine() >> 11) * 0x1.0p-53; }
  bool chance(double p) { return unit() < p; }
};

std::vector<record> draw_records(random_source& random, kind k, int32_t n) {
  const double event_rate = k == kind::heavy_censoring ? 0.1 : k == kind::all_censored ? 0.0 : 0.7;
  std::vector<record> records(n);
  int treated = 0;
  for (record& r : records) {
    r.group = random.chance(0.5) ? 1 : 0;
    treated += r.group;
    r.status = random.chance(event_rate) ? 1 : 0;
  }
  // Both groups need a record.
  if (treated == 0 || treated == n) {
    record& r = records[random.below(n)];
    r.group = 1 - r.group;
  }
  const int silent_group = static_cast<int>(random.below(2));
  for (record& r : records) {
    switch (k) {
      case kind::ties:
        r.time = 1.0 + static_cast<double>(random.below(4));
        break;
      case kind::wide_magnitudes:
        r.time = std::pow(10.0, -20.0 + 40.0 * random.unit());
        break;
      default:
        // From 1 to 20 with two decimals: ties happen here too. A narrow range
        // keeps the brackets short where every grid point writes a notice.
        r.time = 1.0 + std::round(random.unit() * 1900.0) / 100.0;
    }
    if (k == kind::treated_later && r.group == 1) r.time *= 1e6;
    if (k == kind::treated_earlier && r.group == 1) r.time *= 1e-6;
    if (k == kind::censored_group && r.group == silent_group) r.status = 0;
  }
  return records;
}

// One observation per line, or all on one line separated by commas.
std::string data_text(const std::vector<record>& records, bool one_line) {
  std::string text;
  char buffer[64];
  for (const record& r : records) {
    std::snprintf(buffer, sizeof buffer, "%.17g %d %d", r.time, r.status, r.group);
    text += buffer;
    text += one_line ? ", " : "\n";
  }
  return text;
}

int treated_count(const std::vector<record>& records) {
  int treated = 0;
  for (const record& r : records) treated += r.group;
  return treated;
}

// ---- the runs -------------------------------------------------------------

struct outcome_counts {
  std::map<std::string, int> ends;
  void add(const std::string& end) { ++ends[end]; }
};

// A run the driver accepts: one of the defined ends, with the console, the
// error channel and result.txt that belong to it.
void check_accepted_run(const std::string& data, int32_t n, int32_t n1, const std::string& code,
                        const std::string& what, outcome_counts& counts) {
  const std::string answers = std::to_string(n) + "\n" + std::to_string(n1) + "\n" + code + "\n";
  const binary_run run = run_binary({data, answers, old_result, {}, {}});
  ASSERT_TRUE(run.result.has_value()) << what;
  const std::string& result = *run.result;
  EXPECT_FALSE(shows_nan_or_infinity(result)) << what << "\n" << result;
  std::string problem;
  const run_end end = classify_result(result, code, problem);
  counts.add(end_name(end));
  ASSERT_NE(end, run_end::malformed) << what << ": " << problem << "\n" << result;
  EXPECT_EQ(run.errors, "") << what;
  switch (end) {
    case run_end::interval:
    case run_end::support_stop:
      EXPECT_EQ(run.status, 0) << what;
      EXPECT_EQ(run.console, prompts + stop_message) << what;
      break;
    case run_end::refusal:
      EXPECT_EQ(run.status, 0) << what;
      EXPECT_EQ(run.console, prompts) << what;
      break;
    case run_end::unavailable:
      EXPECT_EQ(run.status, 1) << what;
      EXPECT_EQ(run.console, prompts + stop_message) << what;
      break;
    case run_end::malformed:
      break;
  }
}

// A run the driver refuses: status 1, two lines on standard error, no stop
// message, and the old result.txt as it was.
void check_refused_run(const std::string& data, const std::string& answers, const std::string& what) {
  const binary_run run = run_binary({data, answers, old_result, {}, {}});
  EXPECT_EQ(run.status, 1) << what;
  EXPECT_EQ(run.result, old_result) << what;
  EXPECT_EQ(run.console.find("Stop"), std::string::npos) << what;
  ASSERT_FALSE(run.errors.empty()) << what;
  EXPECT_EQ(run.errors.back(), '\n') << what;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 2) << what << "\n" << run.errors;
  EXPECT_EQ(run.errors.rfind("wlrci: ", 0), 0u) << what;
  EXPECT_NE(run.errors.find("\nwlrci: "), std::string::npos) << what;
}

constexpr uint64_t seed = 20240607;
// Five blocks of 30 runs, each block its own test with its own seed, so that
// the blocks can run side by side.
constexpr int blocks = 5;
constexpr int runs_per_block = 30;

class RandomRunBlock : public ::testing::TestWithParam<int> {};

TEST_P(RandomRunBlock, EveryAcceptedRunEndsInADefinedEndWithWellFormedLines) {
  const int block = GetParam();
  random_source random{std::mt19937_64(seed + 100 + static_cast<uint64_t>(block))};
  outcome_counts counts;
  for (int i = block * runs_per_block; i < (block + 1) * runs_per_block; ++i) {
    const kind k = kind_of_run(i);
    // Mostly small samples, every tenth one large, the smallest now and then.
    const int32_t n = i % 10 == 9   ? static_cast<int32_t>(41 + random.below(160))
                      : i % 10 == 4 ? static_cast<int32_t>(2 + random.below(3))
                                    : static_cast<int32_t>(5 + random.below(36));
    const std::vector<record> records = draw_records(random, k, n);
    const std::string code = codes[random.below(5)];
    const std::string what = "case " + std::to_string(i) + " (kind " + std::to_string(static_cast<int>(k)) +
                             ", n " + std::to_string(n) + ", " + code + ")";
    check_accepted_run(data_text(records, random.chance(0.2)), n, treated_count(records), code, what,
                       counts);
    if (HasFatalFailure()) return;
  }
  std::string summary;
  for (const auto& [end, count] : counts.ends) summary += end + ": " + std::to_string(count) + "; ";
  RecordProperty("ends", summary);
}

INSTANTIATE_TEST_SUITE_P(RandomRuns, RandomRunBlock, ::testing::Range(0, blocks));

TEST(RandomRuns, RefusedInputsLeaveTheOldResult) {
  random_source random{std::mt19937_64(seed + 1)};
  const std::vector<record> records = draw_records(random, kind::plain, 12);
  const std::string data = data_text(records, false);
  const int treated = treated_count(records);
  check_refused_run("3 1 1\n", "1\n1\nlgr\n", "n = 1: no control group is possible");
  check_refused_run(data, "12\n0\nlgr\n", "n1 = 0");
  check_refused_run(data, "12\n12\ngwl\n", "n1 = n");
  check_refused_run(data, "12\n" + std::to_string(treated + 1) + "\nghn\n", "n1 above the group-1 count");
  check_refused_run(data, "13\n" + std::to_string(treated) + "\ntwr\n", "fewer records than n");
  check_refused_run("0 1 1\n" + data, "13\n" + std::to_string(treated + 1) + "\nflh\n", "a time of 0");
  check_refused_run("5 2 1\n" + data, "13\n" + std::to_string(treated + 1) + "\nflh\n", "a status of 2");
}

}  // namespace
