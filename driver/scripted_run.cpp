// A scripted test runs the classic search with the refusal of t_hat == 0 turned
// off. Its classic "result.txt" text comes from the same search when no shift had
// t_hat == 0 (the two searches then take the same path), and otherwise from a
// classic search of its own, which ends at the first such shift.
#include "driver/scripted_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "driver/answers.h"
#include "driver/classic_report.h"
#include "driver/input_checks.h"
#include "input/format_detection.h"
#include "input/table_reader.h"
#include "search/coarse_search.h"
#include "search/fine_grid.h"

namespace {

// One read of the data into text; got is 0 at its end.
bool read_piece(int fd, std::string& text, size_t& got, std::string& reason) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      return false;
    }
    got = static_cast<size_t>(n);
    text.append(buffer, got);
    return true;
  }
}

// The largest table read: well above 10000 records of any sensible width, and
// a bound on an endless input.
constexpr size_t largest_table = size_t{64} << 20;

struct data_file {
  int fd = -1;
  bool from_stdin = false;
  ~data_file() {
    if (fd >= 0 && !from_stdin) close(fd);
  }
};

// Reads the data until its first line that is not blank or a comment tells bare
// numbers from a table. Bare numbers are then read, with comment lines blanked,
// until their end, or until they hold more numbers than the largest accepted
// sample needs, or a token that is no number (the read then says so): nothing
// past that can change the outcome, and an endless input is not taken in. A
// table is read whole, up to largest_table.
bool read_data_text(const std::string& path, std::string& text, number_scan& scan, data_layout& layout,
                    std::string& reason) {
  data_file file;
  file.from_stdin = path == "-";
  file.fd = file.from_stdin ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  const int64_t most = 3 * static_cast<int64_t>(score_capacity);
  size_t got = 1;
  layout = data_layout::undecided;
  while (layout == data_layout::undecided) {
    if (!read_piece(file.fd, text, got, reason)) return false;
    layout = detect_layout(text, got == 0, most + 1);
    if (layout == data_layout::undecided && text.size() > largest_table) layout = data_layout::table;
  }
  if (layout == data_layout::bare_numbers) {
    comment_blanker blanker;
    blanker.apply(text);
    scan_numbers(scan, text);
    while (got > 0 && !scan_settled(scan, most + 1)) {
      std::string piece;
      if (!read_piece(file.fd, piece, got, reason)) return false;
      blanker.apply(piece);
      text += piece;
      scan_numbers(scan, piece);
    }
    return true;
  }
  while (got > 0) {
    if (text.size() > largest_table) {
      reason = "it is larger than " + std::to_string(largest_table >> 20) +
               " MiB, the largest table read";
      return false;
    }
    if (!read_piece(file.fd, text, got, reason)) return false;
  }
  return true;
}

void prepare_run(run_context& run, const scripted_data& data, std::string_view test_code) {
  run.n = data.n;
  run.n1 = data.n1;
  run.test_code = std::string(test_code);
  allocate_arrays(run);
  run.time = data.time;
  run.status = data.status;
  run.group = data.group;
  take_log_times(run);
}

// While the grid runs: "wlrci: lgr grid 1234 of 6001 points (20%)" on standard
// error, renewed every tenth of a second, and wiped when the grid is done.
struct progress_line {
  std::atomic<int64_t> done{0};
  std::mutex lock;
  std::condition_variable wake;
  bool stopped = false;
  std::thread printer;
};

void show_progress(progress_line& line, std::string code, int64_t total) {
  size_t shown = 0;
  std::unique_lock<std::mutex> hold(line.lock);
  // A grid done within a quarter of a second shows nothing.
  line.wake.wait_for(hold, std::chrono::milliseconds(250), [&line] { return line.stopped; });
  while (!line.stopped) {
    const int64_t done = std::min(line.done.load(std::memory_order_relaxed), total);
    char text[128];
    const int length = std::snprintf(text, sizeof text, "\rwlrci: %s grid %lld of %lld points (%lld%%)",
                                     code.c_str(), static_cast<long long>(done),
                                     static_cast<long long>(total),
                                     static_cast<long long>(100 * done / total));
    std::fputs(text, stderr);
    std::fflush(stderr);
    shown = static_cast<size_t>(length);
    line.wake.wait_for(hold, std::chrono::milliseconds(100));
  }
  if (shown > 0) std::fprintf(stderr, "\r%s\r", std::string(shown - 1, ' ').c_str());
  std::fflush(stderr);
}

void start_progress(progress_line& line, const std::string& code, int64_t total) {
  line.printer = std::thread([&line, code, total] { show_progress(line, code, total); });
}

void stop_progress(progress_line& line) {
  {
    std::lock_guard<std::mutex> hold(line.lock);
    line.stopped = true;
  }
  line.wake.notify_one();
  line.printer.join();
}

std::string classic_search_text(const scripted_data& data, std::string_view test_code, int threads) {
  run_context run;
  prepare_run(run, data, test_code);
  search_options classic;
  classic.threads = threads;
  search_result result;
  search_end end = coarse_search(run, classic, result);
  if (end == search_end::interval) end = fine_grid(run, classic, result);
  // Such a search ends at its first t_hat of 0, so it never reaches an elapsed line.
  return classic_result_text(run, end, result, 0.0);
}

// The checks of the dialogue on the records read, with its messages.
bool accept_records(const std::string& checking, std::vector<double> time, std::vector<double> status,
                    std::vector<double> group, scripted_data& data, input_failure& failure) {
  const int64_t records = static_cast<int64_t>(time.size());
  if (!total_accepted(records)) {
    failure = {checking, records == 0 ? std::string("it holds no records")
                                      : "it holds " + std::to_string(records) + " records; at most " +
                                            std::to_string(score_capacity) + " are accepted"};
    return false;
  }
  run_context checked;
  checked.n = static_cast<int32_t>(records);
  checked.time = std::move(time);
  checked.status = std::move(status);
  checked.group = std::move(group);
  checked.n1 = treated_count(checked);
  const std::string problem = record_problem(checked);
  if (!problem.empty()) {
    failure = {checking, problem};
    return false;
  }
  if (!treatment_size_accepted(checked.n, checked.n1)) {
    failure = {checking, std::string(checked.n1 == 0 ? "no record has" : "every record has") +
                             " group 1; both groups need at least one record"};
    return false;
  }
  data.n = checked.n;
  data.n1 = checked.n1;
  data.time = std::move(checked.time);
  data.status = std::move(checked.status);
  data.group = std::move(checked.group);
  return true;
}

std::string count_text(int64_t count, const char* one, const char* several) {
  return std::to_string(count) + " " + (count == 1 ? one : several);
}

bool load_table(const std::string& text, const table_options& table, scripted_data& data,
                input_failure& failure) {
  const table_read read = read_table(text, data.source, table);
  if (read.failure) {
    failure = {read.failure->operation, read.failure->reason};
    return false;
  }
  // Without --by the reader gives one data set.
  const table_data_set& set = read.data_sets.front();
  if (set.failure) {
    failure = {set.failure->operation, set.failure->reason};
    return false;
  }
  if (!accept_records("checking " + data.source, set.time, set.status, set.group, data, failure)) return false;
  if (set.rows_dropped > 0 || set.rows_other_groups > 0) {
    data.note = count_text(set.rows_read, "row", "rows") + " read";
    if (set.rows_dropped > 0) data.note += ", " + std::to_string(set.rows_dropped) + " dropped for missing values";
    if (set.rows_other_groups > 0) data.note += ", " + std::to_string(set.rows_other_groups) + " in further groups left out";
  }
  return true;
}

}  // namespace

bool load_data(const std::string& path, scripted_data& data, input_failure& failure,
               const table_options& table) {
  data.source = path == "-" ? "standard input" : path;
  const std::string reading = "reading " + data.source;
  const std::string checking = "checking " + data.source;
  std::string text, reason;
  number_scan scan;
  data_layout layout = data_layout::undecided;
  if (!read_data_text(path, text, scan, layout, reason)) {
    failure = {reading, reason};
    return false;
  }
  if (layout == data_layout::table) return load_table(text, table, data, failure);
  if (table != table_options{}) {
    failure = {checking, "it holds bare numbers (time, status, group) with no header line; --time, "
                         "--status, --group, --event, --treated, --control, --drop-missing and "
                         "--delimiter apply to a table with a header"};
    return false;
  }
  // The tokens: those ended by a separator, and one the end of the text ends; past
  // the largest accepted sample one more is enough to refuse it.
  const int64_t most = 3 * static_cast<int64_t>(score_capacity);
  const int64_t count = std::min(scan.complete + (scan.token_length > 0 ? 1 : 0), most + 1);
  std::vector<double> numbers;
  if (!read_numbers(text, count, numbers, reason)) {
    failure = {reading, reason};
    return false;
  }
  if (count > most) {
    failure = {checking, "it holds more than " + std::to_string(score_capacity) +
                             " records; at most " + std::to_string(score_capacity) + " are accepted"};
    return false;
  }
  if (count % 3 != 0) {
    failure = {reading, "it holds " + std::to_string(count) +
                            " numbers, not three (time, status, group) for every record; the last "
                            "record is incomplete"};
    return false;
  }
  const int64_t records = count / 3;
  std::vector<double> time, status, group;
  for (int64_t i = 0; i < records; ++i) {
    time.push_back(numbers[3 * i]);
    status.push_back(numbers[3 * i + 1]);
    group.push_back(numbers[3 * i + 2]);
  }
  return accept_records(checking, std::move(time), std::move(status), std::move(group), data, failure);
}

test_outcome run_test(const scripted_data& data, std::string_view test_code,
                      const scripted_settings& settings) {
  test_outcome out;
  run_context& run = out.run;
  prepare_run(run, data, test_code);
  search_options options;
  options.refuse_zero_t_hat = false;
  options.threads = settings.threads;

  run.elapsed_time = TIMEF(run.timer);
  out.end = coarse_search(run, options, out.result);
  if (out.end == search_end::interval) {
    progress_line line;
    if (settings.progress) {
      const int64_t total = static_cast<int64_t>(grid_steps(run.delta_lo, run.delta_hi)) + 1;
      options.progress = &line.done;
      start_progress(line, run.test_code, total);
    }
    out.end = fine_grid(run, options, out.result);
    if (settings.progress) stop_progress(line);
  }
  run.elapsed_time = TIMEF(run.timer);
  out.elapsed_seconds = run.elapsed_time;

  out.classic_text = out.result.zero_t_hat_shifts == 0
                         ? classic_result_text(run, out.end, out.result, out.elapsed_seconds)
                         : classic_search_text(data, test_code, settings.threads);
  return out;
}

bool finished(const test_outcome& outcome) {
  return outcome.end == search_end::interval || outcome.end == search_end::lower_support_stop ||
         outcome.end == search_end::upper_support_stop;
}

int64_t edge_points(const test_outcome& outcome, bool lower) {
  int64_t count = 0;
  for (const edge_notice& notice : outcome.result.notices) {
    if (notice.lower == lower) ++count;
  }
  return count;
}
