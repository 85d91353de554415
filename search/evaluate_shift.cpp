/*
 * Evaluates one trial shift: the sample is ordered at that shift, scored, and turned into
 * saddlepoint and normal probabilities. The steps share one evaluation, so their order matters.
 * The coarse form gives upper tails; the fine form gives distribution function values and stops
 * early at an edge of the support.
 */
#include "search/evaluate_shift.h"

#include <algorithm>

#include "saddlepoint/saddle_tail.h"
#include "saddlepoint/solver.h"
#include "statistic/normal_approx.h"
#include "statistic/order_sample.h"
#include "statistic/scores.h"
#include "statistic/sort_with_permutation.h"

namespace {

shift_outcome approximate(const run_context& run, evaluation& ev, orientation side) {
  normal_approx(run, ev);
  solve_saddlepoint(ev, run.n, run.n1, ev.score_sum, ev.p_treat);
  const tail_outcome tail = saddle_tail(run, ev, side);
  if (tail.refused) return {shift_verdict::refused, tail.tails};
  return {shift_verdict::regular, tail.tails};
}

}  // namespace

library_error sort_length_error(int32_t n) { return {1, "DSVRGP", sort_length_error_text(n)}; }

void support_sums(const run_context& run, evaluation& ev) {
  const int32_t n = run.n;
  for (int32_t i = 0; i < n; ++i) {
    // The sort gets a copy and 1-based positions, so ev.score keeps its order.
    ev.score_work[i] = ev.score[i];
    ev.score_perm[i] = i + 1;
  }
  sort_with_permutation(n, ev.score_work.data(), ev.sorted_score.data(), ev.score_perm.data());
  double low = 0.0, high = 0.0;
  // The n1 smallest and n1 largest scores bound the treated sum: scores -1, 0, 2 with n1 = 2 give
  // -1 and 2.
  for (int32_t i = 0; i < run.n1; ++i) {
    low = low + ev.sorted_score[i];
    high = high + ev.sorted_score[n - 1 - i];
  }
  ev.support_min = low;
  ev.support_max = high;
}

shift_outcome evaluate_shift_coarse(const run_context& run, evaluation& ev, double shift) {
  if (!order_sample(run, ev, shift)) return {shift_verdict::length_error, {}};
  compute_scores(run, ev);
  return approximate(run, ev, orientation::upper_tail);
}

shift_outcome evaluate_shift_fine(const run_context& run, evaluation& ev, double shift) {
  if (!order_sample(run, ev, shift)) return {shift_verdict::length_error, {}};
  compute_scores(run, ev);
  support_sums(run, ev);
  // Exact comparisons: the edge holds only when both sums agree to the last bit.
  if (ev.support_min == ev.score_sum) return {shift_verdict::lower_edge, {}};
  // Tested second, so when both bounds coincide the verdict is lower_edge.
  if (ev.score_sum == ev.support_max) return {shift_verdict::upper_edge, {}};
  return approximate(run, ev, orientation::distribution_function);
}
