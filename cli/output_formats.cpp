// The table shows five decimals, as "result.txt" does; CSV (17 significant
// digits, inf and -inf for the open ends) and JSON (the shortest exact form, null
// and a boolean for the open ends) give values that read back as the same doubles.
// The columns, the summary lines and the tables for people are the library's
// (lib/output/); this file lays them out for one run's data sets.
#include "cli/output_formats.h"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "input/label_text.h"


namespace {

// Keys in the order they are written.
using json = nlohmann::ordered_json;

std::string plural(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A cell of the column table as CSV writes it: a number to 17 significant digits
// (inf and -inf for open ends), a count as a whole number, a text as a CSV field.
std::string csv_cell(const wlrci::column& column, const wlrci::cell& value) {
  if (value.missing) return {};
  switch (column.type) {
    case wlrci::column_type::number: return wlrci::csv_number(value.number);
    case wlrci::column_type::count: return std::to_string(static_cast<int64_t>(value.number));
    case wlrci::column_type::text: return csv_field(value.text);
    case wlrci::column_type::flag: return value.number != 0.0 ? "true" : "false";
  }
  return {};
}

// ... and as JSON: null for a missing value and for an open end's number.
json json_cell(const wlrci::column& column, const wlrci::cell& value) {
  switch (column.type) {
    case wlrci::column_type::number: return value.missing || value.open ? json(nullptr) : json(value.number);
    case wlrci::column_type::count: return json(static_cast<int64_t>(value.number));
    case wlrci::column_type::text: return value.missing ? json(nullptr) : json(value.text);
    case wlrci::column_type::flag: return json(value.number != 0.0);
  }
  return json(nullptr);
}

bool has_grid(const wlrci::result& r) { return r.methods[0].computed; }

// A text from a file or the command line under key: JSON strings hold UTF-8,
// so text that is not well-formed UTF-8 is written with each bad byte replaced
// (U+FFFD) and, under key + "_hex", its bytes in hexadecimal, which tell any
// two such texts apart.
void put_text(json& object, const std::string& key, const std::string& text) {
  object[key] = text;
  if (!is_utf8(text)) object[key + "_hex"] = hex_bytes(text);
}

// The run facts JSON places at place in a test's record, each where it is
// shown, under its JSON key ("bracket/delta_lo" inside "bracket").
json fact_json(wlrci::fact_type type, const wlrci::fact_value& value) {
  switch (type) {
    case wlrci::fact_type::number: return value.missing ? json(nullptr) : json(value.number);
    case wlrci::fact_type::integer:
    case wlrci::fact_type::count: return static_cast<int64_t>(value.number);
    case wlrci::fact_type::text: return value.text;
    case wlrci::fact_type::flag: return value.number != 0.0;
    case wlrci::fact_type::lines: return value.lines;
  }
  return nullptr;
}

void put_facts(json& test, const wlrci::result& r, wlrci::fact_place place) {
  for (const wlrci::run_fact& fact : wlrci::run_facts()) {
    if (!(fact.places & place) || (fact.json_shown != nullptr && !fact.json_shown(r))) continue;
    const std::string key = fact.json_key != nullptr ? fact.json_key : fact.name;
    const size_t slash = key.find('/');
    json& at = slash == std::string::npos ? test[key] : test[key.substr(0, slash)][key.substr(slash + 1)];
    at = fact_json(fact.type, fact.get(r));
  }
}

}  // namespace

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::vector<std::string> test_summary(const test_outcome& outcome) { return wlrci::summary_lines(outcome.result); }

std::string data_set_text(const scripted_data& data) {
  int64_t events[2] = {0, 0};
  const wlrci::observations& o = data.observations;
  for (size_t i = 0; i < o.status.size(); ++i) events[o.group[i] == 1.0 ? 1 : 0] += o.status[i] == 1.0;
  const auto events_text = [&](int64_t records, int64_t group_events) {
    return " (" + plural(group_events, "event", "events") + ", " + std::to_string(records - group_events) + " censored)";
  };
  std::string text = std::to_string(data.n) + " records, " + std::to_string(data.n1) + " in group 1" +
                     events_text(data.n1, events[1]) + ", " + std::to_string(data.n - data.n1) + " in group 0" +
                     events_text(data.n - data.n1, events[0]);
  if (!data.stratum_labels.empty()) text += ", " + plural(static_cast<int64_t>(data.stratum_labels.size()), "stratum", "strata");
  if (!data.note.empty()) text += " (" + data.note + ")";
  return text;
}

// Every test's result in order, each with its data set's --by value.
struct listed_results {
  std::vector<const wlrci::result*> results;
  std::vector<std::string> labels;
};
listed_results list_results(const run_outputs& run) {
  listed_results list;
  for (const set_outcome& set : run.sets) {
    for (const test_outcome& outcome : set.outcomes) {
      list.results.push_back(&outcome.result);
      list.labels.push_back(terminal_text(set.data->by_value));  // no byte may steer the terminal
    }
  }
  return list;
}

namespace {
// A line for people, folded at blanks to 80 columns.
std::string folded(const std::string& line) {
  std::string text;
  for (const std::string& part : wlrci::folded_lines(line)) text += part + "\n";
  return text;
}
}  // namespace

std::string table_text(const run_outputs& run) {
  const bool by = !run.by_column.empty();
  const std::string by_column = terminal_text(run.by_column);
  std::string text = std::string("wlrci ") + wlrci::version() + ": " + terminal_text(run.source) + ", ";
  if (by) {
    text += plural(static_cast<int64_t>(run.sets.size()), "data set", "data sets") + " by " + by_column;
  } else {
    text += data_set_text(*run.sets.front().data);
  }
  text = folded(text) + "\n";
  const listed_results list = list_results(run);
  const std::string intervals = wlrci::interval_table_text(list.results, by_column, list.labels);
  if (!intervals.empty()) text += intervals + "\n";
  const std::string checks = wlrci::check_table_text(list.results, by_column, list.labels);
  if (!checks.empty()) text += checks + "\n";
  for (const set_outcome& set : run.sets) {
    const std::string prefix = by ? by_column + " " + terminal_text(set.data->by_value) + ": " : "";
    if (by) {
      text += folded(prefix +
                     (set.data->failure ? "failed: " + terminal_text(set.data->failure->reason) : data_set_text(*set.data)));
    }
    for (const test_outcome& outcome : set.outcomes) {
      for (const std::string& line : test_summary(outcome)) text += folded(prefix + line);
    }
  }
  std::vector<std::string> names;
  if (by) {
    for (const std::string& label : list.labels) names.push_back(by_column + " " + label);
  }
  for (const std::string& line : wlrci::run_summary_lines(list.results, names)) text += folded(line);
  return text;
}

std::string csv_text(const run_outputs& run) {
  const bool by = !run.by_column.empty();
  const std::vector<wlrci::column>& columns = wlrci::result_columns();
  std::string text = by ? csv_field(run.by_column) : std::string();
  for (const wlrci::column& column : columns) {
    if (!(column.places & wlrci::in_csv)) continue;
    if (!text.empty()) text += ",";
    text += column.name;
  }
  text += "\n";
  for (const set_outcome& set : run.sets) {
    for (const test_outcome& outcome : set.outcomes) {
      for (const wlrci::result_row& row : wlrci::result_rows(outcome.result)) {
        std::string line = by ? csv_field(set.data->by_value) : std::string();
        bool first = !by;
        for (const wlrci::column& column : columns) {
          if (!(column.places & wlrci::in_csv)) continue;
          if (!first) line += ",";
          first = false;
          line += csv_cell(column, column.get(row));
        }
        text += line + "\n";
      }
    }
  }
  return text;
}

namespace {

// The whole document of a run.
json json_document(const run_outputs& run) {
  const bool by = !run.by_column.empty();
  json tests = json::array(), sets = json::array();
  for (const set_outcome& set : run.sets) {
    const scripted_data& data = *set.data;
    // The by value under a key of its own: no value can overwrite the document's keys.
    json entry = json::object();
    if (by) put_text(entry, "by_value", data.by_value);
    entry["n"] = data.n;
    entry["n1"] = data.n1;
    if (!data.stratum_labels.empty()) {
      entry["strata"] = data.stratum_labels;
      json hex = json::array();
      bool any = false;
      for (const std::string& label : data.stratum_labels) {
        any = any || !is_utf8(label);
        hex.push_back(is_utf8(label) ? json(nullptr) : json(hex_bytes(label)));
      }
      if (any) entry["strata_hex"] = hex;
    }
    if (!data.note.empty()) entry["note"] = data.note;
    if (data.failure) entry["failure"] = {{"operation", data.failure->operation}, {"reason", data.failure->reason}};
    sets.push_back(entry);
  for (const test_outcome& outcome : set.outcomes) {
    const wlrci::result& r = outcome.result;
    json intervals = json::array(), methods = json::array();
    if (has_grid(r)) {
      for (const wlrci::method_result* m : reported_methods(r)) {
        json unavailable = json::object();
        for (int k = 0; k < wlrci::reason_count; ++k) {
          if (m->unavailable[k] > 0) {
            unavailable[wlrci::reason_name(static_cast<wlrci::unavailable_reason>(k))] = m->unavailable[k];
          }
        }
        // The method's facts under the names R and Python give them (the test's
        // record names the test), with its missing values by reason and its gaps.
        json method = json::object();
        for (const wlrci::method_fact& fact : wlrci::method_facts()) {
          if (std::string_view(fact.name) != "test") method[fact.name] = fact_json(fact.type, fact.get(r, *m));
        }
        method["unavailable"] = unavailable;
        // The rejected grid stretches inside the interval (the hull), by shift.
        json gaps = json::array();
        for (const wlrci::interval_gap& g : m->gaps) {
          gaps.push_back({{"low_shift", g.low_shift}, {"high_shift", g.high_shift},
                          {"low_percent", g.low_percent}, {"high_percent", g.high_percent}});
        }
        method["gaps"] = gaps;
        methods.push_back(method);
      }
      for (const wlrci::result_row& interval_row : wlrci::result_rows(r)) {
        if (!interval_row.method->computed) continue;
        const wlrci::interval& i = interval_row.bounds();
        json row = json::object();
        for (const wlrci::column& column : wlrci::result_columns()) {
          if (column.places & wlrci::in_json) row[column.name] = json_cell(column, column.get(interval_row));
        }
        // Where checked: whether the relabellings differ by more than four standard errors.
        if (i.from.check.done) row["from_check_flagged"] = i.from.check.flagged;
        if (i.to.check.done) row["to_check_flagged"] = i.to.check.flagged;
        if (i.from.kind == wlrci::side_kind::not_found) row["from_reason"] = i.from.reason;
        if (i.to.kind == wlrci::side_kind::not_found) row["to_reason"] = i.to.reason;
        intervals.push_back(row);
      }
    }
    json test = json::object();
    if (by) put_text(test, "by_value", data.by_value);
    put_facts(test, r, wlrci::json_head);
    test["intervals"] = intervals;
    test["methods"] = methods;
    test["elapsed_seconds"] = outcome.elapsed_seconds;
    put_facts(test, r, wlrci::json_tail);
    tests.push_back(test);
  }
  }
  json document = {{"program", "wlrci"}, {"version", wlrci::version()}};
  document["data"] = json::object();
  put_text(document["data"], "source", run.source);
  if (by) {
    put_text(document["data"], "by", run.by_column);
    document["data"]["data_sets"] = sets;
  } else {
    document["data"].update(sets.front());
  }
  document["tests"] = tests;
  return document;
}

// Text from a file need not be valid UTF-8: such bytes are replaced (and the
// text given in hexadecimal beside it), not refused.
std::string dumped(const json& value) { return value.dump(2, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::string json_text(const run_outputs& run) { return dumped(json_document(run)) + "\n"; }

std::string json_opening(const run_outputs& run) {
  run_outputs data_only = run;
  for (set_outcome& set : data_only.sets) set.outcomes.clear();
  const std::string whole = dumped(json_document(data_only));
  // It ends in "[]\n}": the tests follow the opening bracket.
  return whole.substr(0, whole.size() - 4) + "[";
}

std::string json_tests(const run_outputs& run, bool first) {
  std::string text;
  const json document = json_document(run);
  for (const json& test : document["tests"]) {
    text += first ? "\n" : ",\n";
    first = false;
    // Indented as an element of the document's list: four blanks before every line.
    const std::string element = dumped(test);
    for (size_t at = 0; at < element.size();) {
      const size_t end = std::min(element.find('\n', at), element.size());
      text.append("    ").append(element, at, end - at);
      if (end < element.size()) text += '\n';
      at = end + 1;
    }
  }
  return text;
}

std::string json_closing(bool any_test) { return any_test ? "\n  ]\n}\n" : "]\n}\n"; }

std::string format_output(output_format format, const run_outputs& run) {
  switch (format) {
    case output_format::table: return table_text(run);
    case output_format::csv: return csv_text(run);
    case output_format::json: return json_text(run);
  }
  return "";
}
