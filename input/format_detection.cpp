// A token is what lies between the separators of bare-number files (blank, tab,
// comma, CR, LF, FF, VT); the number test is the bare-number reader's own, so no
// file it read before is taken for a table.
#include "input/format_detection.h"

#include "input/answers.h"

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
      while (i < line.size() && is_token_separator(line[i])) ++i;
      if (i == line.size()) break;
      size_t stop = i;
      while (stop < line.size() && !is_token_separator(line[stop])) ++stop;
      const std::string_view token = line.substr(i, stop - i);
      if (stop < line.size() || line_complete) {
        if (!is_number_token(token)) return data_layout::table;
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
