// The grid's reading under the command line's rules. The grid is evaluated
// across the bracket and read for every method; a side that asks for more grid
// (no crossing, and the sample's order still changing beyond the grid's end)
// doubles the bracket that way, up to widest_bracket. The exact values are
// counted only on a grid the approximations keep. The final reading adds the
// precise ends at the change points.
#include "analysis/grid_reading.h"

#include <cmath>

#include "analysis/public_records.h"
#include "analysis/result_text.h"
#include "search/answer_checks.h"
#include "search/coarse_search.h"
#include "search/evaluate_shift.h"
#include "search/fine_grid.h"
#include "search/interval_ends.h"
#include "search/permutation_values.h"
#include "search/precise_ends.h"
#include "search/sample_steps.h"

namespace wlrci::detail {

namespace {

using wlrci::exact_use;
using wlrci::method;
using wlrci::result;

// Where the exact method stands while the grid is read.
enum class exact_state {
  not_asked,  // exact_use::never
  wanted,     // asked for, not yet counted on a grid the approximations keep
  counted,    // its values are on the grid
  refused,    // it will not be had (the method's refusal says why)
};

// One method's reading: its values on the grid (at shifts) and its ends there.
struct method_reading {
  method which;
  const std::vector<double>* shifts = nullptr;
  const std::vector<probability>* grid = nullptr;
  method_ends ends;
};

// A side that asked for more grid when the grid could grow no more says why it
// is not found.
void mark_grid_limit(method_ends& ends, double low, double high) {
  if (ends.extend_low) {
    for (wlrci::interval_side* side : {&ends.precise.to, &ends.conservative.to, &ends.regular.to}) {
      side->reason += grid_limit_text(low, high);
    }
  }
  if (ends.extend_high) {
    for (wlrci::interval_side* side : {&ends.precise.from, &ends.conservative.from, &ends.regular.from}) {
      side->reason += grid_limit_text(low, high);
    }
  }
}

// The order is fixed beyond shift in the direction of travel.
bool settled_at(const run_context& run, evaluation& ev, double shift, bool rising) {
  if (!order_sample(run, ev, shift)) return false;
  return treatment_passed_controls(run, ev, rising);
}

bool rejects(const probability& p, const level_rule& levels) { return levels.rejects(p); }

// The exact mid-p value at one shift, as the precise search and the p-value ask
// for it (the grid's own count has shown it can be had).
probability exact_value_at(const run_context& run, evaluation& ev, double shift) {
  return exact_at(run, ev, shift).value;
}

}  // namespace

void read_grid(const run_context& run, evaluation& ev, grid_bracket bracket, const search_options& search_opts,
               const wlrci::options& opts, const search_result& coarse, result& out) {
  search_result search;
  scanned_grid grid;
  exact_grid exact_values;
  // The shifts the exact values are taken at: the grid's and the one beyond.
  std::vector<double> exact_shifts;
  wlrci::method_result& exact_method = out.methods[static_cast<int>(method::exact)];
  method_reading readings[] = {{method::normal, &grid.shift, &grid.normal, {}},
                               {method::saddlepoint, &grid.shift, &grid.saddle, {}},
                               {method::exact, &exact_shifts, &exact_values.cdf, {}}};
  method_reading& exact = readings[2];
  exact_state exact_now = opts.exact == exact_use::never ? exact_state::not_asked : exact_state::wanted;
  bool grid_bound_reached = false;  // the grid stopped at its bound with sides still wanting more
  const level_rule levels = levels_for(opts.level, opts.alternative);
  const step_passes no_value;
  // The p-value for no effect: the functions at shift 0 exactly. Where an
  // approximation does not reject shift 0, the grid holds 0, so that the
  // interval (the hull of what is not rejected) holds it too.
  const shift_outcome zero = evaluate_shift_fine(run, ev, 0.0);
  if (zero.verdict != shift_verdict::length_error && ev.score_var > 0.0) out.statistic_at_zero = ev.z_norm;
  const bool zero_kept = !rejects(zero.tails.normal, levels) || !rejects(zero.tails.saddle, levels);
  // A scanned grid is refined where the approximations change, not where the
  // exact function does: the exact method keeps to samples whose every grid
  // point is evaluated (far beyond the count's reach in all but the most
  // unbalanced samples anyway).
  if (exact_now == exact_state::wanted && scans_sparsely(run, search_opts)) {
    exact_method.refusal = {wlrci::failure::scanned_grid,
                            "the exact method takes samples of at most " + std::to_string(opts.full_grid_records) +
                                " records, whose every grid point is evaluated; here there are " +
                                std::to_string(run.n)};
    exact_method.automatic = opts.exact == exact_use::automatic;
    exact_now = exact_state::refused;
  }
  for (;;) {
    search = search_result{};
    search.newton_iterations = coarse.newton_iterations;
    const wlrci::outcome end = fine_grid(run, ev, bracket, search_opts, search, grid);
    if (end != wlrci::outcome::finished) {
      out.end = end;
      return;
    }
    const double low = grid.shift.front(), high = grid.shift.back();
    const bool settled_low = settled_at(run, ev, low, false);
    const bool settled_high = settled_at(run, ev, high, true);
    bool more_low = zero_kept && low > 0.0, more_high = zero_kept && high < 0.0;
    for (method_reading* reading : {&readings[0], &readings[1]}) {
      reading->ends = find_ends(run, *reading->shifts, *reading->grid, levels, settled_low, settled_high, no_value);
      more_low = more_low || reading->ends.extend_low;
      more_high = more_high || reading->ends.extend_high;
    }
    const double width = bracket.hi - bracket.lo;
    // The exact values only on a grid the approximations will keep (they may
    // still make it reach further themselves).
    const bool approximations_settled = (!more_low && !more_high) || width >= widest_bracket;
    if (approximations_settled && (exact_now == exact_state::wanted || exact_now == exact_state::counted)) {
      const bool automatic = opts.exact == exact_use::automatic;
      exact_shifts = grid.shifts_and_beyond();
      exact_values = exact_on_grid(run, exact_shifts, opts.threads, automatic ? wlrci::exact_auto_seconds : 0.0);
      exact_method.refusal = exact_values.refusal;
      if (exact_method.refusal.reason == wlrci::failure::over_budget) {
        exact_method.refusal.message += " (" + wlrci::option_spelling(opts.words, "exact", "always") + " computes it)";
      }
      exact_method.automatic = automatic;
      exact_method.estimated_seconds = exact_values.estimated_seconds;
      exact_now = exact_values.refusal.ok() ? exact_state::counted : exact_state::refused;
      if (exact_now == exact_state::counted) {
        exact.ends = find_ends(run, exact_shifts, exact_values.cdf, levels, settled_low, settled_high, no_value);
        more_low = more_low || exact.ends.extend_low;
        more_high = more_high || exact.ends.extend_high;
      }
    }
    if (!more_low && !more_high) break;
    if (width >= widest_bracket) {
      grid_bound_reached = true;
      break;
    }
    // Double the bracket on each side that needs it, whole units as before.
    const double grow = std::min(width, widest_bracket - width);
    if (more_low && more_high) {
      bracket.lo -= std::floor(grow / 2.0);
      bracket.hi += std::ceil(grow / 2.0);
    } else if (more_low) {
      bracket.lo -= grow;
    } else {
      bracket.hi += grow;
    }
  }
  copy_grid_facts(bracket, search, out);
  if (!out.notices.empty() && !run.stratified()) out.mid_p = mid_p_value(run.n, run.n1);

  // The grid's reading once more, now with the precise ends at the change points.
  const double low = grid.shift.front(), high = grid.shift.back();
  const bool settled_low = settled_at(run, ev, low, false);
  const bool settled_high = settled_at(run, ev, high, true);
  auto value_of = [&run](method which) -> value_at_shift {
    return [&run, which](evaluation& ev, double s) {
      if (which == method::exact) return exact_at(run, ev, s).value;
      // The normal method's search wants no saddlepoint work.
      ev.normal_only = which == method::normal;
      const shift_outcome at = evaluate_shift_fine(run, ev, s);
      ev.normal_only = false;
      return which == method::normal ? at.tails.normal : at.tails.saddle;
    };
  };
  const value_at_shift values[] = {value_of(method::normal), value_of(method::saddlepoint), value_of(method::exact)};
  auto wanted = [&](const method_reading& reading) {
    return reading.which != method::exact || exact_now == exact_state::counted;
  };
  // Every method's passes (its ends' and its estimate's) listed by a first
  // reading, run side by side, and taken by the second.
  side_by_side_passes passes(run);
  for (size_t m = 0; m < 3; ++m) {
    if (!wanted(readings[m])) continue;
    find_ends(run, *readings[m].shifts, *readings[m].grid, levels, settled_low, settled_high, passes.record(values[m]));
  }
  passes.run(ev, search_opts.threads);
  for (size_t m = 0; m < 3; ++m) {
    method_reading& reading = readings[m];
    if (!wanted(reading)) continue;
    reading.ends =
        find_ends(run, *reading.shifts, *reading.grid, levels, settled_low, settled_high, passes.replay(values[m]));
    if (grid_bound_reached) mark_grid_limit(reading.ends, bracket.lo, bracket.hi);
    const probability at_zero = reading.which == method::normal        ? zero.tails.normal
                                : reading.which == method::saddlepoint ? zero.tails.saddle
                                                                       : exact_value_at(run, ev, 0.0);
    fill_method(run, opts, *reading.grid, reading.ends, at_zero, out.methods[static_cast<int>(reading.which)]);
  }
  wlrci::method_result& saddle_method = out.methods[static_cast<int>(method::saddlepoint)];
  saddle_method.centre_shifts = search.centre_shifts;
  saddle_method.exact_tail_shifts = search.exact_tail_shifts;
  saddle_method.strata_law = run.strata_law;
  if (exact_now == exact_state::counted) {
    exact_method.exact_shifts = exact_values.evaluations;
    exact_method.lattice = exact_values.lattice;
    exact_method.lattice_step = exact_values.lattice_step;
    exact_method.lattice_bound = exact_values.lattice_bound;
  }
  if (opts.keep_curve) keep_curve(run, grid, exact_values.cdf, out);
  if (run.rules.risk_set_steps) out.degenerate = degenerate_text(run);
  check_answers(run, grid, opts, out);
  bool any = false;
  for (const wlrci::method_result& m : out.methods) any = any || m.has_interval();
  out.end = any ? wlrci::outcome::finished : wlrci::outcome::no_interval;
  if (!any) out.message = no_interval_message(out);
}

}  // namespace wlrci::detail
