// The interval is the hull of the grid shifts not rejected: the lowest and the
// highest such point, whatever the function does between them (the weighted
// statistics' functions need not be monotone), so that the interval agrees with
// the test: a shift whose p-value is at least 1 - L lies inside it. Rejected
// stretches between the ends are the gaps. A side is open when its end is the
// grid's end and the order is fixed from there on (the function is constant
// beyond, so no effect however large, or small, is rejected), or when the
// one-sided alternative has no level on that side. The estimate is the shift
// where the function crosses 0.5: the midpoint of the grid step where it
// crosses, or of the stretch where it equals 0.5 exactly; with several
// crossings, the midpoint between the outermost ones. It is kept inside the
// regular interval: a function that jumps across a level and 0.5 in one grid
// step would put the step's midpoint half a step outside it, and there the
// estimate is the interval's end. The precise estimate is the same reading with
// each grid crossing replaced by the change point where the function passes.
#include "search/interval_ends.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace wlrci::detail {

namespace {

std::string level_text(double x) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", x);
  return buffer;
}

struct grid_reading {
  const run_context& run;
  const std::vector<double>& shifts;
  const std::vector<probability>& cdf;
  const level_rule& levels;
  const step_passes& passes;

  bool rejected(const probability& c) const { return levels.rejects(c); }
  // Not rejected, by a value: within the levels, or a statistic without spread
  // (every relabelling gives the same sum, so no shift of it is rejected).
  bool accepted(const probability& c) const {
    return c.available() ? !rejected(c) : c.why == wlrci::unavailable_reason::variance_not_positive;
  }
  bool unknown(const probability& c) const { return !c.available() && !accepted(c); }
  bool below(int64_t k) const { return levels.below(cdf[k]); }
  bool above(int64_t k) const { return levels.above(cdf[k]); }
  double shift(int64_t k) const { return shifts[k]; }
};

wlrci::interval_side crossing_side(const grid_reading& g, int64_t k) {
  wlrci::interval_side side;
  side.kind = wlrci::side_kind::crossing;
  side.shift = g.shift(k);
  side.percent = wlrci::effect_percent(side.shift);
  if (g.cdf[k].available()) side.cdf = g.cdf[k].value;
  return side;
}

// The change point between grid points outside and inside (either order).
wlrci::interval_side precise_side(const grid_reading& g, int64_t outside, int64_t inside) {
  if (!g.passes) return crossing_side(g, inside);
  const int64_t a = std::min(outside, inside), b = std::max(outside, inside);
  const bool a_rejected = a == outside;
  // The condition is kept beyond this call (side_by_side_passes): it holds its own copies.
  const change_point_pass pass = g.passes(
      g.shift(a), g.shift(b), [g, a_rejected](const probability& c) { return g.rejected(c) == a_rejected; });
  wlrci::interval_side side;
  side.kind = wlrci::side_kind::crossing;
  side.shift = pass.shift;
  side.percent = wlrci::effect_percent(side.shift);
  const probability& just_inside = a_rejected ? pass.after : pass.before;
  if (just_inside.available()) side.cdf = just_inside.value;
  return side;
}

// The to-side (low shifts, large effects) ends at -inf; the from-side at +inf.
wlrci::interval_side open_side(const probability* level, bool to_side) {
  wlrci::interval_side side;
  side.kind = wlrci::side_kind::open;
  const double infinity = std::numeric_limits<double>::infinity();
  side.shift = to_side ? -infinity : infinity;
  side.percent = to_side ? infinity : -100.0;
  if (level == nullptr) {
    side.reason = "one-sided";
    side.by_alternative = true;
  } else if (level->available()) {
    side.cdf = level->value;
  }
  return side;
}

wlrci::interval_side missing_side(std::string reason) {
  wlrci::interval_side side;
  side.kind = wlrci::side_kind::not_found;
  side.reason = std::move(reason);
  return side;
}

// The side whose end would lie among grid shifts without a value: how many
// there are beyond it, by reason.
wlrci::interval_side undetermined_side(const grid_reading& g, int64_t first, int64_t last) {
  std::array<int64_t, wlrci::reason_count> why{};
  int64_t count = 0;
  for (int64_t k = first; k <= last; ++k) {
    if (!g.unknown(g.cdf[k])) continue;
    ++why[static_cast<int>(g.cdf[k].why)];
    ++count;
  }
  std::string reasons;
  for (int r = 0; r < wlrci::reason_count; ++r) {
    if (why[r] == 0) continue;
    reasons += std::string(reasons.empty() ? "" : ", ") +
               wlrci::reason_text(static_cast<wlrci::unavailable_reason>(r)) + " " + std::to_string(why[r]);
  }
  wlrci::interval_side side;
  side.kind = wlrci::side_kind::not_determined;
  side.reason = "the method has no value at " + std::to_string(count) + (count == 1 ? " grid shift" : " grid shifts") +
                " beyond it (" + reasons + "), which may lie in the interval";
  return side;
}

void set_all(method_ends& ends, bool to_side, const wlrci::interval_side& side) {
  for (wlrci::interval* i : {&ends.precise, &ends.conservative, &ends.regular}) (to_side ? i->to : i->from) = side;
}

// A place where the function crosses 0.5: a grid step (a, b) whose classes
// differ, or a stretch a..b of points at 0.5 exactly with its available
// neighbours before and after (-1 where there is none).
struct half_crossing {
  int64_t a = 0, b = 0;
  bool stretch = false;
  int64_t before = -1, after = -1;
};

int half_class(const probability& c) { return c.value < 0.5 ? -1 : c.value > 0.5 ? 1 : 0; }

double grid_place(const grid_reading& g, const half_crossing& x) { return (g.shift(x.a) + g.shift(x.b)) / 2.0; }

double precise_place(const grid_reading& g, const half_crossing& x) {
  auto pass = [&](int64_t a, int64_t b, auto same) {
    return g.passes(g.shift(a), g.shift(b),
                    [same](const probability& c) { return !c.available() || same(half_class(c)); })
        .shift;
  };
  if (x.stretch) {
    const double start = x.before >= 0 ? pass(x.before, x.a, [](int c) { return c != 0; }) : g.shift(x.a);
    const double end = x.after >= 0 ? pass(x.b, x.after, [](int c) { return c == 0; }) : g.shift(x.b);
    return (start + end) / 2.0;
  }
  // Where the function leaves the class at a, and where it reaches the class at
  // b (the same change point unless it rests at 0.5 within the step).
  const int from = half_class(g.cdf[x.a]), to = half_class(g.cdf[x.b]);
  const double leaves = pass(x.a, x.b, [from](int c) { return c == from; });
  const double reaches = pass(x.a, x.b, [to](int c) { return c != to; });
  return (leaves + reaches) / 2.0;
}

void find_estimates(const grid_reading& g, method_ends& ends) {
  const std::vector<probability>& cdf = g.cdf;
  std::vector<half_crossing> crossings;
  const int64_t count = static_cast<int64_t>(cdf.size());
  int64_t previous = -1;       // the last available point
  int64_t stretch_start = -1;  // first point of a stretch equal to 0.5
  int64_t before_stretch = -1;
  for (int64_t k = 0; k < count; ++k) {
    if (!cdf[k].available()) continue;
    const int now = half_class(cdf[k]);
    if (now == 0) {
      if (stretch_start < 0) {
        stretch_start = k;
        before_stretch = previous;
      }
    } else {
      if (stretch_start >= 0) {
        crossings.push_back({stretch_start, previous, true, before_stretch, k});
        stretch_start = -1;
      } else if (previous >= 0 && half_class(cdf[previous]) != now) {
        crossings.push_back({previous, k, false});
      }
    }
    previous = k;
  }
  if (stretch_start >= 0) crossings.push_back({stretch_start, previous, true, before_stretch, -1});
  wlrci::point_estimate& estimate = ends.estimate;
  // Under the command line's arithmetic a stretch at 0.5 that reaches an end of
  // the grid goes on beyond it (the grid reaches as far as the order changes): the
  // data do not fix where the function crosses 0.5, and its midpoint would be the
  // bracket's, not theirs.
  int64_t first_value = -1;
  for (int64_t k = 0; k < count && first_value < 0; ++k) {
    if (cdf[k].available()) first_value = k;
  }
  if (g.run.rules.risk_set_steps && first_value >= 0 &&
      (half_class(cdf[first_value]) == 0 || half_class(cdf[previous]) == 0)) {
    estimate.reason = "the distribution function is 0.5 up to an end of the grid, beyond which the sample's "
                      "order no longer changes: the data do not fix the shift";
  } else if (crossings.empty()) {
    estimate.reason = previous < 0 ? "no value at any grid shift"
                      : half_class(cdf[previous]) < 0 ? "the distribution function stays below 0.5 on the grid"
                                                      : "the distribution function stays above 0.5 on the grid";
  } else {
    estimate.found = true;
    estimate.several_crossings = crossings.size() > 1;
    estimate.shift = (grid_place(g, crossings.front()) + grid_place(g, crossings.back())) / 2.0;
  }
  ends.precise_estimate = estimate;
  if (estimate.found && g.passes) {
    const double first = precise_place(g, crossings.front());
    const double last = crossings.size() == 1 ? first : precise_place(g, crossings.back());
    ends.precise_estimate.shift = (first + last) / 2.0;
  }
  // Each estimate inside its own interval.
  auto keep_inside = [](wlrci::point_estimate& e, const wlrci::interval& i) {
    if (!e.found) return;
    if (i.to.kind == wlrci::side_kind::crossing) e.shift = std::max(e.shift, i.to.shift);
    if (i.from.kind == wlrci::side_kind::crossing) e.shift = std::min(e.shift, i.from.shift);
    e.percent = wlrci::effect_percent(e.shift);
  };
  keep_inside(ends.estimate, ends.regular);
  keep_inside(ends.precise_estimate, ends.precise);
}

}  // namespace

level_rule levels_for(double level, wlrci::alternative_kind alternative) {
  level_rule rule;
  const double infinity = std::numeric_limits<double>::infinity();
  switch (alternative) {
    case wlrci::alternative_kind::two_sided:
      rule.lower = (1.0 - level) / 2.0;
      rule.upper = (1.0 + level) / 2.0;
      rule.upper_tail = rule.lower;
      break;
    case wlrci::alternative_kind::less:
      rule.lower = 1.0 - level;
      rule.upper = infinity;
      rule.upper_tail = -infinity;
      break;
    case wlrci::alternative_kind::greater:
      rule.lower = -infinity;
      rule.upper = level;
      rule.upper_tail = 1.0 - level;
      break;
  }
  return rule;
}

method_ends find_ends(const run_context& run, const std::vector<double>& shifts, const std::vector<probability>& cdf,
                      const level_rule& levels, bool settled_low, bool settled_high, const step_passes& passes) {
  const grid_reading g{run, shifts, cdf, levels, passes};
  method_ends ends;
  const int64_t count = static_cast<int64_t>(cdf.size());
  const int64_t last = count - 1;
  // The lowest and highest points not rejected by a value, and the first and
  // last without one (a shift without a value is neither rejected nor
  // accepted: the interval's ends are found only where every shift beyond them
  // is rejected by a value).
  int64_t low = -1, high = -1, first_unknown = -1, last_unknown = -1;
  bool any_value = false, any_below = false, any_above = false;
  for (int64_t k = 0; k < count; ++k) {
    any_value = any_value || cdf[k].available();
    any_below = any_below || g.below(k);
    any_above = any_above || g.above(k);
    if (g.accepted(cdf[k])) {
      if (low < 0) low = k;
      high = k;
    } else if (g.unknown(cdf[k])) {
      if (first_unknown < 0) first_unknown = k;
      last_unknown = k;
    }
  }
  const std::string lower_name = level_text(levels.lower), upper_name = level_text(levels.upper);

  if (low < 0 && first_unknown >= 0) {
    // Nothing accepted by a value, and shifts without one that may be.
    set_all(ends, true, levels.lower_side() ? undetermined_side(g, 0, last) : open_side(nullptr, true));
    set_all(ends, false, levels.upper_side() ? undetermined_side(g, 0, last) : open_side(nullptr, false));
  } else if (low < 0) {
    // Every grid shift rejected: the set lies beyond the grid, or nowhere.
    const std::string reason = !any_above ? "the distribution function stays below " + lower_name + " at every grid shift"
                               : !any_below ? "the distribution function stays above " + upper_name +
                                                  " at every grid shift"
                                            : "every grid shift is rejected";
    set_all(ends, true, missing_side(reason));
    set_all(ends, false, missing_side(reason));
    ends.extend_high = !any_above && !settled_high;
    ends.extend_low = !any_below && !settled_low;
  } else {
    // to: the lower level's side, at the low shifts.
    if (!levels.lower_side()) {
      set_all(ends, true, open_side(nullptr, true));
    } else if (first_unknown >= 0 && first_unknown < low) {
      set_all(ends, true, undetermined_side(g, 0, low - 1));
    } else if (low > 0) {
      ends.conservative.to = crossing_side(g, low - 1);
      ends.regular.to = crossing_side(g, low);
      ends.precise.to = precise_side(g, low - 1, low);
    } else if (!any_value) {
      set_all(ends, true, missing_side("no value at any grid shift"));
    } else if (settled_low) {
      set_all(ends, true, open_side(&cdf[0], true));
    } else {
      ends.extend_low = true;
      set_all(ends, true, missing_side("no crossing of " + lower_name + " before the grid's lowest shift"));
    }
    // from: the upper level's side, at the high shifts.
    if (!levels.upper_side()) {
      set_all(ends, false, open_side(nullptr, false));
    } else if (last_unknown > high) {
      set_all(ends, false, undetermined_side(g, high + 1, last));
    } else if (high < last) {
      ends.conservative.from = crossing_side(g, high + 1);
      ends.regular.from = crossing_side(g, high);
      ends.precise.from = precise_side(g, high + 1, high);
    } else if (!any_value) {
      set_all(ends, false, missing_side("no value at any grid shift"));
    } else if (settled_high) {
      set_all(ends, false, open_side(&cdf[last], false));
    } else {
      ends.extend_high = true;
      set_all(ends, false, missing_side("no crossing of " + upper_name + " beyond the grid's highest shift"));
    }
    // The gaps: rejected stretches within the hull.
    const int64_t first = levels.lower_side() ? low : 0, final = levels.upper_side() ? high : last;
    for (int64_t k = first; k <= final; ++k) {
      if (!g.rejected(cdf[k])) continue;
      int64_t end = k;
      while (end + 1 <= final && g.rejected(cdf[end + 1])) ++end;
      ends.gaps.push_back({g.shift(k), g.shift(end), wlrci::effect_percent(g.shift(k)),
                           wlrci::effect_percent(g.shift(end))});
      k = end;
    }
  }
  find_estimates(g, ends);
  return ends;
}

}  // namespace wlrci::detail
