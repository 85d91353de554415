// One evaluation of a stratified comparison at a shift: each stratum (one with
// both groups) is ordered and scored on its own exactly as an unstratified sample
// is, the statistic is the sum of the strata's treated score sums S = sum_k S_k,
// its normal approximation has the variance V = sum_k V_k (added in stratum
// order), and the saddlepoint is the kernel of saddlepoint/saddle_kernel.h
// on the strata side by side. Where, in every stratum, no treated score
// exceeds a control score (or none falls below one) the sum is at an edge of its
// support, and every method takes the exact mid-p value there: the product over
// strata of the chances of reaching the stratum's extreme, halved.
#pragma once

#include "saddlepoint/saddle_tail.h"
#include "search/evaluate_shift.h"

shift_outcome evaluate_strata(const run_context& run, evaluation& ev, double shift, orientation side,
                              bool test_edges);

// Every stratum's sample would sort at shift exactly as it does now.
bool strata_same_order_at(const run_context& run, const evaluation& ev, double shift);
