/*
 * Leaves each written line open, without its newline; the next write, or console_end_line, ends it
 * first, so a prompt and its answer can share a line. console_start must run first, since it sets
 * both flags the others use.
 */
#include "driver/console.h"

#include <cstdio>
#include <iostream>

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

bool console_read_line(console_state& con, std::string& line) {
  if (!std::getline(std::cin, line)) return false;
  // getline removes just the line feed, so CRLF input still carries this byte.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // On a terminal the user's Enter has already ended the prompt's line.
  if (con.interactive) con.line_open = false;
  return true;
}

void console_stop_message(console_state& con) {
  console_end_line(con);
  std::fputs("Stop - Program terminated.\n", stdout);
  std::fflush(stdout);
}
