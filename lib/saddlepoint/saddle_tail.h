// Double saddlepoint (Lugannani-Rice) approximation of the score sum's permutation
// distribution: w = sgn(t_hat) sqrt(2 (K0 - K1)), u = t_hat sqrt(|H(s_hat, t_hat)| / K_ss(0, 0)),
// upper tail 1 - Phi(w) - phi(w)(1/w - 1/u), distribution function Phi(w) + phi(w)(1/w - 1/u),
// with pi taken as 3.141592654. A t_hat of exactly 0 refuses the approximation in a
// classic run; under the command line's rules the formula's limit there is used,
// 1/2 + phi(0) k3 / (6 k2^(3/2)) (derived in saddle_tail.cpp).
#pragma once

#include "workspace/run_context.h"

enum class orientation { upper_tail, distribution_function };

struct tail_outcome {
  // t_hat is exactly 0 in a classic run, which ends with the refusal line; the
  // saddle member is then unavailable (t_hat_zero) and only the normal one computed.
  bool refused = false;
  tail_pair tails;
};

// Reads s_hat, t_hat, score_sum, z_norm and the scores; writes w and u.
tail_outcome saddle_tail(const run_context& run, evaluation& ev, orientation side);
