// A token is what lies between the separators of bare-number files (blank, tab,
// comma, CR, LF, FF, VT); the number test is the bare-number reader's own, so no
// file it read before is taken for a table.
#include "input/format_detection.h"

#include <algorithm>

#include "input/answers.h"

std::string_view without_byte_order_mark(std::string_view text) {
  return text.substr(0, byte_order_mark.size()) == byte_order_mark ? text.substr(byte_order_mark.size()) : text;
}

data_layout detect_layout(std::string_view text, bool complete, int64_t enough_numbers) {
  return layout_scan{}.next(text, complete, enough_numbers);
}

// Lines are taken one after another from at; a comment line is passed over to
// its line end, a line of tokens until it holds a token that is no number, or
// enough numbers, or ends. A token the text so far ends in may go on, so it is
// judged only by its characters until it is finished.
data_layout layout_scan::next(std::string_view text, bool complete, int64_t enough_numbers) {
  if (at == 0) {
    if (!complete && text.size() < byte_order_mark.size() && byte_order_mark.substr(0, text.size()) == text) {
      return data_layout::undecided;  // it may still become the mark
    }
    if (text.substr(0, byte_order_mark.size()) == byte_order_mark) at = token_checked = byte_order_mark.size();
  }
  while (at < text.size()) {
    if (!in_line) {
      in_line = true;
      comment = text[at] == '#';
      numbers = 0;
    }
    if (comment) {
      const size_t end = text.find('\n', at);
      if (end == std::string_view::npos) {
        at = token_checked = text.size();
        break;
      }
      at = token_checked = end + 1;
      in_line = false;
      continue;
    }
    const char c = text[at];
    if (c == '\n') {
      if (numbers > 0) return data_layout::bare_numbers;
      in_line = false;
      at = token_checked = at + 1;
      continue;
    }
    if (is_token_separator(c)) {
      at = token_checked = at + 1;
      continue;
    }
    size_t stop = std::max(at, token_checked);
    while (stop < text.size() && !is_token_separator(text[stop])) {
      if (!is_number_character(text[stop])) return data_layout::table;
      ++stop;
    }
    if (stop == text.size() && !complete) {
      token_checked = stop;
      return data_layout::undecided;
    }
    if (!is_number_token(text.substr(at, stop - at))) return data_layout::table;
    if (++numbers >= enough_numbers) return data_layout::bare_numbers;
    at = token_checked = stop;
  }
  if (!complete) return data_layout::undecided;
  // A last line without its line end; then only blank and comment lines were
  // met, and the bare-number reader says what is missing.
  return data_layout::bare_numbers;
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
