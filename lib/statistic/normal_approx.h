// Normal approximation of the score sum: V = sum_{i<n} (w_i^2 d_i m_i / r_i)(1 - m_i/r_i),
// z = S / sqrt(V) (the classic arithmetic; under risk_set_steps V and the statistic
// come from the risk-set steps, statistic/risk_sets.h). A variance of zero or
// below leaves the approximation unavailable.
#pragma once

#include "workspace/run_context.h"

// Writes score_var and z_norm.
void normal_approx(const run_context& run, evaluation& ev);

// The normal probability at the shift: the upper tail 1 - Phi(z) or Phi(z), in the
// classic arithmetic (the upper tail as 1 - Phi(z)).
probability normal_probability(const evaluation& ev, bool upper_tail);
// The same with both tails from the complementary error function, so that
// neither loses digits to a subtraction: the command line's arithmetic.
// Their logs too (numlib/normal_log_tail.h), for tails below the double range.
probability normal_tails(const evaluation& ev, bool upper_tail);
