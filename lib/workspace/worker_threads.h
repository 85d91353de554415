// The threads of one run and how it stops early. A run uses at most the CPUs
// the process may run on (its affinity mask), whatever is asked, so that its
// memory (a workspace a thread) does not grow with the request. Workers start
// through run_workers alone: a thread the system will not give, or a worker's
// failure, stops the others and is rethrown once all have ended, so no thread
// outlives its run and nothing ends the process. Long loops call stop_point,
// which throws run_cancelled once the caller's flag (options::cancel) is set or
// another worker of the run has failed.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace wlrci::detail {

// A thread the system would not start (std::thread's system_error, e.g.
// EAGAIN when a stack no longer fits under RLIMIT_AS or RLIMIT_NPROC).
struct thread_refused {
  int started = 0, wanted = 0;  // the workers running when it failed, of those asked for
  std::string reason;           // the system's words
};

// Thrown at a stop point of a run that is to stop.
struct run_cancelled {};

// Whether a run is to stop: its caller's flag, or a failure among the workers
// of this group or of an enclosing one.
class run_stop {
 public:
  run_stop(const std::atomic<bool>* flag, const run_stop* parent) : flag_(flag), parent_(parent) {}
  run_stop(const run_stop&) = delete;
  run_stop& operator=(const run_stop&) = delete;
  bool requested() const {
    if (own_.load(std::memory_order_relaxed)) return true;
    if (flag_ != nullptr && flag_->load(std::memory_order_relaxed)) return true;
    return parent_ != nullptr && parent_->requested();
  }
  void request() { own_.store(true, std::memory_order_relaxed); }

 private:
  const std::atomic<bool>* flag_;
  const run_stop* parent_;
  std::atomic<bool> own_{false};
};

// Makes stop the calling thread's run_stop while it lives (the one before it
// afterwards).
class stop_scope {
 public:
  explicit stop_scope(const run_stop* stop);
  ~stop_scope();
  stop_scope(const stop_scope&) = delete;
  stop_scope& operator=(const stop_scope&) = delete;

 private:
  const run_stop* previous_;
};

// Throws run_cancelled when the calling thread's run is to stop; nothing
// without a run_stop in scope. Costs two relaxed loads: call it once per unit
// of work of a millisecond or less, not in an innermost loop.
void stop_point();
bool stop_requested();

// The CPUs the process may run on: the count of its affinity mask
// (sched_getaffinity), the machine's cores where the mask cannot be read; at
// least 1. The library's wlrci::usable_cpus; wlrci::threads_used caps a
// request at it.
int usable_cpus();


// Runs work(0) on the calling thread and work(1) .. work(workers - 1) on
// threads of their own, each under a stop of this group, and returns when all
// have ended. The first failure (a thread_refused when a thread could not be
// started, else a worker's exception, else run_cancelled) is rethrown then.
void run_workers(int workers, const std::function<void(int worker)>& work);

// A test's hook: the call-th call of run_workers from now on (counting those
// with more than one worker, from 1) fails to start its last worker, as a
// thread the system refuses would. 0 for none.
void refuse_thread_at_call(int call);

}  // namespace wlrci::detail
