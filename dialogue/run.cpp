#include "dialogue/run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "dialogue/run_end.h"
#include "input/answers.h"
#include "input/input_checks.h"
#include "report/classic_report.h"
#include "report/report_lines.h"
#include "wlrci.h"

namespace {

constexpr const char* data_name = "data.txt";
constexpr const char* result_name = "result.txt";

// The next non-blank answer line; the end of input ends the run.
std::string next_answer(dialogue_run& run, const char* what) {
  std::string line;
  for (;;) {
    const console_read got = console_read_line(run.console, line);
    if (got == console_read::end) {
      fail_run(run, std::string("reading ") + what + " from the console",
               "the console input ended before an answer was given");
    }
    if (got == console_read::too_long) {
      fail_run(run, std::string("reading ") + what + " from the console",
               "the answer line is longer than " + std::to_string(longest_answer) + " characters");
    }
    if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
  }
}

// The question is put once: an answer that is not a whole number ends the run, while blank lines
// are passed over by next_answer.
int32_t ask_whole_number(dialogue_run& run, const char* prompt, const char* what) {
  console_line(run.console, prompt);
  const std::string line = next_answer(run, what);
  int64_t value = 0;
  if (parse_whole_number(line, value) != answer_status::ok) {
    fail_run(run, std::string("reading ") + what + " from the console",
             "the answer '" + shown(line) + "' is not a whole number");
  }
  return static_cast<int32_t>(value);
}

void read_data(dialogue_run& run) {
  const int64_t count = 3 * static_cast<int64_t>(run.n);
  std::string text, reason;
  char buffer[1 << 16];
  // Reading stops once more text cannot change the read: a file far longer than
  // the numbers needed is not taken into memory whole, nor one that never ends.
  number_scan scan;
  // A pipe is read to its writer's close: opened for reading only, the run
  // holds no writing end that would keep it open.
  if (run.data_deferred && !open_data_pipe(data_name, run.data_fd, reason)) {
    fail_run(run, "opening data.txt", reason);
  }
  while (!scan_settled(scan, count)) {
    const ssize_t got = read(run.data_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail_run(run, "reading data.txt", std::strerror(errno));
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
    scan_numbers(scan, std::string_view(buffer, static_cast<size_t>(got)));
  }
  std::vector<double> numbers;
  if (!read_numbers(text, count, numbers, reason)) {
    fail_run(run, "reading data.txt", reason);
  }
  for (int32_t i = 0; i < run.n; ++i) {
    run.data.time[i] = numbers[3 * i];
    run.data.status[i] = numbers[3 * i + 1];
    run.data.group[i] = numbers[3 * i + 2];
  }
}

void check_data(dialogue_run& run) {
  const std::string problem = record_problem(run.data, run.n1);
  if (!problem.empty()) fail_run(run, "checking data.txt", problem);
}

// Unlike a wrong count, an unknown code is asked for again, until a known one is given or
// next_answer ends the run.
void ask_test_code(dialogue_run& run) {
  console_line(run.console, " Enter the test name :  lgr, gwl, ghn, twr, or flh");
  for (;;) {
    // The dereference needs a value, and parse_test_code gives none only for a blank line, which
    // next_answer never returns.
    run.test_code = *parse_test_code(next_answer(run, "the test name"));
    if (wlrci::is_test_code(run.test_code)) return;
    console_line(run.console, " Please inter a correct test name");
  }
}

// The ends of a search that found no interval, after its records are written.
void end_unless_interval(dialogue_run& run, const wlrci::result& result) {
  switch (result.end) {
    case wlrci::outcome::finished:
      return;
    case wlrci::outcome::lower_support_stop:
    case wlrci::outcome::upper_support_stop:
      stop_run(run);
    case wlrci::outcome::refused:
      end_run(run);
    case wlrci::outcome::length_error:
      library_stop(run, result.error);
    case wlrci::outcome::unavailable:
    case wlrci::outcome::bad_input:
    case wlrci::outcome::failed:
    case wlrci::outcome::no_interval:
      stop_run(run, 1);
  }
  stop_run(run, 1);
}

}  // namespace

int run() {
  dialogue_run run;
  console_start(run.console);
  std::string reason;
  if (!open_data_file(data_name, run.data_fd, run.data_deferred, reason)) {
    fail_run(run, "opening data.txt", reason);
  }
  if (!open_result_file(result_name, run.result, reason)) fail_run(run, "opening result.txt", reason);
  if (same_file(data_name, result_name)) {
    fail_run(run, "opening result.txt",
             "it is data.txt under another name (a link to the same file), and the report would "
             "overwrite the data; make result.txt a file of its own");
  }

  run.n = ask_whole_number(run, " Enter the total # of points", "the total # of points");
  if (!total_accepted(run.n)) {
    fail_run(run, "checking the total # of points",
             "the answer " + std::to_string(run.n) + " is outside 1.." + std::to_string(wlrci::largest_sample));
  }
  run.n1 = ask_whole_number(run, " Enter # of points in the treatment group",
                            "the # of points in the treatment group");
  if (!treatment_size_accepted(run.n, run.n1)) {
    fail_run(run, "checking the # of points in the treatment group",
             "the answer " + std::to_string(run.n1) + " is outside 1.." + std::to_string(run.n - 1) +
                 " (both groups need at least one record)");
  }
  for (std::vector<double>* field : {&run.data.time, &run.data.status, &run.data.group}) {
    field->assign(static_cast<size_t>(run.n), 0.0);
  }
  read_data(run);
  check_data(run);

  run.elapsed_time = TIMEF(run.timer);
  ask_test_code(run);

  wlrci::options classic;
  classic.test = run.test_code;
  classic.rules = wlrci::rule_set::classic;
  classic.threads = threads_from_environment();
  const wlrci::result result = wlrci::analyse(run.data, classic);
  for (const std::string& record : classic_records(result)) write_record(run, record);
  end_unless_interval(run, result);

  run.elapsed_time = TIMEF(run.timer);
  write_record(run, elapsed_record(run.elapsed_time));
  stop_run(run);
}
