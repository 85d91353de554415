// The command line's reading of one method's grid: the interval as the hull of
// the shifts not rejected, its conservative, regular and precise ends, open
// ends, the gaps, and the point estimate. Below the lower level or above the
// upper one a shift is rejected; the hull's lowest non-rejected grid point k
// makes the to-side (regular k, conservative k - 1), its highest k' the from-side
// (regular k', conservative k' + 1); precise ends are the change points between.
// A point without a value is neither rejected nor accepted: an end with such a
// point beyond it is not determined (side_kind::not_determined), since the hull
// may reach it. Only a statistic without spread (variance_not_positive: every
// relabelling gives one sum) counts as not rejected there.
#pragma once

#include <vector>

#include "search/precise_ends.h"
#include "wlrci.h"
#include "workspace/run_context.h"

namespace wlrci::detail {

// The rejection levels: a shift whose value is below lower or above upper is
// rejected. One-sided tests put the other level beyond [0, 1], and that side is
// open by the alternative.
// A value carrying the conventional exact tails is rejected where P(T <= S) is
// below lower or P(T >= S) below upper_tail (1 - upper, formed without the
// subtraction).
struct level_rule {
  double lower = 0.025, upper = 0.975, upper_tail = 0.025;
  bool lower_side() const { return lower > 0.0; }
  bool upper_side() const { return upper < 1.0; }
  bool below(const probability& p) const {
    return p.available() && (p.conventional() ? p.at_most : p.value) < lower;
  }
  bool above(const probability& p) const {
    return p.available() && (p.conventional() ? p.at_least < upper_tail : p.value > upper);
  }
  bool rejects(const probability& p) const { return below(p) || above(p); }
};
level_rule levels_for(double level, wlrci::alternative_kind alternative);

struct method_ends {
  wlrci::interval precise, conservative, regular;
  wlrci::point_estimate estimate, precise_estimate;
  std::vector<wlrci::interval_gap> gaps;
  // A side with neither a crossing nor a proof that the function is constant
  // beyond the grid's end on that side: the grid must reach further.
  bool extend_low = false, extend_high = false;
};

// shifts: the grid's shifts, one for each value of cdf (or more).
// settled_low / settled_high: at the grid's first / last shift every treated
// shifted log time lies beyond every control one, so the sample's order, and the
// function, stay as they are from there outward. passes: the method's passes
// within grid steps, for the precise ends (empty: the precise ends are the
// regular ones). The passes asked for, and their order, depend on cdf, levels
// and the settled sides alone.
method_ends find_ends(const run_context& run, const std::vector<double>& shifts, const std::vector<probability>& cdf,
                      const level_rule& levels, bool settled_low, bool settled_high, const step_passes& passes);

}  // namespace wlrci::detail
