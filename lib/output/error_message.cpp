// The numerical library's terminal error line, as every front end shows it.
#include "wlrci.h"

namespace wlrci {

std::string terminal_error_message(const library_error& error) {
  return " *** TERMINAL ERROR " + std::to_string(error.code) + " from " + error.routine + ".  " +
         error.text;
}

}  // namespace wlrci
