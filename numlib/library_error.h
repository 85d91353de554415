// The numerical library's error report: every routine that fails fills one of
// these, and the driver alone shows it (type, code, routine, text) and stops.
#pragma once

#include <string>

struct library_error {
  int code = 0;  // 0: no error
  std::string routine;
  std::string text;  // with its values filled in
};

// " *** TERMINAL ERROR <code> from <routine>.  <text>"
std::string terminal_error_message(const library_error& error);
