#include "statistic/scores.h"

#include <algorithm>
#include <cmath>

#include "statistic/risk_sets.h"

bool is_test_code(std::string_view code) {
  return code == "lgr" || code == "gwl" || code == "ghn" || code == "twr" || code == "flh";
}

namespace {

// The products are carried from position to position: the same multiplications
// in the same order as restarting them at every position.
void gehan_wilcoxon_like_weights(const evaluation& ev, int32_t n, std::vector<double>& w) {
  double product = 1.0;
  for (int32_t j = 0; j < n; ++j) {
    const double d = ev.event[j], r = ev.at_risk[j];
    const double f = ((d * r) / (r + 1.0)) + (1.0 - d);
    product = f * product;
    w[j] = product;
  }
}

void fleming_harrington_weights(const evaluation& ev, int32_t n, std::vector<double>& w) {
  double product = 1.0;
  for (int32_t j = 0; j < n; ++j) {
    w[j] = product;
    product = (1.0 - (ev.event[j] / ev.at_risk[j])) * product;
  }
}

}  // namespace

void compute_scores(const run_context& run, evaluation& ev) {
  const int32_t n = run.n;
  if (run.risk_set_steps) {
    // The variance comes with the steps; normal_approx only forms z from it.
    const log_rank_sums sums = tied_log_rank(run.test_code, n, ev.log_time.data(), ev.event.data(), ev.treated.data(),
                                             ev.at_risk.data(), ev.treated_at_risk.data(), ev.weight.data(),
                                             ev.score.data(), run.rho, run.gamma);
    ev.score_sum = sums.score_sum;
    ev.score_var = sums.variance;
    ev.log_rank = sums.statistic;
    ev.p_treat = static_cast<double>(run.n1) / static_cast<double>(n);
    return;
  }
  // Entries of score beyond n are never written and stay 0.0 from the allocation;
  // the first n are overwritten below.
  std::fill_n(ev.score.begin(), n, 0.0);
  std::fill_n(ev.weight.begin(), n, 0.0);

  const std::string_view code = run.test_code;
  std::vector<double>& w = ev.weight;
  if (code == "lgr") {
    std::fill_n(w.begin(), n, 1.0);
  } else if (code == "gwl") {
    gehan_wilcoxon_like_weights(ev, n, w);
  } else if (code == "ghn") {
    for (int32_t i = 0; i < n; ++i) w[i] = ev.at_risk[i];
  } else if (code == "twr") {
    for (int32_t i = 0; i < n; ++i) w[i] = std::sqrt(ev.at_risk[i]);
  } else if (code == "fh") {
    // G(rho, gamma) from the flh product, record by record as flh has it.
    fleming_harrington_weights(ev, n, w);
    for (int32_t i = 0; i < n; ++i) w[i] = std::pow(w[i], run.rho) * std::pow(1.0 - w[i], run.gamma);
  } else {
    fleming_harrington_weights(ev, n, w);
  }

  // The running hazard sum is stored in single precision after every addition.
  float c = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const double term = (w[i] * ev.event[i]) / ev.at_risk[i];
    c = static_cast<float>(static_cast<double>(c) + term);
    ev.score[i] = static_cast<double>(c) - w[i] * ev.event[i];
  }

  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s = (ev.treated[i] * ev.score[i]) + s;
  ev.score_sum = s;
  ev.p_treat = static_cast<double>(run.n1) / static_cast<double>(n);
}
