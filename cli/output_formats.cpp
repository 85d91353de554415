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

namespace {
// A line for people, folded at blanks to 80 columns.
std::string folded(const std::string& line) {
  std::string text;
  for (const std::string& part : wlrci::folded_lines(line)) text += part + "\n";
  return text;
}

// A row of cells as one line of the spool: the cells hold no control byte
// (labels are escaped for the terminal), so the unit separator parts them.
constexpr char cell_separator = '\x1f';

void widen(std::vector<size_t>& widths, const std::vector<std::string>& row) {
  widths.resize(std::max(widths.size(), row.size()), 0);
  for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], wlrci::cell_width(row[c]));
}

std::string spooled_row(const std::vector<std::string>& row) {
  std::string line;
  for (size_t c = 0; c < row.size(); ++c) (line += c > 0 ? std::string(1, cell_separator) : "") += row[c];
  return line + "\n";
}

std::vector<std::string> cells_of(std::string_view line) {
  std::vector<std::string> cells;
  for (size_t at = 0;;) {
    const size_t end = line.find(cell_separator, at);
    cells.emplace_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return cells;
    at = end + 1;
  }
}
}  // namespace

table_builder::table_builder(const run_outputs& run)
    : by_(!run.by_column.empty()), source_(run.source), by_column_(terminal_text(run.by_column)) {
  const std::string heading = terminal_text(wlrci::by_heading(run.by_column));
  for (auto [table, row] : {std::pair{&intervals_, wlrci::interval_table_heading()},
                            std::pair{&checks_, wlrci::check_table_heading()}}) {
    if (by_) row.insert(row.begin(), heading);
    widen(table->widths, row);
    table->heading = std::move(row);
  }
}

void table_builder::add(const set_outcome& set) {
  if (sets_++ == 0 && !by_) heading_text_ = data_set_text(*set.data);
  const std::string label = terminal_text(set.data->by_value);  // no byte may steer the terminal
  for (const test_outcome& outcome : set.outcomes) {
    for (auto [table, rows] : {std::pair{&intervals_, wlrci::interval_table_rows(outcome.result)},
                               std::pair{&checks_, wlrci::check_table_rows(outcome.result)}}) {
      for (std::vector<std::string>& row : rows) {
        if (by_) row.insert(row.begin(), label);
        widen(table->widths, row);
        table->rows.append(spooled_row(row));
        table->any = true;
      }
    }
    words_ = outcome.result.words;
    if (std::optional<wlrci::left_out_test> left =
            wlrci::left_out_by_auto(outcome.result, by_ ? by_column_ + " " + label : "")) {
      left_.push_back(std::move(*left));
    }
    ++tests_;
  }
  const std::string prefix = by_ ? by_column_ + " " + label + ": " : "";
  std::string lines;
  if (by_) {
    lines += folded(prefix + (set.data->failure ? "failed: " + terminal_text(set.data->failure->reason)
                                                 : data_set_text(*set.data)));
  }
  for (const test_outcome& outcome : set.outcomes) {
    for (const std::string& line : test_summary(outcome)) lines += folded(prefix + line);
  }
  if (!lines.empty()) summaries_.append(lines);
}

bool table_builder::write(const std::function<bool(std::string_view)>& put) {
  std::string text = std::string("wlrci ") + wlrci::version() + ": " + terminal_text(source_) + ", ";
  text += by_ ? plural(static_cast<int64_t>(sets_), "data set", "data sets") + " by " + by_column_ : heading_text_;
  text = folded(text) + "\n";
  // Written a megabyte at a time.
  const auto flush = [&](bool always) {
    if (!always && text.size() < (size_t{1} << 20)) return true;
    const bool written = put(text);
    text.clear();
    return written;
  };
  const size_t text_columns = by_ ? 4 : 3;
  for (const auto& part : {std::pair{&intervals_, wlrci::interval_table_preface},
                           std::pair{&checks_, wlrci::check_table_preface}}) {
    table& shown = *part.first;  // a name the lambda below may capture (clang 14 takes no structured binding)
    if (!shown.any) continue;
    text += part.second;
    text += wlrci::aligned_row(shown.heading, shown.widths, text_columns);
    const bool rows = shown.rows.for_each_line([&](std::string_view line) {
      text += wlrci::aligned_row(cells_of(line), shown.widths, text_columns);
      return flush(false);
    });
    if (!rows) return false;
    text += "\n";
  }
  if (!summaries_.for_each_line([&](std::string_view line) {
        (text += line) += '\n';
        return flush(false);
      })) {
    return false;
  }
  for (const std::string& line : wlrci::run_summary_lines(left_, tests_, words_)) text += folded(line);
  return flush(true);
}

std::string table_text(const run_outputs& run) {
  table_builder table(run);
  for (const set_outcome& set : run.sets) table.add(set);
  std::string text;
  table.write([&text](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

std::string csv_text(const run_outputs& run) {
  const bool by = !run.by_column.empty();
  const std::vector<wlrci::column>& columns = wlrci::result_columns();
  std::string text = by ? csv_field(wlrci::by_heading(run.by_column)) : std::string();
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
        if (!i.from.has_end()) row["from_reason"] = i.from.reason;
        if (!i.to.has_end()) row["to_reason"] = i.to.reason;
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
