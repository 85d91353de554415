// Tells a data file of bare numbers (time, status, group, with no header) from a
// table with a header, by the first line that is neither blank nor a comment
// (a line starting with '#'): made of numbers only, it is bare numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class data_layout { undecided, bare_numbers, table };

// The layout of a file of which text is the start (all of it when complete).
// Undecided while the first line is unfinished and holds only numbers so far;
// bare numbers as soon as that line holds enough_numbers numbers. A UTF-8 byte
// order mark at the start is skipped.
data_layout detect_layout(std::string_view text, bool complete, int64_t enough_numbers);

// The same decision for a file that arrives in pieces, each call given the
// whole text so far: every byte is looked at once, whatever the pieces, so that
// deciding takes time in proportion to the text.
struct layout_scan {
  size_t at = 0;             // the next byte to look at
  bool in_line = false;      // at lies inside a line that is not blank so far
  bool comment = false;      // ... and that line is a comment
  int64_t numbers = 0;       // number tokens on that line so far
  size_t token_checked = 0;  // an unfinished token's bytes checked up to here
  data_layout next(std::string_view text, bool complete, int64_t enough_numbers);
};

// The text without a UTF-8 byte order mark (EF BB BF) at its start, as
// spreadsheet programs write one.
std::string_view without_byte_order_mark(std::string_view text);
inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Turns every comment line of a bare-number file into blanks as the file arrives
// in pieces, so that the number reader never sees it; line ends are kept.
struct comment_blanker {
  bool at_line_start = true;
  bool in_comment = false;
  void apply(std::string& piece);
};
