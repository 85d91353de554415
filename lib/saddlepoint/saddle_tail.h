// Double saddlepoint (Lugannani-Rice) approximation of the score sum's permutation
// distribution: w = sgn(t_hat) sqrt(2 (K0 - K1)), u = t_hat sqrt(|H(s_hat, t_hat)| / K_ss(0, 0)),
// upper tail 1 - Phi(w) - phi(w)(1/w - 1/u), distribution function Phi(w) + phi(w)(1/w - 1/u),
// with pi taken as 3.141592654. A t_hat of exactly 0 refuses the approximation in a
// classic run; under the command line's rules the formula's limit there is used,
// 1/2 + phi(0) k3 / (6 k2^(3/2)) (derived in saddle_tail.cpp).
#pragma once

#include <cstdint>
#include <span>

#include "saddlepoint/solver.h"
#include "statistic/probability_check.h"

namespace wlrci::detail {

enum class orientation { upper_tail, distribution_function };

// What the tail reads: the scores a_0..a_{n-1} with n1 treated, their observed
// sum S and p = n1 / n; the solver's result at S with the e_i it kept; the
// normal approximation's z and variance (its value comes with the saddlepoint's).
struct tail_input {
  std::span<const double> score;
  int32_t n1 = 0;
  double score_sum = 0.0, p_treat = 0.0;
  saddlepoint_solution solution;
  std::span<const double> kept;
  double z = 0.0, variance = 0.0;
  // The command line's rules: at t_hat = 0 the formula's limit, not a refusal.
  bool limit_at_zero = false;
};

struct tail_outcome {
  // t_hat is exactly 0 in a classic run, which ends with the refusal line; the
  // saddle member is then unavailable (t_hat_zero) and only the normal one computed.
  bool refused = false;
  tail_pair tails;
  double w = 0.0, u = 0.0;  // the formula's, 0 where it was not reached
  bool limit_used = false;  // the value is the limit at t_hat = 0
};

tail_outcome saddle_tail(const tail_input& in, orientation side);

}  // namespace wlrci::detail
