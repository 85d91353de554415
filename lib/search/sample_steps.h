// The kernels (statistic/, saddlepoint/) applied to a run's sample: views of
// the run's records and of a workspace handed to each. A stratified run's
// records and workspace positions lie stratum after stratum (run_context's
// stratum_start); each stratum is ordered and scored on its own, in its own
// stretch of the workspace.
#pragma once

#include "saddlepoint/saddle_tail.h"
#include "statistic/order_sample.h"
#include "statistic/scores.h"
#include "workspace/run_context.h"

namespace wlrci::detail {

// Stratum k's records, and its positions in a workspace.
record_arrays records_of(const run_context& run, size_t k);
ordered_arrays ordered_of(evaluation& ev, const run_context::stratum_records& stratum);
score_arrays scores_of(evaluation& ev, const run_context::stratum_records& stratum);

// Fills the run's per-stratum group orders from its log times, once.
void sort_groups(run_context& run);

// Orders the sample at shift in ev, each stratum on its own (the merge under
// risk_set_steps, else the sort); false only when the sort refuses n below 1.
bool order_sample(const run_context& run, evaluation& ev, double shift);
// Scores the ordered sample, each stratum on its own, and writes the sums over
// strata (added in stratum order): score_sum, and under risk_set_steps
// score_var and log_rank; weight, score and p_treat = n1 / n.
void score_sample(const run_context& run, evaluation& ev);
// The normal statistic: the classic variance where the scores left none (each
// stratum's, added in stratum order), then z_norm.
void normal_statistic(const run_context& run, evaluation& ev);
// The classic saddlepoint at the scored (unstratified) sample: solved, then the
// tail formula (or its limit at t_hat = 0 under the command line's rules);
// records t_hat, the iterations and limit_used in ev.
tail_outcome classic_saddle(const run_context& run, evaluation& ev, orientation side);

}  // namespace wlrci::detail
