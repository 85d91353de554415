// What the reader of a table with a header is told: which columns hold the
// time, the status and the group, what the codes mean, and what to do with
// missing values. Columns are given by name or by 1-based position; a text made
// of digits only is always a position.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class delimiter_choice { automatic, comma, tab };

struct table_options {
  delimiter_choice delimiter = delimiter_choice::automatic;
  // Empty: the column named "time" ("status", "group") if there is one,
  // otherwise the first (second, third).
  std::string time_column, status_column, group_column;
  // The status value of an event; the one other status value present is censored.
  // Not given: 1, except that a status column holding exactly the values 1 and 2
  // is read as survival's Surv() reads it, 2 the event and 1 censored.
  std::optional<std::string> event_value;
  // The group value of group 1 (treated); a number matches every spelling of
  // that number ("2" matches "2", "2.0", "2e0"), a label matches its exact text.
  std::string treated_value = "1";
  // The group value of group 0 (control); without it the one other group present.
  std::optional<std::string> control_value;
  bool drop_missing = false;  // leave out rows with a missing value in a used column
  std::optional<std::string> by_column;  // one data set per value, in order of first appearance
  std::vector<std::string> strata_columns;  // their values together label a stratum

  bool operator==(const table_options&) const = default;
};
