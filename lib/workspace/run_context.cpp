#include "workspace/run_context.h"

#include <cmath>

namespace wlrci::detail {

void allocate_evaluation(evaluation& ev, int32_t n, bool full_score_store) {
  const size_t size = static_cast<size_t>(n);
  for (std::vector<double>* array : {&ev.log_time, &ev.event, &ev.treated, &ev.at_risk,
                                     &ev.treated_at_risk, &ev.weight}) {
    array->assign(size, 0.0);
  }
  // The support test's work areas are sized when it first runs (support_sums):
  // the command line's grid workers never need them.
  ev.score_work.clear();
  ev.sorted_score.clear();
  ev.order.assign(size, 0);
  // A new vector, so that a store sized before gives its memory back.
  ev.score = std::vector<double>(full_score_store ? static_cast<size_t>(score_capacity) : size, 0.0);
  ev.exp_work.assign(size, 0.0);
}

void allocate_workspace(const run_context& run, evaluation& ev) {
  allocate_evaluation(ev, run.n, !run.rules.command_line_rules);
}

void allocate_arrays(run_context& run) {
  const size_t size = static_cast<size_t>(run.n);
  run.time.assign(size, 0.0);
  run.status.assign(size, 0.0);
  run.group.assign(size, 0.0);
}

void take_log_times(run_context& run) {
  run.log_input.resize(run.time.size());
  for (size_t i = 0; i < run.time.size(); ++i) run.log_input[i] = std::log(run.time[i]);
}

}  // namespace wlrci::detail
