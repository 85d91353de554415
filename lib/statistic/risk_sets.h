// The weighted log-rank statistic of one ordered sample with tied times as one
// risk-set step: at a distinct time t_j, d_j events among the n_j records at risk
// (censorings at t_j are at risk there), n1j of them treated. Weight w_j by code
// (lgr 1; gwl Peto's prod_{k<=j} (1 - d_k/(n_k + 1)); ghn n_j; twr sqrt(n_j); flh the
// pooled Kaplan-Meier value before t_j, S_j = prod_{k<j} (1 - d_k/n_k); fh the
// Fleming-Harrington G(rho, gamma) weight S_j^rho (1 - S_j)^gamma); hazard sum
// H_j = sum_{k<=j} w_k d_k / n_k; a record's score H_j minus w_j if it is an event,
// so records tied in time and status share their score and the treated score sum
// is E - O, the weighted expected minus observed treated events. Its variance is
// the hypergeometric one, V = sum_j w_j^2 d_j (n1j/n_j)(1 - n1j/n_j)(n_j - d_j)/(n_j - 1).
// Everything in double; on untied data these are the per-record formulas.
#pragma once

#include <cstdint>
#include <string_view>

namespace wlrci::detail {

struct log_rank_sums {
  double score_sum = 0.0;  // sum of the treated scores, in position order
  // The same statistic summed step by step, sum_j w_j (d_j n1j / n_j - d1j) (d1j the
  // treated events at t_j): equal to score_sum but without its cancellation
  // between large scores, so that it is exactly 0 where every step balances.
  double statistic = 0.0;
  double variance = 0.0;   // hypergeometric; 0 when no event time has both groups at risk
};

// The sample in ascending time (records of one time adjacent): time, event (1/0)
// and treated (1/0) per position. Writes per position the step's n_j, n1j and
// weight and the record's score; returns the score sum and the variance. Times
// are compared for equality only, so log times (-inf for time 0) serve as well.
// rho and gamma are the exponents of the fh weight (unused by the other codes).
log_rank_sums tied_log_rank(std::string_view code, int32_t n, const double* time, const double* event,
                            const double* treated, double* at_risk, double* treated_at_risk, double* weight,
                            double* score, double rho = 0.0, double gamma = 0.0);

// The order of the records at a shift, merged from the two groups, each already in
// ascending (log time, event first) order: treated_log[k] + shift against
// control_log[k]. At one time events come before censorings and, among those,
// controls before treated, so the order is a function of the data alone (records
// equal in time, status and group are interchangeable). Writes the n positions'
// record numbers (from 0) and shifted log times.
void merge_shifted(int32_t n_treated, const double* treated_log, const double* treated_event,
                   const int32_t* treated_record, int32_t n_control, const double* control_log,
                   const double* control_event, const int32_t* control_record, double shift,
                   int32_t* record, double* log_time);

}  // namespace wlrci::detail
