// The ends of an interval at the sample's change points. As a function of the
// shift, the sample's order changes only where a treated shifted log time meets
// a control log time (within a stratum, with strata): shift = control log time -
// treated log time. Between two neighbouring change points every method's value
// is constant, so where a grid step's two points differ, the function passes
// between them at one of the change points in the step.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "workspace/run_context.h"

// The change points strictly between a and b (a < b), ascending, each once: for
// every distinct treated log time the distinct control log times within
// (t + a, t + b), found by bisection in the sorted control log times; with
// strata, stratum by stratum. Points within 1e-9 of each other count as one
// (the same ratio of times reached by two pairs, rounded apart).
// O(n log n + m) for m distinct pairs in the step.
std::vector<double> change_points_between(const run_context& run, double a, double b);

// A method's value at one shift (its distribution function, or why it has none).
using value_at_shift = std::function<probability(double shift)>;

// Where a state passes within one grid step.
struct change_point_pass {
  double shift = 0.0;       // the change point
  probability before;       // the value on the open stretch just below it (toward a)
  probability after;        // ... just above it (toward b)
};

// Given the grid step [a, b] where same_as_a(value) holds at a and fails at b,
// the change point where it first fails: the stretches between the step's
// change points are evaluated at their midpoints and bisected (about log2 m + 2
// evaluations for m change points). The result is the change point c with the
// condition holding on the stretch just below c and failing on the one just
// above; when the condition fails already on the first stretch (a itself is a
// change point) c is a, when it still holds on the last (b is one) c is b. The
// function need not be monotone within the step: c is then one of its passes.
// Accuracy: c is a change point as computed, control log - treated log in
// double (one rounding of the difference of two rounded logarithms, about
// 1e-16 relative); the values are the method's own at stretch midpoints, where
// no rounding of the order can differ from exact arithmetic.
// A step with more change points than most_listed is narrowed first, by at most
// most_halvings evaluations (pass_in_step).
inline constexpr int64_t most_listed = 1 << 16;
inline constexpr int most_halvings = 64;

change_point_pass pass_in_step(const run_context& run, const value_at_shift& value, double a, double b,
                               const std::function<bool(const probability&)>& same_as_a);
