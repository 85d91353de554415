// The command line's double saddlepoint: both mid-p tails of the treated score sum
// at the observed sum, each in its own tail, by one of three regimes.
//
// The formula. Scores are centred in each stratum, b_i = a_i - abar_k (T moves by
// the constant sum_k n1_k abar_k, which changes no probability), and the cumulant
// function of the binomial embedding (stratified_saddle.cpp derives it) is
//   K(s, t) = sum_k sum_{i in k} log(1 - p_k + p_k e^{x_i}),  x_i = s_k + t b_i,  p_k = n1_k / n_k.
// Writing log(1 - p + p e^x) = p x + g(x), g(x) = O(x^2), and r_k = n1_k - n_k p_k
// (0 up to rounding), S' = S_c - sum_k p_k sum_{i in k} b_i (S_c the centred observed
// sum), the signed root is
//   w^2 / 2 = K0 - K1 = t_hat S' + sum_k s_k r_k - sum_i g(x_i),
// with no term of size n |x| left to cancel: g is evaluated to full relative
// accuracy (bernoulli_excess_cgf), so w has about 1e-14 relative error down to
// t_hat = 0. u = t_hat sqrt(sigma prod_k D_k / (n_k p_k (1 - p_k))), sigma the Schur
// complement of the arrow Hessian, as in stratified_saddle.cpp. With h = 1/w - 1/u,
//   lower = Phi(w) + phi(w) h,   upper = Phi(-w) - phi(w) h,
// Phi(-w) = erfc(w / sqrt 2) / 2: each tail is formed where it is small, so a tail
// of 1e-300 keeps its relative accuracy (the mild cancellation between Phi(-w) and
// phi(w) / w costs about log10(w^2) digits, 3 at w = 37).
//
// Newton's method on (s_1..s_K, t) from 0, with the logistic form of the fitted
// probabilities pi_i = 1 / (1 + exp(-(x_i + logit p_k))) (no overflow at any t) and
// pi_i - p_k = p_k (1 - p_k) expm1(x_i) / (1 + p_k expm1(x_i)) for |x_i| < 1/100 (no
// cancellation near the null point); it stops after a step below 1e-13 (relative,
// in units of the null standard deviation), so t_hat is accurate to rounding.
//
// The centre expansion. h is smooth in t_hat with the limit
//   h(0) = kappa3 / (6 kappa2^(3/2)),   kappa_j = sum_k p_k (1 - p_k) [1 - 2 p_k] sum_{i in k} b_i^j
// (derived in saddle_tail.cpp and stratified_saddle.cpp; the bracket only for j = 3),
// but for zeta = t_hat sqrt(kappa2) near 0 the formula's h is a difference of two
// values near 1/zeta and loses about 1e-14 / |zeta| absolutely. Within
// |zeta| < centre_radius the kernel takes the quadratic through h(0) and the
// formula's h at zeta = +-centre_radius (solved at those t, where it is accurate to
// about 1e-11): h(t) = h(0) + c1 t + c2 t^2, the expansion of h to its second term
// with the coefficients measured on the formula; its error is of order
// centre_radius^3 h''' (measured: within 1e-12 of the formula on
// 1e-5 <= |zeta| <= 1e-3, on samples of 30).
//
// The exact tail. Next to an edge of the support the solution runs off towards
// infinity, and the formula, made for a continuous law, is poor for a law with a
// few large atoms (heavy censoring or ties leave few distinct scores: measured
// errors up to 0.19 against the exact law at 6 vs 9). Wherever the formula or
// the normal law of T puts at most exact_tail_relabellings relabellings in the
// smaller tail, or the law has few atoms (lumpy_compositions), or the formula
// failed, the tail on the small side is counted (tail_enumeration.h, on exact
// integer scores, equal scores together): upper = P(T > S) + P(T = S) / 2 and
// lower = 1 - upper (or the mirror), relative error about 1e-13. A count that
// would take more than exact_tail_steps steps is abandoned; then a lumpy law of
// a small sample (lumpy_law_compositions, exact_law_work) is counted whole by
// the exact method (lib/exact), and otherwise the formula's value stands, or,
// where the formula failed, there is no value, with its reason. A sample whose
// whole law is cheaper to count than the formula (whole_law_work), or whose
// scores split into two clusters far apart beside their spread within
// (cluster_ratio below clustered_ratio) and whose law costs at most
// clustered_law_work, is counted whole at every point, before anything else.
// Several small strata whose convolved law is cheap (saddle_sample::strata_law)
// take that law at every point, before the formula (exact/convolved_law.h).
#include "saddlepoint/saddle_kernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <iterator>
#include <utility>
#include <vector>

#include "exact/convolved_law.h"
#include "exact/exact_distribution.h"
#include "exact/exact_scores.h"
#include "exact/subset_count.h"
#include "exact/tail_enumeration.h"
#include "numlib/log_choose.h"
#include "saddlepoint/saddle_log_tail.h"

namespace wlrci::detail {

namespace {

using wlrci::unavailable_reason;

constexpr int32_t max_iterations = 200;
// A Newton step below this (in null standard deviations of t, or absolutely in
// s) ends the iteration after it is taken.
constexpr double step_tolerance = 1e-13;

struct stratum {
  int32_t begin = 0, n = 0, n1 = 0;  // begin: the first record among the centred scores
  int32_t source = 0;                // ... and among the sample's
  double p = 0.0, logit = 0.0, log_one_minus = 0.0, r = 0.0, null_d = 0.0;
  double sum_b = 0.0, sum_b2 = 0.0;  // of the centred scores
};

struct centred_sample {
  std::vector<stratum> strata;  // those with both groups
  std::vector<double> b;        // centred scores, stratum by stratum
  double s_prime = 0.0;         // S'
  double kappa2 = 0.0, kappa3 = 0.0;
};

// One pass at (s, t): the gradient and the arrow Hessian (stratified_saddle.cpp).
struct pass {
  std::vector<double> g_s, d, c_st;
  double g_t = 0.0, h_tt = 0.0;
  double objective = 0.0;  // F(s, t), where the pass was asked for it
  bool finite = true;
};

// pi - p and pi (1 - pi) at x for one record of a stratum, and, when asked
// (objective not null), g(x) = log(1 - p + p e^x) - p x from the same exponential.
// Below |x| = 1/100 the difference pi - p, of size p (1 - p) |x|, would lose
// digits in the logistic form (about log10(1 / |x|), and all of them as x -> 0):
// expm1 keeps it to rounding there; above, the logistic form's one exp serves.
// The g here is good to about 1e-16 of p |x| absolutely (it cancels to x^2 / 2
// near 0), enough for the damped iteration's comparisons of F, which are made
// only where F falls by much more; w takes g from bernoulli_excess_cgf.
inline void fitted(const stratum& k, double x, double& excess, double& spread, double* objective) {
  if (std::fabs(x) < 0.01) {
    const double m = std::expm1(x);
    const double inverse = 1.0 / (1.0 + k.p * m);
    excess = ((k.p * (1.0 - k.p)) * m) * inverse;
    spread = (k.p + excess) * ((1.0 - k.p) * inverse);  // 1 - pi = (1 - p) / (1 + p m)
    if (objective != nullptr) *objective = std::log1p(k.p * m) - k.p * x;
    return;
  }
  const double eta = x + k.logit;
  // pi = 1 / (1 + e^-eta), 1 - pi = e^-eta / (1 + e^-eta), the exponent never positive
  const double e = std::exp(-std::fabs(eta));
  const double inverse = 1.0 / (1.0 + e);
  const double pi = eta >= 0.0 ? inverse : e * inverse;
  const double one_minus = eta >= 0.0 ? e * inverse : inverse;
  excess = pi - k.p;
  spread = pi * one_minus;
  // 1 - p + p e^x = (1 - p)(1 + e^eta), and log(1 + e^eta) = max(eta, 0) + log1p(e^-|eta|).
  if (objective != nullptr) *objective = (k.log_one_minus + (std::fmax(eta, 0.0) + std::log1p(e))) - k.p * x;
}

// The pass's sums at (s, t); with with_objective also F(s, t) (objective() below).
template <bool with_objective>
void sums_at(const centred_sample& c, const std::vector<double>& s, double t, pass& m) {
  double g_t = 0.0, h_tt = 0.0, f = 0.0;
  bool finite = true;
  for (size_t k = 0; k < c.strata.size(); ++k) {
    const stratum& st = c.strata[k];
    double gs = 0.0, gt = 0.0, d = 0.0, cst = 0.0, ctt = 0.0, g = 0.0;
    for (int32_t i = st.begin; i < st.begin + st.n; ++i) {
      const double b = c.b[static_cast<size_t>(i)];
      double excess = 0.0, spread = 0.0, term = 0.0;
      fitted(st, s[k] + t * b, excess, spread, with_objective ? &term : nullptr);
      gs = gs + excess;
      gt = gt + b * excess;
      d = d + spread;
      cst = cst + b * spread;
      ctt = ctt + (b * b) * spread;
      if constexpr (with_objective) g = g + term;
    }
    m.g_s[k] = gs - st.r;
    m.d[k] = d;
    m.c_st[k] = cst;
    g_t = g_t + gt;
    h_tt = h_tt + ctt;
    if constexpr (with_objective) f = f + (g - s[k] * st.r);
    finite = finite && std::isfinite(gs) && std::isfinite(d) && std::isfinite(cst) && d > 0.0;
  }
  m.g_t = g_t - c.s_prime;
  m.h_tt = h_tt;
  m.finite = finite && std::isfinite(m.g_t) && std::isfinite(m.h_tt);
  if constexpr (with_objective) {
    m.objective = f - t * c.s_prime;
    m.finite = m.finite && std::isfinite(m.objective);
  }
}

double schur(const pass& m) {
  double eliminated = 0.0;
  for (size_t k = 0; k < m.d.size(); ++k) eliminated = eliminated + (m.c_st[k] * m.c_st[k]) / m.d[k];
  return m.h_tt - eliminated;
}

struct solution {
  std::vector<double> s;
  double t = 0.0;
  int32_t iterations = 0;
  bool failed = false;
  pass at;  // the sums at (s, t)
};

// F(s, t) = K(s, t) - sum_k n1_k s_k - t S in the centred form,
//   F = sum_k (sum_{i in k} g(x_i) - s_k r_k) - t S',
// the convex function whose minimum the saddlepoint is (its gradient is the pass's
// g_s, g_t); at the solution F = -(K0 - K1) = -w^2 / 2.
double objective(const centred_sample& c, const std::vector<double>& s, double t) {
  pass m{std::vector<double>(s.size()), std::vector<double>(s.size()), std::vector<double>(s.size())};
  sums_at<true>(c, s, t, m);
  return m.finite ? m.objective : NAN;
}

// Newton on every coordinate (fixed_t false) or, at a given t, on the s_k alone
// (each stratum's own one-dimensional equation K_{s_k} = n1_k).
//
// Far in a tail the plain iteration from the null point overshoots (its first
// step is the normal law's t = S' / kappa2, where the fitted probabilities
// saturate) and can wander for hundreds of steps. So while the Newton decrement
// lambda^2 = g' H^-1 g (twice the predicted decrease of F) exceeds
// damped_decrement, the step is damped: halved until F falls by at least
// armijo_fraction of the predicted decrease (Armijo's rule; F is convex, so the
// iteration converges from any start). The accepted trial's pass, F included,
// is the next iteration's. Below damped_decrement the full step is taken, in
// the region of quadratic convergence, where a full step is what the damped
// rule would take too.
//
// It stops after a step below step_tolerance, or, once steps are below
// rounding_floor, after a step that is not at most half its predecessor: the
// quadratic convergence has then reached the rounding noise of the sums (at
// n = 10^6 about 1e-12 in these units), and further steps only move in it.
void newton(const centred_sample& c, solution& x, bool fixed_t) {
  // lambda^2 / 2 = 0.005 is far above F's rounding (about 1e-16 n), so that the
  // comparisons of F's values are sound.
  constexpr double damped_decrement = 0.01;
  constexpr double armijo_fraction = 0.25;
  constexpr int32_t most_halvings = 60;
  constexpr double rounding_floor = 1e-9;
  const size_t count = c.strata.size();
  const double scale = std::sqrt(c.kappa2);
  x.at = pass{std::vector<double>(count), std::vector<double>(count), std::vector<double>(count)};
  x.failed = false;
  std::vector<double> step(count), trial_s(count);
  pass trial = x.at;
  double previous_size = INFINITY;
  bool have_pass = false, have_objective = false;
  for (int32_t iteration = 1;; ++iteration) {
    if (iteration == 1 && !fixed_t) {
      // At the null point every x_i is 0, pi_i = p_k and pi_i (1 - pi_i) = p_k (1 - p_k):
      // the first pass is known without one, and F is 0 there.
      double h_tt = 0.0;
      for (size_t k = 0; k < count; ++k) {
        const stratum& st = c.strata[k];
        const double v = st.p * (1.0 - st.p);
        x.at.g_s[k] = -st.r;
        x.at.d[k] = st.null_d;
        x.at.c_st[k] = v * st.sum_b;
        h_tt = h_tt + v * st.sum_b2;
      }
      x.at.g_t = -c.s_prime;
      x.at.h_tt = h_tt;
      x.at.objective = 0.0;
      x.at.finite = true;
      have_objective = true;
    } else if (!have_pass) {
      sums_at<false>(c, x.s, x.t, x.at);
      have_objective = false;
    }
    have_pass = false;
    const double sigma = schur(x.at);
    if (!x.at.finite || !std::isfinite(sigma) || !(sigma > 0.0)) {
      x.failed = true;
      return;
    }
    if (iteration > max_iterations) {
      x.failed = true;
      return;
    }
    x.iterations += 1;
    double d_t = 0.0;
    if (!fixed_t) {
      double reduced = x.at.g_t;
      for (size_t k = 0; k < count; ++k) reduced = reduced - (x.at.c_st[k] * x.at.g_s[k]) / x.at.d[k];
      d_t = reduced / sigma;
    }
    double decrement = d_t * x.at.g_t;
    double size = std::fabs(d_t) * scale / std::fmax(1.0, std::fabs(x.t) * scale);
    for (size_t k = 0; k < count; ++k) {
      step[k] = (x.at.g_s[k] - x.at.c_st[k] * d_t) / x.at.d[k];
      decrement = decrement + step[k] * x.at.g_s[k];
      size = std::fmax(size, std::fabs(step[k]) / std::fmax(1.0, std::fabs(x.s[k])));
    }
    if (decrement > damped_decrement) {
      const double here = have_objective ? x.at.objective : objective(c, x.s, x.t);
      double fraction = 1.0;
      for (int32_t halving = 0; halving <= most_halvings && !have_pass; ++halving, fraction = fraction / 2.0) {
        for (size_t k = 0; k < count; ++k) trial_s[k] = x.s[k] - fraction * step[k];
        const double trial_t = x.t - fraction * d_t;
        sums_at<true>(c, trial_s, trial_t, trial);
        if (trial.finite && trial.objective <= here - armijo_fraction * fraction * decrement) {
          x.s.swap(trial_s);
          x.t = trial_t;
          std::swap(x.at, trial);
          have_pass = have_objective = true;
        }
      }
      if (!have_pass) {
        x.failed = true;
        return;
      }
      previous_size = INFINITY;
      continue;
    }
    for (size_t k = 0; k < count; ++k) x.s[k] = x.s[k] - step[k];
    x.t = x.t - d_t;
    if (!std::isfinite(x.t)) {
      x.failed = true;
      return;
    }
    if (size <= step_tolerance || (size <= rounding_floor && size > previous_size / 2.0)) {
      // The step taken was below tolerance (or in the sums' rounding noise), so
      // the Hessian of this pass is the new point's to about that relative
      // accuracy: the tail takes it as it is.
      return;
    }
    previous_size = size;
  }
}

struct root_pair {
  bool ok = false;
  unavailable_reason why = unavailable_reason::none;
  double w = 0.0, u = 0.0;
};

// w and u at a solved point (the effective observed sum is the one the point solves).
root_pair roots(const centred_sample& c, const solution& x, double s_prime) {
  root_pair out;
  double excess = 0.0;
  for (size_t k = 0; k < c.strata.size(); ++k) {
    const stratum& st = c.strata[k];
    double g = 0.0;
    for (int32_t i = st.begin; i < st.begin + st.n; ++i) {
      g = g + bernoulli_excess_cgf(st.p, x.s[k] + x.t * c.b[static_cast<size_t>(i)]);
    }
    excess = excess + (g - x.s[k] * st.r);
  }
  const double half_square = x.t * s_prime - excess;
  if (!std::isfinite(half_square)) {
    out.why = unavailable_reason::not_finite;
    return out;
  }
  if (half_square < 0.0) {
    out.why = unavailable_reason::negative_radicand;
    return out;
  }
  double ratio = schur(x.at);
  for (size_t k = 0; k < c.strata.size(); ++k) ratio = ratio * (x.at.d[k] / c.strata[k].null_d);
  out.w = std::copysign(std::sqrt(2.0 * half_square), x.t);
  out.u = std::sqrt(ratio) * x.t;
  out.ok = std::isfinite(out.w) && std::isfinite(out.u);
  if (!out.ok) out.why = unavailable_reason::not_finite;
  return out;
}

// The formula's h = 1/w - 1/u at a given t: the s_k solved there, S' the sum it fits.
bool h_at(const centred_sample& c, double t, double& h, int32_t& iterations) {
  solution x;
  x.s.assign(c.strata.size(), 0.0);
  x.t = t;
  newton(c, x, true);
  iterations += x.iterations;
  if (x.failed) return false;
  // K_t at the point: S' = sum_i b_i (pi_i - p_k), each stratum's mean term being 0.
  double fitted_sum = 0.0;
  for (size_t k = 0; k < c.strata.size(); ++k) {
    const stratum& st = c.strata[k];
    for (int32_t i = st.begin; i < st.begin + st.n; ++i) {
      double excess = 0.0, spread = 0.0;
      const double b = c.b[static_cast<size_t>(i)];
      fitted(st, x.s[k] + t * b, excess, spread, nullptr);
      fitted_sum = fitted_sum + b * excess;
    }
  }
  const root_pair r = roots(c, x, fitted_sum);
  if (!r.ok || r.w == 0.0 || r.u == 0.0) return false;
  h = 1.0 / r.w - 1.0 / r.u;
  return std::isfinite(h);
}

double upper_normal(double w) { return 0.5 * std::erfc(w / std::numbers::sqrt2); }

// log(1 - Phi(x)) for x >= 0, where the tail itself may underflow: Mills' ratio,
// 1 - Phi(x) = phi(x) / x (1 - 1/x^2 + ...), beyond x = 30.
double log_upper_normal(double x) {
  if (x < 30.0) return std::log(upper_normal(x));
  return -(x * x) / 2.0 - std::log(x * std::sqrt(2.0 * std::numbers::pi)) + std::log1p(-1.0 / (x * x));
}

double density(double w) { return std::exp(-(w * w) / 2.0) / std::sqrt(2.0 * std::numbers::pi); }

bool in_unit(double x) { return std::isfinite(x) && x >= 0.0 && x <= 1.0; }

// The exact tail on the side of S whose tail is small (upper_side: T >= S), or false.
bool exact_tail(const saddle_sample& in, const centred_sample& c, bool upper_side, saddle_tails& out) {
  std::vector<counted_stratum> counted;
  const int32_t n = in.stratum_start[in.strata];
  const exact_scores integers = to_exact_scores(in.score, n);
  if (!integers.finite) return false;
  wide_int S = 0;
  for (const stratum& st : c.strata) {
    std::vector<wide_int> values;
    for (int32_t i = st.source; i < st.source + st.n; ++i) {
      const wide_int v = integers.value[static_cast<size_t>(i)];
      values.push_back(upper_side ? v : -v);
      if (in.treated[i] != 0.0) S += upper_side ? v : -v;
    }
    counted.push_back(group_scores(std::move(values), st.n1));
  }
  const wide_int tolerance = in.rounded ? equal_sum_tolerance(integers) : 0;
  const tail_enumeration e = count_at_or_above(counted, S, exact_tail_steps, tolerance);
  if (!e.done) return false;
  const double small = e.above + 0.5 * e.equal;
  out.regime = saddle_regime::exact_tail;
  out.why = unavailable_reason::none;
  out.upper = upper_side ? small : 1.0 - small;
  out.lower = upper_side ? 1.0 - small : small;
  return true;
}

// The compositions of the law (the multisets of scores a relabelling can take,
// of any size): the product over strata of (c_j + 1) over the distinct scores,
// c_j records each, or infinity once it exceeds cap (distinct values are gathered
// only until then, so a law of many scores costs a few records).
double compositions(const saddle_sample& in, const centred_sample& c, double cap) {
  double product = 1.0;
  std::vector<double> value;
  std::vector<int32_t> count;
  for (const stratum& st : c.strata) {
    value.clear();
    count.clear();
    for (int32_t i = st.source; i < st.source + st.n; ++i) {
      const auto found = std::find(value.begin(), value.end(), in.score[i]);
      if (found != value.end()) {
        ++count[static_cast<size_t>(found - value.begin())];
        continue;
      }
      value.push_back(in.score[i]);
      count.push_back(1);
      // Every distinct value at least doubles the product.
      if (product * std::ldexp(1.0, static_cast<int>(value.size())) > cap) return INFINITY;
    }
    for (const int32_t m : count) product = product * (m + 1.0);
    if (product > cap) return INFINITY;
  }
  return product;
}

// A small sample's lumpy law counted whole by the exact method (one stratum with
// both groups; meet in the middle within exact_law_work merge steps, a few
// milliseconds at most): the lower tail from the counts' mid-p value, the upper from
// the counts too, (C - #{T < S} - #{T = S} / 2) / C, not as 1 minus the lower.
//
// The search meets the same sample (the same scores and labels) at more than one
// shift: its coarse steps, the grid and the refinement of the ends. The last
// recent_laws laws counted on a thread are kept with their sample in the
// canonical order (every bit of the scores and labels, and the rounding rule),
// and a sample met again takes its tails from there: the very values a count
// would give, as the count depends on that sample alone.
constexpr size_t recent_laws = 64;

struct counted_law {
  uint64_t key = 0;
  bool rounded = false;
  std::vector<double> score, treated;
  double lower = 0.0, upper = 0.0;
};

uint64_t sample_key(const double* score, const double* treated, int32_t n) {
  uint64_t h = 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(n);
  for (int32_t i = 0; i < n; ++i) {
    uint64_t bits = 0;
    std::memcpy(&bits, score + i, sizeof bits);
    h = (h ^ (bits + (treated[i] != 0.0 ? 0x51ED27ULL : 0ULL))) * 0x100000001B3ULL;
    h ^= h >> 29;
  }
  return h;
}

bool exact_law(const saddle_sample& in, const centred_sample& c, saddle_tails& out) {
  if (c.strata.size() != 1) return false;
  const stratum& st = c.strata[0];
  const int32_t smaller = std::min(st.n1, st.n - st.n1);
  if (st.n > exact_n_for_any_group || merge_work(st.n, smaller) > exact_law_work) return false;
  const double* score = in.score + st.source;
  const double* treated = in.treated + st.source;
  thread_local std::array<counted_law, recent_laws> recent;
  thread_local size_t next_slot = 0;
  const uint64_t key = sample_key(score, treated, st.n);
  for (const counted_law& law : recent) {
    if (law.key != key || law.rounded != in.rounded || law.score.size() != static_cast<size_t>(st.n)) continue;
    if (!std::equal(law.score.begin(), law.score.end(), score) ||
        !std::equal(law.treated.begin(), law.treated.end(), treated)) {
      continue;
    }
    out.regime = saddle_regime::exact_tail;
    out.why = unavailable_reason::none;
    out.lower = law.lower;
    out.upper = law.upper;
    return true;
  }
  const exact_value e = exact_mid_p(score, treated, st.n, st.n1, exact_method::automatic, in.rounded);
  if (!e.done || e.lattice) return false;
  const auto total = static_cast<long double>(e.count_total);
  const auto less = static_cast<long double>(e.count_less), equal = static_cast<long double>(e.count_equal);
  out.regime = saddle_regime::exact_tail;
  out.why = unavailable_reason::none;
  out.lower = static_cast<double>((less + equal / 2.0L) / total);
  out.upper = static_cast<double>(((total - less) - equal / 2.0L) / total);
  counted_law& slot = recent[next_slot];
  next_slot = (next_slot + 1) % recent_laws;
  slot.key = key;
  slot.rounded = in.rounded;
  slot.score.assign(score, score + st.n);
  slot.treated.assign(treated, treated + st.n);
  slot.lower = out.lower;
  slot.upper = out.upper;
  return true;
}

// Many small strata: the law of T convolved from the strata's (convolved_law.h)
// where that is within its limits. The formula's error grows with the number of
// strata there, each stratum's condition n1_k adding its own (1,000 matched
// pairs: 0.013 off the sign test's exact law at a distribution function of 0.95,
// and no value at all where the Hessian's product over strata underflows).
bool many_small_strata_law(const saddle_sample& in, saddle_tails& out) {
  const convolved_tails law = convolved_mid_p(in.score, in.treated, in.stratum_start, in.strata, in.rounded);
  if (!law.done) return false;
  out.regime = saddle_regime::exact_tail;
  out.why = unavailable_reason::none;
  out.lower = law.lower;
  out.upper = law.upper;
  return true;
}

// The scores' two clusters: each split of the ascending scores a_1..a_n
// between two distinct values into a lower and an upper cluster, D the distance
// between the clusters' means and W their pooled variance within,
// W = (SS_lower + SS_upper) / n, describes T as a mixture over the number of
// treated records in the upper cluster, whose components lie D apart with a
// spread of about sqrt(n1 (1 - n1 / n) W) each. The ratio returned is the least
// over the splits of
//   rho = sqrt(n1 (1 - n1 / n) W) / D,
// how far the components of the most separated mixture overlap: the ripple
// their separation leaves in the law is of order exp(-2 pi^2 rho^2) (a Gaussian
// component's characteristic function at 2 pi / D), which a formula made for a
// smooth law does not see. Heavy censoring gives it: the events' scores and the
// censored records' lie apart, a few large scores beyond them. (Evenly spread
// scores give about sqrt(n1 (1 - n1 / n) / 12) at the middle split, 0.72 at 8
// vs 30.) Scale-free and a function of the multiset of scores alone; each
// split's sums in two passes, O(n^2) for n <= 48, to rounding; infinity for
// one distinct score.
double cluster_ratio(const double* a, int32_t n, int32_t n1) {
  const double p = static_cast<double>(n1) / static_cast<double>(n);
  double least = INFINITY;
  for (int32_t split = 1; split < n; ++split) {
    if (!(a[split] > a[split - 1])) continue;
    double lower = 0.0, upper = 0.0;
    for (int32_t j = 0; j < split; ++j) lower = lower + a[j];
    for (int32_t j = split; j < n; ++j) upper = upper + a[j];
    lower = lower / split;
    upper = upper / (n - split);
    double within = 0.0;
    for (int32_t j = 0; j < n; ++j) {
      const double e = a[j] - (j < split ? lower : upper);
      within = within + e * e;
    }
    least = std::fmin(least, std::sqrt((n1 * (1.0 - p)) * (within / n)) / (upper - lower));
  }
  return least;
}

// Centres the scores of the strata with both groups.
centred_sample centre(const saddle_sample& in) {
  centred_sample c;
  const int32_t n = in.stratum_start[in.strata];
  c.b.reserve(static_cast<size_t>(n));
  double s_c = 0.0, mean_terms = 0.0;
  for (int32_t k = 0; k < in.strata; ++k) {
    stratum st;
    const int32_t begin = in.stratum_start[k], end = in.stratum_start[k + 1];
    st.n = end - begin;
    for (int32_t i = begin; i < end; ++i) st.n1 += in.treated[i] != 0.0;
    if (st.n1 == 0 || st.n1 == st.n) continue;
    double total = 0.0;
    for (int32_t i = begin; i < end; ++i) total = total + in.score[i];
    const double mean = total / static_cast<double>(st.n);
    st.begin = static_cast<int32_t>(c.b.size());
    st.source = begin;
    st.p = static_cast<double>(st.n1) / static_cast<double>(st.n);
    st.logit = std::log(st.p / (1.0 - st.p));
    st.log_one_minus = std::log1p(-st.p);
    st.r = static_cast<double>(st.n1) - static_cast<double>(st.n) * st.p;
    st.null_d = (static_cast<double>(st.n) * st.p) * (1.0 - st.p);
    double sum_b = 0.0, m2 = 0.0, m3 = 0.0;
    for (int32_t i = begin; i < end; ++i) {
      const double b = in.score[i] - mean;
      c.b.push_back(b);
      sum_b = sum_b + b;
      m2 = m2 + b * b;
      m3 = m3 + (b * b) * b;
      if (in.treated[i] != 0.0) s_c = s_c + b;
    }
    mean_terms = mean_terms + st.p * sum_b;
    st.sum_b = sum_b;
    st.sum_b2 = m2;
    const double v = st.p * (1.0 - st.p);
    c.kappa2 = c.kappa2 + v * m2;
    c.kappa3 = c.kappa3 + (v * (1.0 - 2.0 * st.p)) * m3;
    c.strata.push_back(st);
  }
  c.s_prime = s_c - mean_terms;
  return c;
}

}  // namespace

namespace {

// 1 / k for the series below, each the double nearest (as 1.0 / k rounds).
constexpr std::array<double, 15> reciprocals() {
  std::array<double, 15> r{};
  for (int k = 1; k <= 14; ++k) r[static_cast<size_t>(k)] = 1.0 / k;
  return r;
}
constexpr std::array<double, 15> reciprocal = reciprocals();

}  // namespace

double bernoulli_excess_cgf(double p, double x) {
  if (std::fabs(x) < 0.01) {
    // g(x) = sum_{j >= 2} kappa_j x^j / j!, the Bernoulli cumulants kappa_j as
    // polynomials in v = p (1 - p) (and b = 1 - 2p): the terms past x^8 are below
    // 1e-17 of the sum for |x| < 0.01 (radius of convergence at least pi).
    const double v = p * (1.0 - p), b = 1.0 - 2.0 * p;
    const double k2 = v, k3 = v * b, k4 = v * (1.0 - 6.0 * v), k5 = v * b * (1.0 - 12.0 * v);
    const double k6 = v * ((1.0 - 30.0 * v) + 120.0 * (v * v));
    const double k7 = v * b * ((1.0 - 60.0 * v) + 360.0 * (v * v));
    const double k8 = v * (((1.0 - 126.0 * v) + 1680.0 * (v * v)) - 5040.0 * (v * v * v));
    const double series =
        k2 / 2.0 +
        x * (k3 / 6.0 +
             x * (k4 / 24.0 + x * (k5 / 120.0 + x * (k6 / 720.0 + x * (k7 / 5040.0 + x * (k8 / 40320.0))))));
    return (x * x) * series;
  }
  if (std::fabs(x) < 0.1) {
    // g = p (expm1(x) - x) + (log1p(y) - y), y = p expm1(x): each bracket by its
    // series, which forming it would cancel (the exponential's to x^12 / 12!, the
    // logarithm's, |y| < 0.06 for p <= 1/2, to y^14 / 14, both past 1e-16 of their
    // sums), so that no digit depends on where x falls between two doubles. The
    // brackets are p x^2 / 2 and -p^2 x^2 / 2 at first: for p <= 1/2 their sum
    // loses at most one bit.
    double r = 1.0;  // x^2/2 (1 + x/3 (1 + x/4 (...))), Horner's order
    for (int k = 12; k >= 3; --k) r = 1.0 + r * (x * reciprocal[k]);
    const double e2 = r * ((x * x) / 2.0);
    const double y = p * (e2 + x);
    double l2 = 0.0;
    for (int k = 14; k >= 2; --k) l2 = y * ((k % 2 == 0 ? -reciprocal[k] : reciprocal[k]) + l2);
    return p * e2 + y * l2;
  }
  // log(1 - p + p e^x) = log1p(p expm1(x)), which with - p x loses about
  // log2(2 / ((1 - p) |x|)) bits, at most five for |x| >= 1/10 and p <= 1/2; past
  // x = 700, where expm1 would overflow, it is
  // x + log1p((1 - p) expm1(-x)), whose terms do not cancel there.
  if (x < 700.0) return std::log1p(p * std::expm1(x)) - p * x;
  return (1.0 - p) * x + std::log1p((1.0 - p) * std::expm1(-x));
}

namespace {

// The kernel on a sample whose treated records are at most half of all.
saddle_tails smaller_group_kernel(const saddle_sample& in) {
  saddle_tails out;
  const centred_sample c = centre(in);
  if (c.strata.empty() || !(c.kappa2 > 0.0)) {
    // Every relabelling gives the observed sum: both mid-p tails are 1/2.
    out.regime = saddle_regime::exact_tail;
    out.lower = out.upper = 0.5;
    return out;
  }
  if (!std::isfinite(c.kappa2) || !std::isfinite(c.s_prime)) {
    out.why = unavailable_reason::not_finite;
    return out;
  }
  if (c.strata.size() == 1) {
    const stratum& st = c.strata[0];
    const int64_t work = st.n <= exact_n_for_any_group ? merge_work(st.n, std::min(st.n1, st.n - st.n1)) : -1;
    const bool cheap = work >= 0 && work <= whole_law_work;
    const bool clustered = !cheap && work >= 0 && work <= clustered_law_work &&
                           cluster_ratio(in.score + st.source, st.n, st.n1) < clustered_ratio;
    if ((cheap || clustered) && exact_law(in, c, out)) return out;
  } else if (in.strata_law && many_small_strata_law(in, out)) {
    return out;
  }

  solution x;
  x.s.assign(c.strata.size(), 0.0);
  newton(c, x, false);
  out.iterations = x.iterations;
  out.t_hat = x.t;
  bool formula_ok = false;
  if (x.failed) {
    out.why = unavailable_reason::newton_breakdown;
  } else {
    const root_pair r = roots(c, x, c.s_prime);
    if (!r.ok) {
      out.why = r.why;
    } else {
      out.w = r.w;
      out.u = r.u;
      const double scale = std::sqrt(c.kappa2);
      const double zeta = x.t * scale;
      const double h0 = c.kappa3 / (6.0 * c.kappa2 * scale);
      double h = 0.0;
      bool centre_used = false;
      if (std::fabs(zeta) < centre_radius) {
        const double reach = centre_radius / scale;
        double h_plus = 0.0, h_minus = 0.0;
        int32_t extra = 0;
        if (h_at(c, reach, h_plus, extra) && h_at(c, -reach, h_minus, extra)) {
          const double c1 = (h_plus - h_minus) / (2.0 * reach);
          const double c2 = ((h_plus + h_minus) - 2.0 * h0) / (2.0 * (reach * reach));
          h = h0 + x.t * (c1 + x.t * c2);
        } else {
          h = h0;  // the limit itself, off by at most phi(0) |zeta| h'(0)
        }
        out.iterations += extra;
        centre_used = true;
      } else if (r.w != 0.0 && r.u != 0.0) {
        h = 1.0 / r.w - 1.0 / r.u;
      } else {
        out.why = r.w == 0.0 ? unavailable_reason::w_zero : unavailable_reason::u_zero;
      }
      if (out.why == unavailable_reason::none) {
        const double phi = density(r.w);
        const double lower = upper_normal(-r.w) + phi * h;
        const double upper = upper_normal(r.w) - phi * h;
        if (!std::isfinite(lower) || !std::isfinite(upper)) {
          out.why = unavailable_reason::not_finite;
        } else if (!in_unit(lower) || !in_unit(upper)) {
          out.why = unavailable_reason::outside_unit_interval;
        } else {
          out.lower = lower;
          out.upper = upper;
          out.regime = centre_used ? saddle_regime::centre_expansion : saddle_regime::formula;
          formula_ok = true;
        }
      }
    }
  }

  // How many relabellings the smaller tail holds, as the formula or the normal
  // law of T puts them (the fewer), the permutation variance of T being
  // sum_k n1_k (n_k - n1_k) / (n_k (n_k - 1)) sum_{i in k} b_i^2.
  double permutation_variance = 0.0;
  for (const stratum& st : c.strata) {
    double m2 = 0.0;
    for (int32_t i = st.begin; i < st.begin + st.n; ++i) {
      const double b = c.b[static_cast<size_t>(i)];
      m2 = m2 + b * b;
    }
    permutation_variance = permutation_variance + ((st.p * (1.0 - st.p)) * m2) * (st.n / (st.n - 1.0));
  }
  bool upper_side = c.s_prime > 0.0;
  double log_small = log_upper_normal(std::fabs(c.s_prime) / std::sqrt(permutation_variance));
  if (formula_ok) {
    upper_side = out.upper < out.lower;
    const double tail = std::fmin(out.upper, out.lower);
    log_small = std::fmin(log_small, tail > 0.0 ? std::log(tail) : log_upper_normal(std::fabs(out.w)));
  }
  // The walk's steps grow with the relabellings counted times the records a
  // path passes, so a count is tried only where both together are affordable.
  double log_total = 0.0, records = 0.0;
  for (const stratum& st : c.strata) {
    log_total = log_total + log_choose(st.n, st.n1);
    records = records + st.n;
  }
  const double log_beyond = log_small + log_total;
  const bool few = log_beyond <= std::log(exact_tail_relabellings) &&
                   log_beyond + std::log(records) <= std::log(static_cast<double>(exact_tail_steps));
  // Where the formula failed (next to an edge, t_hat running off), a count is
  // always tried: there few relabellings usually lie beyond S.
  const double law_compositions = compositions(in, c, lumpy_law_compositions);
  if ((few || !formula_ok || law_compositions <= lumpy_compositions) && exact_tail(in, c, upper_side, out)) {
    return out;
  }
  // A law is lumpy when its compositions are few beside its relabellings: on
  // average at least lumpy_law_atom of them on one multiset of scores.
  const bool lumpy = law_compositions <= std::exp(log_total) / lumpy_law_atom;
  if (lumpy && exact_law(in, c, out)) return out;
  if (!formula_ok) {
    out.regime = saddle_regime::none;
    out.lower = out.upper = 0.0;
  }
  return out;
}

struct scored_record {
  double score = 0.0, group = 0.0;
};

// Ascending by score (equal scores in any order). The scores of a sample in
// time order are most often a few ascending runs interleaved (censored records'
// scores and events' each rise with the time): each record joins the run whose
// last score is the largest not above its own (which needs the fewest runs), and
// up to four runs are merged in O(n); beyond four the records are sorted. The
// runs are laid side by side in one buffer (a stable counting sort by run) and
// merged from it into the records: two arrays of n records per thread, not one
// per run and one more for the merge.
void sort_by_score(std::vector<scored_record>& records) {
  constexpr size_t most_runs = 4;
  // Kept from call to call (one set per thread): the kernel runs at every grid point.
  thread_local std::vector<uint8_t> run_of;
  thread_local std::vector<scored_record> buffer;
  std::array<double, most_runs> last{};
  std::array<size_t, most_runs + 1> begin{};
  run_of.resize(records.size());
  size_t used = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const double score = records[i].score;
    size_t best = most_runs;
    for (size_t j = 0; j < used; ++j) {
      if (last[j] <= score && (best == most_runs || last[j] > last[best])) best = j;
    }
    if (best == most_runs) {
      if (used == most_runs) {
        std::sort(records.begin(), records.end(),
                  [](const scored_record& a, const scored_record& b) { return a.score < b.score; });
        return;
      }
      best = used++;
    }
    last[best] = score;
    run_of[i] = static_cast<uint8_t>(best);
    ++begin[best + 1];
  }
  if (used <= 1) return;  // already ascending
  for (size_t j = 1; j <= used; ++j) begin[j] += begin[j - 1];
  buffer.resize(records.size());
  std::array<size_t, most_runs + 1> next = begin;
  for (size_t i = 0; i < records.size(); ++i) buffer[next[run_of[i]]++] = records[i];
  // One merge of the runs from buffer back into the records, the smallest head
  // first (the earlier run's on equal scores).
  std::array<size_t, most_runs> head{};
  for (size_t j = 0; j < used; ++j) head[j] = begin[j];
  for (scored_record& out : records) {
    size_t best = most_runs;
    for (size_t j = 0; j < used; ++j) {
      if (head[j] < begin[j + 1] && (best == most_runs || buffer[head[j]].score < buffer[head[best]].score)) best = j;
    }
    out = buffer[head[best]++];
  }
}

// The tails' logs: the formula's far tail in its log form, every other tail
// from its value (saddle_log_tail.h).
void add_logs(saddle_tails& out) {
  if (out.regime == saddle_regime::none) return;
  const log_tail_pair logs = out.regime == saddle_regime::formula
                                 ? lugannani_rice_logs(out.w, out.u, out.lower, out.upper)
                                 : logs_of_tails(out.lower, out.upper);
  out.log_lower = logs.lower;
  out.log_upper = logs.upper;
}

}  // namespace

// With more treated records than controls the controls are taken as the group:
// their sum is the constant total less T, so the tails change places. The
// computation is then the same, step for step, for a sample and for it with
// its labels swapped, and its rounding is that of p <= 1/2, where the terms in
// 1 / (1 - p) stay small.
//
// Every sum of the kernel runs over the records in one canonical order, each
// stratum's scores ascending (equal scores side by side, where their order
// changes no sum): the computation, and so every bit of its result, is the
// same however the records come, and for a sample and its swapped labels.
saddle_tails saddle_kernel(const saddle_sample& in) {
  const int32_t n = in.stratum_start[in.strata];
  int32_t n1 = 0;
  for (int32_t i = 0; i < n; ++i) n1 += in.treated[i] != 0.0;
  const bool swap = 2 * n1 > n;
  thread_local std::vector<double> score, group;
  thread_local std::vector<scored_record> records;
  score.resize(static_cast<size_t>(n));
  group.resize(static_cast<size_t>(n));
  for (int32_t k = 0; k < in.strata; ++k) {
    const int32_t begin = in.stratum_start[k], end = in.stratum_start[k + 1];
    records.clear();
    for (int32_t i = begin; i < end; ++i) records.push_back({in.score[i], (in.treated[i] != 0.0) != swap ? 1.0 : 0.0});
    sort_by_score(records);
    for (int32_t i = begin; i < end; ++i) {
      score[static_cast<size_t>(i)] = records[static_cast<size_t>(i - begin)].score;
      group[static_cast<size_t>(i)] = records[static_cast<size_t>(i - begin)].group;
    }
  }
  const saddle_sample canonical{score.data(), group.data(), in.stratum_start, in.strata, in.rounded, in.strata_law};
  saddle_tails out = smaller_group_kernel(canonical);
  if (swap) {
    std::swap(out.lower, out.upper);
    out.t_hat = -out.t_hat;
    out.w = -out.w;
    out.u = -out.u;
  }
  add_logs(out);
  return out;
}

}  // namespace wlrci::detail
