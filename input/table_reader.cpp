// Three passes over the rows split by csv_rows: the columns are found from the
// header, the group codes and then the status codes are settled from every row
// of the table (but rows of further groups), then each row goes to the data set
// of its by value, or is counted as left out.
#include "input/table_reader.h"

#include <cmath>
#include <map>

#include "input/csv_rows.h"
#include "input/value_codes.h"

namespace {

// Values of one column counted in order of first appearance; equal numbers
// ("2", "2.0") are one value.
struct value_count {
  std::string text;  // as first written
  int64_t rows = 0;
  size_t first_row = 0;
};

struct value_counts {
  std::vector<value_count> values;
  std::map<std::string, size_t> index;
  void add(std::string_view field, size_t row) {
    const auto [at, fresh] = index.try_emplace(value_key(field), values.size());
    if (fresh) values.push_back({std::string(field), 0, row});
    ++values[at->second].rows;
  }
};

// "'1' in 138 rows, '2' in 90", cut after a dozen values.
std::string listing(const std::vector<value_count>& values) {
  constexpr size_t most_listed = 12;
  std::string text;
  for (size_t i = 0; i < values.size() && i < most_listed; ++i) {
    if (i > 0) text += ", ";
    text += shown_value(values[i].text) + " in " + std::to_string(values[i].rows) +
            (i == 0 ? (values[i].rows == 1 ? " row" : " rows") : "");
  }
  if (values.size() > most_listed) text += ", and " + std::to_string(values.size() - most_listed) + " more";
  return text;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

struct table_reading {
  std::string_view source;
  const table_options& options;
  std::vector<csv_row> rows;  // the header first
  size_t time = 0, status = 0, group = 0;
  std::optional<size_t> by;
  std::vector<size_t> strata;
  code_value event, treated;
  std::optional<code_value> control;
  std::string reason;

  table_reading(std::string_view source_name, const table_options& chosen, std::vector<csv_row> split)
      : source(source_name), options(chosen), rows(std::move(split)) {}

  const std::vector<std::string>& header() const { return rows[0].fields; }

  std::string column_name(size_t column) const {
    const std::string& name = header()[column];
    return name.empty() ? "column " + std::to_string(column + 1) : "column \"" + name + "\"";
  }
  // "row 4 (line 5), column "time": "
  std::string where(size_t row, size_t column) const {
    return "row " + std::to_string(row) + " (line " + std::to_string(rows[row].line) + "), " +
           column_name(column) + ": ";
  }

  // Without a choice: the column named as the option ("time" for --time), or
  // else the one at default_position.
  bool find_column(const std::string& choice, size_t default_position, const char* option, size_t& column) {
    const std::vector<std::string>& names = header();
    if (choice.empty()) {
      const std::string_view own_name = std::string_view(option).substr(2);
      size_t named = 0;
      for (size_t c = 0; c < names.size(); ++c) {
        if (names[c] == own_name) column = c, ++named;
      }
      if (named == 1) return true;
    }
    if (choice.empty() || all_digits(choice)) {
      const size_t position = choice.empty() ? default_position
                              : choice.size() > 9 ? 0 : std::stoul(choice);
      if (position >= 1 && position <= names.size()) {
        column = position - 1;
        return true;
      }
      reason = std::string(option) + " " + (choice.empty() ? std::to_string(default_position) + " (the default)" : choice) +
               ": the header has " + std::to_string(names.size()) + " column" +
               (names.size() == 1 ? "" : "s") + ", counted from 1";
      if (names.size() == 1) reason += "; columns are separated by commas or tabs, not blanks";
      return false;
    }
    std::vector<size_t> found;
    for (size_t c = 0; c < names.size(); ++c) {
      if (names[c] == choice) found.push_back(c);
    }
    if (found.size() == 1) {
      column = found[0];
      return true;
    }
    if (found.empty()) {
      reason = std::string(option) + " " + shown_value(choice) + ": no column has that name; the header holds ";
      for (size_t c = 0; c < names.size() && c < 20; ++c) reason += (c > 0 ? ", " : "") + shown_value(names[c]);
      if (names.size() > 20) reason += ", ...";
    } else {
      reason = std::string(option) + " " + shown_value(choice) + ": columns " + std::to_string(found[0] + 1) +
               " and " + std::to_string(found[1] + 1) + " have that name; give the position instead";
    }
    return false;
  }

  bool find_columns() {
    const table_options& o = options;
    if (!find_column(o.time_column, 1, "--time", time) || !find_column(o.status_column, 2, "--status", status) ||
        !find_column(o.group_column, 3, "--group", group)) {
      return false;
    }
    const std::pair<const char*, size_t> chosen[] = {{"--time", time}, {"--status", status}, {"--group", group}};
    for (size_t a = 0; a < 3; ++a) {
      for (size_t b = a + 1; b < 3; ++b) {
        if (chosen[a].second == chosen[b].second) {
          reason = std::string(chosen[a].first) + " and " + chosen[b].first + " both choose " +
                   column_name(chosen[a].second);
          return false;
        }
      }
    }
    if (o.by_column) {
      size_t column = 0;
      if (!find_column(*o.by_column, 0, "--by", column)) return false;
      by = column;
    }
    for (const std::string& choice : o.strata_columns) {
      size_t column = 0;
      if (!find_column(choice, 0, "--strata", column)) return false;
      strata.push_back(column);
    }
    return true;
  }

  bool rows_complete() {
    const size_t columns = header().size();
    for (size_t r = 1; r < rows.size(); ++r) {
      if (rows[r].fields.size() != columns) {
        reason = "row " + std::to_string(r) + " (line " + std::to_string(rows[r].line) + ") has " +
                 std::to_string(rows[r].fields.size()) + " field" + (rows[r].fields.size() == 1 ? "" : "s") +
                 ", but the header has " + std::to_string(columns) + " columns";
        return false;
      }
    }
    return true;
  }

  // A row of a further group is left out whatever it holds.
  bool further_group(const std::string& g) const {
    return !is_missing(g) && !matches(treated, g) && !(control && matches(*control, g));
  }

  value_counts count_values(size_t column, bool skip_further_groups) const {
    value_counts counts;
    for (size_t r = 1; r < rows.size(); ++r) {
      const std::string& field = rows[r].fields[column];
      if (is_missing(field) || (skip_further_groups && further_group(rows[r].fields[group]))) continue;
      counts.add(field, r);
    }
    return counts;
  }

  // The event value and at most one other: the censored one.
  bool settle_status() {
    event = make_code(options.event_value);
    const value_counts counts = count_values(status, true);
    const value_count* censored = nullptr;
    for (const value_count& value : counts.values) {
      if (matches(event, value.text)) continue;
      if (censored == nullptr) {
        censored = &value;
        continue;
      }
      reason = where(value.first_row, status) + shown_value(value.text) +
               " is neither the event value (--event " + options.event_value +
               ") nor the one other value " + shown_value(censored->text) +
               " that would mean censored (values found: " + listing(counts.values) + ")";
      return false;
    }
    return true;
  }

  bool settle_groups() {
    treated = make_code(options.treated_value);
    const value_counts counts = count_values(group, false);
    const auto found = [&counts](const code_value& code) {
      for (const value_count& value : counts.values) {
        if (matches(code, value.text)) return true;
      }
      return false;
    };
    if (!found(treated)) {
      reason = column_name(group) + ": no row has the treated group (--treated " + options.treated_value +
               "); groups found: " + listing(counts.values);
      return false;
    }
    if (options.control_value) {
      control = make_code(*options.control_value);
      const bool same = treated.number && control->number ? *treated.number == *control->number
                                                           : !treated.number && !control->number &&
                                                                 treated.text == control->text;
      if (same) {
        reason = "--control " + *options.control_value + " chooses the treated group (--treated " +
                 options.treated_value + ")";
        return false;
      }
      if (!found(*control)) {
        reason = column_name(group) + ": no row has the control group (--control " + *options.control_value +
                 "); groups found: " + listing(counts.values);
        return false;
      }
      return true;
    }
    const value_count* other = nullptr;
    for (const value_count& value : counts.values) {
      if (matches(treated, value.text)) continue;
      if (other == nullptr) {
        other = &value;
        continue;
      }
      reason = where(value.first_row, group) + shown_value(value.text) + " is a third group (groups found: " +
               listing(counts.values) + "); --control VALUE chooses the control group, and the rows of "
               "further groups are then left out";
      return false;
    }
    if (other != nullptr) control = make_code(other->text);
    return true;
  }

  std::string stratum_label(const csv_row& row) const {
    std::string label;
    for (size_t k = 0; k < strata.size(); ++k) {
      const std::string& name = header()[strata[k]];
      label += (k > 0 ? ", " : "") + (name.empty() ? "column " + std::to_string(strata[k] + 1) : name) + "=" +
               row.fields[strata[k]];
    }
    return label;
  }

  std::string checking(const table_data_set& set) const {
    std::string text = "checking " + std::string(source);
    if (by) text += ", " + column_name(*by) + " " + shown_value(set.by_value);
    return text;
  }

  void fail(table_data_set& set, std::string why) const {
    set.failure = read_failure{checking(set), std::move(why)};
    set.time.clear();
    set.status.clear();
    set.group.clear();
    set.stratum.clear();
    set.stratum_labels.clear();
  }

  // One row into its data set, or counted as left out.
  void take_row(size_t r, table_data_set& set, std::map<std::string, int32_t>& labels) const {
    const csv_row& row = rows[r];
    ++set.rows_read;
    if (set.failure) return;
    const std::string& g = row.fields[group];
    if (further_group(g)) {
      ++set.rows_other_groups;
      return;
    }
    std::vector<size_t> used = {time, status, group};
    used.insert(used.end(), strata.begin(), strata.end());
    for (const size_t column : used) {
      if (!is_missing(row.fields[column])) continue;
      if (options.drop_missing) {
        ++set.rows_dropped;
      } else {
        fail(set, where(r, column) + shown_value(row.fields[column]) +
                      " is a missing value; --drop-missing leaves such rows out");
      }
      return;
    }
    const std::optional<double> t = number_value(row.fields[time]);
    if (!t) {
      fail(set, where(r, time) + shown_value(row.fields[time]) + " is not a number");
      return;
    }
    // A time of 0 is a time (the classic arithmetic refuses it in the analysis).
    if (!std::isfinite(*t) || !(*t >= 0.0)) {
      fail(set, where(r, time) + shown_value(row.fields[time]) + " is not a finite time of 0 or more");
      return;
    }
    set.time.push_back(*t);
    set.status.push_back(matches(event, row.fields[status]) ? 1.0 : 0.0);
    set.group.push_back(matches(treated, g) ? 1.0 : 0.0);
    if (!strata.empty()) {
      const auto [at, fresh] = labels.try_emplace(stratum_label(row), static_cast<int32_t>(set.stratum_labels.size()));
      if (fresh) set.stratum_labels.push_back(at->first);
      set.stratum.push_back(at->second);
    }
  }

  void check_groups(table_data_set& set) const {
    if (set.failure) return;
    int64_t treated_records = 0;
    for (const double g : set.group) treated_records += g == 1.0;
    const int64_t records = static_cast<int64_t>(set.group.size());
    const std::string after =
        set.rows_dropped == 0 ? std::string()
                              : " after " + std::to_string(set.rows_dropped) +
                                    (set.rows_dropped == 1 ? " row was" : " rows were") + " dropped for missing values";
    if (records == 0) {
      fail(set, "no record is left" + after);
    } else if (treated_records == 0) {
      fail(set, "no record is left in the treated group (" + column_name(group) + " " +
                    shown_value(options.treated_value) + ")" + after);
    } else if (treated_records == records) {
      fail(set, "no record is left in the control group (" + column_name(group) + " " +
                    (control ? shown_value(control->text) : "other than " + shown_value(options.treated_value)) +
                    ")" + after);
    }
  }
};

}  // namespace

table_read read_table(std::string_view text, std::string_view source, const table_options& options) {
  table_read out;
  const std::string reading = "reading " + std::string(source);
  csv_rows split;
  std::string reason;
  if (!split_rows(text, options.delimiter, split, reason)) {
    out.failure = read_failure{reading, reason};
    return out;
  }
  table_reading t(source, options, std::move(split.rows));
  if (t.rows.empty()) {
    out.failure = read_failure{reading, "it holds no header line"};
    return out;
  }
  if (t.rows.size() == 1) {
    out.failure = read_failure{reading, "it holds a header but no rows"};
    return out;
  }
  if (!t.find_columns() || !t.rows_complete()) {
    out.failure = read_failure{reading, t.reason};
    return out;
  }
  if (!t.settle_groups() || !t.settle_status()) {
    out.failure = read_failure{"checking " + std::string(source), t.reason};
    return out;
  }

  std::map<std::string, size_t> set_of_value;
  std::vector<std::map<std::string, int32_t>> labels;
  for (size_t r = 1; r < t.rows.size(); ++r) {
    std::string by_value;
    if (t.by) {
      by_value = t.rows[r].fields[*t.by];
      if (is_missing(by_value)) {
        if (options.drop_missing) {
          ++out.rows_without_by_value;
          continue;
        }
        out.failure = read_failure{"checking " + std::string(source),
                                   t.where(r, *t.by) + shown_value(by_value) +
                                       " is a missing value; --drop-missing leaves such rows out"};
        out.data_sets.clear();
        return out;
      }
    }
    const auto [at, fresh] = set_of_value.try_emplace(by_value, out.data_sets.size());
    if (fresh) {
      out.data_sets.emplace_back();
      out.data_sets.back().by_value = by_value;
      labels.emplace_back();
    }
    t.take_row(r, out.data_sets[at->second], labels[at->second]);
  }
  if (out.data_sets.empty()) {
    out.failure = read_failure{"checking " + std::string(source),
                               t.column_name(*t.by) + ": every row has a missing value there (" +
                                   std::to_string(out.rows_without_by_value) + " rows dropped)"};
    return out;
  }
  for (table_data_set& set : out.data_sets) t.check_groups(set);
  return out;
}
