// The values of a table's fields: numbers read with std::from_chars, missing
// values, and the codes of the status and group columns, which match either as
// numbers (every spelling of the same double) or as exact text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A field that is one number and nothing else (a leading '+' allowed), or nothing.
std::optional<double> number_value(std::string_view field);

// For a number too small or too large for a double ("1e-400", "1e400"), the
// words that say so ("is too small for double precision: it would be read as
// 0"); empty for any other field. A subnormal value is read as it is.
std::string range_problem(std::string_view field);

// NA, an empty field and "." stand for a missing value, quoted or not.
bool is_missing(std::string_view field);

// A value given on the command line (--event, --treated, --control): a number
// when it reads as one, otherwise a label.
struct code_value {
  std::string text;
  std::optional<double> number;
};
code_value make_code(std::string_view text);
bool matches(const code_value& code, std::string_view field);

// The key under which equal values are counted together: the number's shortest
// exact form for a number (not NaN), the text itself otherwise.
std::string value_key(std::string_view field);

// A field as a message shows it: quoted, and shown() inside the quotes (cut
// after 40 characters, bytes that are not printable ASCII as \xNN).
std::string shown_value(std::string_view field);
