// Every way a run ends, and the writing of records to "result.txt" (a failed
// write is itself an end). The stop, the quiet end and the library's error put
// the run's records in place before the console's last lines; a failure keeps
// the old result.txt (a file written in place keeps the complete records).
#pragma once

#include <string_view>

#include "dialogue/dialogue_state.h"
#include "wlrci.h"

// The stop message, then the process ends with status.
[[noreturn]] void stop_run(dialogue_run& run, int status = 0);
// Ends the process with status 0 and nothing on the console.
[[noreturn]] void end_run(dialogue_run& run);
// A failed operation: two lines on standard error (the operation, the reason), status 1.
[[noreturn]] void fail_run(dialogue_run& run, std::string_view operation, std::string_view reason);
// A terminal error of the numerical library: its message on the console, the stop
// message, status 1.
[[noreturn]] void library_stop(dialogue_run& run, const wlrci::library_error& error);

void write_record(dialogue_run& run, std::string_view record);
