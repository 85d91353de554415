// A token is what lies between the separators of bare-number files (blank, tab,
// comma, CR, LF, FF, VT); the number test accepts exactly the tokens that the
// bare-number reader accepts, so no file it read before is taken for a table.
#include "input/format_detection.h"

namespace {

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_number_character(char c) {
  return is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e' || c == 'D' ||
         c == 'd';
}

}  // namespace

bool is_bare_number(std::string_view token) {
  size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  size_t digits = 0;
  while (i < token.size() && is_digit(token[i])) ++i, ++digits;
  if (i < token.size() && token[i] == '.') {
    ++i;
    while (i < token.size() && is_digit(token[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < token.size() && (token[i] == 'E' || token[i] == 'e' || token[i] == 'D' || token[i] == 'd')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < token.size() && is_digit(token[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == token.size();
}

data_layout detect_layout(std::string_view text, bool complete, int64_t enough_numbers) {
  size_t at = 0;
  while (at < text.size() || complete) {
    const size_t end = text.find('\n', at);
    const bool line_complete = end != std::string_view::npos || complete;
    const std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (!line.empty() && line[0] == '#') {
      if (!line_complete) return data_layout::undecided;
      if (end == std::string_view::npos) break;
      at = end + 1;
      continue;
    }
    int64_t numbers = 0;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && is_separator(line[i])) ++i;
      if (i == line.size()) break;
      size_t stop = i;
      while (stop < line.size() && !is_separator(line[stop])) ++stop;
      const std::string_view token = line.substr(i, stop - i);
      if (stop < line.size() || line_complete) {
        if (!is_bare_number(token)) return data_layout::table;
        if (++numbers >= enough_numbers) return data_layout::bare_numbers;
      } else {
        for (const char c : token) {
          if (!is_number_character(c)) return data_layout::table;
        }
      }
      i = stop;
    }
    if (!line_complete) return data_layout::undecided;
    if (numbers > 0) return data_layout::bare_numbers;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  // Only blank and comment lines: the bare-number reader says what is missing.
  return complete ? data_layout::bare_numbers : data_layout::undecided;
}

void comment_blanker::apply(std::string& piece) {
  for (char& c : piece) {
    if (in_comment) {
      if (c == '\n') {
        in_comment = false;
        at_line_start = true;
      } else {
        c = ' ';
      }
    } else if (at_line_start && c == '#') {
      in_comment = true;
      c = ' ';
    } else {
      at_line_start = c == '\n';
    }
  }
}
