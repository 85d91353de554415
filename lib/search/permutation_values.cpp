#include "search/permutation_values.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "exact/exact_distribution.h"
#include "search/evaluate_shift.h"
#include "search/fine_grid.h"
#include "statistic/order_sample.h"
#include "statistic/scores.h"

namespace {

void append_scores(const run_context& run, const evaluation& ev, shift_sample& out) {
  out.score.insert(out.score.end(), ev.score.begin(), ev.score.begin() + run.n);
  out.treated.insert(out.treated.end(), ev.treated.begin(), ev.treated.begin() + run.n);
  out.strata.push_back(run.n);
}

struct stretch {
  int64_t first = 0, last = 0;  // grid points
};

}  // namespace

bool sample_at(const run_context& run, evaluation& ev, double shift, shift_sample& out) {
  out.score.clear();
  out.treated.clear();
  out.strata.clear();
  if (run.strata.empty()) {
    if (!order_sample(run, ev, shift)) return false;
    compute_scores(run, ev);
    append_scores(run, ev, out);
    return true;
  }
  for (size_t k = 0; k < run.strata.size(); ++k) {
    if (!order_sample(run.strata[k], ev.strata[k], shift)) return false;
    compute_scores(run.strata[k], ev.strata[k]);
    append_scores(run.strata[k], ev.strata[k], out);
  }
  return true;
}

probability exact_at(const run_context& run, evaluation& ev, double shift, std::string& refusal) {
  if (!run.strata.empty()) {
    refusal = "the exact method does not take strata (--check relabels within strata)";
    return {0.0, unavailable_reason::not_computed};
  }
  shift_sample sample;
  if (!sample_at(run, ev, shift, sample)) {
    refusal = "the sample could not be sorted";
    return {0.0, unavailable_reason::not_computed};
  }
  const exact_value v = exact_mid_p(sample.score.data(), sample.treated.data(), run.n, run.n1);
  if (!v.done) {
    refusal = v.refusal;
    return {0.0, unavailable_reason::not_computed};
  }
  return {v.cdf, unavailable_reason::none};
}

exact_grid exact_on_grid(const run_context& run, int threads) {
  exact_grid out;
  if (!run.strata.empty()) {
    out.refusal = "the exact method does not take strata (--check relabels within strata)";
    return out;
  }
  const int64_t count = static_cast<int64_t>(run.grid_delta.size());
  out.cdf.assign(static_cast<size_t>(count), {0.0, unavailable_reason::not_computed});
  if (count == 0) return out;

  // The stretches of one order, walking the grid in one workspace.
  std::vector<stretch> stretches;
  {
    evaluation ev;
    allocate_workspace(run, ev);
    for (int64_t k = 0; k < count; ++k) {
      if (k > 0 && same_order_at(run, ev, run.grid_delta[k])) {
        stretches.back().last = k;
        continue;
      }
      if (!order_sample(run, ev, run.grid_delta[k])) {
        out.refusal = "the sample could not be sorted";
        return out;
      }
      stretches.push_back({k, k});
    }
  }
  out.evaluations = static_cast<int64_t>(stretches.size());

  std::vector<exact_value> values(stretches.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> refused{false};
  auto work = [&] {
    evaluation ev;
    allocate_workspace(run, ev);
    shift_sample sample;
    for (size_t s; !refused.load() && (s = next.fetch_add(1)) < stretches.size();) {
      if (!sample_at(run, ev, run.grid_delta[stretches[s].first], sample)) continue;
      values[s] = exact_mid_p(sample.score.data(), sample.treated.data(), run.n, run.n1);
      if (!values[s].done) refused = true;  // one refusal refuses the method
    }
  };
  const int wanted = threads > 0 ? threads : grid_threads();
  const int helpers = static_cast<int>(std::min<size_t>(static_cast<size_t>(wanted), stretches.size())) - 1;
  std::vector<std::thread> pool;
  for (int t = 0; t < helpers; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();

  for (const exact_value& v : values) {
    if (!v.done && !v.refusal.empty()) out.refusal = v.refusal;
  }
  for (size_t s = 0; s < stretches.size(); ++s) {
    const exact_value& v = values[s];
    if (!v.done) {
      if (out.refusal.empty()) out.refusal = "the sample could not be sorted";
      out.cdf.clear();
      return out;
    }
    for (int64_t k = stretches[s].first; k <= stretches[s].last; ++k) out.cdf[k] = {v.cdf, unavailable_reason::none};
    if (v.lattice) {
      out.lattice = true;
      out.lattice_step = std::max(out.lattice_step, v.lattice_step);
      out.lattice_bound = std::max(out.lattice_bound, v.bound);
    }
  }
  return out;
}
