// The lines for people under a test's table, the same in every front end: how
// the search went (bracket, grid, t_hat = 0 shifts, edge points, strata), the
// p-values for no effect, then per method what its rows do not show (open ends
// and the level they settle at, ends not found, shifts without a value, the
// estimate, the lattice, flagged relabelling checks, refusals).
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>

#include "wlrci.h"

namespace wlrci {

namespace {

// The format is passed on as it is, so it must hold exactly one conversion and that for a double;
// an integer conversion would be undefined behaviour.
std::string printed(const char* format, double x) {
  char buffer[512];  // room for any of the formats below
  std::snprintf(buffer, sizeof buffer, format, x);
  return buffer;
}

// Only 1 takes the singular: 0 grid points, 1 grid point, 2 grid points.
std::string plural(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The exact method that --exact auto did not compute (beyond its reach or its budget).
bool left_out_by_auto(const method_result& m) { return m.which == method::exact && m.automatic && !m.computed; }

// A test whose search reached the grid has its normal method computed.
bool has_grid(const result& r) { return r.methods[static_cast<int>(method::normal)].computed; }

std::string search_text(const result& r) {
  // The message says more than the outcome's name, which is the fallback when there is none.
  // Nothing of the bracket is printed here, since no grid was laid over it.
  if (!has_grid(r)) return std::string("failed: ") + (r.message.empty() ? outcome_name(r.end) : r.message);
  std::string text = "bracket " + printed("%.0f", r.delta_lo) + " to " + printed("%.0f", r.delta_hi) + ", " +
                     plural(r.grid_extent_points, "grid point", "grid points") + " " + printed("%g", r.grid_step) +
                     " apart, " +
                     (r.grid_points == r.grid_extent_points ? std::string("all evaluated")
                                                            : std::to_string(r.grid_points) + " evaluated (scanned)");
  // A search can have a grid and still end without an interval, so the reason is added to the
  // bracket's text and does not replace it.
  if (r.end == outcome::no_interval) text += "; no interval: " + r.message;
  return text;
}

// A p-value below the smallest normal double is printed from its log, in the
// same four significant digits (3.214e-612); 0 only where the p-value is 0.
std::string p_value_text(const method_result& m) {
  if (!m.p_value) return std::string("n/a (") + reason_text(m.p_value_why) + ")";
  // Without a stored log the p-value's own is taken; for a p-value of 0 that is -inf, which the
  // next line sends to the plain format, printed as 0.
  const double log_p = m.log_p_value ? *m.log_p_value : std::log(*m.p_value);
  // Below DBL_MIN a double is subnormal and loses digits, or has become 0, so from there on the
  // log is the better source.
  if (*m.p_value >= DBL_MIN || !std::isfinite(log_p)) return printed("%.4g", *m.p_value);
  // With log_p about -1408.0146 the decimal log is about -611.493. Its floor -612 is the exponent,
  // and 10^0.507 = 3.214 the mantissa. Taking the floor, not the nearest integer, keeps the
  // mantissa from 1 up to 10.
  const double decimal = log_p / std::numbers::ln10;
  double exponent = std::floor(decimal);
  double mantissa = std::pow(10.0, decimal - exponent);
  // The test is on the printed mantissa, because rounding can carry it to 10: 9.99996 would print
  // as 10e-612. Divided by ten, with the exponent raised by one, it prints as 1e-611.
  if (std::stod(printed("%.4g", mantissa)) >= 10.0) {
    mantissa = mantissa / 10.0;
    exponent = exponent + 1.0;
  }
  return printed("%.4g", mantissa) + "e" + printed("%.0f", exponent);
}

// Six digits hide the rounding of the level's arithmetic: (1 - 0.95) / 2 is not exactly 0.025 in
// doubles but prints as 0.025.
std::string level_text(double x) { return printed("%.6g", x); }

std::string open_note(const result& r, const method_result& m, const interval_side& side, bool above) {
  if (side.by_alternative) {
    return std::string("open ") + (above ? "above" : "below") + " by the one-sided alternative (" +
           alternative_name(r.alternative) + ")";
  }
  const double lower = r.alternative == alternative_kind::two_sided ? (1.0 - r.level) / 2.0 : 1.0 - r.level;
  const double upper = r.alternative == alternative_kind::two_sided ? (1.0 + r.level) / 2.0 : r.level;
  if (m.which == method::exact && r.exact_p == exact_p_kind::conventional) {
    // The side's value is the mid-p function's; the test reads the conventional tail.
    return std::string(above ? "open above: P(T <= S) settles" : "open below: P(T >= S) settles") +
           " without falling below " + level_text(lower) + ", so no effect " +
           (above ? "however large" : "down to -100 %") + " is rejected";
  }
  if (above) {
    return "open above: " +
           (side.cdf ? "the distribution function settles at " + table_probability(side.cdf) + " without falling to " +
                           level_text(lower)
                     : std::string("no value from some shift on toward larger effects")) +
           ", so no effect however large is rejected";
  }
  return "open below: " +
         (side.cdf ? "the distribution function settles at " + table_probability(side.cdf) + " without rising to " +
                         level_text(upper)
                   : std::string("no value from some shift on toward smaller effects")) +
         ", so no effect down to -100 % is rejected";
}

std::vector<std::string> method_notes(const result& r, const method_result& m) {
  const std::string name = r.test + " " + method_name(m.which);
  std::vector<std::string> notes;
  if (!m.computed) {
    // What --exact auto leaves out is said once for the run (run_summary_lines).
    if (!left_out_by_auto(m)) notes.push_back(name + ": not computed: " + m.refusal.message);
    return notes;
  }
  if (m.which == method::exact && r.exact_p == exact_p_kind::conventional) {
    const bool two = r.alternative == alternative_kind::two_sided;
    const std::string tail = level_text(two ? (1.0 - r.level) / 2.0 : 1.0 - r.level);
    notes.push_back(name + ": the conventional test: a shift is rejected where " +
                    (r.alternative == alternative_kind::less      ? "P(T <= S) is below " + tail
                     : r.alternative == alternative_kind::greater ? "P(T >= S) is below " + tail
                                                                  : "P(T <= S) or P(T >= S) is below " + tail) +
                    " (the CDF columns show the mid-p function)");
  }
  if (m.which == method::exact && m.automatic) {
    notes.push_back(name + ": computed by " + option_spelling(r.words, "exact", "auto") +
                    ", its estimated cost on one thread about " +
                    printed("%.2g", m.estimated_seconds) + " s");
  }
  const interval_side& to = m.regular.to;
  const interval_side& from = m.regular.from;
  if (to.kind == side_kind::open) notes.push_back(name + ": " + open_note(r, m, to, true));
  if (from.kind == side_kind::open) notes.push_back(name + ": " + open_note(r, m, from, false));
  if (!m.gaps.empty()) {
    std::string gaps;
    for (const interval_gap& gap : m.gaps) {
      gaps += std::string(gaps.empty() ? "" : ", ") + printed("%.5f", gap.high_percent) + " % to " +
              printed("%.5f", gap.low_percent) + " %";
    }
    notes.push_back(name + ": the shifts not rejected are not an interval: the interval is their hull, with " +
                    plural(static_cast<int64_t>(m.gaps.size()), "gap", "gaps") + " of rejected grid shifts (" +
                    gaps + ")");
  }
  if (to.kind == side_kind::crossing && from.kind == side_kind::crossing && to.shift == from.shift) {
    notes.push_back(name + ": the regular interval is the single grid shift " + printed("%.3f", to.shift) +
                    ": the data fit no other shift on the grid");
  }
  if (m.which == method::normal && !m.p_value && m.p_value_why == unavailable_reason::variance_not_positive) {
    notes.push_back(name + ": no p-value: at shift 0 no event time has records of both groups at risk, so the "
                           "statistic has no spread");
  }
  if (to.kind == side_kind::not_found) notes.push_back(name + ": upper end not found: " + to.reason);
  if (from.kind == side_kind::not_found) notes.push_back(name + ": lower end not found: " + from.reason);
  if (to.kind == side_kind::not_determined) notes.push_back(name + ": upper end not determined: " + to.reason);
  if (from.kind == side_kind::not_determined) notes.push_back(name + ": lower end not determined: " + from.reason);
  const int64_t missing = m.unavailable_shifts();
  if (missing > 0) {
    // A statistic without spread rejects no shift; any other missing value is
    // neither a rejection nor an acceptance (an end next to it is not determined).
    const bool spread_only = missing == m.unavailable[static_cast<int>(unavailable_reason::variance_not_positive)];
    notes.push_back(name + ": no value at " + plural(missing, "grid shift", "grid shifts") + " (" +
                    unavailable_words(m) + "); " +
                    (spread_only ? "no rejection there" : "neither rejected nor accepted there"));
  }
  if (m.centre_shifts > 0) {
    notes.push_back(name + ": t_hat near 0 at " + plural(m.centre_shifts, "grid shift", "grid shifts") +
                    "; the tail formula's expansion around the centre is used there");
  }
  if (m.strata_law) {
    notes.push_back(name + ": the strata are small: the exact law of the stratified statistic, their laws "
                           "convolved, stands in for the formula wherever it is cheap");
  }
  if (m.exact_tail_shifts > 0) {
    notes.push_back(name + ": the tails counted exactly at " +
                    plural(m.exact_tail_shifts, "grid shift", "grid shifts") +
                    " (few relabellings beyond the observed sum, or few distinct scores)");
  }
  if (!m.estimate.found) {
    notes.push_back(name + ": no estimate: " + m.estimate.reason);
  } else if (m.estimate.several_crossings) {
    notes.push_back(name + ": the distribution function crosses 0.5 more than once; the estimate is the "
                           "midpoint between the outermost crossings");
  }
  if (m.lattice) {
    notes.push_back(name + ": scores rounded to a lattice of step " + printed("%.3g", m.lattice_step) +
                    "; the values can move by at most " + printed("%.3g", m.lattice_bound));
  }
  const std::pair<const char*, const check_value*> checks[] = {
      {"the regular interval's lower end", &m.regular.from.check},
      {"the regular interval's upper end", &m.regular.to.check},
      {"the estimate", &m.estimate.check}};
  for (const auto& [label, check] : checks) {
    if (!check->done) continue;
    if (check->far_from_method) {
      notes.push_back(name + ": at " + label +
                      " the random relabellings differ from the method by more than four standard errors");
    }
    if (check->wrong_side) {
      notes.push_back(name + ": at " + label +
                      " the random relabellings put the shift on the other side of its level, by more than "
                      "their standard error: the end is not where the method's values put it");
    }
  }
  return notes;
}

}  // namespace

std::vector<std::string> summary_lines(const result& r) {
  std::string first = r.test + ": " + search_text(r);
  if (r.zero_t_hat_shifts > 0) first += "; t_hat was 0 at " + plural(r.zero_t_hat_shifts, "shift", "shifts");
  const int64_t lower = edge_points(r, true), upper = edge_points(r, false);
  if (lower + upper > 0) {
    first += "; the score sum is at an edge of its support at " + plural(lower + upper, "grid point", "grid points") +
             " (lower " + std::to_string(lower) + ", upper " + std::to_string(upper) +
             "), where every method takes the exact mid-p value";
  }
  if (r.strata > 1 || r.strata_without_contrast > 0) {
    first += "; " + plural(r.strata, "stratum", "strata") + " with both groups";
    if (r.strata_without_contrast > 0) {
      first += ", " + std::to_string(r.strata_without_contrast) + " without (no contrast there, left out)";
    }
  }
  std::vector<std::string> lines = {first};
  if (!r.degenerate.empty()) lines.push_back(r.test + ": " + r.degenerate);
  if (!has_grid(r)) return lines;
  std::string p = r.test + ": p-value for no effect";
  if (r.alternative == alternative_kind::less) p += " against a time ratio below 1 (one-sided, less)";
  if (r.alternative == alternative_kind::greater) p += " against a time ratio above 1 (one-sided, greater)";
  if (r.level != 0.95 || r.alternative != alternative_kind::two_sided) {
    const bool two = r.alternative == alternative_kind::two_sided;
    std::string rule = r.test + ": confidence level " + level_text(r.level) + ", " + alternative_name(r.alternative) +
                       ": a shift is rejected where the distribution function is ";
    if (two) rule += "below " + level_text((1.0 - r.level) / 2.0) + " or above " + level_text((1.0 + r.level) / 2.0);
    if (r.alternative == alternative_kind::less) rule += "below " + level_text(1.0 - r.level);
    if (r.alternative == alternative_kind::greater) rule += "above " + level_text(r.level);
    lines.push_back(rule);
  }
  p += ":";
  const auto methods = reported_methods(r);
  for (size_t i = 0; i < methods.size(); ++i) {
    if (!methods[i]->computed) continue;
    p += std::string(i > 0 ? ", " : " ") + method_name(methods[i]->which) + " " + p_value_text(*methods[i]);
  }
  lines.push_back(p);
  if (!r.first.line.empty()) lines.push_back(r.first.line);
  for (const method_result* m : methods) {
    for (std::string& note : method_notes(r, *m)) lines.push_back(std::move(note));
  }
  return lines;
}

std::vector<std::string> further_notes(const result& r) {
  std::vector<std::string> unsaid;
  for (const method_result* m : reported_methods(r)) {
    // A refusal, a regular end not found and a missing estimate are in the
    // method's summary lines (a refusal by --exact auto in the run's line).
    if (!m->computed) continue;
    const std::string name = r.test + " " + method_name(m->which) + " ";
    const auto add = [&](const std::string& what, const std::string& reason) {
      if (!reason.empty()) unsaid.push_back(name + what + ": " + reason);
    };
    for (const auto& [label, bounds] : {std::pair<const char*, const interval*>{"precise", &m->precise},
                                        {"conservative", &m->conservative}}) {
      if (bounds->from.by_alternative || bounds->to.by_alternative) continue;
      // Where the regular end is not found too, the summary says why for both.
      if (m->regular.from.has_end()) add(std::string(label) + " from", bounds->from.reason);
      if (m->regular.to.has_end()) add(std::string(label) + " to", bounds->to.reason);
    }
    if (m->estimate.several_crossings) add("estimate", "several crossings of 0.5: their midpoint");
    // A missing p-value's reason is said where grid shifts lack a value for the same reason.
    if (!m->p_value && m->p_value_why != unavailable_reason::none &&
        m->unavailable[static_cast<int>(m->p_value_why)] == 0) {
      add("p_value", reason_text(m->p_value_why));
    }
    if (m->lattice) {
      add("lattice", "scores rounded to a lattice of step " + std::to_string(m->lattice_step) + " (bound " +
                         std::to_string(m->lattice_bound) + ")");
    }
  }
  return unsaid;
}

std::optional<left_out_test> left_out_by_auto(const result& r, const std::string& label) {
  const method_result& exact = r.methods[static_cast<int>(method::exact)];
  if (!left_out_by_auto(exact)) return std::nullopt;
  return left_out_test{(label.empty() ? std::string() : label + " ") + r.test, exact.refusal.message};
}

std::vector<std::string> run_summary_lines(const std::vector<left_out_test>& left, size_t test_count, face words) {
  if (left.empty()) return {};
  bool one_reason = true;
  for (const left_out_test& l : left) one_reason = one_reason && l.reason == left.front().reason;
  std::string line = "exact: not computed by " + option_spelling(words, "exact", "auto");
  if (one_reason) {
    if (left.size() < test_count) {
      for (size_t i = 0; i < left.size(); ++i) line += (i == 0 ? " for " : ", ") + left[i].test;
    }
    return {line + ": " + left.front().reason};
  }
  for (size_t i = 0; i < left.size(); ++i) line += (i == 0 ? ": " : "; ") + left[i].test + ": " + left[i].reason;
  return {line};
}

std::vector<std::string> run_summary_lines(const std::vector<const result*>& results,
                                           const std::vector<std::string>& labels) {
  std::vector<left_out_test> left;
  for (size_t i = 0; i < results.size(); ++i) {
    if (std::optional<left_out_test> l = left_out_by_auto(*results[i], i < labels.size() ? labels[i] : "")) {
      left.push_back(std::move(*l));
    }
  }
  return run_summary_lines(left, results.size(), results.empty() ? face::command_line : results.front()->words);
}

}  // namespace wlrci
