#include "search/answer_checks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "exact/relabelling_check.h"
#include "search/evaluate_shift.h"
#include "search/fine_grid.h"
#include "search/permutation_values.h"

namespace wlrci::detail {

namespace {

struct checker {
  const run_context& run;
  const wlrci::options& opts;
  evaluation ev;
  std::map<double, relabelling_tally> done;       // by shift
  std::map<double, tail_pair> approximations;  // both approximations at an estimate's shift

  // A shift whose sample cannot be formed is stored too, with the default tally, so it is not
  // tried again. The reference stays valid because later insertions do not move std::map entries.
  const relabelling_tally& at(double shift) {
    const auto found = done.find(shift);
    if (found != done.end()) return found->second;
    relabelling_tally value;
    shift_sample sample;
    if (sample_at(run, ev, shift, sample)) {
      const int threads = opts.threads > 0 ? opts.threads : grid_threads();
      value = relabelling_check(sample.score.data(), sample.treated.data(), run.n, run.n1, sample.strata,
                                opts.check, opts.seed, std::bit_cast<uint64_t>(shift), threads,
                                run.rules.risk_set_steps);
    }
    return done.emplace(shift, value).first->second;
  }

  void fill(double shift, const std::optional<double>& method_value, wlrci::check_value& out) {
    const relabelling_tally& c = at(shift);
    if (!c.done) return;
    out.done = true;
    out.cdf = c.cdf;
    out.se = c.se;
    out.far_from_method = method_value && differs(*method_value, c.cdf, c.relabellings);
    out.flagged = out.far_from_method;
    out.method_cdf = method_value;
  }

  // An end's check: inside ends (regular, open) are to be within both levels,
  // a conservative end beyond its own.
  void fill_end(double shift, const wlrci::interval_side& side, bool inside, bool to_side,
                const level_rule& levels, wlrci::check_value& out) {
    fill(shift, side.cdf, out);
    if (!out.done) return;
    out.wrong_side = inside ? wrong_side_inside(out.cdf, out.se, levels)
                            : wrong_side_outside(out.cdf, out.se, to_side, levels);
    out.flagged = out.flagged || out.wrong_side;
  }

  // The method's own value at a shift off the grid (an estimate between points).
  std::optional<double> method_value(wlrci::method which, double shift) {
    if (which == wlrci::method::exact) {
      const probability p = exact_at(run, ev, shift).value;
      return p.available() ? std::optional<double>(p.value) : std::nullopt;
    }
    auto found = approximations.find(shift);
    if (found == approximations.end()) {
      // One evaluation gives both; the estimates of the two often share a shift.
      const shift_outcome o = evaluate_shift_fine(run, ev, shift);
      tail_pair tails = o.tails;
      // Either verdict withdraws both approximations, even if one of them had been given a value.
      if (o.verdict == shift_verdict::length_error || o.verdict == shift_verdict::refused) {
        tails.normal.why = tails.saddle.why = unavailable_reason::not_computed;
      }
      found = approximations.emplace(shift, tails).first;
    }
    const probability& p = which == wlrci::method::normal ? found->second.normal : found->second.saddle;
    return p.available() ? std::optional<double>(p.value) : std::nullopt;
  }
};

}  // namespace

bool wrong_side_inside(double check_cdf, double se, const level_rule& levels) {
  return check_cdf < levels.lower - se || check_cdf > levels.upper + se;
}

bool wrong_side_outside(double check_cdf, double se, bool to_side, const level_rule& levels) {
  return to_side ? check_cdf > levels.lower + se : check_cdf < levels.upper - se;
}

bool differs(double method_value, double check_cdf, int64_t relabellings) {
  const double n = static_cast<double>(relabellings);
  const double q = std::clamp(check_cdf, 0.5 / n, 1.0 - 0.5 / n);
  return std::fabs(method_value - check_cdf) > 4.0 * std::sqrt(q * (1.0 - q) / n);
}

void check_answers(const run_context& run, const scanned_grid& grid, const wlrci::options& opts,
                   wlrci::result& out) {
  if (opts.check <= 0 || grid.shift.empty()) return;
  checker c{run, opts, {}, {}, {}};
  allocate_workspace(run, c.ev);
  const double lowest = grid.shift.front(), highest = grid.beyond;
  const level_rule levels = levels_for(opts.level, opts.alternative);
  for (wlrci::method_result& m : out.methods) {
    if (!m.computed) continue;
    for (wlrci::interval* iv : {&m.conservative, &m.regular}) {
      for (const bool to_side : {false, true}) {
        wlrci::interval_side& side = to_side ? iv->to : iv->from;
        if (!side.has_end()) continue;
        const bool open = side.kind == wlrci::side_kind::open;
        const double shift = open ? (to_side ? lowest : highest) : side.shift;
        c.fill_end(shift, side, open || iv == &m.regular, to_side, levels, side.check);
      }
    }
    if (m.estimate.found) c.fill(m.estimate.shift, c.method_value(m.which, m.estimate.shift), m.estimate.check);
  }
}

}  // namespace wlrci::detail
