// The Bernoulli cumulant function of (treatment count, score sum) with success
// probability p at every position: K(s, t) = sum_i log(p e_i + 1 - p),
// e_i = exp(a_i t + s), and its second derivatives, each summed upward over i
// and scaled as ((1 - p) * sum) / p with c = (1 - p) / p. score holds a_0..a_{n-1}.
#pragma once

#include <cstdint>
#include <span>

namespace wlrci::detail {

double cgf(std::span<const double> score, double p, double s, double t);
double cgf_ss(std::span<const double> score, double p, double s, double t);
double cgf_tt(std::span<const double> score, double p, double s, double t);
double cgf_st(std::span<const double> score, double p, double s, double t);
// |cgf_ss * cgf_tt - cgf_st^2|
double hessian_det(std::span<const double> score, double p, double s, double t);

// The same values with less work, bit for bit. At (0, 0) every e_i is exp(+0) = 1
// for finite scores, so each term is one constant, still added n times in order.
double cgf_at_null(int32_t n, double p);
double cgf_ss_at_null(int32_t n, double p);
// cgf at the point whose e_i are kept (the solver's last pass).
double cgf_from_kept(std::span<const double> kept, double p);

}  // namespace wlrci::detail
