#include "statistic/normal_approx.h"

#include <cmath>

#include "numlib/normal_cdf.h"
#include "numlib/normal_log_tail.h"
#include "statistic/probability_check.h"

void normal_approx(const run_context& run, evaluation& ev) {
  if (run.risk_set_steps) {
    // The statistic and its hypergeometric variance as compute_scores summed them by steps.
    ev.z_norm = ev.score_var > 0.0 ? ev.log_rank / std::sqrt(ev.score_var) : 0.0;
    return;
  }
  double v_sum = 0.0;
  for (int32_t i = 0; i + 1 < run.n; ++i) {
    double u = std::pow(ev.weight[i], 2.0);
    u = u * ev.event[i];
    u = u * ev.treated_at_risk[i];
    u = u / ev.at_risk[i];
    const double v = 1.0 - (ev.treated_at_risk[i] / ev.at_risk[i]);
    v_sum = (u * v) + v_sum;
  }
  ev.score_var = v_sum;
  ev.z_norm = v_sum > 0.0 ? ev.score_sum / std::sqrt(v_sum) : 0.0;
}

probability normal_probability(const evaluation& ev, bool upper_tail) {
  if (!(ev.score_var > 0.0)) return {0.0, 0.0, unavailable_reason::variance_not_positive};
  const double phi = DNORDF(ev.z_norm);
  probability p = checked_probability(upper_tail ? 1.0 - phi : phi);
  p.upper = 1.0 - phi;
  return p;
}

probability normal_tails(const evaluation& ev, bool upper_tail) {
  if (!(ev.score_var > 0.0)) return {0.0, 0.0, unavailable_reason::variance_not_positive};
  // Phi(z) = erfc(-z / sqrt 2) / 2 and 1 - Phi(z) = erfc(z / sqrt 2) / 2, each
  // without a subtraction: relative error a few units in the last place until
  // erfc leaves the double range (z beyond about 38.5).
  const double x = ev.z_norm / std::sqrt(2.0);
  const double lower = 0.5 * std::erfc(-x), upper = 0.5 * std::erfc(x);
  probability p = checked_probability(upper_tail ? upper : lower, upper);
  if (p.available()) {
    // Beyond the double range the tails live on in their logs.
    p.log_upper = log_normal_upper(ev.z_norm);
    p.log_value = upper_tail ? p.log_upper : log_normal_lower(ev.z_norm);
  }
  return p;
}
