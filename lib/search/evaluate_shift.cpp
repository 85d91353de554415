#include "search/evaluate_shift.h"

#include <algorithm>
#include <cmath>

#include "exact/support_edge.h"
#include "saddlepoint/saddle_tail.h"
#include "statistic/normal_approx.h"
#include "statistic/sort_with_permutation.h"
#include "search/sample_steps.h"
#include "search/stratified_shift.h"

namespace {

// The saddlepoint's value comes with its own orientation only: its upper tail is
// the complement here.
void complete_saddle_upper(probability& saddle, orientation side) {
  if (saddle.available()) saddle.upper = side == orientation::upper_tail ? saddle.value : 1.0 - saddle.value;
}

// The one place where an evaluation's scores meet the two approximations.
shift_outcome approximate(const run_context& run, evaluation& ev, orientation side) {
  normal_statistic(run, ev);
  if (run.risk_set_steps) {
    // The command line's arithmetic: both tails of each method computed directly.
    const int32_t start[2] = {0, run.n};
    tail_pair tails;
    tails.saddle = kernel_saddle(ev, {ev.score.data(), ev.treated.data(), start, 1, true}, side);
    tails.normal = normal_tails(ev.z_norm, ev.score_var, side == orientation::upper_tail);
    return {shift_verdict::regular, tails};
  }
  // The classic arithmetic (the dialogue, and --classic under the command line's answers).
  tail_outcome tail = classic_saddle(run, ev, side);
  complete_saddle_upper(tail.tails.saddle, side);
  if (tail.refused) return {shift_verdict::refused, tail.tails};
  return {shift_verdict::regular, tail.tails};
}

}  // namespace

probability kernel_saddle(evaluation& ev, const saddle_sample& sample, orientation side) {
  const saddle_tails tails = saddle_kernel(sample);
  ev.t_hat = tails.t_hat;
  ev.newton_iterations = tails.iterations;
  ev.limit_used = tails.regime == saddle_regime::centre_expansion;
  ev.exact_tail_used = tails.regime == saddle_regime::exact_tail;
  if (tails.regime == saddle_regime::none) return {0.0, 0.0, tails.why};
  return {side == orientation::upper_tail ? tails.upper : tails.lower, tails.upper, unavailable_reason::none};
}

library_error sort_length_error(int32_t n) {
  return {sort_length_error_code, sort_routine_name, sort_length_error_text(n)};
}

bool same_order_at(const run_context& run, const evaluation& ev, double shift) {
  if (!run.strata.empty()) return strata_same_order_at(run, ev, shift);
  const int32_t n = run.n;
  if (run.log_input.size() != static_cast<size_t>(n)) return false;
  auto key = [&](int32_t position) {
    const int32_t record = ev.order[position] - 1;
    return shifted_log_time(run.log_input[record], run.group[record], shift);
  };
  double previous = key(0);
  for (int32_t i = 1; i < n; ++i) {
    const double current = key(i);
    const bool was_equal = ev.log_time[i - 1] == ev.log_time[i];
    if (was_equal ? !(previous == current) : !(previous < current)) return false;
    previous = current;
  }
  return true;
}

namespace {

// The scores of censored positions, and those of event positions, each rise with
// the position (the hazard sum rises, the weights never do), so the sorted scores
// are a merge of the two runs. Where a run does not rise (weights from input the
// driver would refuse) the scores are sorted outright. Either way the n1 smallest
// are added smallest first and the n1 largest largest first, as a sort gives them.
bool support_sums_by_merge(const run_context& run, evaluation& ev) {
  const int32_t n = run.n;
  if (ev.score_work.size() < static_cast<size_t>(n)) ev.score_work.assign(static_cast<size_t>(n), 0.0);
  if (ev.sorted_score.size() < static_cast<size_t>(n)) ev.sorted_score.assign(static_cast<size_t>(n), 0.0);
  double* censored = ev.score_work.data();
  double* events = ev.sorted_score.data();
  int32_t n_censored = 0, n_events = 0;
  for (int32_t i = 0; i < n; ++i) {
    double* run_values = ev.event[i] == 0.0 ? censored : events;
    int32_t& length = ev.event[i] == 0.0 ? n_censored : n_events;
    if (length > 0 && !(run_values[length - 1] <= ev.score[i])) return false;
    run_values[length++] = ev.score[i];
  }
  double low = 0.0;
  for (int32_t taken = 0, c = 0, e = 0; taken < run.n1; ++taken) {
    const bool from_censored = e == n_events || (c < n_censored && censored[c] <= events[e]);
    low = low + (from_censored ? censored[c++] : events[e++]);
  }
  double high = 0.0;
  for (int32_t taken = 0, c = n_censored - 1, e = n_events - 1; taken < run.n1; ++taken) {
    const bool from_censored = e < 0 || (c >= 0 && censored[c] >= events[e]);
    high = high + (from_censored ? censored[c--] : events[e--]);
  }
  ev.support_min = low;
  ev.support_max = high;
  return true;
}

}  // namespace

void support_sums(const run_context& run, evaluation& ev) {
  if (support_sums_by_merge(run, ev)) return;
  const int32_t n = run.n;
  // Only the sorted values are used, and every correct sort gives the same ones.
  std::copy_n(ev.score.begin(), n, ev.sorted_score.begin());
  std::sort(ev.sorted_score.begin(), ev.sorted_score.begin() + n);
  double low = 0.0, high = 0.0;
  for (int32_t i = 0; i < run.n1; ++i) {
    low = low + ev.sorted_score[i];
    high = high + ev.sorted_score[n - 1 - i];
  }
  ev.support_min = low;
  ev.support_max = high;
}

shift_outcome evaluate_shift_coarse(const run_context& run, evaluation& ev, double shift) {
  if (!run.strata.empty()) return evaluate_strata(run, ev, shift, orientation::upper_tail, true);
  if (!order_sample(run, ev, shift)) return {shift_verdict::length_error, {}};
  score_sample(run, ev);
  return approximate(run, ev, orientation::upper_tail);
}

namespace {

double log_choose(double a, double b) {
  return std::lgamma(a + 1.0) - std::lgamma(b + 1.0) - std::lgamma(a - b + 1.0);
}

// Where the scores cannot be counted (support_edge.h's unsettled), the edges by
// exact comparisons of the scores: the score sum is the smallest its support has
// exactly when no treated score exceeds a control score (the largest: when none
// falls below one), which no order of addition can upset. With v the largest
// treated score, `below` scores less than v and `equal` scores equal to it,
// C(equal, n1 - below) of the C(n, n1) relabellings reach the smallest sum, so
//   F = C(equal, n1 - below) / (2 C(n, n1)),
// and at the largest sum F = 1 - C(equal, n1 - above) / (2 C(n, n1)) likewise.
// The binomial coefficients go through lgamma: relative error about 1e-13.
shift_outcome edge_by_comparison(const run_context& run, const evaluation& ev) {
  const int32_t n = run.n;
  bool any = false;
  double t_min = 0.0, t_max = 0.0, c_min = 0.0, c_max = 0.0;
  bool any_control = false;
  for (int32_t i = 0; i < n; ++i) {
    const double a = ev.score[i];
    if (ev.treated[i] != 0.0) {
      t_min = any ? std::min(t_min, a) : a;
      t_max = any ? std::max(t_max, a) : a;
      any = true;
    } else {
      c_min = any_control ? std::min(c_min, a) : a;
      c_max = any_control ? std::max(c_max, a) : a;
      any_control = true;
    }
  }
  if (!any || !any_control) return {shift_verdict::regular, {}};
  const bool lower = t_max <= c_min, upper = t_min >= c_max;
  if (!lower && !upper) return {shift_verdict::regular, {}};
  // Both at once only when every score is equal: every relabelling gives the sum.
  const double v = lower ? t_max : t_min;
  int32_t beyond = 0, equal = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double a = ev.score[i];
    if (a == v) ++equal;
    else if (lower ? a < v : a > v) ++beyond;
  }
  const double reach = std::exp(log_choose(equal, static_cast<double>(run.n1 - beyond)) -
                                log_choose(n, run.n1));
  const double half = 0.5 * reach;
  // Each tail directly: the near one is half, the far one 1 - half.
  const double cdf = lower && upper ? 0.5 : lower ? half : 1.0 - half;
  const double upper_tail = lower && upper ? 0.5 : lower ? 1.0 - half : half;
  const probability value{cdf, upper_tail, unavailable_reason::none};
  return {lower ? shift_verdict::lower_edge : shift_verdict::upper_edge, {value, value}};
}

// Under the command line's rules the edges, and every method's value there (the
// permutation distribution's own mid-p value; no approximation applies), follow
// the exact counts' rule of equal sums (support_edge.h), so that the edge rule and
// the exact method agree at every point.
shift_outcome edge_by_scores(const run_context& run, const evaluation& ev) {
  const support_edge edge = edge_of_support(ev.score.data(), ev.treated.data(), run.n, run.n1, run.risk_set_steps);
  if (edge.side == edge_side::unsettled) return edge_by_comparison(run, ev);
  if (edge.side == edge_side::none) return {shift_verdict::regular, {}};
  const probability value{edge.cdf, edge.upper, unavailable_reason::none};
  const bool lower = edge.side == edge_side::lower || edge.side == edge_side::both;
  return {lower ? shift_verdict::lower_edge : shift_verdict::upper_edge, {value, value}};
}

}  // namespace

shift_outcome evaluate_shift_fine(const run_context& run, evaluation& ev, double shift) {
  if (!run.strata.empty()) return evaluate_strata(run, ev, shift, orientation::distribution_function, true);
  if (!order_sample(run, ev, shift)) return {shift_verdict::length_error, {}};
  score_sample(run, ev);
  if (run.command_line_rules) {
    const shift_outcome edge = edge_by_scores(run, ev);
    if (edge.verdict != shift_verdict::regular) return edge;
    return approximate(run, ev, orientation::distribution_function);
  }
  support_sums(run, ev);
  // Exact comparisons: the edge holds only when both sums agree to the last bit.
  if (ev.support_min == ev.score_sum) return {shift_verdict::lower_edge, {}};
  if (ev.score_sum == ev.support_max) return {shift_verdict::upper_edge, {}};
  return approximate(run, ev, orientation::distribution_function);
}
