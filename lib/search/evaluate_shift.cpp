#include "search/evaluate_shift.h"

#include <algorithm>
#include <cmath>

#include "exact/convolved_law.h"
#include "exact/support_edge.h"
#include "saddlepoint/saddle_kernel.h"
#include "saddlepoint/stratified_saddle.h"
#include "search/sample_steps.h"
#include "statistic/normal_approx.h"
#include "statistic/sort_with_permutation.h"

namespace wlrci::detail {

namespace {

// Every neighbour pair of one stratum's current order keeps its relation.
bool same_order_in(const run_context& run, const evaluation& ev, size_t k, double shift) {
  const run_context::stratum_records s = run.stratum(k);
  auto key = [&](int32_t position) {
    const int32_t record = s.first + ev.order[position] - 1;
    return shifted_log_time(run.log_input[record], run.group[record], shift);
  };
  double previous = key(s.first);
  for (int32_t i = s.first + 1; i < s.first + s.n; ++i) {
    const double current = key(i);
    const bool was_equal = ev.log_time[i - 1] == ev.log_time[i];
    if (was_equal ? !(previous == current) : !(previous < current)) return false;
    previous = current;
  }
  return true;
}

// The strata's scores and treated flags side by side, as the kernels take them:
// the workspace holds them so, stratum after stratum.
saddle_sample side_by_side(const run_context& run, evaluation& ev) {
  if (run.stratified()) {
    return {ev.score.data(), ev.treated.data(), run.stratum_start.data(),
            static_cast<int32_t>(run.stratum_count()), true, run.strata_law};
  }
  ev.kernel_start.assign({0, run.n});
  return {ev.score.data(), ev.treated.data(), ev.kernel_start.data(), 1, true};
}

// The command line's saddlepoint value from the kernel (saddle_kernel.h): value
// is the distribution function or the upper tail as side asks, upper the upper
// tail; t_hat, the Newton iterations and the regime (limit_used for the centre
// expansion, exact_tail_used for a counted tail) are recorded in ev.
probability kernel_saddle(evaluation& ev, const saddle_sample& sample, orientation side) {
  const saddle_tails tails = saddle_kernel(sample);
  ev.t_hat = tails.t_hat;
  ev.newton_iterations = tails.iterations;
  ev.limit_used = tails.regime == saddle_regime::centre_expansion;
  ev.exact_tail_used = tails.regime == saddle_regime::exact_tail;
  if (tails.regime == saddle_regime::none) return {0.0, 0.0, tails.why};
  const bool upper = side == orientation::upper_tail;
  return {upper ? tails.upper : tails.lower, tails.upper, unavailable_reason::none,
          upper ? tails.log_upper : tails.log_lower, tails.log_upper};
}

probability stratified_classic_value(const stratified_saddle_value& value, orientation side) {
  const unavailable_reason why = value.why;
  if (why != unavailable_reason::none) return {0.0, 0.0, why};
  probability p = checked_probability(side == orientation::upper_tail ? 1.0 - value.cdf : value.cdf);
  if (p.available()) p.upper = 1.0 - value.cdf;
  return p;
}

// Each stratum ordered and scored with its normal statistic, their sums in ev;
// false when the sort refuses.
bool score_strata(const run_context& run, evaluation& ev, double shift) {
  if (!order_sample(run, ev, shift)) return false;
  score_sample(run, ev);
  normal_statistic(run, ev);
  return true;
}

// The edge of the support under the command line's rules: every method's value
// there is the permutation distribution's own mid-p value (no approximation
// applies), by the exact counts' rule of equal sums (support_edge.h), so that the
// edge rule and the exact method agree at every point.
shift_outcome edge_at(const run_context& run, evaluation& ev, orientation side) {
  const saddle_sample sample = side_by_side(run, ev);
  const support_edge edge =
      edge_of_support(sample.score, sample.treated, sample.stratum_start, sample.strata, run.rules.risk_set_steps);
  if (edge.side == edge_side::none) return {shift_verdict::regular, {}};
  const double value = side == orientation::upper_tail ? (run.rules.risk_set_steps ? edge.upper : 1.0 - edge.cdf)
                                                       : edge.cdf;
  const probability p{value, edge.upper, unavailable_reason::none};
  const bool lower = edge.side == edge_side::lower || edge.side == edge_side::both;
  return {lower ? shift_verdict::lower_edge : shift_verdict::upper_edge, {p, p}};
}

// The saddlepoint's value comes with its own orientation only: its upper tail is
// the complement here.
void complete_saddle_upper(probability& saddle, orientation side) {
  if (saddle.available()) saddle.upper = side == orientation::upper_tail ? saddle.value : 1.0 - saddle.value;
}

// The one place where an evaluation's scores meet the two approximations.
shift_outcome approximate(const run_context& run, evaluation& ev, orientation side) {
  const bool upper = side == orientation::upper_tail;
  if (run.rules.risk_set_steps) {
    // The command line's arithmetic: both tails of each method computed directly.
    tail_pair tails;
    tails.saddle = ev.normal_only ? probability{0.0, 0.0, unavailable_reason::not_computed}
                                  : kernel_saddle(ev, side_by_side(run, ev), side);
    tails.normal = normal_tails(ev.z_norm, ev.score_var, upper);
    return {shift_verdict::regular, tails};
  }
  if (run.stratified()) {
    // The classic arithmetic under the command line's answers (--classic): the
    // stratified double saddlepoint as it was.
    std::vector<stratum_scores> scores;
    for (size_t k = 0; k < run.stratum_count(); ++k) {
      const run_context::stratum_records st = run.stratum(k);
      scores.push_back({ev.score.data() + st.first, st.n, st.n1});
    }
    const stratified_saddle_value saddle = stratified_saddle_cdf(scores, ev.score_sum);
    ev.newton_iterations = saddle.iterations;
    ev.limit_used = saddle.limit_used;
    ev.t_hat = saddle.t_hat;
    return {shift_verdict::regular,
            {normal_probability(ev.z_norm, ev.score_var, upper), stratified_classic_value(saddle, side)}};
  }
  // The classic arithmetic (the dialogue, and --classic under the command line's answers).
  tail_outcome tail = classic_saddle(run, ev, side);
  complete_saddle_upper(tail.tails.saddle, side);
  if (tail.refused) return {shift_verdict::refused, tail.tails};
  return {shift_verdict::regular, tail.tails};
}

shift_outcome evaluate(const run_context& run, evaluation& ev, double shift, orientation side, bool test_edges) {
  if (!score_strata(run, ev, shift)) return {shift_verdict::length_error, {}};
  ev.newton_iterations = 0;
  ev.limit_used = false;
  ev.exact_tail_used = false;
  if (test_edges && run.rules.command_line_rules) {
    const shift_outcome edge = edge_at(run, ev, side);
    if (edge.verdict != shift_verdict::regular) return edge;
  } else if (test_edges) {
    support_sums(run, ev);
    // Exact comparisons: the edge holds only when both sums agree to the last bit.
    if (ev.support_min == ev.score_sum) return {shift_verdict::lower_edge, {}};
    if (ev.score_sum == ev.support_max) return {shift_verdict::upper_edge, {}};
  }
  return approximate(run, ev, side);
}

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

bool strata_law_within_reach(const run_context& run, evaluation& ev) {
  if (!run.stratified() || !run.rules.risk_set_steps || !score_strata(run, ev, 0.0)) return false;
  const saddle_sample sample = side_by_side(run, ev);
  return convolved_mid_p(sample.score, sample.treated, sample.stratum_start, sample.strata, sample.rounded).done;
}

wlrci::library_error sort_length_error(int32_t n) {
  return {sort_length_error_code, sort_routine_name, sort_length_error_text(n)};
}

bool same_order_at(const run_context& run, const evaluation& ev, double shift) {
  if (run.log_input.size() != static_cast<size_t>(run.n) || run.n < 1) return false;
  for (size_t k = 0; k < run.stratum_count(); ++k) {
    if (!same_order_in(run, ev, k, shift)) return false;
  }
  return true;
}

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
  return evaluate(run, ev, shift, orientation::upper_tail, run.stratified());
}

shift_outcome evaluate_shift_fine(const run_context& run, evaluation& ev, double shift) {
  return evaluate(run, ev, shift, orientation::distribution_function, true);
}

}  // namespace wlrci::detail
