#include "saddlepoint/saddle_tail.h"

#include <cmath>

#include "numlib/normal_cdf.h"
#include "saddlepoint/cgf.h"
#include "statistic/normal_approx.h"
#include "statistic/probability_check.h"

namespace {

// The constant the density factor is defined with, not the full-precision pi.
constexpr double pi = 3.141592654;

probability saddle_probability(const run_context& run, evaluation& ev, orientation side) {
  if (ev.newton_failed) return {0.0, 0.0, unavailable_reason::newton_breakdown};
  const int32_t n = run.n;
  const double n1 = static_cast<double>(run.n1);
  const double s_tilde = 0.0;
  const double sgn = ev.t_hat >= 0.0 ? 1.0 : -1.0;
  // s_tilde is 0, so the null point is (0, 0).
  const double k0 = cgf_at_null(ev, n) - n1 * s_tilde;
  const double k_hat = ev.sums_at_hat ? cgf_from_kept(ev, n) : cgf(ev, n, ev.s_hat, ev.t_hat);
  const double k1 = (k_hat - ev.s_hat * n1) - ev.t_hat * ev.score_sum;
  const double radicand = (k0 - k1) * 2.0;
  if (!std::isfinite(radicand)) return {0.0, 0.0, unavailable_reason::not_finite};
  if (radicand < 0.0) return {0.0, 0.0, unavailable_reason::negative_radicand};
  ev.w = std::sqrt(radicand) * sgn;
  const double det = ev.sums_at_hat
                         ? std::fabs(ev.h_ss_hat * ev.h_tt_hat - ev.h_st_hat * ev.h_st_hat)
                         : hessian_det(ev, n, ev.s_hat, ev.t_hat);
  ev.u = std::sqrt(det / std::fabs(cgf_ss_at_null(ev, n))) * ev.t_hat;
  if (ev.w == 0.0) return {0.0, 0.0, unavailable_reason::w_zero};
  if (ev.u == 0.0) return {0.0, 0.0, unavailable_reason::u_zero};
  const double w = ev.w, u = ev.u;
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
probability saddle_limit(const run_context& run, const evaluation& ev, orientation side) {
  const int32_t n = run.n;
  const double p = ev.p_treat;
  double total = 0.0;
  for (int32_t i = 0; i < n; ++i) total = total + ev.score[i];
  const double mean = total / static_cast<double>(n);
  double m2 = 0.0, m3 = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double d = ev.score[i] - mean;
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

tail_outcome saddle_tail(const run_context& run, evaluation& ev, orientation side) {
  tail_outcome out;
  ev.w = 0.0;
  ev.u = 0.0;
  ev.limit_used = false;
  const bool zero_t_hat = !ev.newton_failed && ev.t_hat == 0.0;
  if (zero_t_hat && run.command_line_rules) {
    ev.limit_used = true;
    out.tails.saddle = saddle_limit(run, ev, side);
  } else {
    out.refused = zero_t_hat;
    out.tails.saddle = out.refused ? probability{0.0, 0.0, unavailable_reason::t_hat_zero}
                                   : saddle_probability(run, ev, side);
  }
  out.tails.normal = normal_probability(ev, side == orientation::upper_tail);
  return out;
}
