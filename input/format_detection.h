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
// bare numbers as soon as that line holds enough_numbers numbers.
data_layout detect_layout(std::string_view text, bool complete, int64_t enough_numbers);

// Turns every comment line of a bare-number file into blanks as the file arrives
// in pieces, so that the number reader never sees it; line ends are kept.
struct comment_blanker {
  bool at_line_start = true;
  bool in_comment = false;
  void apply(std::string& piece);
};
