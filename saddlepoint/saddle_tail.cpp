/*
 * Turns the saddlepoint held in the evaluation into a probability, an upper tail or a distribution
 * function as the side asks, and pairs it with the normal one. s_hat, t_hat and newton_failed must
 * be set before the call; w and u are written back. A case that gives no number returns 0.0 with
 * its reason, so the value alone does not tell a failure from a true zero.
 */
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
  if (ev.newton_failed) return {0.0, unavailable_reason::newton_breakdown};
  const int32_t n = run.n;
  const double n1 = static_cast<double>(run.n1);
  const double s_tilde = 0.0;
  const double sgn = ev.t_hat >= 0.0 ? 1.0 : -1.0;
  // s_tilde is 0, so the null point is (0, 0).
  const double k0 = cgf_at_null(ev, n) - n1 * s_tilde;
  // When sums_at_hat is set, the sums kept at the saddlepoint stand in for a fresh evaluation,
  // here and in the determinant below.
  const double k_hat = ev.sums_at_hat ? cgf_from_kept(ev, n) : cgf(ev, n, ev.s_hat, ev.t_hat);
  const double k1 = (k_hat - ev.s_hat * n1) - ev.t_hat * ev.score_sum;
  const double radicand = (k0 - k1) * 2.0;
  if (!std::isfinite(radicand)) return {0.0, unavailable_reason::not_finite};
  if (radicand < 0.0) return {0.0, unavailable_reason::negative_radicand};
  // The root takes the sign of t_hat, as u does through its factor t_hat, so 1/w and 1/u partly
  // cancel in the correction.
  ev.w = std::sqrt(radicand) * sgn;
  const double det = ev.sums_at_hat
                         ? std::fabs(ev.h_ss_hat * ev.h_tt_hat - ev.h_st_hat * ev.h_st_hat)
                         : hessian_det(ev, n, ev.s_hat, ev.t_hat);
  ev.u = std::sqrt(det / std::fabs(cgf_ss_at_null(ev, n))) * ev.t_hat;
  if (ev.w == 0.0) return {0.0, unavailable_reason::w_zero};
  if (ev.u == 0.0) return {0.0, unavailable_reason::u_zero};
  const double w = ev.w, u = ev.u;
  const double phi = std::exp(-(w * w) / 2.0) * std::pow(pi * 2.0, -0.5);
  const double correction = phi * (1.0 / w - 1.0 / u);
  return checked_probability(side == orientation::upper_tail ? (1.0 - DNORDF(w)) - correction
                                                             : DNORDF(w) + correction);
}

}  // namespace

tail_outcome saddle_tail(const run_context& run, evaluation& ev, orientation side) {
  tail_outcome out;
  // Cleared first, so an early return leaves no w or u from an earlier shift.
  ev.w = 0.0;
  ev.u = 0.0;
  out.refused = !ev.newton_failed && ev.t_hat == 0.0;
  out.tails.saddle = out.refused ? probability{0.0, unavailable_reason::t_hat_zero}
                                 : saddle_probability(run, ev, side);
  out.tails.normal = normal_probability(ev, side == orientation::upper_tail);
  return out;
}
