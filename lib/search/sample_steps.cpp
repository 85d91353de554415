#include "search/sample_steps.h"

#include "saddlepoint/solver.h"
#include "statistic/normal_approx.h"

namespace wlrci::detail {

namespace {

// Stratum s's stretch of an array of n entries.
template <typename T>
std::span<T> stretch(std::vector<T>& v, const run_context::stratum_records& s) {
  // The vector must already hold s.first + s.n entries, since subspan checks nothing, and the view
  // dies if the vector reallocates.
  return std::span<T>(v).subspan(static_cast<size_t>(s.first), static_cast<size_t>(s.n));
}

template <typename T>
std::span<const T> stretch(const std::vector<T>& v, const run_context::stratum_records& s) {
  return std::span<const T>(v).subspan(static_cast<size_t>(s.first), static_cast<size_t>(s.n));
}

}  // namespace

record_arrays records_of(const run_context& run, size_t k) {
  const run_context::stratum_records s = run.stratum(k);
  // Log times are passed on only when there is one for every record; otherwise the view is empty,
  // as cutting a stretch from a shorter array would run past its end.
  const std::span<const double> logs =
      run.log_input.size() == static_cast<size_t>(run.n) ? stretch(run.log_input, s) : std::span<const double>();
  return {stretch(run.time, s), logs, stretch(run.status, s), stretch(run.group, s), s.n1};
}

ordered_arrays ordered_of(evaluation& ev, const run_context::stratum_records& s) {
  return {stretch(ev.log_time, s),        stretch(ev.event, s),
          stretch(ev.treated, s),         stretch(ev.at_risk, s),
          stretch(ev.treated_at_risk, s), stretch(ev.order, s)};
}

score_arrays scores_of(evaluation& ev, const run_context::stratum_records& s) {
  return {stretch(ev.log_time, s), stretch(ev.event, s),
          stretch(ev.treated, s),  stretch(ev.at_risk, s),
          stretch(ev.treated_at_risk, s), stretch(ev.weight, s),
          stretch(ev.score, s)};
}

void sort_groups(run_context& run) {
  // Cleared first so that a second call does not append: order_sample looks up groups[k] by
  // stratum number.
  run.groups.clear();
  for (size_t k = 0; k < run.stratum_count(); ++k) run.groups.push_back(sort_groups(records_of(run, k)));
}

bool order_sample(const run_context& run, evaluation& ev, double shift) {
  for (size_t k = 0; k < run.stratum_count(); ++k) {
    const run_context::stratum_records s = run.stratum(k);
    if (s.n < 1) return false;
    const ordered_arrays out = ordered_of(ev, s);
    const bool ordered = run.rules.risk_set_steps ? order_by_merge(records_of(run, k), run.groups[k], shift, out)
                                            : order_by_sort(records_of(run, k), shift, out);
    if (!ordered) return false;
  }
  return true;
}

void score_sample(const run_context& run, evaluation& ev) {
  const weight_rule rule = run.rules.weight();
  ev.p_treat = static_cast<double>(run.n1) / static_cast<double>(run.n);
  if (!run.stratified()) {
    const score_totals totals = compute_scores(rule, run.n1, run.rules.risk_set_steps, scores_of(ev, run.stratum(0)));
    ev.score_sum = totals.score_sum;
    if (run.rules.risk_set_steps) {
      ev.score_var = totals.variance;
      ev.log_rank = totals.log_rank;
    }
    return;
  }
  double S = 0.0, V = 0.0, U = 0.0;
  for (size_t k = 0; k < run.stratum_count(); ++k) {
    const run_context::stratum_records s = run.stratum(k);
    const score_totals totals = compute_scores(rule, s.n1, run.rules.risk_set_steps, scores_of(ev, s));
    S = S + totals.score_sum;
    V = V + totals.variance;
    U = U + totals.log_rank;
  }
  ev.score_sum = S;
  if (run.rules.risk_set_steps) {
    ev.score_var = V;
    ev.log_rank = U;
  }
}

void normal_statistic(const run_context& run, evaluation& ev) {
  if (!run.rules.risk_set_steps) {
    // The classic variance of each stratum's positions, added in stratum order.
    double V = 0.0;
    for (size_t k = 0; k < run.stratum_count(); ++k) {
      const run_context::stratum_records s = run.stratum(k);
      const double v = classic_variance({stretch(ev.weight, s), stretch(ev.event, s),
                                         stretch(ev.treated_at_risk, s), stretch(ev.at_risk, s)});
      V = run.stratified() ? V + v : v;
    }
    ev.score_var = V;
  }
  // Under risk-set steps the statistic summed by steps, with its hypergeometric variance.
  ev.z_norm = normal_z(run.rules.risk_set_steps ? ev.log_rank : ev.score_sum, ev.score_var);
}

tail_outcome classic_saddle(const run_context& run, evaluation& ev, orientation side) {
  const std::span<const double> score = std::span<const double>(ev.score).first(static_cast<size_t>(run.n));
  tail_input in;
  in.score = score;
  in.n1 = run.n1;
  in.score_sum = ev.score_sum;
  in.p_treat = ev.p_treat;
  in.solution = solve_saddlepoint(score, run.n1, ev.score_sum, ev.p_treat, ev.exp_work);
  in.kept = ev.exp_work;
  in.z = ev.z_norm;
  in.variance = ev.score_var;
  in.limit_at_zero = run.rules.command_line_rules;
  const tail_outcome out = saddle_tail(in, side);
  ev.t_hat = in.solution.t_hat;
  ev.newton_iterations = in.solution.iterations;
  ev.limit_used = out.limit_used;
  return out;
}

}  // namespace wlrci::detail
