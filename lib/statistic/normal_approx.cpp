#include "statistic/normal_approx.h"

#include <cmath>

#include "numlib/normal_cdf.h"
#include "numlib/normal_log_tail.h"

namespace wlrci::detail {

double classic_variance(const variance_terms& terms) {
  const auto n = static_cast<int32_t>(terms.weight.size());
  double v_sum = 0.0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    double u = std::pow(terms.weight[i], 2.0);
    u = u * terms.event[i];
    u = u * terms.treated_at_risk[i];
    u = u / terms.at_risk[i];
    const double v = 1.0 - (terms.treated_at_risk[i] / terms.at_risk[i]);
    v_sum = (u * v) + v_sum;
  }
  return v_sum;
}

double normal_z(double statistic, double variance) {
  return variance > 0.0 ? statistic / std::sqrt(variance) : 0.0;
}

probability normal_probability(double z, double variance, bool upper_tail) {
  if (!(variance > 0.0)) return {0.0, 0.0, unavailable_reason::variance_not_positive};
  const double phi = DNORDF(z);
  probability p = checked_probability(upper_tail ? 1.0 - phi : phi);
  p.upper = 1.0 - phi;
  return p;
}

probability normal_tails(double z, double variance, bool upper_tail) {
  if (!(variance > 0.0)) return {0.0, 0.0, unavailable_reason::variance_not_positive};
  // Phi(z) = erfc(-z / sqrt 2) / 2 and 1 - Phi(z) = erfc(z / sqrt 2) / 2, each
  // without a subtraction: relative error a few units in the last place until
  // erfc leaves the double range (z beyond about 38.5).
  const double x = z / std::sqrt(2.0);
  const double lower = 0.5 * std::erfc(-x), upper = 0.5 * std::erfc(x);
  probability p = checked_probability(upper_tail ? upper : lower, upper);
  if (p.available()) {
    // Beyond the double range the tails live on in their logs.
    p.log_upper = log_normal_upper(z);
    p.log_value = upper_tail ? p.log_upper : log_normal_lower(z);
  }
  return p;
}

}  // namespace wlrci::detail
