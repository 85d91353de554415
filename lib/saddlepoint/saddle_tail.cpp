#include "saddlepoint/saddle_tail.h"

#include <cmath>

#include "numlib/normal_cdf.h"
#include "saddlepoint/cgf.h"
#include "statistic/normal_approx.h"
#include "statistic/probability_check.h"

namespace wlrci::detail {

namespace {

// The constant the density factor is defined with, not the full-precision pi.
constexpr double pi = 3.141592654;

probability saddle_probability(const tail_input& in, orientation side, tail_outcome& out) {
  const saddlepoint_solution& hat = in.solution;
  if (hat.failed) return {0.0, 0.0, unavailable_reason::newton_breakdown};
  const auto n = static_cast<int32_t>(in.score.size());
  const double n1 = static_cast<double>(in.n1);
  const double p = in.p_treat;
  const double s_tilde = 0.0;
  const double sgn = hat.t_hat >= 0.0 ? 1.0 : -1.0;
  // s_tilde is 0, so the null point is (0, 0).
  const double k0 = cgf_at_null(n, p) - n1 * s_tilde;
  const double k_hat = hat.sums_at_hat ? cgf_from_kept(in.kept.first(in.score.size()), p)
                                       : cgf(in.score, p, hat.s_hat, hat.t_hat);
  const double k1 = (k_hat - hat.s_hat * n1) - hat.t_hat * in.score_sum;
  const double radicand = (k0 - k1) * 2.0;
  if (!std::isfinite(radicand)) return {0.0, 0.0, unavailable_reason::not_finite};
  if (radicand < 0.0) return {0.0, 0.0, unavailable_reason::negative_radicand};
  out.w = std::sqrt(radicand) * sgn;
  const double det = hat.sums_at_hat ? std::fabs(hat.h_ss_hat * hat.h_tt_hat - hat.h_st_hat * hat.h_st_hat)
                                     : hessian_det(in.score, p, hat.s_hat, hat.t_hat);
  out.u = std::sqrt(det / std::fabs(cgf_ss_at_null(n, p))) * hat.t_hat;
  if (out.w == 0.0) return {0.0, 0.0, unavailable_reason::w_zero};
  if (out.u == 0.0) return {0.0, 0.0, unavailable_reason::u_zero};
  const double w = out.w, u = out.u;
  const double phi = std::exp(-(w * w) / 2.0) * std::pow(pi * 2.0, -0.5);
  const double correction = phi * (1.0 / w - 1.0 / u);
  return checked_probability(side == orientation::upper_tail ? (1.0 - DNORDF(w)) - correction
                                                             : DNORDF(w) + correction);
}

// At t_hat = 0 the tail formula is 0/0, but it has a limit as the observed sum S
// approaches its null mean. Write s(t) for the solution of K_s(s, t) = n1 and
// Kt(t) = K(s(t), t) - n1 s(t) for the profile cumulant function; then S = Kt'(t_hat),
// K0 - K1 = t_hat S - Kt(t_hat), and u = t_hat sqrt(Kt''(t_hat) K_ss(s_hat, t_hat) / K_ss(0, 0)).
// With v = p(1 - p) and b = 1 - 2p, at the null point K_ss = n v, K_st = v sum a_i,
// K_tt = v sum a_i^2, and the third derivatives are the same sums with a factor b,
// so s'(0) = -abar and
//   k2 = Kt''(0)  = v sum (a_i - abar)^2,
//   k3 = Kt'''(0) = K_ttt + 3 K_stt s' + 3 K_sst s'^2 + K_sss s'^3 = v b sum (a_i - abar)^3.
// Expanding, w = t sqrt(k2) (1 + k3 t / (3 k2)) + O(t^3) and, since
// d/dt K_ss(s(t), t) = v b (sum a_i - n abar) = 0 at t = 0,
// u = t sqrt(k2) (1 + k3 t / (2 k2)) + O(t^3). So 1/w - 1/u -> k3 / (6 k2^(3/2)) and
//   F -> 1/2 + phi(0) k3 / (6 k2^(3/2)),
// one half plus the skewness term of an Edgeworth expansion at the mean (for
// n1 = n/2, b = 0 and the limit is 1/2). Where t_hat is 0 the first Newton step
// was below 1e-08, so S lies within about 1e-08 k2 of the mean, and the value at
// the mean differs from the formula's at S by about phi(0) |S - mean| / sqrt(k2),
// far below the approximation's own error.
probability saddle_limit(const tail_input& in, orientation side) {
  const auto n = static_cast<int32_t>(in.score.size());
  const double p = in.p_treat;
  double total = 0.0;
  for (int32_t i = 0; i < n; ++i) total = total + in.score[i];
  const double mean = total / static_cast<double>(n);
  double m2 = 0.0, m3 = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double d = in.score[i] - mean;
    m2 = m2 + d * d;
    m3 = m3 + d * d * d;
  }
  const double v = p * (1.0 - p);
  const double k2 = v * m2, k3 = v * (1.0 - 2.0 * p) * m3;
  if (!(k2 > 0.0)) return {0.0, 0.0, unavailable_reason::variance_not_positive};
  const double phi0 = std::pow(pi * 2.0, -0.5);
  const double cdf = 0.5 + phi0 * k3 / (6.0 * k2 * std::sqrt(k2));
  return checked_probability(side == orientation::upper_tail ? 1.0 - cdf : cdf);
}

}  // namespace

tail_outcome saddle_tail(const tail_input& in, orientation side) {
  tail_outcome out;
  const bool zero_t_hat = !in.solution.failed && in.solution.t_hat == 0.0;
  if (zero_t_hat && in.limit_at_zero) {
    out.limit_used = true;
    out.tails.saddle = saddle_limit(in, side);
  } else {
    out.refused = zero_t_hat;
    out.tails.saddle = out.refused ? probability{0.0, 0.0, unavailable_reason::t_hat_zero}
                                   : saddle_probability(in, side, out);
  }
  out.tails.normal = normal_probability(in.z, in.variance, side == orientation::upper_tail);
  return out;
}

}  // namespace wlrci::detail
