#include "saddlepoint/solver.h"

#include <cmath>

namespace wlrci::detail {

namespace {

bool finite(const newton_sums& m) {
  return std::isfinite(m.g1) && std::isfinite(m.g2) && std::isfinite(m.h_ss) &&
         std::isfinite(m.h_tt) && std::isfinite(m.h_st);
}

}  // namespace

newton_sums newton_sums_at(const double* score, int32_t n, double p, double s, double t, double* kept) {
  // With this c, e / (e + c) is the tilted treatment probability: p = 0.25 gives c = 3, and at (0,
  // 0) each e / q is 1 / 4 = p.
  const double c = (1.0 - p) / p;
  double g1 = 0.0, g2 = 0.0, ss = 0.0, tt = 0.0, st = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double a = score[i];
    const double e = std::exp(a * t + s);
    kept[i] = e;
    const double q = e + c;
    const double q2 = q * q;
    g1 = g1 + e / q;
    g2 = g2 + (a * e) / q;
    ss = ss + e / q2;
    tt = tt + (e * (a * a)) / q2;
    st = st + (e * a) / q2;
  }
  // The derivative of e / (e + c) in s is c e / q^2, hence the factor (1 - p) / p on the
  // second-order sums alone.
  return {g1, g2, ((1.0 - p) * ss) / p, ((1.0 - p) * tt) / p, ((1.0 - p) * st) / p};
}

saddlepoint_solution solve_saddlepoint(std::span<const double> score, int32_t n1, double S, double p,
                                       std::span<double> kept) {
  const auto n = static_cast<int32_t>(score.size());
  saddlepoint_solution out;
  double s = 0.0, t = 0.0;
  for (int32_t iteration = 1; iteration <= newton_max_iterations; ++iteration) {
    out.iterations = iteration;
    const newton_sums m = newton_sums_at(score.data(), n, p, s, t, kept.data());
    const double g1 = m.g1 - static_cast<double>(n1);
    const double g2 = m.g2 - S;
    // Equal scores make the two equations dependent and the exact determinant 0, so no step
    // exists.
    const double d = std::fabs(m.h_tt * m.h_ss - m.h_st * m.h_st);
    if (!finite(m) || !std::isfinite(d) || d == 0.0) {
      out.failed = true;
      break;
    }
    const double m11 = m.h_tt / d;
    const double m12 = -(m.h_st / d);
    const double m21 = m12;
    const double m22 = m.h_ss / d;
    const double d_s = g1 * m11 + g2 * m12;
    const double d_t = g1 * m21 + g2 * m22;
    const double s_next = s - d_s;
    const double t_next = t - d_t;
    if (!std::isfinite(s_next) || !std::isfinite(t_next)) {
      out.failed = true;
      break;
    }
    if (std::fabs(s_next - s) < newton_tolerance && std::fabs(t_next - t) < newton_tolerance) {
      // The returned point is this iterate: its pass is the tail's too.
      out.sums_at_hat = true;
      out.h_ss_hat = m.h_ss;
      out.h_tt_hat = m.h_tt;
      out.h_st_hat = m.h_st;
      break;
    }
    s = s_next;
    t = t_next;
  }
  out.s_hat = s;
  out.t_hat = t;
  return out;
}

}  // namespace wlrci::detail
