// Stratified double saddlepoint approximation: the distribution function of the
// score sum S = sum over strata of the treated records' scores, when the treated
// labels are exchangeable only within each stratum (n1_k of the n_k scores of
// stratum k drawn without replacement, independently across strata).
// The derivation and the accuracy are at the top of stratified_saddle.cpp.
//
// The caller drops every stratum with n1_k = 0 or n1_k = n_k before the call: such
// a stratum adds a constant (0, or the sum of all its scores) to S and nothing to
// its variance, so it is subtracted from the observed sum and left out. A stratum
// that still has no free label is refused: its value is not_computed.
#pragma once

#include <cstdint>
#include <vector>

#include "wlrci.h"

namespace wlrci::detail {

// One stratum: its n scores (score[0..n-1]) and how many of them are treated.
struct stratum_scores {
  const double* score;
  int32_t n, n1;
};

inline constexpr int32_t stratified_newton_max_iterations = 200;
inline constexpr double stratified_newton_tolerance = 1e-08;

// The saddlepoint (s_1..s_K, t) with K_{s_k} = n1_k and K_t = S, and what the tail
// needs from the last pass there.
struct stratified_saddlepoint {
  std::vector<double> s_hat;  // one per stratum
  double t_hat = 0.0;
  int32_t iterations = 0;
  bool failed = false;  // a breakdown: the point means nothing
  // At the returned point: K(s_hat, t_hat), the diagonal of the s-block
  // K_{s_k s_k}, and the Schur complement K_tt - sum_k K_{s_k t}^2 / K_{s_k s_k}.
  double cgf_hat = 0.0;
  std::vector<double> h_ss_hat;
  double schur_hat = 0.0;
};

// Newton's method from 0; each step costs one pass over the scores plus O(K).
stratified_saddlepoint solve_stratified_saddlepoint(const std::vector<stratum_scores>& strata,
                                                    double observed_sum);

struct stratified_saddle_value {
  double cdf = 0.0;  // meaningful where why is none
  // Why there is no value (the library's reasons): newton_breakdown (a zero
  // pivot or Schur complement, or a non-finite quantity), negative_radicand,
  // w_zero, u_zero, not_finite, outside_unit_interval, or not_computed for
  // strata refused (no stratum, a null score pointer, n1_k outside 1..n_k-1).
  wlrci::unavailable_reason why = wlrci::unavailable_reason::none;
  bool limit_used = false;  // t_hat is exactly 0: cdf is the removable limit of the formula
  double t_hat = 0.0;
  int32_t iterations = 0;
  double w = 0.0, u = 0.0;  // 0 in the limit case
};

// Approximates P(S <= observed_sum): solve, then the Lugannani-Rice form.
stratified_saddle_value stratified_saddle_cdf(const std::vector<stratum_scores>& strata,
                                              double observed_sum);

}  // namespace wlrci::detail
