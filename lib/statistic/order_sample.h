// The pooled sample at a shift, in ascending shifted log time: the treatment
// group's log times are moved by the shift, the sample is sorted with the
// permutation sort (whose tie order the statistic depends on), and each sorted
// position gets its event and group indicators, its number at risk r_i = n - i + 1
// and its number of treatment members at risk m_i = n1 - (treated 1.0 before i).
#pragma once

#include "workspace/run_context.h"

// False only when the sort refuses n below 1. Under risk_set_steps the order is
// the merge of the two groups' sorted records (statistic/risk_sets.h) instead,
// a function of the data alone, and at_risk / treated_at_risk are left to the scores.
bool order_sample(const run_context& run, evaluation& ev, double shift);

// Fills the run's per-group sorted records from log_input, status and group, once.
void sort_groups(run_context& run);

// The shifted log time of record i (from 0) as order_sample forms it: any nonzero
// group value is shifted, log first, then the shift.
inline double shifted_log_time(const run_context& run, double log_t, int32_t i, double shift) {
  return run.group[i] != 0.0 ? log_t + shift : log_t;
}
