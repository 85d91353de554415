// The table shows five decimals, as "result.txt" does; CSV (17 significant
// digits) and JSON (the shortest exact form) give values that read back as the
// same doubles.
#include "driver/output_formats.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

#include "driver/classic_report.h"
#include "driver/report_numbers.h"
#include "search/fine_grid.h"

#ifndef WLRCI_VERSION
// Has to be a string literal: table_text joins it to the text around it at compile time.
#define WLRCI_VERSION "unknown"
#endif

namespace {

// Keys in the order they are written.
using json = nlohmann::ordered_json;

std::string printed(const char* format, double x) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, x);
  return buffer;
}

// Removes leading blanks only; a text of nothing but blanks becomes empty, since substr with npos
// would throw.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// A missing value reads n/a in the table, an empty field in CSV and null in JSON.
std::string table_number(const std::optional<double>& x) { return x ? printed("%.5f", *x) : "n/a"; }
std::string csv_number(const std::optional<double>& x) { return x ? printed("%.17g", *x) : ""; }
json json_number(const std::optional<double>& x) {
  return x ? json(*x) : json(nullptr);
}

const char* approximation_name(const interval_row& row) { return row.saddle ? "saddlepoint" : "normal"; }
const char* interval_name(const interval_row& row) { return row.conservative ? "conservative" : "regular"; }

// Text columns left-aligned, the rest right-aligned, two blanks between columns.
std::string aligned(const std::vector<std::vector<std::string>>& rows, size_t text_columns) {
  // widths must be complete before the first line is built: the second loop subtracts cell sizes
  // from it in unsigned arithmetic. Rows may differ in length, and widths count bytes.
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      const std::string pad(widths[c] - row[c].size(), ' ');
      if (c > 0) line += "  ";
      // In a column 4 wide, "ab" gets its two blanks behind it as text and in front of it
      // otherwise.
      line += c < text_columns ? row[c] + pad : pad + row[c];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

std::string end_text(const test_outcome& outcome) {
  const run_context& run = outcome.run;
  switch (outcome.end) {
    case search_end::interval:
      // The bracket's ends are rounded to whole numbers here; the JSON bracket holds them in full.
      return "bracket " + printed("%.0f", run.delta_lo) + " to " + printed("%.0f", run.delta_hi) + ", " +
             std::to_string(outcome.result.grid_points) + " grid points";
    case search_end::lower_support_stop:
      return "no interval: at the lower edge of the support the smallest probability is larger than .025";
    case search_end::upper_support_stop:
      return "no interval: at the upper edge of the support the largest probability is less than .975";
    case search_end::refused:
      return "no interval: t_hat was 0";
    case search_end::unavailable:
      return "failed: " + outcome.result.unavailable_message;
    case search_end::length_error:
      return "failed: the sort refused the sample length";
  }
  return "";
}

}  // namespace

// These words are output, in the CSV end column and under the JSON end key, so a changed word
// reaches whoever reads those files.
const char* end_name(search_end end) {
  switch (end) {
    case search_end::interval: return "interval";
    case search_end::lower_support_stop: return "lower_support_stop";
    case search_end::upper_support_stop: return "upper_support_stop";
    case search_end::refused: return "refused";
    case search_end::unavailable: return "unavailable";
    case search_end::length_error: return "length_error";
  }
  return "unknown";
}

// Builds one line from clauses joined by semicolons: how the search ended, the number of zero
// t_hat shifts, the crossings not found, and a clause for each edge that was met. The table, the
// JSON summary and the plot without a grid all use it, so a change shows in all three.
std::string test_summary(const test_outcome& outcome) {
  const int64_t zeros = outcome.result.zero_t_hat_shifts;
  std::string text = outcome.run.test_code + ": " + end_text(outcome) + "; t_hat was 0 at " +
                     std::to_string(zeros) + (zeros == 1 ? " shift" : " shifts");
  if (zeros > 0) text += " (no saddlepoint value there)";
  if (outcome.end == search_end::interval) {
    const run_context& run = outcome.run;
    // The pointers refer to the outcome's own crossings, which stay alive for the call.
    const std::pair<const crossing*, const char*> crossings[] = {{&run.normal_025, "normal 0.025"},
                                                                 {&run.normal_975, "normal 0.975"},
                                                                 {&run.saddle_025, "saddlepoint 0.025"},
                                                                 {&run.saddle_975, "saddlepoint 0.975"}};
    std::string missing;
    for (const auto& [c, name] : crossings) {
      // With both saddlepoint crossings missing the clause ends in "saddlepoint 0.025, saddlepoint
      // 0.975".
      if (!c->found) missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
    if (!missing.empty()) text += "; crossings not found on the grid: " + missing;
  }
  // The lower edge comes first; an edge without points adds no clause.
  for (const bool lower : {true, false}) {
    const int64_t points = edge_points(outcome, lower);
    if (points == 0) continue;
    // The mid-p value is computed from n and n1 alone, so both edges would show the same one.
    text += std::string("; the score sum is at the ") + (lower ? "lower" : "upper") +
            " edge of its support at " + std::to_string(points) + (points == 1 ? " grid point" : " grid points") +
            " (mid-p " + trimmed(list_real(mid_p_value(outcome.run.n, outcome.run.n1))) + ")";
  }
  return text;
}

// Only tests that ended with an interval get table rows, but each test gets its summary line
// below, so a failed one is still reported.
std::string table_text(const scripted_data& data, const std::vector<test_outcome>& outcomes) {
  std::string text = "wlrci " WLRCI_VERSION ": " + data.source + ", " + std::to_string(data.n) +
                     " records, " + std::to_string(data.n1) + " in group 1" +
                     (data.note.empty() ? "" : " (" + data.note + ")") + "\n\n";
  std::vector<std::vector<std::string>> rows = {
      {"test", "approximation", "interval", "from %", "CDF", "to %", "CDF"}};
  for (const test_outcome& outcome : outcomes) {
    if (outcome.end != search_end::interval) continue;
    for (const interval_row& row : interval_rows(outcome.run)) {
      rows.push_back({outcome.run.test_code, approximation_name(row), interval_name(row),
                      table_number(row.e1), table_number(row.p2), table_number(row.e2),
                      table_number(row.p1)});
    }
  }
  // The first row is the heading; without any interval the table is left out rather than shown as
  // a bare heading.
  if (rows.size() > 1) text += aligned(rows, 3) + "\n";
  for (const test_outcome& outcome : outcomes) text += test_summary(outcome) + "\n";
  return text;
}

// Each test gives its rows whatever its end, so a reader finds failed tests too; has_interval then
// empties the six number fields, while end and the counts stay filled. The fields must stay in the
// order of the heading.
std::string csv_text(const std::vector<test_outcome>& outcomes) {
  std::string text =
      "test,approximation,interval,from_percent,from_cdf,to_percent,to_cdf,from_shift,to_shift,end,"
      "zero_t_hat_shifts,lower_edge_points,upper_edge_points\n";
  for (const test_outcome& outcome : outcomes) {
    const bool has_interval = outcome.end == search_end::interval;
    for (const interval_row& row : interval_rows(outcome.run)) {
      const std::vector<std::string> fields = {
          outcome.run.test_code,
          approximation_name(row),
          interval_name(row),
          has_interval ? csv_number(row.e1) : "",
          has_interval ? csv_number(row.p2) : "",
          has_interval ? csv_number(row.e2) : "",
          has_interval ? csv_number(row.p1) : "",
          has_interval ? csv_number(row.shift1) : "",
          has_interval ? csv_number(row.shift2) : "",
          end_name(outcome.end),
          std::to_string(outcome.result.zero_t_hat_shifts),
          std::to_string(edge_points(outcome, true)),
          std::to_string(edge_points(outcome, false)),
      };
      // Nothing is quoted, so a field with a comma in it would shift the columns after it.
      for (size_t i = 0; i < fields.size(); ++i) text += (i > 0 ? "," : "") + fields[i];
      text += "\n";
    }
  }
  return text;
}

// One object per test. Readers cannot count on each key: bracket and grid_points come only with an
// interval, mid_p only with edge notices, and message only when the end is unavailable.
std::string json_text(const scripted_data& data, const std::vector<test_outcome>& outcomes) {
  json tests = json::array();
  for (const test_outcome& outcome : outcomes) {
    const run_context& run = outcome.run;
    const bool has_interval = outcome.end == search_end::interval;
    // An explicit array, so that a test without an interval writes [] and not null.
    json intervals = json::array();
    if (has_interval) {
      for (const interval_row& row : interval_rows(run)) {
        // A list of pairs that each start with a string becomes an object in this library, not an
        // array of arrays.
        intervals.push_back({{"approximation", approximation_name(row)},
                             {"interval", interval_name(row)},
                             {"from_percent", json_number(row.e1)},
                             {"from_cdf", json_number(row.p2)},
                             {"to_percent", json_number(row.e2)},
                             {"to_cdf", json_number(row.p1)},
                             {"from_shift", json_number(row.shift1)},
                             {"to_shift", json_number(row.shift2)}});
      }
    }
    json test = {{"test", run.test_code},
                 {"end", end_name(outcome.end)},
                 {"finished", finished(outcome)},
                 {"summary", test_summary(outcome)},
                 {"zero_t_hat_shifts", outcome.result.zero_t_hat_shifts},
                 {"lower_edge_points", edge_points(outcome, true)},
                 {"upper_edge_points", edge_points(outcome, false)},
                 {"intervals", intervals},
                 {"elapsed_seconds", outcome.elapsed_seconds}};
    if (has_interval) {
      test["bracket"] = {{"delta_lo", run.delta_lo}, {"delta_hi", run.delta_hi}};
      test["grid_points"] = outcome.result.grid_points;
    }
    if (!outcome.result.notices.empty()) test["mid_p"] = mid_p_value(run.n, run.n1);
    if (outcome.end == search_end::unavailable) test["message"] = outcome.result.unavailable_message;
    tests.push_back(test);
  }
  const json document = {{"program", "wlrci"},
                         {"version", WLRCI_VERSION},
                         {"data", {{"source", data.source}, {"n", data.n}, {"n1", data.n1}}},
                         {"tests", tests}};
  // A file name need not be valid UTF-8: such bytes are replaced, not refused.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// data reaches the table and the JSON only; the CSV names neither the source nor the record
// counts.
std::string format_output(output_format format, const scripted_data& data,
                          const std::vector<test_outcome>& outcomes) {
  switch (format) {
    case output_format::table: return table_text(data, outcomes);
    case output_format::csv: return csv_text(outcomes);
    case output_format::json: return json_text(data, outcomes);
  }
  return "";
}
