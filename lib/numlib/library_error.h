// The numerical library's error report: every routine that fails fills one of
// these (its code, its name and the text with its values filled in). The
// library hands it on as its public library_error (lib/include/wlrci.h), and a
// front end alone shows it and stops.
#pragma once

#include <string>

namespace wlrci::detail {

struct routine_error {
  int code = 0;  // 0: no error
  std::string routine;
  std::string text;
};

}  // namespace wlrci::detail
