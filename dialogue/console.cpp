/*
 * Writes prompts and reads answers on the standard streams, with line_open as the shared record of
 * a prompt whose line has not ended. console_start comes first, because interactive decides
 * whether a read answer also closes that line.
 */
#include "dialogue/console.h"

#include <cstdio>

#include <unistd.h>

void console_start(console_state& con) {
  con.interactive = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  con.line_open = false;
}

void console_end_line(console_state& con) {
  if (con.line_open) {
    std::fputc('\n', stdout);
    con.line_open = false;
  }
  std::fflush(stdout);
}

void console_line(console_state& con, std::string_view text) {
  console_end_line(con);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  con.line_open = true;
}

console_read console_read_line(console_state& con, std::string& line) {
  line.clear();
  for (;;) {
    const int c = std::getchar();
    if (c == EOF) {
      if (line.empty()) return console_read::end;
      break;  // a last line without its line end
    }
    if (c == '\n') break;
    // The test comes before the append, so exactly 4096 characters still pass. The rest of a
    // longer line stays unread.
    if (line.size() == longest_answer) return console_read::too_long;
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // On a terminal the user's Enter has already ended the prompt's line.
  if (con.interactive) con.line_open = false;
  return console_read::line;
}

void console_stop_message(console_state& con) {
  console_end_line(con);
  std::fputs("Stop - Program terminated.\n", stdout);
  std::fflush(stdout);
}
