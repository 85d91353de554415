// A scripted test is one analysis under the command line's rules; the classic
// "result.txt" text, when asked for, comes from a classic analysis of its own.
#include "cli/scripted_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "report/classic_report.h"

namespace {

// While the grid runs: "wlrci: lgr grid 1234 of 6001 points (20%)" on standard
// error, renewed every tenth of a second, and wiped when the grid is done. The
// total is the points the grid evaluates (a large sample's scan schedules them
// in rounds, so there it rises as the scan goes).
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

test_outcome run_test(const scripted_data& data, std::string_view test_code,
                      const scripted_settings& settings) {
  test_outcome out;
  wlrci::options options = settings.analysis;
  options.test = std::string(test_code);
  options.rules = wlrci::rule_set::command_line;
  options.threads = settings.threads;

  progress_line line;
  if (settings.progress) {
    options.progress = [&line](int64_t done, int64_t total) {
      line.total.store(total, std::memory_order_relaxed);
      // The largest report: the workers' reports may arrive out of order.
      int64_t seen = line.done.load(std::memory_order_relaxed);
      while (done > seen && !line.done.compare_exchange_weak(seen, done)) {
      }
    };
    start_progress(line, options.test);
  }
  const auto start = std::chrono::steady_clock::now();
  // Memory that cannot be had ends the test with a message in its result.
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
    classic.exact = wlrci::exact_use::never;
    classic.check = 0;
    // The classic report is two-sided at 95 % whatever --level and --alternative say.
    classic.level = 0.95;
    classic.alternative = wlrci::alternative_kind::two_sided;
    classic.progress = nullptr;
    out.classic_text = classic_result_text(wlrci::analyse(data.observations, classic), out.elapsed_seconds);
  }
  if (!settings.analysis.keep_curve) {
    // The notices are counted in the result (edge_points); one is kept, as the
    // outputs ask only whether there were any (mid_p).
    out.result.notices.resize(std::min<size_t>(out.result.notices.size(), 1));
    out.result.notices.shrink_to_fit();
  }
  return out;
}

bool finished(const test_outcome& outcome) { return outcome.result.finished(); }

int64_t edge_points(const test_outcome& outcome, bool lower) { return wlrci::edge_points(outcome.result, lower); }

std::vector<set_outcome> run_data_sets(const std::vector<scripted_data>& sets,
                                       const std::vector<std::string>& tests, const scripted_settings& settings) {
  std::vector<set_outcome> outcomes;
  outcomes.reserve(sets.size());
  run_data_sets_in_order(sets.data(), sets.size(), tests, settings,
                         [&outcomes](set_outcome& set) { outcomes.push_back(std::move(set)); });
  return outcomes;
}

void run_data_sets_in_order(const scripted_data* first, size_t count, const std::vector<std::string>& tests,
                            const scripted_settings& settings, const std::function<void(set_outcome&)>& done) {
  const std::span<const scripted_data> sets(first, count);
  auto run_set = [&](size_t i, const scripted_settings& how) {
    set_outcome out;
    out.data = &sets[i];
    if (!sets[i].failure) {
      for (const std::string& code : tests) out.outcomes.push_back(run_test(sets[i], code, how));
    }
    return out;
  };
  if (sets.size() == 1) {
    set_outcome out = run_set(0, settings);
    done(out);
    return;
  }
  scripted_settings one = settings;
  one.threads = 1;
  one.progress = false;
  const size_t workers = std::min(sets.size(), static_cast<size_t>(wlrci::threads_used(settings.threads)));
  // Data sets begun but not yet handed over: a few per worker, so that one slow
  // data set keeps the others busy without the finished ones piling up.
  const size_t window = 4 * workers;
  std::mutex mutex;
  std::condition_variable changed;
  std::map<size_t, set_outcome> ready;  // finished, waiting for those before them
  size_t next = 0, handed = 0;
  bool stop = false;
  // A worker's failure (memory for a set's results) is rethrown by the caller.
  std::exception_ptr failure;
  std::vector<std::thread> pool;
  const auto work = [&] {
    try {
      for (;;) {
        size_t i = 0;
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return stop || next >= sets.size() || next < handed + window; });
          if (stop || next >= sets.size()) return;
          i = next++;
        }
        set_outcome out = run_set(i, one);
        {
          const std::lock_guard lock(mutex);
          ready.emplace(i, std::move(out));
        }
        changed.notify_all();
      }
    } catch (...) {
      {
        const std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
        stop = true;
      }
      changed.notify_all();
    }
  };
  const auto join = [&] {
    {
      const std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    for (std::thread& worker : pool) worker.join();
  };
  try {
    pool.reserve(workers);
    // A thread the system will not start ends the run once those started have stopped.
    for (size_t w = 0; w < workers; ++w) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error& error) {
        throw std::runtime_error("the system would not start thread " + std::to_string(w + 1) + " of " +
                                 std::to_string(workers) + " (" + error.what() + "); fewer threads may do");
      }
    }
    while (handed < sets.size()) {
      set_outcome out;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return failure || ready.count(handed) > 0; });
        if (failure) std::rethrow_exception(failure);
        const auto at = ready.find(handed);
        out = std::move(at->second);
        ready.erase(at);
      }
      done(out);
      {
        const std::lock_guard lock(mutex);
        ++handed;
      }
      changed.notify_all();
    }
  } catch (...) {
    join();  // no worker outlives the run, whatever failed
    throw;
  }
  join();
}
