#include "input/value_codes.h"

#include "input/answers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

std::optional<double> number_value(std::string_view field) {
  // std::from_chars takes a '-' but no '+'.
  if (!field.empty() && field[0] == '+') {
    field.remove_prefix(1);
    // Without this check "+-5" would read as -5, since from_chars accepts the minus left behind.
    if (!field.empty() && field[0] == '-') return std::nullopt;
  }
  if (field.empty()) return std::nullopt;
  double x = 0.0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), x);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return x;
}

std::string range_problem(std::string_view field) {
  if (!field.empty() && field[0] == '+') field.remove_prefix(1);
  double x = 0.0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), x);
  if (error != std::errc::result_out_of_range || end != field.data() + field.size()) return {};
  // from_chars reports a range error only where the nearest double is 0 or infinite.
  const std::string copy(field);
  const double rounded = std::strtod(copy.c_str(), nullptr);
  return rounded == 0.0 ? "is too small for double precision: it would be read as 0"
                        : "is too large for double precision: it would be read as infinity";
}

bool is_missing(std::string_view field) { return field.empty() || field == "NA" || field == "."; }

code_value make_code(std::string_view text) {
  code_value code{std::string(text), number_value(text)};
  // NaN equals nothing, itself included, so a code "nan" is matched as text.
  if (code.number && std::isnan(*code.number)) code.number.reset();
  return code;
}

bool matches(const code_value& code, std::string_view field) {
  if (code.number) {
    const std::optional<double> x = number_value(field);
    return x && *x == *code.number;
  }
  return field == code.text;
}

std::string value_key(std::string_view field) {
  const std::optional<double> x = number_value(field);
  // The prefix keeps text and number keys apart: "1", "+1" and "1.0" all give "n1", while "1a"
  // gives "t1a".
  std::string key(1, 't');
  if (!x || std::isnan(*x)) return key.append(field);
  char buffer[64];
  // -0 and 0 are one value.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, *x == 0.0 ? 0.0 : *x);
  key[0] = 'n';
  return key.append(buffer, result.ptr);
}

std::string shown_value(std::string_view field) {
  std::string text = "'";
  text += shown(field);
  text += '\'';
  return text;
}
