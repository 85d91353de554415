#include "search/permutation_values.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>

#include "exact/exact_distribution.h"
#include "exact/list_storage.h"
#include "exact/stratified_count.h"
#include "exact/subset_count.h"
#include "search/evaluate_shift.h"
#include "search/fine_grid.h"
#include "search/sample_steps.h"
#include "statistic/scores.h"
#include "workspace/worker_threads.h"

namespace wlrci::detail {

namespace {


struct stretch {
  int64_t first = 0, last = 0;  // grid points
};

exact_value count_at(const run_context& run, const shift_sample& sample) {
  if (sample.strata.size() > 1) {
    return stratified_mid_p(sample.score.data(), sample.treated.data(), run.n, run.n1, sample.strata,
                            run.rules.risk_set_steps);
  }
  // The command line's scores are sums of fractions, whose equal sums may differ in
  // their last bits: within the rounding tolerance they count as equal.
  return exact_mid_p(sample.score.data(), sample.treated.data(), run.n, run.n1, exact_method::automatic,
                     run.rules.risk_set_steps);
}

// The memory one count may take, at most: meet in the middle keeps two halves'
// lists of 16-byte sums (and 4-byte multiplicities); the strata's two groups of
// sums likewise. Threads are held so that all of them together stay within
// exact_memory_budget, and all counts of the process at once likewise (analyses
// run side by side, one data set to a thread, share one budget).
constexpr int64_t exact_memory_budget = int64_t{2} << 30;

// The memory of the counts running now: a count waits until its bytes are free
// (a count larger than the whole budget runs alone).
class count_memory {
 public:
  int64_t take(int64_t bytes) {
    bytes = std::min(bytes, exact_memory_budget);
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait(lock, [&] { return free_ >= bytes; });
    free_ -= bytes;
    return bytes;
  }
  void give(int64_t bytes) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      free_ += bytes;
    }
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  int64_t free_ = exact_memory_budget;
};

count_memory& process_memory() {
  static count_memory memory;
  return memory;
}

// The refusal of a count whose memory cannot be had.
const wlrci::status memory_refusal = {wlrci::failure::out_of_memory,
                                      "the exact count needs more memory than the system gives"};
// The refusal of a sample the sort refuses.
const wlrci::status sort_refusal = {wlrci::failure::not_sortable, "the sample could not be sorted"};

// One count within the process's budget; a count whose memory cannot be had
// is refused, so that the approximations still stand.
exact_value budgeted_count(const run_context& run, const shift_sample& sample, int64_t bytes) {
  struct held {
    int64_t bytes;
    ~held() { process_memory().give(bytes); }
  } memory{process_memory().take(bytes)};
  try {
    return count_at(run, sample);
  } catch (const std::bad_alloc&) {
    exact_value refused;
    refused.refusal = memory_refusal;
    return refused;
  }
}

int64_t bytes_per_count(const run_context& run) {
  if (!run.stratified()) {
    // Saturated far beyond the limits, where the count refuses at once.
    const int64_t entries = half_list_entries(run.n, run.n1);
    return entries > exact_lists::saturated / 40 ? exact_lists::saturated : 2 * 20 * entries;
  }
  std::vector<int64_t> lists;
  for (size_t k = 0; k < run.stratum_count(); ++k) {
    const run_context::stratum_records s = run.stratum(k);
    lists.push_back(exact_lists::binomial_saturated(s.n, s.n1));
  }
  // The count's own plan: the most sums it holds at once, however unbalanced the strata.
  return stratified_count_bytes(lists);
}

}  // namespace

double count_seconds(const run_context& run) {
  constexpr double merge_step_seconds = 6e-9;
  if (!run.stratified()) {
    return merge_step_seconds * static_cast<double>(std::max(merge_work(run.n, std::min(run.n1, run.n - run.n1)),
                                                             half_list_entries(run.n, std::min(run.n1, run.n - run.n1))));
  }
  return merge_step_seconds * static_cast<double>(bytes_per_count(run) / 16);
}

bool order_at(const run_context& run, evaluation& ev, double shift) { return order_sample(run, ev, shift); }

bool sample_at(const run_context& run, evaluation& ev, double shift, shift_sample& out) {
  out.score.clear();
  out.treated.clear();
  out.strata.clear();
  if (!order_at(run, ev, shift)) return false;
  score_sample(run, ev);
  // The workspace holds the strata's positions side by side already.
  out.score.assign(ev.score.begin(), ev.score.begin() + run.n);
  out.treated.assign(ev.treated.begin(), ev.treated.begin() + run.n);
  for (size_t k = 0; k < run.stratum_count(); ++k) out.strata.push_back(run.stratum(k).n);
  return true;
}

// The value the test reads of a count: the mid-p pair, and with the conventional
// p-value also P(T <= S) and P(T >= S) from the counts (no subtraction of
// probabilities: total - less subsets have T >= S).
probability exact_probability(const run_context& run, const exact_value& v) {
  probability p{v.cdf, v.upper, unavailable_reason::none};
  if (run.conventional_exact_p) {
    const long double total = static_cast<long double>(v.count_total);
    p.at_most = static_cast<double>(static_cast<long double>(v.count_less + v.count_equal) / total);
    p.at_least = static_cast<double>(static_cast<long double>(v.count_total - v.count_less) / total);
  }
  return p;
}

exact_at_shift exact_at(const run_context& run, evaluation& ev, double shift) {
  const probability none = {0.0, 0.0, unavailable_reason::not_computed};
  shift_sample sample;
  if (!sample_at(run, ev, shift, sample)) return {none, sort_refusal};
  const exact_value v = budgeted_count(run, sample, bytes_per_count(run));
  if (!v.done) return {none, v.refusal};
  return {exact_probability(run, v), {}};
}

exact_grid exact_on_grid_within(const run_context& run, const std::vector<double>& shifts, int threads,
                                 double budget_seconds);

exact_grid exact_on_grid(const run_context& run, const std::vector<double>& shifts, int threads,
                         double budget_seconds) {
  try {
    return exact_on_grid_within(run, shifts, threads, budget_seconds);
  } catch (const std::bad_alloc&) {
    exact_grid refused;
    refused.refusal = memory_refusal;
    return refused;
  } catch (const thread_refused& refusal) {
    // As for memory: the method is refused, the approximations stand.
    exact_grid refused;
    refused.refusal = {wlrci::failure::no_threads, "the system would not start a thread for the exact count (" +
                                                           refusal.reason + "); fewer threads may do"};
    return refused;
  }
}

exact_grid exact_on_grid_within(const run_context& run, const std::vector<double>& shifts, int threads,
                                 double budget_seconds) {
  exact_grid out;
  const int64_t count = static_cast<int64_t>(shifts.size());
  if (count == 0) return out;
  const int64_t bytes = bytes_per_count(run);
  auto over_budget = [&](double seconds) {
    out.estimated_seconds = seconds;
    if (!(budget_seconds > 0.0) || seconds <= budget_seconds) return false;
    char text[160];
    std::snprintf(text, sizeof text,
                  "its estimated cost on one thread, about %.2g s, is above %.2g s",
                  seconds, budget_seconds);
    out.refusal = {wlrci::failure::over_budget, text};
    return true;
  };

  // The first point's count, before anything else: a sample beyond the method's
  // reach is refused by it.
  exact_value first;
  double per_count = 0.0;
  {
    evaluation ev;
    allocate_workspace(run, ev);
    shift_sample sample;
    if (!sample_at(run, ev, shifts[0], sample)) {
      out.refusal = sort_refusal;
      return out;
    }
    per_count = !run.stratified() ? exact_count_seconds(sample.score.data(), run.n, run.n1) : count_seconds(run);
    if (over_budget(per_count)) return out;
    first = budgeted_count(run, sample, bytes);
    if (!first.done) {
      out.refusal = first.refusal;
      return out;
    }
  }

  // The stretches of one order, walking the grid in one workspace.
  std::vector<stretch> stretches;
  {
    evaluation ev;
    allocate_workspace(run, ev);
    for (int64_t k = 0; k < count; ++k) {
      if (k > 0 && same_order_at(run, ev, shifts[k])) {
        stretches.back().last = k;
        continue;
      }
      if (!order_at(run, ev, shifts[k])) {
        out.refusal = sort_refusal;
        return out;
      }
      stretches.push_back({k, k});
    }
  }
  out.evaluations = static_cast<int64_t>(stretches.size());
  // On one thread, so that the choice depends on the data alone, not the machine.
  if (over_budget(per_count * static_cast<double>(out.evaluations))) return out;

  // The other stretches side by side; one refusal refuses the method.
  std::vector<exact_value> values(stretches.size());
  values[0] = first;
  std::atomic<size_t> next{1};
  std::atomic<bool> refused{false};
  // A failure in a helper (a thread or memory) is rethrown here, not left to end the process.
  auto work = [&](int) {
    evaluation ev;
    allocate_workspace(run, ev);
    shift_sample sample;
    for (size_t s; !refused.load() && (s = next.fetch_add(1)) < stretches.size();) {
      stop_point();
      if (!sample_at(run, ev, shifts[stretches[s].first], sample)) {
        values[s].refusal = sort_refusal;
      } else {
        values[s] = budgeted_count(run, sample, bytes);
      }
      if (!values[s].done) refused = true;
    }
  };
  const int64_t by_memory = std::max<int64_t>(1, exact_memory_budget / std::max<int64_t>(1, bytes));
  const int wanted = static_cast<int>(std::min<int64_t>(wlrci::threads_used(threads), by_memory));
  const int workers = static_cast<int>(std::min<size_t>(static_cast<size_t>(wanted), stretches.size() - 1));
  run_workers(std::max(workers, 1), work);

  for (const exact_value& v : values) {
    if (!v.done && !v.refusal.ok()) {
      out.refusal = v.refusal;
      return out;
    }
  }
  out.cdf.resize(static_cast<size_t>(count));
  for (size_t s = 0; s < stretches.size(); ++s) {
    const exact_value& v = values[s];
    const probability p = exact_probability(run, v);
    for (int64_t k = stretches[s].first; k <= stretches[s].last; ++k) out.cdf[k] = p;
    if (v.lattice) {
      out.lattice = true;
      out.lattice_step = std::max(out.lattice_step, v.lattice_step);
      out.lattice_bound = std::max(out.lattice_bound, v.bound);
    }
  }
  return out;
}

}  // namespace wlrci::detail
