// A scripted test is one analysis under the command line's rules; the classic
// "result.txt" text, when asked for, comes from a classic analysis of its own.
#include "cli/scripted_run.h"

#include <algorithm>
#include <atomic>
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

#include "input/answers.h"
#include "input/input_checks.h"
#include "report/classic_report.h"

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
  const int64_t most = 3 * static_cast<int64_t>(wlrci::largest_sample);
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

// While the grid runs: "wlrci: lgr grid 1234 of 6001 points (20%)" on standard
// error, renewed every tenth of a second, and wiped when the grid is done.
struct progress_line {
  std::atomic<int64_t> done{0}, total{0};
  std::mutex lock;
  std::condition_variable wake;
  bool stopped = false;
  std::thread printer;
};

void show_progress(progress_line& line, std::string code) {
  size_t shown = 0;
  std::unique_lock<std::mutex> hold(line.lock);
  // A grid done within a quarter of a second shows nothing.
  line.wake.wait_for(hold, std::chrono::milliseconds(250), [&line] { return line.stopped; });
  while (!line.stopped) {
    const int64_t total = line.total.load(std::memory_order_relaxed);
    const int64_t done = std::min(line.done.load(std::memory_order_relaxed), total);
    if (total == 0) {
      line.wake.wait_for(hold, std::chrono::milliseconds(100));
      continue;
    }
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

void start_progress(progress_line& line, const std::string& code) {
  line.printer = std::thread([&line, code] { show_progress(line, code); });
}

void stop_progress(progress_line& line) {
  {
    std::lock_guard<std::mutex> hold(line.lock);
    line.stopped = true;
  }
  line.wake.notify_one();
  line.printer.join();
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
  const int64_t most = 3 * static_cast<int64_t>(wlrci::largest_sample);
  const int64_t count = std::min(scan.complete + (scan.token_length > 0 ? 1 : 0), most + 1);
  std::vector<double> numbers;
  if (!read_numbers(text, count, numbers, reason)) {
    failure = {reading, reason};
    return false;
  }
  if (count > most) {
    failure = {checking, "it holds more than " + std::to_string(wlrci::largest_sample) +
                             " records; at most " + std::to_string(wlrci::largest_sample) + " are accepted"};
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
                                            std::to_string(wlrci::largest_sample) + " are accepted"};
    return false;
  }
  wlrci::observations checked;
  for (int64_t i = 0; i < records; ++i) {
    checked.time.push_back(numbers[3 * i]);
    checked.status.push_back(numbers[3 * i + 1]);
    checked.group.push_back(numbers[3 * i + 2]);
  }
  const std::string problem = wlrci::observations_problem(checked);
  if (!problem.empty()) {
    failure = {checking, problem};
    return false;
  }
  data.n = static_cast<int32_t>(records);
  data.n1 = treated_count(checked);
  data.observations = std::move(checked);
  return true;
}

test_outcome run_test(const scripted_data& data, std::string_view test_code,
                      const scripted_settings& settings) {
  test_outcome out;
  wlrci::options options;
  options.test = std::string(test_code);
  options.rules = wlrci::rule_set::command_line;
  options.threads = settings.threads;
  options.keep_curve = settings.keep_curve;
  options.exact = settings.exact;
  options.check = settings.check;
  options.seed = settings.seed;

  progress_line line;
  if (settings.progress) {
    options.progress = [&line](int64_t done, int64_t total) {
      line.total.store(total, std::memory_order_relaxed);
      line.done.store(done, std::memory_order_relaxed);
    };
    start_progress(line, options.test);
  }
  const auto start = std::chrono::steady_clock::now();
  out.result = wlrci::analyse(data.observations, options);
  const auto stop = std::chrono::steady_clock::now();
  if (settings.progress) stop_progress(line);
  // To the millisecond, as the dialogue's clock reads.
  out.elapsed_seconds =
      static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(stop - start).count()) / 1000.0;

  if (settings.classic_text) {
    wlrci::options classic = options;
    classic.rules = wlrci::rule_set::classic;
    classic.keep_curve = false;
    classic.exact = false;
    classic.check = 0;
    classic.progress = nullptr;
    out.classic_text = classic_result_text(wlrci::analyse(data.observations, classic), out.elapsed_seconds);
  }
  return out;
}

bool finished(const test_outcome& outcome) { return outcome.result.finished(); }

int64_t edge_points(const test_outcome& outcome, bool lower) {
  int64_t count = 0;
  for (const wlrci::edge_notice& notice : outcome.result.notices) {
    if (notice.lower == lower) ++count;
  }
  return count;
}
