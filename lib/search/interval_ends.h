// The command line's reading of one method's grid: the ends of its conservative
// and regular intervals, open ends, and the point estimate. A point without a
// value is no rejection (it never closes an interval). The scan is the classic
// one otherwise: the last step that rises across 0.025, c(i) < L <= c(i + 1), and
// the last that rises across 0.975, c(i) <= U < c(i + 1), each with the point
// outside the interval (conservative) and the one inside (regular).
#pragma once

#include <vector>

#include "wlrci.h"
#include "workspace/run_context.h"

struct method_ends {
  wlrci::interval conservative, regular;
  wlrci::point_estimate estimate;
  // A side with neither a crossing nor a proof that the function is constant
  // beyond the grid's end on that side: the grid must reach further.
  bool extend_low = false, extend_high = false;
};

// settled_low / settled_high: at the grid's first / last shift every treated
// shifted log time lies beyond every control one, so the sample's order, and the
// function, stay as they are from there outward.
method_ends find_ends(const run_context& run, const std::vector<probability>& cdf, bool settled_low,
                      bool settled_high);
