// Three passes over the rows split by csv_rows: the columns are found from the
// header, the group codes and then the status codes are settled from every row
// of the table (but rows of further groups), then each row goes to the data set
// of its by value, or is counted as left out.
#include "input/table_reader.h"

#include <cmath>
#include <map>

#include "input/answers.h"
#include "input/csv_rows.h"
#include "input/format_detection.h"
#include "input/value_codes.h"

namespace {

// Values of one column counted in order of first appearance; equal numbers
// ("2", "2.0") are one value.
struct value_count {
  std::string text;  // as first written
  int64_t rows = 0;
  // Index into the table's rows, where the header is 0, so a counted value has at least 1 here;
  // messages use it to point at the value's first appearance.
  size_t first_row = 0;
};

// The vector keeps the order of first appearance and the text as first written; the map only finds
// a value's place in it by its key.
struct value_counts {
  std::vector<value_count> values;
  std::map<std::string, size_t> index;
  void add(std::string_view field, size_t row) {
    // The vector's size is the place a new value will take; for a known key it is ignored and the
    // stored place is returned. Rows holding "2", "1", "2.0" give two values: "2" with 2 rows,
    // first at row 1, and "1" with 1 row.
    const auto [at, fresh] = index.try_emplace(value_key(field), values.size());
    if (fresh) values.push_back({std::string(field), 0, row});
    ++values[at->second].rows;
  }
};

// "'1' in 138 rows, '2' in 90", cut after a dozen values.
std::string listing(const std::vector<value_count>& values) {
  // Only the first entry carries the word "row" or "rows". Fourteen values are shown as twelve
  // followed by ", and 2 more".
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

// Decides whether a column choice is a position. A sign, a blank or a decimal point makes it a
// name, and so does empty text, which find_column handles before asking.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// How a column was chosen, for a message that explains a clash.
enum class chosen_by { name_given, position_given, own_name, default_position };

struct table_reading {
  std::string_view source;
  const table_options& options;
  std::vector<std::string> names;  // the header
  std::vector<csv_row> rows;       // the header first; data rows hold the used columns only
  std::vector<size_t> slot_of;     // each column's slot in a data row's fields
  size_t time = 0, status = 0, group = 0;
  chosen_by time_how{}, status_how{}, group_how{};
  std::string event_text = "1";  // the event value in force
  std::vector<std::string> notices;
  std::optional<size_t> by;
  std::vector<size_t> strata;
  std::vector<bool> numeric_stratum;  // for each strata column: its values compared as numbers
  code_value event, treated;
  // Stays empty when the table holds no group but the treated one; check_groups then reports the
  // absent control group.
  std::optional<code_value> control;
  std::string reason;

  table_reading(std::string_view source_name, const table_options& chosen) : source(source_name), options(chosen) {}

  const std::vector<std::string>& header() const { return names; }
  // Row r's field in column (r >= 1).
  const std::string& field(size_t r, size_t column) const { return rows[r].fields[slot_of[column]]; }

  // Told the header: finds the columns and keeps those alone in the data rows.
  bool choose_columns(const std::vector<std::string>& header_names, std::vector<size_t>& slots) {
    // Kept apart from rows because the columns are looked up, and messages about them written,
    // before any row has been handed over.
    names = header_names;
    if (!find_columns()) return false;
    // A column may be used twice, for example as both status and stratum, and gets one slot at its
    // first use. With five columns, time 0, status 1, group 3 and stratum 1, the slots become 0,
    // 1, no_slot, 2, no_slot. field() may be asked only for columns listed here, since the others
    // have no slot to index with.
    std::vector<size_t> used = {time, status, group};
    if (by) used.push_back(*by);
    used.insert(used.end(), strata.begin(), strata.end());
    slots.assign(names.size(), no_slot);
    size_t next = 0;
    for (const size_t column : used) {
      if (slots[column] == no_slot) slots[column] = next++;
    }
    slot_of = slots;
    return true;
  }

  std::string column_name(size_t column) const {
    const std::string& name = header()[column];
    return name.empty() ? "column " + std::to_string(column + 1) : "column \"" + shown(name) + "\"";
  }
  // "row 4 (line 5), column "time": "
  std::string where(size_t row, size_t column) const {
    // The row number leaves out the header, which is rows[0]. The line number is stored with the
    // row because comment lines and quoted line ends make the two drift apart.
    return "row " + std::to_string(row) + " (line " + std::to_string(rows[row].line) + "), " +
           column_name(column) + ": ";
  }

  // "'inst', 'time', 'status', ...": the header's names, the first 20.
  std::string header_names() const {
    const std::vector<std::string>& names = header();
    std::string text;
    for (size_t c = 0; c < names.size() && c < 20; ++c) text += (c > 0 ? ", " : "") + shown_value(names[c]);
    if (names.size() > 20) text += ", ...";
    return text;
  }

  // Without a choice: the column named as the option ("time" for --time), or
  // else, when no column has that name, the one at default_position; a name
  // that several columns have is refused, given or not.
  bool find_column(const std::string& choice, size_t default_position, const char* option, size_t& column,
                   chosen_by* how = nullptr) {
    const std::vector<std::string>& names = header();
    // Returns true in every case, so that a successful branch can record how the column was found
    // and return in one statement. --by and --strata pass no place for the record.
    const auto chosen = [how](chosen_by way) {
      if (how != nullptr) *how = way;
      return true;
    };
    if (choice.empty()) {
      // Drops the two dashes: "--time" looks for a column named "time".
      const std::string_view own_name = std::string_view(option).substr(2);
      std::vector<size_t> named;
      for (size_t c = 0; c < names.size(); ++c) {
        if (names[c] == own_name) named.push_back(c);
      }
      // Exactly one match is needed. None falls through to the default position, but several are
      // refused, since picking the first or the default would silently read a column the user may
      // not mean.
      if (named.size() == 1) {
        column = named[0];
        return chosen(chosen_by::own_name);
      }
      if (named.size() > 1) {
        reason = std::string(option) + " not given: columns " + std::to_string(named[0] + 1) + " and " +
                 std::to_string(named[1] + 1) + " are both named " + shown_value(own_name) +
                 ", the name it takes by default; give " + option + " the position of the one to use";
        return false;
      }
    }
    if (choice.empty() || all_digits(choice)) {
      // Ten digits or more become position 0, which the range test below refuses with the ordinary
      // message; without this std::stoul could throw on a long number. In a header of four columns
      // "3" gives index 2, while "0" and "5" are refused.
      const size_t position = choice.empty() ? default_position
                              : choice.size() > 9 ? 0 : std::stoul(choice);
      if (position >= 1 && position <= names.size()) {
        column = position - 1;
        return chosen(choice.empty() ? chosen_by::default_position : chosen_by::position_given);
      }
      reason = std::string(option) + " " + (choice.empty() ? std::to_string(default_position) + " (the default)" : choice) +
               ": the header has " + std::to_string(names.size()) + " column" +
               (names.size() == 1 ? "" : "s") + ", counted from 1";
      if (names.size() == 1) reason += "; columns are separated by commas or tabs, not blanks";
      return false;
    }
    // The comparison is exact, including case and blanks. A column whose name is made of digits
    // only never gets here, as such a choice was taken as a position above, so it can be reached
    // by position alone.
    std::vector<size_t> found;
    for (size_t c = 0; c < names.size(); ++c) {
      if (names[c] == choice) found.push_back(c);
    }
    if (found.size() == 1) {
      column = found[0];
      return chosen(chosen_by::name_given);
    }
    if (found.empty()) {
      reason = std::string(option) + " " + shown_value(choice) + ": no column has that name; the header holds " +
               header_names();
    } else {
      reason = std::string(option) + " " + shown_value(choice) + ": columns " + std::to_string(found[0] + 1) +
               " and " + std::to_string(found[1] + 1) + " have that name; give the position instead";
    }
    return false;
  }

  // Stops at the first column that cannot be found, leaving its message in reason. Only time,
  // status and group must differ from one another; the --by and --strata columns may repeat any
  // column.
  bool find_columns() {
    const table_options& o = options;
    if (!find_column(o.time_column, 1, "--time", time, &time_how) ||
        !find_column(o.status_column, 2, "--status", status, &status_how) ||
        !find_column(o.group_column, 3, "--group", group, &group_how)) {
      return false;
    }
    struct role {
      const char* name;  // "time", as the option is named
      size_t column;
      chosen_by how;
    };
    const role roles[] = {{"time", time, time_how}, {"status", status, status_how}, {"group", group, group_how}};
    // "the group column by position 3, the default, as no column is named 'group'"
    const auto how_chosen = [](const role& r) {
      const std::string option = std::string("--") + r.name;
      switch (r.how) {
        case chosen_by::name_given: return "the " + std::string(r.name) + " column as " + option + " names it";
        case chosen_by::position_given: return "the " + std::string(r.name) + " column as " + option + " places it";
        case chosen_by::own_name: return "the " + std::string(r.name) + " column by its name";
        case chosen_by::default_position: break;
      }
      // Reached for default_position alone, and find_column uses that only after finding no column
      // of the option's own name, so the wording holds.
      return "the " + std::string(r.name) + " column by position " + std::to_string(r.column + 1) +
             ", the default, as no column is named " + shown_value(r.name);
    };
    // Compares each pair once. The clash can arise with no option given: for the header
    // "group,age,status" no column is named "time", so time takes position 1, which group has
    // already by its name.
    for (size_t a = 0; a < 3; ++a) {
      for (size_t b = a + 1; b < 3; ++b) {
        if (roles[a].column == roles[b].column) {
          reason = "the " + std::string(roles[a].name) + " and the " + roles[b].name + " would both be " +
                   column_name(roles[a].column) + " (" + how_chosen(roles[a]) + ", " + how_chosen(roles[b]) +
                   "); choose the columns with --time, --status and --group, by name or position; the header "
                   "holds " + header_names();
          return false;
        }
      }
    }
    if (o.by_column) {
      // Default position 0 is out of range for every header, so an empty choice can only succeed
      // through a column named "by"; there is no position to fall back on.
      size_t column = 0;
      if (!find_column(*o.by_column, 0, "--by", column)) return false;
      by = column;
    }
    for (const std::string& choice : o.strata_columns) {
      size_t column = 0;
      if (!find_column(choice, 0, "--strata", column)) return false;
      // The order in which the columns were given is kept, and both stratum_label and stratum_key
      // follow it.
      strata.push_back(column);
    }
    return true;
  }

  // Must pass before field() is used, because a short row may lack a slot. It compares
  // field_count, which includes fields that were not kept, so a row that is too long or too short
  // only in unused columns is refused as well.
  bool rows_complete() {
    const size_t columns = header().size();
    for (size_t r = 1; r < rows.size(); ++r) {
      if (rows[r].field_count != columns) {
        reason = "row " + std::to_string(r) + " (line " + std::to_string(rows[r].line) + ") has " +
                 std::to_string(rows[r].field_count) + " field" + (rows[r].field_count == 1 ? "" : "s") +
                 ", but the header has " + std::to_string(columns) + " columns";
        return false;
      }
    }
    return true;
  }

  // A row of a further group is left out whatever it holds.
  bool further_group(const std::string& g) const {
    // Valid only once settle_groups has run. A missing group is not a further group, so that
    // take_row handles it as a missing value. With treated 1 and control 0, "2" is a further group
    // and "1" and "0" are not.
    return !is_missing(g) && !matches(treated, g) && !(control && matches(*control, g));
  }

  // Missing values are not counted, but a row that take_row later drops for a missing value in
  // another column still is. skip_further_groups needs the group codes, so it must be false while
  // settle_groups is still finding them.
  value_counts count_values(size_t column, bool skip_further_groups) const {
    value_counts counts;
    for (size_t r = 1; r < rows.size(); ++r) {
      const std::string& value = field(r, column);
      if (is_missing(value) || (skip_further_groups && further_group(field(r, group)))) continue;
      counts.add(value, r);
    }
    return counts;
  }

  // The event value and at most one other: the censored one. Without --event
  // the event is 1, but a column holding exactly the values 1 and 2, or 2
  // alone, is coded as survival's Surv() codes it (2 the event), and the reader
  // is told so.
  bool settle_status() {
    const value_counts counts = count_values(status, true);
    if (options.event_value) {
      event_text = *options.event_value;
    } else if (counts.values.size() == 1 && matches(make_code("2"), counts.values[0].text)) {
      // survival's Surv() subtracts 1 from a status whose largest value is 2.
      event_text = "2";
      notices.push_back(std::string(source) + ", " + column_name(status) +
                        ": every value is 2 and --event is not given, so every record is taken as an event, "
                        "as survival's Surv() reads a status whose values are 1 and 2; --event 1 takes them "
                        "as censored");
    } else if (counts.values.size() == 2) {
      const code_value one = make_code("1"), two = make_code("2");
      const bool one_two = (matches(one, counts.values[0].text) && matches(two, counts.values[1].text)) ||
                           (matches(two, counts.values[0].text) && matches(one, counts.values[1].text));
      if (one_two) {
        event_text = "2";
        notices.push_back(std::string(source) + ", " + column_name(status) +
                          ": the values are 1 and 2 and --event is not given, so 2 is taken as the event and 1 "
                          "as censored, as survival's Surv() codes them; --event 1 takes 1 as the event");
      }
    }
    event = make_code(event_text);
    const value_count* censored = nullptr;
    for (const value_count& value : counts.values) {
      if (matches(event, value.text)) continue;
      if (censored == nullptr) {
        censored = &value;
        continue;
      }
      reason = where(value.first_row, status) + shown_value(value.text) +
               " is neither the event value (--event " + event_text +
               ") nor the one other value " + shown_value(censored->text) +
               " that would mean censored (values found: " + listing(counts.values) + ")";
      return false;
    }
    return true;
  }

  // Runs before settle_status, which relies on these codes to skip further groups. Here all groups
  // are counted, so that a third one is noticed and the messages can list what the column holds.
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
      // Two numbers are compared by value and two labels by their text; a number and a label are
      // never the same. Thus --treated 2 with --control 2.0 is refused, as both would choose the
      // same rows.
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
    // Without --control the only other group becomes the control. A third is refused here rather
    // than left out, because nothing tells which of the two was meant.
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
    // With the treated group alone, control stays empty and the reading goes on; the failure is
    // then reported by check_groups for each data set.
    if (other != nullptr) control = make_code(other->text);
    return true;
  }

  // "sex=1, ph.ecog=0", for people: strata are told apart by their values
  // (stratum_key), not by this text, which two strata may share.
  std::string stratum_label(size_t r) const {
    std::string label;
    for (size_t k = 0; k < strata.size(); ++k) {
      const std::string& name = header()[strata[k]];
      label += (k > 0 ? ", " : "") + (name.empty() ? "column " + std::to_string(strata[k] + 1) : name) + "=" +
               field(r, strata[k]);
    }
    return label;
  }
  // A strata column whose every present value is a number compares them as
  // numbers ("1", "1.0", "01" and "1e0" are one stratum, as R's read.csv makes
  // them); any other compares them as text.
  void settle_strata_kinds() {
    for (const size_t column : strata) {
      bool numeric = true;
      for (size_t r = 1; r < rows.size() && numeric; ++r) {
        const std::string& value = field(r, column);
        if (is_missing(value)) continue;
        const std::optional<double> x = number_value(value);
        numeric = x && !std::isnan(*x);
      }
      numeric_stratum.push_back(numeric);
    }
  }
  std::vector<std::string> stratum_key(size_t r) const {
    std::vector<std::string> key;
    for (size_t k = 0; k < strata.size(); ++k) {
      const std::string& value = field(r, strata[k]);
      key.push_back(numeric_stratum[k] ? value_key(value) : value);
    }
    return key;
  }

  std::string checking(const table_data_set& set) const {
    std::string text = "checking " + std::string(source);
    if (by) text += ", " + column_name(*by) + " " + shown_value(set.by_value);
    return text;
  }

  void fail(table_data_set& set, std::string why) const {
    set.failure = input_failure{checking(set), std::move(why)};
    set.time.clear();
    set.status.clear();
    set.group.clear();
    set.stratum.clear();
    set.stratum_labels.clear();
  }

  // One row into its data set, or counted as left out.
  void take_row(size_t r, table_data_set& set, std::map<std::vector<std::string>, int32_t>& labels) const {
    ++set.rows_read;
    if (set.failure) return;
    const std::string& g = field(r, group);
    if (further_group(g)) {
      ++set.rows_other_groups;
      return;
    }
    std::vector<size_t> used = {time, status, group};
    used.insert(used.end(), strata.begin(), strata.end());
    for (const size_t column : used) {
      if (!is_missing(field(r, column))) continue;
      if (options.drop_missing) {
        ++set.rows_dropped;
      } else {
        fail(set, where(r, column) + shown_value(field(r, column)) +
                      " is a missing value; --drop-missing leaves such rows out");
      }
      return;
    }
    const std::optional<double> t = number_value(field(r, time));
    if (!t) {
      const std::string range = range_problem(field(r, time));
      fail(set, where(r, time) + shown_value(field(r, time)) + " " + (range.empty() ? "is not a number" : range));
      return;
    }
    // A time of 0 is a time (the classic arithmetic refuses it in the analysis).
    if (!std::isfinite(*t) || !(*t >= 0.0)) {
      fail(set, where(r, time) + shown_value(field(r, time)) + " is not a finite time of 0 or more");
      return;
    }
    set.time.push_back(*t);
    set.status.push_back(matches(event, field(r, status)) ? 1.0 : 0.0);
    set.group.push_back(matches(treated, g) ? 1.0 : 0.0);
    if (!strata.empty()) {
      const auto [at, fresh] = labels.try_emplace(stratum_key(r), static_cast<int32_t>(set.stratum_labels.size()));
      if (fresh) set.stratum_labels.push_back(stratum_label(r));
      set.stratum.push_back(at->second);
    }
  }

  // settle_groups looked at the table as a whole, but a single --by value may hold only treated
  // records, or lose its last control record to --drop-missing, so each data set is tested again
  // once all rows are in.
  void check_groups(table_data_set& set) const {
    if (set.failure) return;
    int64_t treated_records = 0;
    // The exact comparison is sound because take_row stores nothing but 1.0 and 0.0.
    for (const double g : set.group) treated_records += g == 1.0;
    const int64_t records = static_cast<int64_t>(set.group.size());
    const std::string after =
        set.rows_dropped == 0 ? std::string()
                              : " after " + std::to_string(set.rows_dropped) +
                                    (set.rows_dropped == 1 ? " row was" : " rows were") + " dropped for missing values";
    // The empty set is tested first; with no records the treated count is 0 too, and the message
    // would blame the treated group alone.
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
  table_reading t(source, options);
  const column_choice choose = [&t](const std::vector<std::string>& header, std::vector<size_t>& slots,
                                    std::string& why) {
    if (t.choose_columns(header, slots)) return true;
    why = t.reason;
    return false;
  };
  if (!split_rows(without_byte_order_mark(text), options.delimiter, split, reason, choose)) {
    out.failure = input_failure{reading, reason};
    return out;
  }
  t.rows = std::move(split.rows);
  if (t.rows.empty()) {
    out.failure = input_failure{reading, "it holds no header line"};
    return out;
  }
  if (t.rows.size() == 1) {
    out.failure = input_failure{reading, "it holds a header but no rows"};
    return out;
  }
  if (!t.rows_complete()) {
    out.failure = input_failure{reading, t.reason};
    return out;
  }
  if (!t.settle_groups() || !t.settle_status()) {
    out.failure = input_failure{"checking " + std::string(source), t.reason};
    return out;
  }
  out.notices = t.notices;
  t.settle_strata_kinds();

  std::map<std::string, size_t> set_of_value;
  std::vector<std::map<std::vector<std::string>, int32_t>> labels;
  for (size_t r = 1; r < t.rows.size(); ++r) {
    std::string by_value;
    if (t.by) {
      by_value = t.field(r, *t.by);
      if (is_missing(by_value)) {
        if (options.drop_missing) {
          ++out.rows_without_by_value;
          continue;
        }
        out.failure = input_failure{"checking " + std::string(source),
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
    out.failure = input_failure{"checking " + std::string(source),
                               t.column_name(*t.by) + ": every row has a missing value there (" +
                                   std::to_string(out.rows_without_by_value) + " rows dropped)"};
    return out;
  }
  for (table_data_set& set : out.data_sets) t.check_groups(set);
  return out;
}
