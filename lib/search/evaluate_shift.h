// One evaluation of the test at a shift, always from the input records, over
// K >= 1 strata (an unstratified sample is one stratum): each stratum is
// ordered and scored on its own, the statistic is the sum of the strata's
// treated score sums S = sum_k S_k, its normal approximation has the variance
// V = sum_k V_k (added in stratum order), and the saddlepoint is the kernel of
// saddlepoint/saddle_kernel.h on the strata side by side (the classic
// arithmetic: the double saddlepoint of saddlepoint/saddle_tail.h for one
// stratum, of saddlepoint/stratified_saddle.h for several). The coarse form
// gives upper tails; the fine form first tests whether the score sum sits at an
// edge of its support (exact/support_edge.h: every method then takes the exact
// mid-p value there), and gives distribution-function values.
#pragma once

#include "saddlepoint/saddle_tail.h"
#include "workspace/run_context.h"

namespace wlrci::detail {

enum class shift_verdict {
  regular,      // tails hold the two probabilities (or why each is unavailable)
  lower_edge,   // score_sum is the smallest sum n1 scores can give (fine form)
  upper_edge,   // score_sum is the largest (fine form)
  refused,      // t_hat is exactly 0
  length_error  // the sort refused n below 1
};

struct shift_outcome {
  shift_verdict verdict = shift_verdict::regular;
  tail_pair tails;
};

// The coarse form tests the support's edges only with strata (an unstratified
// coarse search takes the limits of unavailable tails there instead, coarse_search.cpp).
shift_outcome evaluate_shift_coarse(const run_context& run, evaluation& ev, double shift);
shift_outcome evaluate_shift_fine(const run_context& run, evaluation& ev, double shift);

// True when the sample at shift would sort exactly as the one now in ev (each
// stratum's): every neighbour pair of the current order keeps its relation
// (equal, or less) under the new shift. Every comparison the sort makes then
// comes out the same, so the order, the scores and both probabilities are those
// of the previous evaluation.
bool same_order_at(const run_context& run, const evaluation& ev, double shift);

// The classic rules' support sums (one stratum): sorts the current scores and
// sums the n1 smallest (smallest first) and the n1 largest (largest first) into
// support_min and support_max, for edges that hold to the last bit.
void support_sums(const run_context& run, evaluation& ev);

// Under the command line's arithmetic with several strata: whether the strata's
// convolved law is within its limits at shift 0 (run_context::strata_law).
bool strata_law_within_reach(const run_context& run, evaluation& ev);

// The sort's refusal of a length below 1, as the library reports it.
wlrci::library_error sort_length_error(int32_t n);

}  // namespace wlrci::detail
