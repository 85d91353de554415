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

namespace wlrci::detail {

// The change points strictly between a and b (a < b), ascending, each once: for
// every distinct treated log time the distinct control log times within
// (t + a, t + b), found by bisection in the sorted control log times; with
// strata, stratum by stratum. Points within 1e-9 of each other count as one
// (the same ratio of times reached by two pairs, rounded apart).
// O(n log n + m) for m distinct pairs in the step.
std::vector<double> change_points_between(const run_context& run, double a, double b);

// The sample's distinct log times by group, ascending, stratum by stratum:
// what the change points are made of. Taken once for all passes (a sort of n
// log times) and read by every pass side by side.
struct change_point_source {
  struct log_times {
    std::vector<double> treated, control;
  };
  std::vector<log_times> strata;  // one without strata
};
change_point_source change_point_source_of(const run_context& run);

// A method's value at one shift (its distribution function, or why it has
// none), evaluated in the workspace given; the value depends on the shift
// alone, not on the workspace or what it held before.
using value_at_shift = std::function<probability(evaluation& ev, double shift)>;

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

using pass_condition = std::function<bool(const probability&)>;
change_point_pass pass_in_step(const change_point_source& source, const value_at_shift& value, evaluation& ev,
                               double a, double b, const pass_condition& same_as_a);

// A reading of the grid's change-point passes (interval_ends.h): the pass in
// the step [a, b] for the condition. Empty: no precise ends.
using step_passes = std::function<change_point_pass(double a, double b, const pass_condition& same_as_a)>;

// The passes of several readings of one grid run side by side. Each pass is
// the same sequential search as on its own (pass_in_step), each in a workspace
// of its own, so the results do not depend on the number of threads or on
// which pass runs where. Used in three steps: every reading is made once with
// record(value), which lists the passes it asks for (the passes a reading asks
// for depend on the grid alone, never on what a pass finds, so a condition must
// own what it reads: it is kept beyond the call); run() does them all; each
// reading is made again with replay(value), which hands back its passes'
// results in the order they were asked for.
class side_by_side_passes {
 public:
  explicit side_by_side_passes(const run_context& run) : run_(run), source_(change_point_source_of(run)) {}
  // The values must outlive the passes.
  step_passes record(const value_at_shift& value);
  // At most threads passes at once (0: grid_threads()): own serves the first,
  // each further one a workspace of its own, sized for the run while it works
  // and let go after (no more workspaces at once than the grid's evaluation holds).
  void run(evaluation& own, int threads);
  step_passes replay(const value_at_shift& value);

 private:
  struct request {
    const value_at_shift* value;
    double a, b;
    pass_condition same_as_a;
    change_point_pass result;
  };
  const run_context& run_;
  change_point_source source_;
  std::vector<request> requests_;
};

}  // namespace wlrci::detail
