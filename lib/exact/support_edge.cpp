// The edge test first by the scores in floating point: in a stratum with v its
// largest treated score and c its smallest control score, exchanging the two
// gives a relabelling whose sum is S - (v - c), so S - min T >= v - c in every
// stratum, and the sum is at no lower edge when some stratum's v - c exceeds the
// tolerance (likewise at the upper edge). The tolerance is at most 2^-40 of the
// sum of all |scores|; twice that bound covers the rounding of the floating-point
// sum and difference (relative error below n 2^-53). Only the samples that pass
// go to the exact integers, where S, min T and max T are exact sums and the count
// is the walk of the exact tails.
#include "exact/support_edge.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "exact/exact_scores.h"
#include "exact/tail_enumeration.h"
#include "numlib/log_choose.h"

namespace wlrci::detail {

namespace {

// The walk at an edge passes each distinct score once on its way down, plus one
// pruned step per smaller choice: about 2 n steps. Far more than that means a
// sample the walk cannot settle; the comparisons below then decide.
int64_t edge_step_limit(int32_t n) { return int64_t{64} * n + 100000; }

struct stratum_range {
  int32_t first, last;  // records first .. last - 1
};

bool near_an_edge(const double* score, const double* treated, const int32_t* start, int32_t strata, bool rounded) {
  double magnitude = 0.0;
  for (int32_t i = 0; i < start[strata]; ++i) magnitude = magnitude + std::fabs(score[i]);
  const double slack = rounded ? 2.0 * std::ldexp(magnitude, -40) : 0.0;
  bool lower = true, upper = true, contrast = false;
  for (int32_t k = 0; k < strata; ++k) {
    double t_min = INFINITY, t_max = -INFINITY, c_min = INFINITY, c_max = -INFINITY;
    for (int32_t i = start[k]; i < start[k + 1]; ++i) {
      const double a = score[i];
      if (treated[i] != 0.0) {
        t_min = std::fmin(t_min, a);
        t_max = std::fmax(t_max, a);
      } else {
        c_min = std::fmin(c_min, a);
        c_max = std::fmax(c_max, a);
      }
    }
    if (!(t_min <= t_max) || !(c_min <= c_max)) continue;  // a group is empty: the stratum's sum is fixed
    contrast = true;
    lower = lower && t_max - c_min <= slack;
    upper = upper && c_max - t_min <= slack;
  }
  // Without a stratum holding both groups there is no support to be at the edge of.
  return contrast && (lower || upper);
}

// Where the scores cannot be counted, the edges by exact comparisons of the
// scores: a stratum's sum is the smallest its support has exactly when no
// treated score exceeds a control score (the largest: when none falls below
// one), which no order of addition can upset, and T is at its smallest exactly
// when every stratum's is. With v a stratum's largest treated score, `below`
// scores less than v and `equal` scores equal to it, C(equal, n1 - below) of its
// C(n, n1) relabellings reach the smallest sum, so with strata
//   F = prod_k C(equal_k, n1_k - below_k) / C(n_k, n1_k) / 2,
// and at the largest sum F = 1 - (the same product with `above`) / 2. The
// binomial coefficients go through lgamma: relative error about 1e-13.
// log P(T_k reaches its edge), or +1 when the stratum is not at that edge.
double log_edge_chance(const double* score, const double* treated, int32_t first, int32_t last, bool lower) {
  double t_edge = 0.0, c_edge = 0.0;
  bool any_t = false, any_c = false;
  int32_t n1 = 0;
  for (int32_t i = first; i < last; ++i) {
    const double a = score[i];
    if (treated[i] != 0.0) {
      t_edge = !any_t ? a : lower ? std::max(t_edge, a) : std::min(t_edge, a);
      any_t = true;
      ++n1;
    } else {
      c_edge = !any_c ? a : lower ? std::min(c_edge, a) : std::max(c_edge, a);
      any_c = true;
    }
  }
  if (!any_t || !any_c) return 0.0;  // every relabelling of the stratum gives its sum
  if (lower ? t_edge > c_edge : t_edge < c_edge) return 1.0;
  int32_t beyond = 0, equal = 0;
  for (int32_t i = first; i < last; ++i) {
    const double a = score[i];
    if (a == t_edge) ++equal;
    else if (lower ? a < t_edge : a > t_edge) ++beyond;
  }
  return log_choose(equal, static_cast<double>(n1 - beyond)) - log_choose(last - first, n1);
}

support_edge edge_by_comparison(const double* score, const double* treated, const int32_t* start, int32_t strata) {
  bool at[2] = {true, true};  // lower, upper
  double log_chance[2] = {0.0, 0.0};
  for (const bool lower : {true, false}) {
    for (int32_t k = 0; k < strata && at[lower ? 0 : 1]; ++k) {
      const double l = log_edge_chance(score, treated, start[k], start[k + 1], lower);
      at[lower ? 0 : 1] = l <= 0.0;
      log_chance[lower ? 0 : 1] += l;
    }
  }
  if (at[0] && at[1]) return {edge_side::both, 0.5, 0.5};
  if (!at[0] && !at[1]) return {};
  // Each tail directly: the near one is half, the far one 1 - half.
  const double half = 0.5 * std::exp(log_chance[at[0] ? 0 : 1]);
  if (at[0]) return {edge_side::lower, half, 1.0 - half};
  return {edge_side::upper, 1.0 - half, half};
}

}  // namespace

support_edge edge_of_support(const double* score, const double* treated, const int32_t* start, int32_t strata,
                             bool rounded) {
  support_edge out;
  if (!near_an_edge(score, treated, start, strata, rounded)) return out;
  const int32_t n = start[strata];
  int32_t n1 = 0;
  for (int32_t i = 0; i < n; ++i) n1 += treated[i] == 1.0;
  exact_scores scores;
  if (!counted_scores(score, treated, n, n1, scores).ok() || scores.lattice) {
    return edge_by_comparison(score, treated, start, strata);
  }
  const wide_int tolerance = rounded ? equal_sum_tolerance(scores) : 0;
  const wide_int S = treated_sum(scores, treated);
  // Each stratum's n1_k smallest and largest integers, and its scores for the walk.
  wide_int low = 0, high = 0;
  std::vector<std::vector<wide_int>> values;
  std::vector<int32_t> treated_in;
  for (int32_t k = 0; k < strata; ++k) {
    std::vector<wide_int> sorted(scores.value.begin() + start[k], scores.value.begin() + start[k + 1]);
    int32_t t = 0;
    for (int32_t i = start[k]; i < start[k + 1]; ++i) t += treated[i] == 1.0;
    values.push_back(sorted);
    treated_in.push_back(t);
    std::sort(sorted.begin(), sorted.end());
    const auto size = static_cast<int32_t>(sorted.size());
    for (int32_t i = 0; i < t; ++i) {
      low += sorted[static_cast<size_t>(i)];
      high += sorted[static_cast<size_t>(size - 1 - i)];
    }
  }
  const bool lower = S - low <= tolerance, upper = high - S <= tolerance;
  if (!lower && !upper) return out;
  if (lower && upper) {
    // Every sum lies within tolerance of S: all count as equal to it.
    return {edge_side::both, 0.5, 0.5};
  }
  // At the lower edge no sum lies below S - tolerance, so the relabellings within
  // tolerance are those at or below S + tolerance: on the negated scores, those
  // at or above -S - tolerance; the walk's "equal" is that share.
  std::vector<counted_stratum> walked;
  for (int32_t k = 0; k < strata; ++k) {
    std::vector<wide_int>& v = values[static_cast<size_t>(k)];
    if (lower) {
      for (wide_int& x : v) x = -x;
    }
    walked.push_back(group_scores(std::move(v), treated_in[static_cast<size_t>(k)]));
  }
  const tail_enumeration e = count_at_or_above(walked, lower ? -S : S, edge_step_limit(n), tolerance);
  if (!e.done) return edge_by_comparison(score, treated, start, strata);
  const double half = 0.5 * e.equal;
  if (lower) return {edge_side::lower, half, 1.0 - half};
  return {edge_side::upper, 1.0 - half, half};
}

}  // namespace wlrci::detail
