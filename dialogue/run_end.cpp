#include "dialogue/run_end.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

void close_data(dialogue_run& run) {
  if (run.data_fd >= 0) close(run.data_fd);
  run.data_fd = -1;
}

// The run's records put in place, before anything more reaches the console.
void finish_files(dialogue_run& run) {
  close_data(run);
  std::string reason;
  if (!result_finish(run.result, reason)) fail_run(run, "writing result.txt", reason);
}

}  // namespace

void stop_run(dialogue_run& run, int status) {
  finish_files(run);
  console_stop_message(run.console);
  std::exit(status);
}

void end_run(dialogue_run& run) {
  finish_files(run);
  std::fflush(stdout);
  std::exit(0);
}

void fail_run(dialogue_run& run, std::string_view operation, std::string_view reason) {
  console_end_line(run.console);
  std::fprintf(stderr, "wlrci: %.*s\n", static_cast<int>(operation.size()), operation.data());
  std::fprintf(stderr, "wlrci: %.*s\n", static_cast<int>(reason.size()), reason.data());
  close_data(run);
  result_discard(run.result);
  std::exit(1);
}

void library_stop(dialogue_run& run, const wlrci::library_error& error) {
  const std::string message = wlrci::terminal_error_message(error);
  finish_files(run);
  console_line(run.console, message);
  stop_run(run, 1);
}

void write_record(dialogue_run& run, std::string_view record) {
  std::string reason;
  if (!result_write(run.result, record, reason)) fail_run(run, "writing result.txt", reason);
}
