// Copying internal records into public ones. The public result holds values,
// not pointers into the run: a front end keeps it after the run is gone.
#include "analysis/public_records.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "search/fine_grid.h"

namespace wlrci::detail {

// The result owns its copy of the notices, and the edge counts are taken from that copy, so it has
// to be made before the counting loop.
void copy_grid_facts(const grid_bracket& bracket, const search_result& search, result& out) {
  out.delta_lo = bracket.lo;
  out.delta_hi = bracket.hi;
  out.grid_points = search.grid_points;
  // Steps between the ends plus one for the starting point: a bracket 4 steps wide spans 5 points.
  // grid_points is the search's own count and is not derived from the bracket.
  out.grid_extent_points = static_cast<int64_t>(grid_steps(bracket.lo, bracket.hi)) + 1;
  out.grid_step = grid_step;
  out.newton_iterations = search.newton_iterations;
  out.zero_t_hat_shifts = search.zero_t_hat_shifts;
  out.notices = search.notices;
  // Both counters start from zero, then each notice raises exactly one of them, chosen by its
  // lower flag.
  out.lower_edge_points = out.upper_edge_points = 0;
  for (const edge_notice& notice : out.notices) ++(notice.lower ? out.lower_edge_points : out.upper_edge_points);
}

// The normal values set the curve's length, so the grid's shift, kind and saddlepoint arrays need
// at least as many entries. exact may be shorter or empty.
void keep_curve(const run_context& run, const scanned_grid& grid, const std::vector<probability>& exact,
                result& out) {
  const size_t count = grid.normal.size();
  const auto public_value = [](const probability& p) { return value{p.value, p.upper, p.why}; };
  out.curve.resize(count);
  for (size_t k = 0; k < count; ++k) {
    curve_point& point = out.curve[k];
    point.shift = grid.shift[k];
    point.percent = effect_percent(point.shift);
    point.kind = grid.kind[k];
    point.cdf[static_cast<int>(method::normal)] = public_value(grid.normal[k]);
    point.cdf[static_cast<int>(method::saddlepoint)] = public_value(grid.saddle[k]);
    point.cdf[static_cast<int>(method::exact)] =
        k < exact.size() ? public_value(exact[k]) : value{0.0, 0.0, unavailable_reason::not_computed};
    // Runs after the copying above because it overwrites the two approximations; the exact value
    // of the point stays as set.
    if (point.kind != point_kind::regular && !run.rules.command_line_rules) {
      // A classic grid holds placeholders at the edges, not values.
      point.cdf[static_cast<int>(method::normal)] = point.cdf[static_cast<int>(method::saddlepoint)] = {
          0.0, 0.0, unavailable_reason::not_computed};
    }
  }
}

void fill_method(const run_context& run, const options& opts, const std::vector<probability>& grid,
                 const method_ends& ends, const probability& at_zero, method_result& m) {
  m.computed = true;
  m.precise = ends.precise;
  m.conservative = ends.conservative;
  m.regular = ends.regular;
  m.estimate = ends.estimate;
  m.precise_estimate = ends.precise_estimate;
  m.gaps = ends.gaps;
  m.not_determined = false;
  for (const interval* i : {&m.precise, &m.conservative, &m.regular}) {
    for (const interval_side* side : {&i->from, &i->to}) {
      m.not_determined = m.not_determined || side->kind == side_kind::not_determined;
    }
  }
  m.unavailable.fill(0);
  for (const probability& c : grid) {
    if (!c.available()) ++m.unavailable[static_cast<int>(c.why)];
  }
  if (at_zero.available()) {
    m.cdf_at_zero = at_zero.value;
    // Each tail as computed; the classic arithmetic takes the upper one as 1 - F.
    const double upper = run.rules.risk_set_steps ? at_zero.upper : 1.0 - at_zero.value;
    // Each tail's log as the method computed it (probability's log_of_*); the
    // classic arithmetic's p-value is formed in double and its log taken.
    const double log_lower = at_zero.log_of_value();
    const double log_upper = run.rules.risk_set_steps ? at_zero.log_of_upper() : std::log(upper);
    switch (opts.alternative) {
      case alternative_kind::two_sided:
        m.p_value = std::min(1.0, 2.0 * std::min(at_zero.value, upper));
        m.log_p_value = std::min(0.0, std::numbers::ln2 + std::min(log_lower, log_upper));
        break;
      case alternative_kind::less:
        m.p_value = at_zero.value;
        m.log_p_value = log_lower;
        break;
      case alternative_kind::greater:
        m.p_value = upper;
        m.log_p_value = log_upper;
        break;
    }
    if (!run.rules.risk_set_steps) m.log_p_value = std::log(*m.p_value);
    if (at_zero.conventional()) {
      // The conventional exact p-value: two-sided 2 min(P(T <= S), P(T >= S)), capped at 1.
      const double lower = at_zero.at_most, upper_tail = at_zero.at_least;
      m.p_value = opts.alternative == alternative_kind::less      ? lower
                  : opts.alternative == alternative_kind::greater ? upper_tail
                                                                  : std::min(1.0, 2.0 * std::min(lower, upper_tail));
      m.log_p_value = std::log(*m.p_value);
    }
  } else {
    m.p_value_why = at_zero.why;
  }
}

}  // namespace wlrci::detail

using namespace wlrci::detail;

namespace wlrci {

// Shift 0 is 0 %, shift 0.693 (ln 2) gives -50 % and shift -0.693 gives +100 %, so a positive
// shift is a negative percentage.
double effect_percent(double shift) { return (std::exp(-shift) - 1.0) * 100.0; }

int64_t method_result::unavailable_shifts() const {
  int64_t total = 0;
  for (const int64_t count : unavailable) total += count;
  return total;
}

// A search stopped at either end of the support counts as finished too.
bool result::finished() const {
  return end == outcome::finished || end == outcome::lower_support_stop || end == outcome::upper_support_stop;
}

}  // namespace wlrci
