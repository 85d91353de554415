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
#include "search/coarse_search.h"
#include "search/fine_grid.h"

namespace {

// Reads the data until its end, or until it holds more numbers than the largest
// accepted sample needs, or a token that is no number (the read then says so):
// nothing past that can change the outcome, and an endless input is not taken in.
bool read_data_text(const std::string& path, std::string& text, number_scan& scan,
                    std::string& reason) {
  const bool from_stdin = path == "-";
  const int fd = from_stdin ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  const int64_t most = 3 * static_cast<int64_t>(score_capacity);
  char buffer[1 << 16];
  bool ok = true;
  while (!scan_settled(scan, most + 1)) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      reason = std::strerror(errno);
      ok = false;
      break;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
    scan_numbers(scan, std::string_view(buffer, static_cast<size_t>(got)));
  }
  if (!from_stdin) close(fd);
  return ok;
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

}  // namespace

bool load_data(const std::string& path, scripted_data& data, input_failure& failure) {
  data.source = path == "-" ? "standard input" : path;
  const std::string reading = "reading " + data.source;
  const std::string checking = "checking " + data.source;
  std::string text, reason;
  number_scan scan;
  if (!read_data_text(path, text, scan, reason)) {
    failure = {reading, reason};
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
  if (!total_accepted(records)) {
    failure = {checking, records == 0 ? std::string("it holds no records")
                                      : "it holds " + std::to_string(records) + " records; at most " +
                                            std::to_string(score_capacity) + " are accepted"};
    return false;
  }
  run_context checked;
  checked.n = static_cast<int32_t>(records);
  for (int64_t i = 0; i < records; ++i) {
    checked.time.push_back(numbers[3 * i]);
    checked.status.push_back(numbers[3 * i + 1]);
    checked.group.push_back(numbers[3 * i + 2]);
  }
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
