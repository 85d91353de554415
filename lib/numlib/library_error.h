// The numerical library's error report: every routine that fails fills one of
// these (the library's public library_error), and a front end alone shows it
// (type, code, routine, text) and stops.
#pragma once

#include "wlrci.h"

using library_error = wlrci::library_error;
using wlrci::terminal_error_message;
