// A run ends in a defined way whatever the system refuses and whenever the
// caller stops it: a thread that will not start, at any of the library's
// places that start threads, ends the test with the reason no_threads; the cancel flag
// in cancelled; the threads are capped at the CPUs the process may run on; a
// thread count written as text is read by one rule; the grid's progress ends
// with the points it evaluated.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "support/process_limits.h"
#include "workspace/worker_threads.h"
#include "wlrci.h"

using namespace wlrci::detail;

namespace {

// n records, times with ties, a third censored, a moderate effect.
wlrci::observations generated(int n, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::exponential_distribution<double> control(1.0), treated(0.6);
  std::uniform_real_distribution<double> censoring(0.0, 3.0);
  wlrci::observations data;
  for (int i = 0; i < n; ++i) {
    const int group = i % 2;
    const double survival = group ? treated(random) : control(random);
    const double censor = censoring(random);
    data.time.push_back(std::max(0.1, std::round(std::min(survival, censor) * 10.0) / 10.0));
    data.status.push_back(survival <= censor ? 1.0 : 0.0);
    data.group.push_back(group);
  }
  return data;
}

// The numbers of a result that any thread count must give alike.
std::vector<std::string> rows_text(const wlrci::result& r) {
  std::vector<std::string> out;
  for (const wlrci::result_row& row : wlrci::result_rows(r)) {
    std::string line;
    for (const wlrci::column& column : wlrci::result_columns()) {
      const wlrci::cell c = column.get(row);
      line += (c.missing ? "NA" : column.type == wlrci::column_type::text ? c.text : std::to_string(c.number)) + ",";
    }
    out.push_back(line);
  }
  return out;
}

struct refusal_case {
  const char* name;
  int n;
  wlrci::exact_use exact;
  int64_t check;
  int64_t full_grid_records;  // below n: the large sample's scan
  int at_least;               // places that start threads in such a run
};

// Every run_workers call of a run refused in turn, until the run needs no
// more: each refusal ends the test with the reason no_threads with its message (the
// exact grid's refuses that method alone), and the run that is refused nothing
// gives the one thread's numbers.
TEST(WorkerThreads, AThreadRefusedAnywhereEndsTheTestInOutOfThreads) {
  const refusal_case cases[] = {
      {"grid and precise passes", 200, wlrci::exact_use::never, 0, 10000, 2},
      {"exact grid", 24, wlrci::exact_use::always, 0, 10000, 3},
      {"relabellings", 60, wlrci::exact_use::never, 20000, 10000, 3},
      {"scanned grid", 300, wlrci::exact_use::never, 0, 100, 3},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    const wlrci::observations data = generated(c.n, 7);
    wlrci::options opts;
    opts.exact = c.exact;
    opts.check = c.check;
    opts.full_grid_records = c.full_grid_records;
    opts.threads = 1;
    const std::vector<std::string> one = rows_text(wlrci::analyse(data, opts));
    opts.threads = 4;
    int refused = 0, exact_refused = 0;
    for (int call = 1; call < 500; ++call) {
      refuse_thread_at_call(call);
      const wlrci::result r = wlrci::analyse(data, opts);
      refuse_thread_at_call(0);
      // The exact grid's refusal refuses that method alone, as its memory would.
      const wlrci::status& exact = r.methods[static_cast<int>(wlrci::method::exact)].refusal;
      if (exact.reason == wlrci::failure::no_threads) {
        ++refused;
        ++exact_refused;
        EXPECT_EQ(r.end, wlrci::outcome::finished);
        EXPECT_EQ(exact.message, "the system would not start a thread for the exact count (refused by a test: "
                                 "Resource temporarily unavailable); fewer threads may do");
        continue;
      }
      if (!(r.end == wlrci::outcome::failed && r.reason == wlrci::failure::no_threads)) {
        EXPECT_EQ(r.end, wlrci::outcome::finished) << r.message;
        EXPECT_EQ(rows_text(r), one);
        break;
      }
      ++refused;
      EXPECT_EQ(r.message, "the system would not start thread 4 of 4 (refused by a test: Resource temporarily "
                           "unavailable); fewer threads may do");
    }
    EXPECT_GE(refused, c.at_least);
    EXPECT_EQ(exact_refused > 0, c.exact == wlrci::exact_use::always);
  }
}

// The flag set before the run, by the grid's progress midway, and from another
// thread while the relabellings run: cancelled, nothing else.
TEST(WorkerThreads, TheCancelFlagEndsTheRunInCancelled) {
  const wlrci::observations data = generated(400, 11);
  std::atomic<bool> cancel{true};
  wlrci::options opts;
  opts.threads = 3;
  opts.cancel = &cancel;
  EXPECT_EQ(wlrci::analyse(data, opts).reason, wlrci::failure::cancelled);

  cancel = false;
  int64_t reported = 0;
  opts.progress = [&](int64_t done, int64_t total) {
    reported = std::max(reported, done);
    if (done * 4 > total) cancel = true;
  };
  const wlrci::result midway = wlrci::analyse(data, opts);
  EXPECT_EQ(midway.end, wlrci::outcome::failed);
  EXPECT_EQ(midway.reason, wlrci::failure::cancelled);
  EXPECT_EQ(midway.message, "the run was interrupted");
  EXPECT_GT(reported, 0);

  // About 10^9 relabellings at each end: far beyond the half second before the flag.
  cancel = false;
  opts.progress = nullptr;
  opts.check = 1000000000;
  std::thread stopper([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cancel = true;
  });
  const wlrci::result checked = wlrci::analyse(data, opts);
  stopper.join();
  EXPECT_EQ(checked.reason, wlrci::failure::cancelled);
}

TEST(WorkerThreads, RequestsAreCappedAtTheUsableCpus) {
  const int cpus = wlrci::usable_cpus();
  ASSERT_GE(cpus, 1);
  EXPECT_EQ(wlrci::threads_used(0), cpus);
  EXPECT_EQ(wlrci::threads_used(1), 1);
  EXPECT_EQ(wlrci::threads_used(1000000000), cpus);
  EXPECT_EQ(wlrci::threads_capped_words(cpus), "");
  EXPECT_EQ(wlrci::threads_capped_words(1000000000),
            "capped at " + std::to_string(cpus) + (cpus == 1 ? " thread" : " threads") +
                ", the CPUs this process may run on");
  const wlrci::result r = wlrci::analyse(generated(40, 3), [] {
    wlrci::options opts;
    opts.threads = 1000000000;
    return opts;
  }());
  EXPECT_EQ(r.end, wlrci::outcome::finished);
  EXPECT_EQ(r.threads, cpus);
  EXPECT_EQ(r.threads_asked, 1000000000);
}

// The mask is the calling thread's: one CPU of it set, then put back.
TEST(WorkerThreads, TheDefaultIsTheAffinityMask) {
  one_cpu_mask mask;
  ASSERT_TRUE(mask.ok);
  EXPECT_EQ(wlrci::usable_cpus(), 1);
  EXPECT_EQ(wlrci::threads_used(0), 1);
  EXPECT_EQ(wlrci::threads_used(8), 1);
  ASSERT_TRUE(mask.restore());
  EXPECT_EQ(wlrci::usable_cpus(), CPU_COUNT(&mask.before));
}

TEST(WorkerThreads, ThreadCountsAsTextHaveOneRule) {
  const struct {
    const char* text;  // nullptr: unset
    int threads;       // 0 with a problem: refused
    bool refused;
  } cases[] = {
      {nullptr, 0, false}, {"", 0, false},      {"1", 1, false},     {"4", 4, false},
      {"1024", 1024, false}, {"0001", 1, false}, {"abc", 0, true},   {"0", 0, true},
      {"4x", 0, true},     {"1e9", 0, true},     {"1025", 0, true},  {" 4", 0, true},
      {"-4", 0, true},     {"+4", 0, true},      {"99999999999999999999", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "unset" : c.text);
    const wlrci::environment_threads read = wlrci::threads_from_environment_value(c.text);
    EXPECT_EQ(read.threads, c.threads);
    EXPECT_EQ(!read.problem.empty(), c.refused);
    if (c.refused) {
      EXPECT_EQ(read.problem, "WLRCI_THREADS=" + std::string(c.text) +
                                  " is not a thread count; give a whole number 1..1024 or unset it");
    }
    if (c.text != nullptr && *c.text != '\0') {
      EXPECT_EQ(wlrci::thread_count_named(c.text).value_or(0), c.threads);
    }
  }
}

// The last report has done equal to total, and that is the points evaluated:
// the whole grid, or the scan's points (whose total rises round by round).
TEST(WorkerThreads, ProgressEndsAtThePointsEvaluated) {
  for (const int64_t full_grid_records : {int64_t{10000}, int64_t{50}}) {
    SCOPED_TRACE(full_grid_records);
    wlrci::options opts;
    opts.threads = 3;
    opts.full_grid_records = full_grid_records;
    std::atomic<int64_t> last_done{-1}, last_total{-1}, calls{0};
    opts.progress = [&](int64_t done, int64_t total) {
      last_done = done;
      last_total = total;
      ++calls;
    };
    const wlrci::result r = wlrci::analyse(generated(300, 5), opts);
    ASSERT_EQ(r.end, wlrci::outcome::finished);
    EXPECT_GT(calls.load(), 1);
    EXPECT_EQ(last_done.load(), r.grid_points);
    EXPECT_EQ(last_total.load(), r.grid_points);
    if (full_grid_records == 10000) {
      EXPECT_EQ(r.grid_points, r.grid_extent_points);
    } else {
      EXPECT_LT(r.grid_points, r.grid_extent_points);
    }
  }
}

}  // namespace
