// A side is open when the function has not crossed by the grid's end on that
// side and the order is fixed from there on: the function is constant beyond, so
// no effect however large (or small) is rejected. The estimate is the shift
// where the function crosses 0.5: the midpoint of the grid step where it crosses,
// or of the stretch where it equals 0.5 exactly; with several crossings, the
// midpoint between the outermost ones. It is kept inside the regular interval: a
// function that jumps across 0.025 (or 0.975) and 0.5 in one grid step would put
// the step's midpoint half a step outside it, and there the estimate is the
// interval's end.
#include "search/interval_ends.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "search/coarse_search.h"

namespace {

enum class level_state { below, inside, above };

level_state state_of(const probability& c) {
  if (c.available() && c.value < lower_threshold) return level_state::below;
  if (c.available() && c.value > upper_threshold) return level_state::above;
  return level_state::inside;
}

wlrci::interval_side crossing_side(const run_context& run, const std::vector<probability>& cdf,
                                   int64_t k) {
  wlrci::interval_side side;
  side.kind = wlrci::side_kind::crossing;
  side.shift = run.grid_delta[k];
  side.percent = wlrci::effect_percent(side.shift);
  if (cdf[k].available()) side.cdf = cdf[k].value;
  return side;
}

// The to-side (low shifts, large effects) ends at -inf; the from-side at +inf.
wlrci::interval_side open_side(const probability& level, bool to_side) {
  wlrci::interval_side side;
  side.kind = wlrci::side_kind::open;
  const double infinity = std::numeric_limits<double>::infinity();
  side.shift = to_side ? -infinity : infinity;
  side.percent = to_side ? infinity : -100.0;
  if (level.available()) side.cdf = level.value;
  return side;
}

wlrci::interval_side missing_side(std::string reason) {
  wlrci::interval_side side;
  side.kind = wlrci::side_kind::not_found;
  side.reason = std::move(reason);
  return side;
}

wlrci::point_estimate find_estimate(const run_context& run, const std::vector<probability>& cdf) {
  wlrci::point_estimate estimate;
  auto class_of = [&](int64_t k) { return cdf[k].value < 0.5 ? -1 : cdf[k].value > 0.5 ? 1 : 0; };
  std::vector<double> crossings;
  const int64_t count = static_cast<int64_t>(cdf.size());
  int64_t previous = -1;       // the last available point
  int64_t stretch_start = -1;  // first point of a stretch equal to 0.5
  for (int64_t k = 0; k < count; ++k) {
    if (!cdf[k].available()) continue;
    const int now = class_of(k);
    if (now == 0) {
      if (stretch_start < 0) stretch_start = k;
    } else {
      if (stretch_start >= 0) {
        crossings.push_back((run.grid_delta[stretch_start] + run.grid_delta[previous]) / 2.0);
        stretch_start = -1;
      } else if (previous >= 0 && class_of(previous) != now) {
        crossings.push_back((run.grid_delta[previous] + run.grid_delta[k]) / 2.0);
      }
    }
    previous = k;
  }
  if (stretch_start >= 0) {
    crossings.push_back((run.grid_delta[stretch_start] + run.grid_delta[previous]) / 2.0);
  }
  // Under the command line's arithmetic a stretch at 0.5 that reaches an end of
  // the grid goes on beyond it (the grid reaches as far as the order changes): the
  // data do not fix where the function crosses 0.5, and its midpoint would be the
  // bracket's, not theirs.
  int64_t first_value = -1;
  for (int64_t k = 0; k < count && first_value < 0; ++k) {
    if (cdf[k].available()) first_value = k;
  }
  if (run.risk_set_steps && first_value >= 0 && (class_of(first_value) == 0 || class_of(previous) == 0)) {
    estimate.reason = "the distribution function is 0.5 up to an end of the grid, beyond which the sample's "
                      "order no longer changes: the data do not fix the shift";
    return estimate;
  }
  if (crossings.empty()) {
    estimate.reason = previous < 0 ? "no value at any grid shift"
                      : class_of(previous) < 0 ? "the distribution function stays below 0.5 on the grid"
                                               : "the distribution function stays above 0.5 on the grid";
    return estimate;
  }
  estimate.found = true;
  estimate.several_crossings = crossings.size() > 1;
  estimate.shift = crossings.size() == 1 ? crossings.front() : (crossings.front() + crossings.back()) / 2.0;
  return estimate;
}

}  // namespace

method_ends find_ends(const run_context& run, const std::vector<probability>& cdf, bool settled_low,
                      bool settled_high) {
  method_ends ends;
  const int64_t count = static_cast<int64_t>(cdf.size());
  int64_t at_025 = -1, at_975 = -1;  // the step's lower point
  bool any_value = false;
  for (int64_t i = 0; i < count; ++i) any_value = any_value || cdf[i].available();
  for (int64_t i = 0; i + 1 < count; ++i) {
    const level_state here = state_of(cdf[i]), next = state_of(cdf[i + 1]);
    if (here == level_state::below && next != level_state::below) {
      at_025 = i;
    } else if (here != level_state::above && next == level_state::above) {
      at_975 = i;
    }
  }

  // to: the 0.025 side, at the low shifts.
  if (at_025 >= 0) {
    ends.conservative.to = crossing_side(run, cdf, at_025);
    ends.regular.to = crossing_side(run, cdf, at_025 + 1);
  } else if (!any_value) {
    ends.conservative.to = ends.regular.to = missing_side("no value at any grid shift");
  } else if (state_of(cdf[0]) == level_state::below) {
    ends.conservative.to = ends.regular.to =
        missing_side("the distribution function stays below 0.025 at every grid shift");
  } else if (settled_low) {
    ends.conservative.to = ends.regular.to = open_side(cdf[0], true);
  } else {
    ends.extend_low = true;
    ends.conservative.to = ends.regular.to =
        missing_side("no crossing of 0.025 before the grid's lowest shift");
  }

  // from: the 0.975 side, at the high shifts.
  const int64_t last = count - 1;
  if (at_975 >= 0) {
    ends.conservative.from = crossing_side(run, cdf, at_975 + 1);
    ends.regular.from = crossing_side(run, cdf, at_975);
  } else if (!any_value) {
    ends.conservative.from = ends.regular.from = missing_side("no value at any grid shift");
  } else if (state_of(cdf[last]) == level_state::above) {
    ends.conservative.from = ends.regular.from =
        missing_side("the distribution function stays above 0.975 at every grid shift");
  } else if (settled_high) {
    ends.conservative.from = ends.regular.from = open_side(cdf[last], false);
  } else {
    ends.extend_high = true;
    ends.conservative.from = ends.regular.from =
        missing_side("no crossing of 0.975 beyond the grid's highest shift");
  }

  ends.estimate = find_estimate(run, cdf);
  if (ends.estimate.found) {
    double& shift = ends.estimate.shift;
    if (ends.regular.to.kind != wlrci::side_kind::not_found) shift = std::max(shift, ends.regular.to.shift);
    if (ends.regular.from.kind != wlrci::side_kind::not_found) shift = std::min(shift, ends.regular.from.shift);
    ends.estimate.percent = wlrci::effect_percent(shift);
  }
  return ends;
}
