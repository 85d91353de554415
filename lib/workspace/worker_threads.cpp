// Workers that start, fail and stop as one: see worker_threads.h.
#include "workspace/worker_threads.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace wlrci::detail {

namespace {

thread_local const run_stop* current_stop = nullptr;
std::atomic<int> refused_call{0};  // the test hook: the call that is refused, counting down

}  // namespace

stop_scope::stop_scope(const run_stop* stop) : previous_(current_stop) { current_stop = stop; }

stop_scope::~stop_scope() { current_stop = previous_; }

bool stop_requested() { return current_stop != nullptr && current_stop->requested(); }

void stop_point() {
  if (stop_requested()) throw run_cancelled{};
}

int usable_cpus() {
#if defined(__linux__)
  // The affinity mask is Linux's; elsewhere (WebAssembly, other systems) the
  // cores the system reports are all there is to go by.
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    const int count = CPU_COUNT(&mask);
    if (count > 0) return count;
  }
#endif
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

void refuse_thread_at_call(int call) { refused_call.store(call); }

void run_workers(int workers, const std::function<void(int)>& work) {
  if (workers <= 1) {
    work(0);
    return;
  }
  run_stop group(nullptr, current_stop);
  std::mutex lock;
  std::exception_ptr failure;
  bool cancelled = false;
  auto guarded = [&](int worker) {
    const stop_scope scope(&group);
    try {
      work(worker);
    } catch (const run_cancelled&) {
      const std::lock_guard<std::mutex> hold(lock);
      cancelled = true;
    } catch (...) {
      {
        const std::lock_guard<std::mutex> hold(lock);
        if (!failure) failure = std::current_exception();
      }
      group.request();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(workers - 1));  // may throw bad_alloc: no thread runs yet
  const bool refused = refused_call.load() > 0 && refused_call.fetch_sub(1) == 1;
  std::exception_ptr start_failure;
  for (int w = 1; w < workers; ++w) {
    try {
      // The hook refuses the last worker, so that the others are running when it fails.
      if (refused && w == workers - 1) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "refused by a test");
      }
      threads.emplace_back(guarded, w);
    } catch (const std::system_error& error) {
      start_failure = std::make_exception_ptr(thread_refused{w, workers, error.what()});
    } catch (const std::bad_alloc&) {
      start_failure = std::current_exception();
    }
    if (start_failure) {
      group.request();
      break;
    }
  }
  if (!start_failure) guarded(0);
  for (std::thread& thread : threads) thread.join();
  if (start_failure) std::rethrow_exception(start_failure);
  if (failure) std::rethrow_exception(failure);
  if (cancelled) throw run_cancelled{};
}

}  // namespace wlrci::detail
