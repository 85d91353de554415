// The console dialogue. A console line is left open after it is written, so an
// answer is typed directly after its prompt; the line end is written when the
// next console line begins, unless the user's Enter on a terminal has ended it.
#pragma once

#include <string>
#include <string_view>

struct console_state {
  bool line_open = false;
  bool interactive = false;  // standard input and output are both a terminal
};

void console_start(console_state& con);
// Begins a new console line with text and leaves it open.
void console_line(console_state& con, std::string_view text);
// The longest answer line taken in; a longer one (or endless input without a
// line end) is refused rather than read into memory.
inline constexpr size_t longest_answer = 4096;

enum class console_read { line, end, too_long };

// Reads the next input line (without its line end).
console_read console_read_line(console_state& con, std::string& line);
// Ends an open console line and writes "Stop - Program terminated.".
void console_stop_message(console_state& con);
// Ends an open console line, if any (before text on another channel).
void console_end_line(console_state& con);
