#include "statistic/normal_approx.h"

#include <cmath>

#include "numlib/normal_cdf.h"
#include "statistic/probability_check.h"

void normal_approx(const run_context& run, evaluation& ev) {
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
  return checked_probability(upper_tail ? 1.0 - phi : phi);
}
