// One evaluation of the test at a shift, always from the input records: order
// the sample, score it, approximate the score sum's distribution twice. The
// coarse form gives upper tails; the fine form first tests whether the score sum
// sits at an edge of its support, and gives distribution-function values.
#pragma once

#include "workspace/run_context.h"
#include "numlib/library_error.h"
#include "saddlepoint/saddle_kernel.h"
#include "saddlepoint/saddle_tail.h"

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

shift_outcome evaluate_shift_coarse(const run_context& run, evaluation& ev, double shift);
shift_outcome evaluate_shift_fine(const run_context& run, evaluation& ev, double shift);

// True when the sample at shift would sort exactly as the one now in ev: every
// neighbour pair of the current order keeps its relation (equal, or less) under
// the new shift. Every comparison the sort makes then comes out the same, so the
// order, the scores and both probabilities are those of the previous evaluation.
bool same_order_at(const run_context& run, const evaluation& ev, double shift);

// Sorts the current scores and sums the n1 smallest (smallest first) and the n1
// largest (largest first) into support_min and support_max.
void support_sums(const run_context& run, evaluation& ev);

// The command line's saddlepoint value from the kernel (saddle_kernel.h): value
// is the distribution function or the upper tail as side asks, upper the upper
// tail; t_hat, the Newton iterations and the regime (limit_used for the centre
// expansion, exact_tail_used for a counted tail) are recorded in ev.
probability kernel_saddle(evaluation& ev, const saddle_sample& sample, orientation side);

// The sort's refusal of a length below 1, as the library reports it.
library_error sort_length_error(int32_t n);
