// Normal approximation of the score sum: the classic variance
// V = sum_{i<n} (w_i^2 d_i m_i / r_i)(1 - m_i/r_i) over the ordered positions, and
// z = S / sqrt(V) (under risk-set steps V and the statistic come from the steps,
// statistic/risk_sets.h). A variance of zero or below leaves the approximation
// unavailable.
#pragma once

#include <span>

#include "statistic/probability_check.h"

namespace wlrci::detail {

// The ordered positions the classic variance reads: weight w_i, event d_i,
// treated at risk m_i and at risk r_i, all of one length n.
struct variance_terms {
  std::span<const double> weight, event, treated_at_risk, at_risk;
};

// The classic variance, its terms added upward over positions 0..n-2 (the last
// position's term is 0 or a 0/0 and is left out).
double classic_variance(const variance_terms& terms);

// z = statistic / sqrt(variance), or 0 where the variance is not above 0.
double normal_z(double statistic, double variance);

// The normal probability at z: the upper tail 1 - Phi(z) or Phi(z), in the
// classic arithmetic (the upper tail as 1 - Phi(z)).
probability normal_probability(double z, double variance, bool upper_tail);
// The same with both tails from the complementary error function, so that
// neither loses digits to a subtraction: the command line's arithmetic.
// Their logs too (numlib/normal_log_tail.h), for tails below the double range.
probability normal_tails(double z, double variance, bool upper_tail);

}  // namespace wlrci::detail
