// Weighted log-rank scores of one ordered sample. Weight w_i by scheme
// (lgr 1; gwl prod_{j<=i} r_j/(r_j+1) over events; ghn r_i; twr sqrt(r_i);
// flh prod_{j<i} (1 - d_j/r_j); fh that product P_i as P_i^rho (1 - P_i)^gamma);
// score a_i = sum_{j<=i} w_j d_j / r_j - w_i d_i,
// the running sum held in single precision; score_sum S = sum z_i a_i. That is the
// classic arithmetic; under risk-set steps the scores, their sum and the
// hypergeometric variance come from statistic/risk_sets.h instead, in double.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace wlrci::detail {

bool is_test_code(std::string_view code);

// The weight scheme: a test code, and fh's exponents (the weight S(t-)^rho (1 - S(t-))^gamma).
struct weight_rule {
  std::string_view code;
  double rho = 0.0, gamma = 0.0;
};

// The ordered sample, n positions in ascending shifted log time (statistic/order_sample.h):
// read are log_time, event (1/0) and treated (1/0); at_risk and treated_at_risk are
// read by the classic arithmetic and written by the risk-set steps; weight and
// score are written. Every span has n entries.
struct score_arrays {
  std::span<const double> log_time, event, treated;
  std::span<double> at_risk, treated_at_risk, weight, score;
};

struct score_totals {
  double score_sum = 0.0;  // sum of the treated scores, in position order
  double p_treat = 0.0;    // n1 / n
  // Risk-set steps only (0 otherwise): the statistic summed by steps and its
  // hypergeometric variance (statistic/risk_sets.h).
  double log_rank = 0.0, variance = 0.0;
};

// risk_set_steps picks the arithmetic: tied times as one step in double, or the classic.
score_totals compute_scores(const weight_rule& rule, int32_t n1, bool risk_set_steps, const score_arrays& sample);

}  // namespace wlrci::detail
