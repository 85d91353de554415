// The edge test first by the scores in floating point: with v the largest
// treated score and c the smallest control score, exchanging the two gives a
// relabelling whose sum is S - (v - c), so S - min T >= v - c, and the sum is at
// no lower edge when v - c exceeds the tolerance (likewise at the upper edge).
// The tolerance is at most 2^-40 of the sum of all |scores|; twice that bound
// covers the rounding of the floating-point sum and difference (relative error
// below n 2^-53). Only the samples that pass go to the exact integers, where S,
// min T and max T are exact sums and the count is the walk of the exact tails.
#include "exact/support_edge.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "exact/exact_scores.h"
#include "exact/tail_enumeration.h"

namespace {

// The walk at an edge passes each distinct score once on its way down, plus one
// pruned step per smaller choice: about 2 n steps. Far more than that means a
// sample the edge rule cannot settle; it then says so.
int64_t edge_step_limit(int32_t n) { return int64_t{64} * n + 100000; }

bool near_an_edge(const double* score, const double* treated, int32_t n, bool rounded) {
  double t_min = INFINITY, t_max = -INFINITY, c_min = INFINITY, c_max = -INFINITY, magnitude = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double a = score[i];
    if (treated[i] != 0.0) {
      t_min = std::fmin(t_min, a);
      t_max = std::fmax(t_max, a);
    } else {
      c_min = std::fmin(c_min, a);
      c_max = std::fmax(c_max, a);
    }
    magnitude = magnitude + std::fabs(a);
  }
  if (!(t_min <= t_max) || !(c_min <= c_max)) return false;  // a group is empty
  const double slack = rounded ? 2.0 * std::ldexp(magnitude, -40) : 0.0;
  return t_max - c_min <= slack || c_max - t_min <= slack;
}

}  // namespace

support_edge edge_of_support(const double* score, const double* treated, int32_t n, int32_t n1, bool rounded) {
  support_edge out;
  if (!near_an_edge(score, treated, n, rounded)) return out;
  std::string refusal;
  const std::optional<exact_scores> counted = counted_scores(score, treated, n, n1, refusal);
  if (!counted || counted->lattice) return {edge_side::unsettled, 0.0, 0.0};
  const exact_scores& scores = *counted;
  const wide_int tolerance = rounded ? equal_sum_tolerance(scores) : 0;
  const wide_int S = treated_sum(scores, treated);
  std::vector<wide_int> sorted = scores.value;
  std::sort(sorted.begin(), sorted.end());
  wide_int low = 0, high = 0;
  for (int32_t i = 0; i < n1; ++i) {
    low += sorted[static_cast<size_t>(i)];
    high += sorted[static_cast<size_t>(n - 1 - i)];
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
  std::vector<wide_int> walked = scores.value;
  if (lower) {
    for (wide_int& v : walked) v = -v;
  }
  const tail_enumeration e =
      count_at_or_above({group_scores(std::move(walked), n1)}, lower ? -S : S, edge_step_limit(n), tolerance);
  if (!e.done) return {edge_side::unsettled, 0.0, 0.0};
  const double half = 0.5 * e.equal;
  if (lower) return {edge_side::lower, half, 1.0 - half};
  return {edge_side::upper, 1.0 - half, half};
}
