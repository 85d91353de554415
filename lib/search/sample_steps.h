// The kernels (statistic/, saddlepoint/) applied to one sample of a run: views
// of the run's records and of a workspace handed to each. A stratified run
// applies them to each stratum's record and workspace in turn.
#pragma once

#include "saddlepoint/saddle_tail.h"
#include "statistic/order_sample.h"
#include "statistic/scores.h"
#include "workspace/run_context.h"

record_arrays records_of(const run_context& run);
ordered_arrays ordered_of(evaluation& ev, int32_t n);
score_arrays scores_of(evaluation& ev, int32_t n);

// Fills the run's per-group orders from its log times, once.
void sort_groups(run_context& run);

// Orders the sample at shift in ev (the merge under risk_set_steps, else the
// sort); false only when the sort refuses n below 1.
bool order_sample(const run_context& run, evaluation& ev, double shift);
// Scores the ordered sample: weight, score, score_sum, p_treat and, under
// risk_set_steps, score_var and log_rank.
void score_sample(const run_context& run, evaluation& ev);
// The normal statistic: the classic variance where the scores left none, then z_norm.
void normal_statistic(const run_context& run, evaluation& ev);
// The classic saddlepoint at the scored sample: solved, then the tail formula
// (or its limit at t_hat = 0 under the command line's rules); records t_hat,
// the iterations and limit_used in ev.
tail_outcome classic_saddle(const run_context& run, evaluation& ev, orientation side);
