/*
 * Carries out one interactive analysis: it opens both files, asks for the sample sizes, reads and
 * checks the records, asks for the test, then searches and writes the result lines. The steps
 * share one run_context, which each fills for the next, so their order matters: n must be accepted
 * before the records are read, and n1 is then compared with them. The helpers that end a run are
 * called as if they do not return, so no error code travels back to run().
 */
#include "driver/run.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "driver/answers.h"
#include "driver/report_lines.h"
#include "driver/run_end.h"
#include "search/coarse_search.h"
#include "search/evaluate_shift.h"
#include "search/fine_grid.h"
#include "statistic/scores.h"

namespace {

constexpr const char* data_name = "data.txt";
constexpr const char* result_name = "result.txt";

std::string value_text(double x) {
  char buffer[64];
  // Fifteen significant digits show a typed 0.1 as 0.1, without its binary rounding error.
  std::snprintf(buffer, sizeof buffer, "%.15g", x);
  return buffer;
}

// The next non-blank answer line; the end of input ends the run.
std::string next_answer(run_context& run, const char* what) {
  std::string line;
  for (;;) {
    if (!console_read_line(run.console, line)) {
      fail_run(run, std::string("reading ") + what + " from the console",
               "the console input ended before an answer was given");
    }
    // These are the characters skip_blanks passes over, so a line returned from here still holds
    // something once a parser has skipped its leading blanks.
    if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
  }
}

int32_t ask_whole_number(run_context& run, const char* prompt, const char* what) {
  console_line(run.console, prompt);
  const std::string line = next_answer(run, what);
  int64_t value = 0;
  if (parse_whole_number(line, value) != answer_status::ok) {
    fail_run(run, std::string("reading ") + what + " from the console",
             "the answer '" + line + "' is not a whole number");
  }
  // The cast loses nothing, since parse_whole_number accepts only -2147483648 to 2147483647.
  return static_cast<int32_t>(value);
}

// Gathers the whole file before parsing, because one read can end in the middle of a number. Then
// 3 * n numbers are taken from the front of the text, and whatever follows them is not looked at.
void read_data(run_context& run) {
  std::string text, reason;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(run.data_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail_run(run, "reading data.txt", std::strerror(errno));
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  std::vector<double> numbers;
  if (!read_numbers(text, 3 * static_cast<int64_t>(run.n), numbers, reason)) {
    fail_run(run, "reading data.txt", reason);
  }
  for (int32_t i = 0; i < run.n; ++i) {
    run.time[i] = numbers[3 * i];
    run.status[i] = numbers[3 * i + 1];
    run.group[i] = numbers[3 * i + 2];
  }
}

// The limits the statistic relies on, checked once before the search starts.
void check_data(run_context& run) {
  int32_t treated = 0;
  for (int32_t i = 0; i < run.n; ++i) {
    const std::string record = "record " + std::to_string(i + 1) + ": ";
    // is_number_token lets no written nan or inf through, but a number too large for a double,
    // such as 1e999, leaves strtod as infinity and is refused here.
    if (!std::isfinite(run.time[i]) || !(run.time[i] > 0.0)) {
      fail_run(run, "checking data.txt",
               record + "time " + value_text(run.time[i]) + " is not a positive finite number");
    }
    if (run.status[i] != 0.0 && run.status[i] != 1.0) {
      fail_run(run, "checking data.txt",
               record + "status " + value_text(run.status[i]) + " is neither 0 nor 1");
    }
    if (run.group[i] != 0.0 && run.group[i] != 1.0) {
      fail_run(run, "checking data.txt",
               record + "group " + value_text(run.group[i]) + " is neither 0 nor 1");
    }
    if (run.group[i] == 1.0) ++treated;
  }
  // run() has already held n1 to 1..n - 1, so agreement here also means that both groups hold a
  // record.
  if (treated != run.n1) {
    fail_run(run, "checking data.txt",
             std::to_string(treated) + " records have group 1, but the treatment group was given as " +
                 std::to_string(run.n1));
  }
}

void ask_test_code(run_context& run) {
  console_line(run.console, " Enter the test name :  lgr, gwl, ghn, twr, or flh");
  for (;;) {
    // The dereference relies on next_answer returning no blank line, the one case where
    // parse_test_code gives nothing. A longer word is cut first, so lgrank is taken as lgr.
    run.test_code = *parse_test_code(next_answer(run, "the test name"));
    if (is_test_code(run.test_code)) return;
    console_line(run.console, " Please inter a correct test name");
  }
}

// Percentage change for a shift: 0 gives 0, log 2 gives -50 and -log 2 gives +100. The result
// falls as the shift grows, so the larger shift becomes the smaller percentage.
double effect_percent(double x) { return (std::exp(-x) - 1.0) * 100.0; }

// Where a crossing was never found its fields have no value and show as asterisks.
std::optional<double> shift_field(const crossing& c, bool outer) {
  if (!c.found) return std::nullopt;
  return effect_percent(outer ? c.outer_delta : c.inner_delta);
}
std::optional<double> cdf_field(const crossing& c, bool outer) {
  if (!c.found) return std::nullopt;
  return outer ? c.outer_cdf : c.inner_cdf;
}

void write_interval_lines(run_context& run) {
  struct row {
    std::string_view label;
    const crossing& at_975;
    const crossing& at_025;
    bool outer;
  };
  const row rows[] = {
      {normal_conservative_label, run.normal_975, run.normal_025, true},
      {normal_regular_label, run.normal_975, run.normal_025, false},
      {saddle_conservative_label, run.saddle_975, run.saddle_025, true},
      {saddle_regular_label, run.saddle_975, run.saddle_025, false},
  };
  // End points from the 0.975 crossing first, probabilities from the 0.025 crossing first.
  for (const row& r : rows) {
    write_record(run, interval_record(r.label, run.test_code, shift_field(r.at_975, r.outer),
                                      shift_field(r.at_025, r.outer), cdf_field(r.at_025, r.outer),
                                      cdf_field(r.at_975, r.outer)));
  }
}

void write_edge_notices(run_context& run, const search_result& result) {
  if (result.notices.empty()) return;
  // The value depends on n and n1 alone, so one computation serves all the notices.
  run.mid_p = mid_p_value(run.n, run.n1);
  for (const edge_notice& notice : result.notices) {
    write_list_line(run, {list_text(notice.lower ? lower_support_hit_text : upper_support_hit_text),
                          list_text(run.test_code)});
    write_list_line(run, {list_text(mid_p_text), list_number(run.mid_p)});
    write_list_line(run, {});
  }
}

// The ends of a search that found no interval, each with its line.
void end_if_stopped(run_context& run, search_end end, const search_result& result) {
  // Only an interval lets the caller go on. The other cases have no break: they count on the
  // ending calls not returning, and a return from stop_run or end_run would fall into the next
  // case and write its message too.
  switch (end) {
    case search_end::interval:
      return;
    case search_end::lower_support_stop:
      write_list_line(run, {list_text(lower_support_stop_text)});
      stop_run(run);
    case search_end::upper_support_stop:
      write_list_line(run, {list_text(upper_support_stop_text)});
      stop_run(run);
    case search_end::refused:
      write_list_line(run, {list_text(refusal_text)});
      end_run(run);
    case search_end::unavailable:
      write_list_line(run, {list_text(result.unavailable_message)});
      stop_run(run, 1);
    case search_end::length_error:
      library_stop(run, sort_length_error(run.n));
  }
}

}  // namespace

int run() {
  run_context run;
  console_start(run.console);
  std::string reason;
  if (!open_text_file(data_name, run.data_fd, reason)) fail_run(run, "opening data.txt", reason);
  if (!open_text_file(result_name, run.result.fd, reason)) fail_run(run, "opening result.txt", reason);

  run.n = ask_whole_number(run, " Enter the total # of points", "the total # of points");
  if (run.n < 1 || run.n > score_capacity) {
    fail_run(run, "checking the total # of points",
             "the answer " + std::to_string(run.n) + " is outside 1.." + std::to_string(score_capacity));
  }
  run.n1 = ask_whole_number(run, " Enter # of points in the treatment group",
                            "the # of points in the treatment group");
  // With n = 1 the range is 1..0, so no answer passes and a single record is refused here.
  if (run.n1 < 1 || run.n1 > run.n - 1) {
    fail_run(run, "checking the # of points in the treatment group",
             "the answer " + std::to_string(run.n1) + " is outside 1.." + std::to_string(run.n - 1) +
                 " (both groups need at least one record)");
  }
  allocate_arrays(run);
  read_data(run);
  check_data(run);

  // This reading is not written out; the one taken after the search replaces it. The wait for the
  // test name falls between the two.
  run.elapsed_time = TIMEF(run.timer);
  ask_test_code(run);

  const search_options classic;
  search_result result;
  end_if_stopped(run, coarse_search(run, classic, result), result);
  const search_end end = fine_grid(run, classic, result);
  // The notices go out before the end is acted on, because end_if_stopped may end the run and they
  // would then be missing.
  write_edge_notices(run, result);
  end_if_stopped(run, end, result);
  write_interval_lines(run);

  run.elapsed_time = TIMEF(run.timer);
  write_record(run, elapsed_record(run.elapsed_time));
  stop_run(run);
}
