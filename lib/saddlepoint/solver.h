// Newton's method for the saddlepoint (s_hat, t_hat) at which the first
// derivatives of the cumulant function equal (n1, S): from (0, 0), at most 200
// iterations, everything recomputed at each point; on a step below 1e-08 in both
// coordinates the point the step was computed from is returned.
#pragma once

#include <cstdint>
#include <span>

namespace wlrci::detail {

inline constexpr int32_t newton_max_iterations = 200;
inline constexpr double newton_tolerance = 1e-08;

// The sums of one Newton step for one sample at (s, t): with e_i = exp(a_i t + s)
// and q_i = e_i + (1 - p) / p, g1 = sum e_i / q_i (K_s), g2 = sum a_i e_i / q_i
// (K_t), and ((1 - p) * sum) / p of e_i / q_i^2, a_i^2 e_i / q_i^2 and
// a_i e_i / q_i^2 (K_ss, K_tt, K_st). One pass computes each e_i once (kept in
// kept[i] for the tail) and feeds all five sums, each added upward in position order.
struct newton_sums {
  double g1, g2, h_ss, h_tt, h_st;
};
newton_sums newton_sums_at(const double* score, int32_t n, double p, double s, double t, double* kept);

struct saddlepoint_solution {
  double s_hat = 0.0, t_hat = 0.0;
  int32_t iterations = 0;
  // A zero determinant or a non-finite quantity, after which the iterate means nothing.
  bool failed = false;
  // The last pass was made at the returned point: kept holds its e_i and these
  // are its three second-derivative sums, so the tail need not recompute them.
  bool sums_at_hat = false;
  double h_ss_hat = 0.0, h_tt_hat = 0.0, h_st_hat = 0.0;
};

// For the scores a_0..a_{n-1}, n1 treated, observed sum S and p = n1 / n; kept
// has n entries and holds the last pass's e_i on return.
saddlepoint_solution solve_saddlepoint(std::span<const double> score, int32_t n1, double S, double p,
                                       std::span<double> kept);

}  // namespace wlrci::detail
