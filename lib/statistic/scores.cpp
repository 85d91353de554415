#include "statistic/scores.h"

#include <algorithm>
#include <cmath>

#include "statistic/risk_sets.h"

namespace wlrci::detail {

bool is_test_code(std::string_view code) {
  return code == "lgr" || code == "gwl" || code == "ghn" || code == "twr" || code == "flh";
}

namespace {

// The products are carried from position to position: the same multiplications
// in the same order as restarting them at every position.
void gehan_wilcoxon_like_weights(const score_arrays& x, int32_t n) {
  double product = 1.0;
  for (int32_t j = 0; j < n; ++j) {
    const double d = x.event[j], r = x.at_risk[j];
    // An event contributes r / (r + 1), a censoring exactly 1: with r = 4 an event gives 0.8. The
    // product is stored after this step, so a weight includes its own event.
    const double f = ((d * r) / (r + 1.0)) + (1.0 - d);
    product = f * product;
    x.weight[j] = product;
  }
}

void fleming_harrington_weights(const score_arrays& x, int32_t n) {
  double product = 1.0;
  for (int32_t j = 0; j < n; ++j) {
    // Stored before the update, so an event lowers only later weights: an event at r = 4 keeps 1
    // and leaves 0.75 for the next position.
    x.weight[j] = product;
    product = (1.0 - (x.event[j] / x.at_risk[j])) * product;
  }
}

}  // namespace

score_totals compute_scores(const weight_rule& rule, int32_t n1, bool risk_set_steps, const score_arrays& x) {
  const auto n = static_cast<int32_t>(x.event.size());
  score_totals totals;
  totals.p_treat = static_cast<double>(n1) / static_cast<double>(n);
  if (risk_set_steps) {
    const log_rank_sums sums = tied_log_rank(rule.code, n, x.log_time.data(), x.event.data(), x.treated.data(),
                                             x.at_risk.data(), x.treated_at_risk.data(), x.weight.data(),
                                             x.score.data(), rule.rho, rule.gamma);
    totals.score_sum = sums.score_sum;
    totals.variance = sums.variance;
    totals.log_rank = sums.statistic;
    return totals;
  }
  std::fill_n(x.score.begin(), n, 0.0);
  std::fill_n(x.weight.begin(), n, 0.0);

  const std::string_view code = rule.code;
  const std::span<double> w = x.weight;
  if (code == "lgr") {
    std::fill_n(w.begin(), n, 1.0);
  } else if (code == "gwl") {
    gehan_wilcoxon_like_weights(x, n);
  } else if (code == "ghn") {
    for (int32_t i = 0; i < n; ++i) w[i] = x.at_risk[i];
  } else if (code == "twr") {
    for (int32_t i = 0; i < n; ++i) w[i] = std::sqrt(x.at_risk[i]);
  } else if (code == "fh") {
    // G(rho, gamma) from the flh product, record by record as flh has it.
    fleming_harrington_weights(x, n);
    // Both powers read the old w[i]. At the first position it is 1, so the second base is 0: gamma
    // = 0 gives weight 1, a positive gamma gives 0.
    for (int32_t i = 0; i < n; ++i) w[i] = std::pow(w[i], rule.rho) * std::pow(1.0 - w[i], rule.gamma);
  } else {
    fleming_harrington_weights(x, n);
  }

  // The running hazard sum is stored in single precision after every addition.
  float c = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const double term = (w[i] * x.event[i]) / x.at_risk[i];
    c = static_cast<float>(static_cast<double>(c) + term);
    // The sum already includes this position's own term: for lgr, a first event at r = 4 scores
    // 0.25 - 1 = -0.75, and a censoring right after it scores 0.25.
    x.score[i] = static_cast<double>(c) - w[i] * x.event[i];
  }

  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s = (x.treated[i] * x.score[i]) + s;
  totals.score_sum = s;
  return totals;
}

}  // namespace wlrci::detail
