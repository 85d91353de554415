#include "search/sample_steps.h"

#include "saddlepoint/solver.h"
#include "statistic/normal_approx.h"

record_arrays records_of(const run_context& run) {
  const auto n = static_cast<size_t>(run.n);
  return {std::span<const double>(run.time).first(n), std::span<const double>(run.log_input),
          std::span<const double>(run.status).first(n), std::span<const double>(run.group).first(n), run.n1};
}

ordered_arrays ordered_of(evaluation& ev, int32_t n) {
  const auto size = static_cast<size_t>(n);
  return {std::span<double>(ev.log_time).first(size),        std::span<double>(ev.event).first(size),
          std::span<double>(ev.treated).first(size),         std::span<double>(ev.at_risk).first(size),
          std::span<double>(ev.treated_at_risk).first(size), std::span<int32_t>(ev.order).first(size)};
}

score_arrays scores_of(evaluation& ev, int32_t n) {
  const auto size = static_cast<size_t>(n);
  return {std::span<const double>(ev.log_time).first(size), std::span<const double>(ev.event).first(size),
          std::span<const double>(ev.treated).first(size),  std::span<double>(ev.at_risk).first(size),
          std::span<double>(ev.treated_at_risk).first(size), std::span<double>(ev.weight).first(size),
          std::span<double>(ev.score).first(size)};
}

void sort_groups(run_context& run) { run.groups = sort_groups(records_of(run)); }

bool order_sample(const run_context& run, evaluation& ev, double shift) {
  if (run.n < 1) return false;
  const ordered_arrays out = ordered_of(ev, run.n);
  return run.risk_set_steps ? order_by_merge(records_of(run), run.groups, shift, out)
                            : order_by_sort(records_of(run), shift, out);
}

void score_sample(const run_context& run, evaluation& ev) {
  const score_totals totals =
      compute_scores({run.test_code, run.rho, run.gamma}, run.n1, run.risk_set_steps, scores_of(ev, run.n));
  ev.score_sum = totals.score_sum;
  ev.p_treat = totals.p_treat;
  if (run.risk_set_steps) {
    ev.score_var = totals.variance;
    ev.log_rank = totals.log_rank;
  }
}

void normal_statistic(const run_context& run, evaluation& ev) {
  if (run.risk_set_steps) {
    // The statistic and its hypergeometric variance as the scores summed them by steps.
    ev.z_norm = normal_z(ev.log_rank, ev.score_var);
    return;
  }
  const auto n = static_cast<size_t>(run.n);
  ev.score_var = classic_variance({std::span<const double>(ev.weight).first(n), std::span<const double>(ev.event).first(n),
                                   std::span<const double>(ev.treated_at_risk).first(n),
                                   std::span<const double>(ev.at_risk).first(n)});
  ev.z_norm = normal_z(ev.score_sum, ev.score_var);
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
  in.limit_at_zero = run.command_line_rules;
  const tail_outcome out = saddle_tail(in, side);
  ev.t_hat = in.solution.t_hat;
  ev.newton_iterations = in.solution.iterations;
  ev.limit_used = out.limit_used;
  return out;
}
