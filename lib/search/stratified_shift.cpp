/*
 * Evaluates a stratified comparison at one shift. Each stratum is ordered, scored and given its
 * variance in its own workspace ev.strata[k], which must exist for each entry of run.strata, and
 * the sums go into the outer evaluation. If asked, the sum is then tested for lying at an edge of
 * its support, where an exact value replaces both approximations. Otherwise the strata go to the
 * saddlepoint, stacked into one array for the kernel or as a list of pointers for the classic
 * arithmetic.
 */
#include "search/stratified_shift.h"

#include <algorithm>
#include <cmath>

#include "numlib/normal_cdf.h"
#include "saddlepoint/stratified_saddle.h"
#include "search/sample_steps.h"
#include "statistic/normal_approx.h"
#include "statistic/probability_check.h"

namespace {

// Log of the binomial coefficient, kept in logs so that large strata do not overflow: a = 4, b = 2
// gives log 24 - log 2 - log 2 = log 6. It needs 0 <= b <= a.
double log_choose(double a, double b) {
  return std::lgamma(a + 1.0) - std::lgamma(b + 1.0) - std::lgamma(a - b + 1.0);
}

// log P(S_k reaches its smallest (lower) or largest value), or +1 when the
// stratum's treated scores are not all on that side of its control scores.
double log_edge_chance(const run_context& stratum, const evaluation& ev, bool lower) {
  // For the lower edge these become the largest treated and the smallest control score, for the
  // upper edge the reverse. Both groups must be present, or a starting 0 would be compared as if
  // it were a score.
  double t_edge = 0.0, c_edge = 0.0;
  bool any_t = false, any_c = false;
  for (int32_t i = 0; i < stratum.n; ++i) {
    const double a = ev.score[i];
    if (ev.treated[i] != 0.0) {
      t_edge = !any_t ? a : lower ? std::max(t_edge, a) : std::min(t_edge, a);
      any_t = true;
    } else {
      c_edge = !any_c ? a : lower ? std::min(c_edge, a) : std::max(c_edge, a);
      any_c = true;
    }
  }
  // A tie between the two groups still counts as an edge. No log probability exceeds 0, so +1
  // cannot be mistaken for one.
  if (lower ? t_edge > c_edge : t_edge < c_edge) return 1.0;
  // Scores beyond t_edge all belong to treated records, so only the choice among those equal to it
  // is free. Lower edge, treated 1 and 2, control 2 and 3: beyond = 1, equal = 2, and the chance
  // is C(2,1) / C(4,2) = 1/3.
  int32_t beyond = 0, equal = 0;
  for (int32_t i = 0; i < stratum.n; ++i) {
    const double a = ev.score[i];
    if (a == t_edge) ++equal;
    else if (lower ? a < t_edge : a > t_edge) ++beyond;
  }
  return log_choose(equal, static_cast<double>(stratum.n1 - beyond)) - log_choose(stratum.n, stratum.n1);
}

probability saddle_value(const stratified_saddle_value& value, orientation side) {
  unavailable_reason why = unavailable_reason::none;
  switch (value.status) {
    case stratified_status::ok:
    case stratified_status::limit_at_zero_t_hat:
      break;
    case stratified_status::invalid_strata:
    case stratified_status::newton_breakdown: why = unavailable_reason::newton_breakdown; break;
    case stratified_status::negative_radicand: why = unavailable_reason::negative_radicand; break;
    case stratified_status::w_zero: why = unavailable_reason::w_zero; break;
    case stratified_status::u_zero: why = unavailable_reason::u_zero; break;
    case stratified_status::not_finite: why = unavailable_reason::not_finite; break;
    case stratified_status::outside_unit_interval: why = unavailable_reason::outside_unit_interval; break;
  }
  if (why != unavailable_reason::none) return {0.0, 0.0, why};
  probability p = checked_probability(side == orientation::upper_tail ? 1.0 - value.cdf : value.cdf);
  // The upper tail is stored whichever side was asked for.
  if (p.available()) p.upper = 1.0 - value.cdf;
  return p;
}

}  // namespace

bool strata_same_order_at(const run_context& run, const evaluation& ev, double shift) {
  for (size_t k = 0; k < run.strata.size(); ++k) {
    if (!same_order_at(run.strata[k], ev.strata[k], shift)) return false;
  }
  return true;
}

shift_outcome evaluate_strata(const run_context& run, evaluation& ev, double shift, orientation side,
                              bool test_edges) {
  const size_t count = run.strata.size();
  double S = 0.0, V = 0.0, U = 0.0;
  std::vector<stratum_scores> scores(count);
  for (size_t k = 0; k < count; ++k) {
    const run_context& stratum = run.strata[k];
    evaluation& e = ev.strata[k];
    // The outer sums are not yet touched here and still belong to the previous shift.
    if (!order_sample(stratum, e, shift)) return {shift_verdict::length_error, {}};
    score_sample(stratum, e);
    normal_statistic(stratum, e);
    S = S + e.score_sum;
    V = V + e.score_var;
    U = U + e.log_rank;
    // Only a pointer is kept, so e.score must not be resized before the classic saddlepoint has
    // read it.
    scores[k] = {e.score.data(), stratum.n, stratum.n1};
  }
  ev.score_sum = S;
  ev.score_var = V;
  ev.log_rank = U;
  // The command line's arithmetic takes the statistic summed by steps (see risk_sets.h).
  ev.z_norm = V > 0.0 ? (run.risk_set_steps ? U : S) / std::sqrt(V) : 0.0;
  // Reset before the edge return, so that a reused workspace does not report the previous shift's
  // counts.
  ev.newton_iterations = 0;
  ev.limit_used = false;
  ev.exact_tail_used = false;

  if (test_edges) {
    for (const bool lower : {true, false}) {
      double log_chance = 0.0;
      bool edge = true;
      for (size_t k = 0; k < count && edge; ++k) {
        const double l = log_edge_chance(run.strata[k], ev.strata[k], lower);
        // One stratum off its edge rules the edge out for the whole sum, and the loop stops there.
        edge = l <= 0.0;
        log_chance += l;
      }
      if (!edge) continue;
      // Adding logs multiplies the chances: strata with 1/6 and 1/3 give 1/18, so half is 1/36,
      // and at the lower edge cdf is 1/36 and upper 35/36.
      const double half = 0.5 * std::exp(log_chance);
      // At both edges at once every relabelling gives the same sum.
      const bool both = lower && [&] {
        for (size_t k = 0; k < count; ++k) {
          if (log_edge_chance(run.strata[k], ev.strata[k], false) > 0.0) return false;
        }
        return true;
      }();
      const double cdf = both ? 0.5 : lower ? half : 1.0 - half;
      const double upper = both ? 0.5 : lower ? 1.0 - half : half;
      // At the upper edge 1.0 - cdf loses a tiny tail: with half = 1e-20, cdf rounds to 1 and the
      // difference to 0, while upper keeps 1e-20.
      const double value = side == orientation::upper_tail ? (run.risk_set_steps ? upper : 1.0 - cdf) : cdf;
      const probability p{value, upper, unavailable_reason::none};
      return {lower ? shift_verdict::lower_edge : shift_verdict::upper_edge, {p, p}};
    }
  }

  // The kernel takes the strata's scores and flags side by side.
  ev.kernel_score.clear();
  ev.kernel_treated.clear();
  // Offsets with one more entry than strata: sizes 5 and 3 give 0, 5, 8, so stratum k lies from
  // entry k up to entry k + 1.
  ev.kernel_start.assign(1, 0);
  for (size_t k = 0; k < count; ++k) {
    const int32_t n = run.strata[k].n;
    const evaluation& e = ev.strata[k];
    ev.kernel_score.insert(ev.kernel_score.end(), e.score.begin(), e.score.begin() + n);
    ev.kernel_treated.insert(ev.kernel_treated.end(), e.treated.begin(), e.treated.begin() + n);
    ev.kernel_start.push_back(ev.kernel_start.back() + n);
  }
  tail_pair tails;
  if (run.risk_set_steps) {
    tails.saddle = kernel_saddle(ev,
                                 {ev.kernel_score.data(), ev.kernel_treated.data(), ev.kernel_start.data(),
                                  static_cast<int32_t>(count), true},
                                 side);
  } else {
    // The classic arithmetic under the command line's answers (--classic): the
    // stratified double saddlepoint as it was.
    const stratified_saddle_value saddle = stratified_saddle_cdf(scores, S);
    ev.newton_iterations = saddle.iterations;
    ev.limit_used = saddle.status == stratified_status::limit_at_zero_t_hat;
    ev.t_hat = saddle.t_hat;
    tails.saddle = saddle_value(saddle, side);
  }
  tails.normal = run.risk_set_steps ? normal_tails(ev.z_norm, ev.score_var, side == orientation::upper_tail)
                                     : normal_probability(ev.z_norm, ev.score_var, side == orientation::upper_tail);
  return {shift_verdict::regular, tails};
}
