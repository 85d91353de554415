// Newton's method for the saddlepoint (s_hat, t_hat) at which the first
// derivatives of the cumulant function equal (n1, S): from (0, 0), at most 200
// iterations, everything recomputed at each point; on a step below 1e-08 in both
// coordinates the point the step was computed from is returned.
#pragma once

#include <cstdint>

struct evaluation;

inline constexpr int32_t newton_max_iterations = 200;
inline constexpr double newton_tolerance = 1e-08;

// Writes s_hat, t_hat, newton_iterations and newton_failed (a zero determinant
// or a non-finite quantity, after which the iterate means nothing).
void solve_saddlepoint(evaluation& ev, int32_t n, int32_t n1, double S, double p);
