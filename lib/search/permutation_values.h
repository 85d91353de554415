// The permutation distribution itself at the grid's shifts: the exact mid-p
// value (exact/exact_distribution.h) and random relabellings
// (exact/relabelling_check.h), both on the scores the approximations use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "workspace/run_context.h"

namespace wlrci::detail {

// The scores and treated flags of the sample at one shift, stratum by stratum
// (strata holds each stratum's size; one entry for an unstratified sample).
struct shift_sample {
  std::vector<double> score, treated;
  std::vector<int32_t> strata;
};

// Orders the sample at shift in ev (each stratum on its own); false only when
// the sort refuses the sample.
bool order_at(const run_context& run, evaluation& ev, double shift);
// Orders and scores it, and gathers the scores; false only when the sort refuses.
bool sample_at(const run_context& run, evaluation& ev, double shift, shift_sample& out);

struct exact_grid {
  wlrci::status refusal;          // why there are no exact values (ok: there are)
  std::vector<probability> cdf;   // one per grid point; empty when refused
  int64_t evaluations = 0;        // distinct orders of the sample counted
  bool lattice = false;           // some scores were rounded to a lattice
  double lattice_step = 0.0, lattice_bound = 0.0;  // the largest step and bound met
  double estimated_seconds = 0.0;  // the cost estimated for all the counts
};

// The estimated time of one count at the run's sizes: meet in the middle's merge
// steps at about 6 ns each (the benchmark's figure), or for strata the larger
// group of sums. An upper estimate: tied scores and the (count, sum) table,
// where they apply, do less.
double count_seconds(const run_context& run);

// The exact mid-p value at every shift of a grid (ascending). The order of the sample changes
// only where a treated shifted log time passes a control one, so the grid falls
// into stretches of one order each (at most n1 (n - n1) + 1 of them, usually far
// fewer than the points): each stretch is counted once, the stretches side by
// side on threads, and every point of a stretch takes its value. Points of one
// stretch have the same scores to the last bit (same_order_at), so this is what
// counting at every point gives. With strata, the count is the convolution of
// the strata's distributions (exact/stratified_count.h).
// budget_seconds above 0: refuse (failure::over_budget) when the counts are estimated to
// take longer than that on one thread (count_seconds times the orders counted).
exact_grid exact_on_grid(const run_context& run, const std::vector<double>& shifts, int threads,
                         double budget_seconds = 0.0);

// The exact mid-p value at one shift, or why it cannot be had (the value then
// not_computed).
struct exact_at_shift {
  probability value;
  wlrci::status refusal;
};
exact_at_shift exact_at(const run_context& run, evaluation& ev, double shift);

}  // namespace wlrci::detail
