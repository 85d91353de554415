/*
 * Formats the report from all three fields without checking that code is nonzero.
 */
#include "numlib/library_error.h"

namespace wlrci {

std::string terminal_error_message(const library_error& error) {
  return " *** TERMINAL ERROR " + std::to_string(error.code) + " from " + error.routine + ".  " +
         error.text;
}

}  // namespace wlrci
