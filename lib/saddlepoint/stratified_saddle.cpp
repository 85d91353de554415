// Stratified double saddlepoint: P(S <= S_obs) given n1_k treated in every stratum k,
// F = Phi(w) + phi(w) (1/w - 1/u), from the binomial embedding
//   K(s_1..s_K, t) = sum_k sum_{i in k} log(1 - p_k + p_k exp(s_k + t a_i)),  p_k = n1_k / n_k.
// Accuracy: the relative error of the tail is O(1/N) in the central and moderate
// deviation range (Skovgaard); against the discrete permutation law the value sits
// near the exact mid-p value: away from the far tails within 0.008 on three strata of
// 5 to 7 records (0.014 on the coarsest laws, a few hundred relabellings) and within
// 0.003 on three strata of 10 to 20 (tests/strata). Near t_hat = 0 it is limited by
// the solver's rule: the point returned is within the last sub-tolerance step
// (< 1e-8) of the saddlepoint, and 1/w - 1/u is a difference of two values of order
// 1/t_hat, so for |t_hat| below about 1e-3 the value can be off by 1e-2 and more
// (it is exact again at t_hat = 0, where the limit is used).
//
// Why this is the conditional law. Give every record an independent Bernoulli(p_k)
// label Z_i. The vector (N_1..N_K, S), N_k = sum_{i in k} Z_i, S = sum_i a_i Z_i, has
// cumulant function K above, and given N_k = n1_k for every k the labels are uniform
// over the products of the per-stratum n1_k-subsets: the stratified permutation law.
// Skovgaard's conditional tail for S given the K-vector N = n1 is the ratio of the
// saddlepoint density of (N, S), (2 pi)^-(K+1)/2 |H(s_hat, t_hat)|^-1/2 exp(K1), to that
// of N alone at its own saddlepoint s_tilde (K_s(s_tilde, 0) = n1),
// (2 pi)^-K/2 |K_ss(s_tilde, 0)|^-1/2 exp(K0), integrated in the Lugannani-Rice way:
//   w = sgn(t_hat) sqrt(2 (K0 - K1)),   u = t_hat sqrt(|H(s_hat, t_hat)| / |K_ss(s_tilde, 0)|),
//   K1 = K(s_hat, t_hat) - sum_k s_hat_k n1_k - t_hat S_obs,  K0 = K(s_tilde, 0) - sum_k s_tilde_k n1_k.
// The determinant ratio is what is left of the two Gaussian normalisations: K + 1
// dimensions over K. With p_k = n1_k / n_k the null point is s_tilde = 0, where every
// term is log 1, so K0 = 0, and K_ss(0, 0) is diagonal with n_k p_k (1 - p_k).
//
// The Hessian is an arrow: diagonal D_k = K_{s_k s_k} = sum_{i in k} pi_i (1 - pi_i), one
// column b_k = K_{s_k t} = sum_{i in k} a_i pi_i (1 - pi_i), corner c = K_tt, with
// pi_i = e_i / (e_i + c_k), e_i = exp(s_k + t a_i), c_k = (1 - p_k) / p_k, and
// pi_i (1 - pi_i) = c_k e_i / (e_i + c_k)^2. Eliminating the s_k leaves the Schur
// complement sigma = c - sum_k b_k^2 / D_k, so |H| = (prod_k D_k) sigma, and a Newton
// step H d = g is d_t = (g_t - sum_k b_k g_k / D_k) / sigma, d_k = (g_k - b_k d_t) / D_k:
// O(K) after the pass that forms the sums. The determinant ratio is taken as
// sigma * prod_k (D_k(s_hat, t_hat) / (n_k p_k (1 - p_k))), each factor near 1, so the
// product neither overflows nor underflows for many strata.
//
// K = 1: H_ss(0) = n p (1 - p) = K_ss(0, 0), |H| = D sigma = K_ss K_tt - K_st^2, and w, u, F
// are exactly the unstratified formula of saddle_tail.
//
// t_hat = 0 (the first step is below tolerance, the point stays at 0): w = u = 0 and the
// formula is 0/0. Its limit, with the profile Kt(t) = K(s(t), t) - sum_k n1_k s_k(t),
// K_{s_k}(s(t), t) = n1_k: since s_k enters only stratum k's terms, Kt is the sum of the
// one-stratum profiles, so its cumulants add. Per stratum s_k'(0) = -b_k/D_k = -abar_k
// (the stratum's mean score), Kt''(0) = sigma(0) = kappa2, Kt'''(0) = kappa3 with
//   kappa2 = sum_k p_k (1 - p_k) sum_{i in k} (a_i - abar_k)^2,
//   kappa3 = sum_k p_k (1 - p_k) (1 - 2 p_k) sum_{i in k} (a_i - abar_k)^3.
// K1 = Kt(t_hat) - t_hat S_obs gives w = t sqrt(kappa2) (1 + kappa3 t / (3 kappa2)) + O(t^3);
// |H| / |H_ss(0)| = Kt''(t) prod_k D_k(s(t), t) / D_k(0), and
// d/dt log D_k(s(t), t) at 0 = p_k (1 - p_k)(1 - 2 p_k) sum_{i in k} (a_i - abar_k) / D_k(0) = 0,
// so u = t sqrt(kappa2) (1 + kappa3 t / (2 kappa2)) + O(t^3) and
// 1/w - 1/u -> kappa3 / (6 kappa2^(3/2)):  F = 1/2 + phi(0) kappa3 / (6 kappa2^(3/2)).
#include "saddlepoint/stratified_saddle.h"

#include <cmath>
#include <cstddef>

#include "numlib/normal_cdf.h"
#include "saddlepoint/solver.h"

namespace wlrci::detail {

namespace {

// The constant the density factor is defined with (as in saddle_tail), not full pi.
constexpr double pi = 3.141592654;

bool valid(const std::vector<stratum_scores>& strata) {
  if (strata.empty()) return false;
  for (const stratum_scores& k : strata) {
    if (k.score == nullptr || k.n1 <= 0 || k.n1 >= k.n) return false;
  }
  return true;
}

double treated_fraction(const stratum_scores& k) {
  return static_cast<double>(k.n1) / static_cast<double>(k.n);
}

// The gradient and the arrow Hessian at one point, from one pass over the scores.
// Each e_i is kept in exp_kept, so that K at the returned point costs one log pass.
// Within a stratum the sums are the unstratified solver's own (newton_sums_at).
struct arrow_sums {
  std::vector<double> g_s, h_ss, h_st;  // K_{s_k} - n1_k, D_k, b_k
  double g_t = 0.0, h_tt = 0.0;         // K_t - S, K_tt
  bool finite = true;
};

void sums_at(const std::vector<stratum_scores>& strata, double observed_sum,
             const std::vector<double>& s, double t, std::vector<double>& exp_kept,
             arrow_sums& m) {
  double g_t = 0.0, h_tt = 0.0;
  bool finite = true;
  double* kept = exp_kept.data();
  for (size_t k = 0; k < strata.size(); ++k) {
    const stratum_scores& stratum = strata[k];
    const newton_sums one =
        newton_sums_at(stratum.score, stratum.n, treated_fraction(stratum), s[k], t, kept);
    kept += stratum.n;
    m.g_s[k] = one.g1 - static_cast<double>(stratum.n1);
    m.h_ss[k] = one.h_ss;
    m.h_st[k] = one.h_st;
    g_t = g_t + one.g2;
    h_tt = h_tt + one.h_tt;
    finite = finite && std::isfinite(m.g_s[k]) && std::isfinite(m.h_ss[k]) &&
             std::isfinite(m.h_st[k]) && m.h_ss[k] != 0.0;
  }
  m.g_t = g_t - observed_sum;
  m.h_tt = h_tt;
  m.finite = finite && std::isfinite(m.g_t) && std::isfinite(m.h_tt);
}

double schur_complement(const arrow_sums& m) {
  double eliminated = 0.0;
  for (size_t k = 0; k < m.h_ss.size(); ++k) {
    eliminated = eliminated + (m.h_st[k] * m.h_st[k]) / m.h_ss[k];
  }
  return m.h_tt - eliminated;
}

double cgf_from_kept(const std::vector<stratum_scores>& strata,
                     const std::vector<double>& exp_kept) {
  double sum = 0.0;
  const double* kept = exp_kept.data();
  for (const stratum_scores& stratum : strata) {
    const double p = treated_fraction(stratum);
    for (int32_t i = 0; i < stratum.n; ++i) sum = sum + std::log(p * kept[i] + (1.0 - p));
    kept += stratum.n;
  }
  return sum;
}

void keep_point(const std::vector<stratum_scores>& strata, const arrow_sums& m, double schur,
                const std::vector<double>& exp_kept, stratified_saddlepoint& out) {
  out.h_ss_hat = m.h_ss;
  out.schur_hat = schur;
  out.cgf_hat = cgf_from_kept(strata, exp_kept);
}

// Every value at t_hat = 0: the removable limit derived at the top of the file.
stratified_saddle_value limit_at_zero(const std::vector<stratum_scores>& strata,
                                      stratified_saddle_value v) {
  double kappa2 = 0.0, kappa3 = 0.0;
  for (const stratum_scores& stratum : strata) {
    const double p = treated_fraction(stratum);
    double sum = 0.0;
    for (int32_t i = 0; i < stratum.n; ++i) sum = sum + stratum.score[i];
    const double mean = sum / static_cast<double>(stratum.n);
    double m2 = 0.0, m3 = 0.0;
    for (int32_t i = 0; i < stratum.n; ++i) {
      const double d = stratum.score[i] - mean;
      m2 = m2 + d * d;
      m3 = m3 + (d * d) * d;
    }
    const double pq = p * (1.0 - p);
    kappa2 = kappa2 + pq * m2;
    kappa3 = kappa3 + (pq * (1.0 - 2.0 * p)) * m3;
  }
  const double phi0 = std::pow(pi * 2.0, -0.5);
  const double value = 0.5 + phi0 * (kappa3 / (6.0 * std::pow(kappa2, 1.5)));
  if (!std::isfinite(value) || !(kappa2 > 0.0)) {
    v.why = wlrci::unavailable_reason::not_finite;
  } else if (value < 0.0 || value > 1.0) {
    v.why = wlrci::unavailable_reason::outside_unit_interval;
  } else {
    v.limit_used = true;
    v.cdf = value;
  }
  return v;
}

}  // namespace

stratified_saddlepoint solve_stratified_saddlepoint(const std::vector<stratum_scores>& strata,
                                                    double observed_sum) {
  stratified_saddlepoint out;
  if (!valid(strata)) {
    out.failed = true;
    return out;
  }
  const size_t count = strata.size();
  size_t records = 0;
  for (const stratum_scores& stratum : strata) records += static_cast<size_t>(stratum.n);
  std::vector<double> s(count, 0.0), s_next(count, 0.0), exp_kept(records, 0.0);
  double t = 0.0;
  arrow_sums m{std::vector<double>(count), std::vector<double>(count),
               std::vector<double>(count)};
  bool kept_at_point = false;
  for (int32_t iteration = 1; iteration <= stratified_newton_max_iterations; ++iteration) {
    out.iterations = iteration;
    sums_at(strata, observed_sum, s, t, exp_kept, m);
    const double schur = schur_complement(m);
    if (!m.finite || !std::isfinite(schur) || schur == 0.0) {
      out.failed = true;
      break;
    }
    double reduced = m.g_t;
    for (size_t k = 0; k < count; ++k) reduced = reduced - (m.h_st[k] * m.g_s[k]) / m.h_ss[k];
    const double d_t = reduced / schur;
    const double t_next = t - d_t;
    bool finite = std::isfinite(t_next);
    bool small = std::fabs(t_next - t) < stratified_newton_tolerance;
    for (size_t k = 0; k < count; ++k) {
      const double d_k = (m.g_s[k] - m.h_st[k] * d_t) / m.h_ss[k];
      s_next[k] = s[k] - d_k;
      finite = finite && std::isfinite(s_next[k]);
      small = small && std::fabs(s_next[k] - s[k]) < stratified_newton_tolerance;
    }
    if (!finite) {
      out.failed = true;
      break;
    }
    if (small) {
      // The returned point is this iterate: its pass is the tail's too.
      keep_point(strata, m, schur, exp_kept, out);
      kept_at_point = true;
      break;
    }
    s.swap(s_next);
    t = t_next;
  }
  out.s_hat = s;
  out.t_hat = t;
  if (!out.failed && !kept_at_point) {
    // 200 iterations without a small step: the last candidate is returned, as the
    // unstratified solver does, and its sums are formed once more for the tail.
    sums_at(strata, observed_sum, s, t, exp_kept, m);
    keep_point(strata, m, schur_complement(m), exp_kept, out);
  }
  return out;
}

stratified_saddle_value stratified_saddle_cdf(const std::vector<stratum_scores>& strata,
                                              double observed_sum) {
  stratified_saddle_value v;
  if (!valid(strata)) {
    v.why = wlrci::unavailable_reason::not_computed;
    return v;
  }
  const stratified_saddlepoint hat = solve_stratified_saddlepoint(strata, observed_sum);
  v.t_hat = hat.t_hat;
  v.iterations = hat.iterations;
  if (hat.failed) {
    v.why = wlrci::unavailable_reason::newton_breakdown;
    return v;
  }
  if (hat.t_hat == 0.0) return limit_at_zero(strata, v);

  double k1 = hat.cgf_hat;
  for (size_t k = 0; k < strata.size(); ++k) {
    k1 = k1 - hat.s_hat[k] * static_cast<double>(strata[k].n1);
  }
  k1 = k1 - hat.t_hat * observed_sum;
  const double k0 = 0.0;  // every term of K is log 1 at the null point
  const double radicand = (k0 - k1) * 2.0;
  if (!std::isfinite(radicand)) {
    v.why = wlrci::unavailable_reason::not_finite;
    return v;
  }
  if (radicand < 0.0) {
    v.why = wlrci::unavailable_reason::negative_radicand;
    return v;
  }
  const double sgn = hat.t_hat >= 0.0 ? 1.0 : -1.0;
  v.w = std::sqrt(radicand) * sgn;
  double ratio = std::fabs(hat.schur_hat);
  for (size_t k = 0; k < strata.size(); ++k) {
    const double p = treated_fraction(strata[k]);
    const double h_ss_null = (static_cast<double>(strata[k].n) * p) * (1.0 - p);
    ratio = ratio * (std::fabs(hat.h_ss_hat[k]) / h_ss_null);
  }
  v.u = std::sqrt(ratio) * hat.t_hat;
  if (v.w == 0.0) {
    v.why = wlrci::unavailable_reason::w_zero;
    return v;
  }
  if (v.u == 0.0) {
    v.why = wlrci::unavailable_reason::u_zero;
    return v;
  }
  const double w = v.w, u = v.u;
  const double phi = std::exp(-(w * w) / 2.0) * std::pow(pi * 2.0, -0.5);
  const double value = DNORDF(w) + phi * (1.0 / w - 1.0 / u);
  if (!std::isfinite(value)) {
    v.why = wlrci::unavailable_reason::not_finite;
  } else if (value < 0.0 || value > 1.0) {
    v.why = wlrci::unavailable_reason::outside_unit_interval;
  } else {
    v.cdf = value;
  }
  return v;
}

}  // namespace wlrci::detail
