// One test on one sample, from the observations to the result record: the
// coarse search brackets the interval, the 0.001 grid evaluates both
// approximations across the bracket, and the reading of the grid depends on the
// rules. Classic: the crossing records and the notices, as the dialogue writes
// them. Command line: each method's intervals with open ends, its estimate and
// its p-value for no effect; a side that has neither a crossing nor a proof that
// the function is constant beyond the grid makes the grid reach further.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <numbers>

#include "search/answer_checks.h"
#include "search/coarse_search.h"
#include "search/evaluate_shift.h"
#include "search/fine_grid.h"
#include "search/interval_ends.h"
#include "search/permutation_values.h"
#include "search/sample_steps.h"
#include "statistic/scores.h"
#include "wlrci.h"
#include "workspace/run_context.h"

namespace wlrci {

namespace {

// The widest bracket the grid is extended to (250,001 points), a bound on the
// work of any input: beyond it a side without a crossing whose order still
// changes stays not found, and says so. (Log times of positive doubles span up
// to about 1,420 units; samples spread that wide may need it.)
constexpr double widest_bracket = 250.0;

std::string grid_limit_text(double low, double high) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer,
                "; the grid stops at %.0f points (shifts %.0f to %.0f), the most it is extended to",
                (high - low) * 1000.0 + 1.0, low, high);
  return buffer;
}

// A side that asked for more grid when the grid could grow no more says why it
// is not found.
void mark_grid_limit(method_ends& ends, double low, double high) {
  if (ends.extend_low) {
    for (interval_side* side : {&ends.precise.to, &ends.conservative.to, &ends.regular.to}) {
      side->reason += grid_limit_text(low, high);
    }
  }
  if (ends.extend_high) {
    for (interval_side* side : {&ends.precise.from, &ends.conservative.from, &ends.regular.from}) {
      side->reason += grid_limit_text(low, high);
    }
  }
}

std::string value_text(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", x);
  return buffer;
}

void prepare_sample(run_context& run, const std::vector<double>& time, const std::vector<double>& status,
                    const std::vector<double>& group, const options& opts) {
  run.n = static_cast<int32_t>(time.size());
  run.n1 = static_cast<int32_t>(std::count(group.begin(), group.end(), 1.0));
  run.test_code = opts.test;
  run.rho = opts.rho;
  run.gamma = opts.gamma;
  run.command_line_rules = opts.rules == rule_set::command_line;
  run.risk_set_steps = run.command_line_rules && !opts.classic_arithmetic;
  allocate_arrays(run);
  run.time = time;
  run.status = status;
  run.group = group;
  take_log_times(run);
  if (run.risk_set_steps) sort_groups(run);
}

struct strata_split {
  std::vector<std::vector<size_t>> used;  // the records of each stratum with both groups
  int32_t without_contrast = 0;           // strata with no treated or no control record
};

// Strata in the order of their numbers; a stratum with no treated or no control
// record adds a constant to the statistic and nothing to its spread, so it is left out.
strata_split split_strata(const observations& data) {
  strata_split split;
  const int32_t largest = *std::max_element(data.stratum.begin(), data.stratum.end());
  std::vector<std::vector<size_t>> records(static_cast<size_t>(largest) + 1);
  for (size_t i = 0; i < data.stratum.size(); ++i) records[static_cast<size_t>(data.stratum[i])].push_back(i);
  for (std::vector<size_t>& stratum : records) {
    if (stratum.empty()) continue;
    size_t treated = 0;
    for (size_t i : stratum) treated += data.group[i] == 1.0;
    if (treated == 0 || treated == stratum.size()) {
      ++split.without_contrast;
    } else {
      split.used.push_back(std::move(stratum));
    }
  }
  return split;
}

// The run record of the analysis: one sample, or one per stratum with both groups
// (and, with a single such stratum, that stratum as one sample: the same numbers
// as an unstratified run on its records).
bool prepare(run_context& run, const observations& data, const options& opts, result& out) {
  if (data.stratum.empty()) {
    prepare_sample(run, data.time, data.status, data.group, opts);
    return true;
  }
  const strata_split split = split_strata(data);
  out.strata_without_contrast = split.without_contrast;
  out.strata = static_cast<int32_t>(split.used.size());
  if (split.used.empty()) {
    out.end = outcome::bad_input;
    out.message = "no stratum has records of both groups";
    return false;
  }
  // The records stratum after stratum, and where each stratum starts.
  std::vector<double> time, status, group;
  std::vector<int32_t> start = {0}, treated;
  for (size_t k = 0; k < split.used.size(); ++k) {
    for (size_t i : split.used[k]) {
      time.push_back(data.time[i]);
      status.push_back(data.status[i]);
      group.push_back(data.group[i]);
    }
    start.push_back(static_cast<int32_t>(time.size()));
    treated.push_back(static_cast<int32_t>(std::count(group.begin() + start[k], group.end(), 1.0)));
  }
  if (split.used.size() > 1) {
    run.stratum_start = std::move(start);
    run.stratum_n1 = std::move(treated);
  }
  prepare_sample(run, time, status, group, opts);
  return true;
}

outcome outcome_of(search_end end) {
  switch (end) {
    case search_end::interval: return outcome::finished;
    case search_end::lower_support_stop: return outcome::lower_support_stop;
    case search_end::upper_support_stop: return outcome::upper_support_stop;
    case search_end::refused: return outcome::refused;
    case search_end::unavailable: return outcome::unavailable;
    case search_end::length_error: return outcome::length_error;
  }
  return outcome::unavailable;
}

crossing_record record_of(const crossing& c) {
  return {c.outer_delta, c.outer_cdf, c.inner_delta, c.inner_cdf, c.found};
}

void copy_grid_facts(const run_context& run, const search_result& search, result& out) {
  out.delta_lo = run.delta_lo;
  out.delta_hi = run.delta_hi;
  out.grid_points = search.grid_points;
  out.newton_iterations = search.newton_iterations;
  out.zero_t_hat_shifts = search.zero_t_hat_shifts;
  out.notices.clear();
  out.notices = search.notices;
  out.lower_edge_points = out.upper_edge_points = 0;
  for (const edge_notice& notice : out.notices) ++(notice.lower ? out.lower_edge_points : out.upper_edge_points);
}

void keep_curve(const run_context& run, const std::vector<probability>& exact, result& out) {
  const size_t count = run.grid_cdf_normal.size();
  out.curve.resize(count);
  for (size_t k = 0; k < count; ++k) {
    curve_point& point = out.curve[k];
    point.shift = run.grid_delta[k];
    point.percent = effect_percent(point.shift);
    point.kind = run.grid_kind[k];
    point.cdf[0] = {run.grid_cdf_normal[k].value, run.grid_cdf_normal[k].upper, run.grid_cdf_normal[k].why};
    point.cdf[1] = {run.grid_cdf_saddle[k].value, run.grid_cdf_saddle[k].upper, run.grid_cdf_saddle[k].why};
    point.cdf[2] = k < exact.size() ? value{exact[k].value, exact[k].upper, exact[k].why} : value{0.0, 0.0, unavailable_reason::not_computed};
    if (point.kind != point_kind::regular && !run.command_line_rules) {
      // A classic grid holds placeholders at the edges, not values.
      point.cdf[0] = point.cdf[1] = {0.0, 0.0, unavailable_reason::not_computed};
    }
  }
}

// The order is fixed beyond shift in the direction of travel.
bool settled_at(run_context& run, double shift, bool rising) {
  if (!order_sample(run, run.eval, shift)) return false;
  return treatment_passed_controls(run, run.eval, rising);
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
  m.unavailable.fill(0);
  for (const probability& c : grid) {
    if (!c.available()) ++m.unavailable[static_cast<int>(c.why)];
  }
  if (at_zero.available()) {
    m.cdf_at_zero = at_zero.value;
    // Each tail as computed; the classic arithmetic takes the upper one as 1 - F.
    const double upper = run.risk_set_steps ? at_zero.upper : 1.0 - at_zero.value;
    // Each tail's log as the method computed it (probability's log_of_*); the
    // classic arithmetic's p-value is formed in double and its log taken.
    const double log_lower = at_zero.log_of_value();
    const double log_upper = run.risk_set_steps ? at_zero.log_of_upper() : std::log(upper);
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
    if (!run.risk_set_steps) m.log_p_value = std::log(*m.p_value);
  } else {
    m.p_value_why = at_zero.why;
  }
}

std::string no_interval_message(const result& out) {
  std::string text = "no method has an interval";
  for (int m = 0; m < 2; ++m) {
    const method_result& r = out.methods[m];
    for (const interval_side* side : {&r.regular.from, &r.regular.to}) {
      if (side->kind == side_kind::not_found) {
        text += std::string("; ") + method_name(r.which) + ": " + side->reason;
        break;
      }
    }
  }
  return text;
}

// Data that say nothing, or one thing only, about the shift.
std::string degenerate_text(const run_context& run) {
  if (std::count(run.status.begin(), run.status.end(), 1.0) == 0) {
    return "no record has an event: every relabelling gives the same statistic at every shift, so the data "
           "cannot tell the shift (no estimate, every effect accepted, p-value 1)";
  }
  if (std::adjacent_find(run.time.begin(), run.time.end(), std::not_equal_to<>()) == run.time.end()) {
    return "every record has the same time: the groups' times meet only at shift 0, so an interval is that "
           "single shift (its conservative ends the grid's neighbours) or open";
  }
  return {};
}

void command_line_search(run_context& run, const search_options& search_opts, const options& opts,
                         search_result& coarse, result& out) {
  search_result search;
  method_ends normal, saddle, exact;
  exact_grid exact_values;
  method_result& exact_method = out.methods[2];
  bool grid_bound_reached = false;  // the grid stopped at its bound with sides still wanting more
  const level_rule levels = levels_for(opts.level, opts.alternative);
  const step_passes no_value;
  // The p-value for no effect: the functions at shift 0 exactly. Where an
  // approximation does not reject shift 0, the grid holds 0, so that the
  // interval (the hull of what is not rejected) holds it too.
  const shift_outcome zero = evaluate_shift_fine(run, run.eval, 0.0);
  const bool zero_kept = !(zero.tails.normal.available() && (zero.tails.normal.value < levels.lower ||
                                                             zero.tails.normal.value > levels.upper)) ||
                         !(zero.tails.saddle.available() && (zero.tails.saddle.value < levels.lower ||
                                                             zero.tails.saddle.value > levels.upper));
  // A scanned grid is refined where the approximations change, not where the
  // exact function does: the exact method keeps to samples whose every grid
  // point is evaluated (far beyond the count's reach in all but the most
  // unbalanced samples anyway).
  if (opts.exact != exact_use::never && scans_sparsely(run, search_opts)) {
    exact_method.refusal = "the exact method takes samples of at most " + std::to_string(opts.full_grid_records) +
                           " records, whose every grid point is evaluated; here there are " + std::to_string(run.n);
    exact_method.automatic = opts.exact == exact_use::automatic;
  }
  for (;;) {
    search = search_result{};
    search.newton_iterations = coarse.newton_iterations;
    const search_end end = fine_grid(run, search_opts, search);
    if (end != search_end::interval) {
      out.end = outcome_of(end);
      return;
    }
    const int64_t last = static_cast<int64_t>(run.grid_cdf_normal.size()) - 1;
    const double low = run.grid_delta[0], high = run.grid_delta[last];
    const bool settled_low = settled_at(run, low, false);
    const bool settled_high = settled_at(run, high, true);
    normal = find_ends(run, run.grid_cdf_normal, levels, settled_low, settled_high, no_value);
    saddle = find_ends(run, run.grid_cdf_saddle, levels, settled_low, settled_high, no_value);
    bool more_low = normal.extend_low || saddle.extend_low || (zero_kept && low > 0.0);
    bool more_high = normal.extend_high || saddle.extend_high || (zero_kept && high < 0.0);
    const double width = run.delta_hi - run.delta_lo;
    // The exact values only on a grid the approximations will keep (they may
    // still make it reach further themselves).
    const bool approximations_settled = (!more_low && !more_high) || width >= widest_bracket;
    if (approximations_settled && opts.exact != exact_use::never && exact_method.refusal.empty()) {
      const bool automatic = opts.exact == exact_use::automatic;
      exact_values = exact_on_grid(run, opts.threads, automatic ? exact_auto_seconds : 0.0);
      exact_method.refusal = exact_values.refusal;
      exact_method.automatic = automatic;
      exact_method.estimated_seconds = exact_values.estimated_seconds;
      if (exact_method.refusal.empty()) {
        exact = find_ends(run, exact_values.cdf, levels, settled_low, settled_high, no_value);
        more_low = more_low || exact.extend_low;
        more_high = more_high || exact.extend_high;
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
      run.delta_lo -= std::floor(grow / 2.0);
      run.delta_hi += std::ceil(grow / 2.0);
    } else if (more_low) {
      run.delta_lo -= grow;
    } else {
      run.delta_hi += grow;
    }
  }
  copy_grid_facts(run, search, out);
  if (!out.notices.empty() && !run.stratified()) out.mid_p = mid_p_value(run.n, run.n1);

  // The grid's reading once more, now with the precise ends at the change points.
  {
    const int64_t last = static_cast<int64_t>(run.grid_cdf_normal.size()) - 1;
    const bool settled_low = settled_at(run, run.grid_delta[0], false);
    const bool settled_high = settled_at(run, run.grid_delta[last], true);
    const value_at_shift normal_at = [&run](evaluation& ev, double s) {
      ev.normal_only = true;  // the saddlepoint's work is not wanted here
      const probability p = evaluate_shift_fine(run, ev, s).tails.normal;
      ev.normal_only = false;
      return p;
    };
    const value_at_shift saddle_at = [&run](evaluation& ev, double s) {
      return evaluate_shift_fine(run, ev, s).tails.saddle;
    };
    const value_at_shift exact_value = [&run](evaluation& ev, double s) {
      std::string refusal;
      return exact_at(run, ev, s, refusal);
    };
    const bool with_exact = opts.exact != exact_use::never && exact_method.refusal.empty();
    // Each method's passes (its ends' and its estimate's) listed by a first
    // reading, then run side by side, then read again with their results.
    side_by_side_passes passes(run);
    find_ends(run, run.grid_cdf_normal, levels, settled_low, settled_high, passes.record(normal_at));
    find_ends(run, run.grid_cdf_saddle, levels, settled_low, settled_high, passes.record(saddle_at));
    if (with_exact) find_ends(run, exact_values.cdf, levels, settled_low, settled_high, passes.record(exact_value));
    passes.run(run.eval, search_opts.threads);
    normal = find_ends(run, run.grid_cdf_normal, levels, settled_low, settled_high, passes.replay(normal_at));
    saddle = find_ends(run, run.grid_cdf_saddle, levels, settled_low, settled_high, passes.replay(saddle_at));
    if (with_exact) {
      exact = find_ends(run, exact_values.cdf, levels, settled_low, settled_high, passes.replay(exact_value));
    }
    if (grid_bound_reached) {
      for (method_ends* ends : {&normal, &saddle, &exact}) mark_grid_limit(*ends, run.delta_lo, run.delta_hi);
    }
  }
  fill_method(run, opts, run.grid_cdf_normal, normal, zero.tails.normal, out.methods[0]);
  fill_method(run, opts, run.grid_cdf_saddle, saddle, zero.tails.saddle, out.methods[1]);
  out.methods[1].centre_shifts = search.centre_shifts;
  out.methods[1].exact_tail_shifts = search.exact_tail_shifts;
  if (opts.exact != exact_use::never && exact_method.refusal.empty()) {
    std::string refusal;
    const probability exact_zero = exact_at(run, run.eval, 0.0, refusal);
    fill_method(run, opts, exact_values.cdf, exact, exact_zero, exact_method);
    exact_method.exact_shifts = exact_values.evaluations;
    exact_method.lattice = exact_values.lattice;
    exact_method.lattice_step = exact_values.lattice_step;
    exact_method.lattice_bound = exact_values.lattice_bound;
  }
  if (opts.keep_curve) keep_curve(run, exact_values.cdf, out);
  if (run.risk_set_steps) out.degenerate = degenerate_text(run);
  check_answers(run, opts, out);
  const bool any = out.methods[0].has_interval() || out.methods[1].has_interval() || exact_method.has_interval();
  out.end = any ? outcome::finished : outcome::no_interval;
  if (!any) out.message = no_interval_message(out);
}

}  // namespace

const char* method_name(method m) {
  switch (m) {
    case method::normal: return "normal";
    case method::saddlepoint: return "saddlepoint";
    case method::exact: return "exact";
  }
  return "";
}

const char* reason_name(unavailable_reason why) {
  switch (why) {
    case unavailable_reason::none: return "none";
    case unavailable_reason::variance_not_positive: return "variance_not_positive";
    case unavailable_reason::newton_breakdown: return "newton_breakdown";
    case unavailable_reason::negative_radicand: return "negative_radicand";
    case unavailable_reason::w_zero: return "w_zero";
    case unavailable_reason::u_zero: return "u_zero";
    case unavailable_reason::not_finite: return "not_finite";
    case unavailable_reason::outside_unit_interval: return "outside_unit_interval";
    case unavailable_reason::t_hat_zero: return "t_hat_zero";
    case unavailable_reason::not_computed: return "not_computed";
  }
  return "";
}

const char* reason_text(unavailable_reason why) {
  switch (why) {
    case unavailable_reason::none: return "available";
    case unavailable_reason::variance_not_positive: return "variance not positive";
    case unavailable_reason::newton_breakdown: return "Newton iteration broke down";
    case unavailable_reason::negative_radicand: return "negative radicand";
    case unavailable_reason::w_zero: return "w is zero";
    case unavailable_reason::u_zero: return "u is zero";
    case unavailable_reason::not_finite: return "value not finite";
    case unavailable_reason::outside_unit_interval: return "value outside [0, 1]";
    case unavailable_reason::t_hat_zero: return "t_hat is zero";
    case unavailable_reason::not_computed: return "not computed";
  }
  return "unknown";
}

const char* alternative_name(alternative_kind a) {
  switch (a) {
    case alternative_kind::two_sided: return "two-sided";
    case alternative_kind::less: return "less";
    case alternative_kind::greater: return "greater";
  }
  return "";
}

const char* interval_kind_name(interval_kind kind) {
  switch (kind) {
    case interval_kind::precise: return "precise";
    case interval_kind::conservative: return "conservative";
    case interval_kind::regular: return "regular";
  }
  return "";
}

const char* outcome_name(outcome end) {
  switch (end) {
    case outcome::finished: return "interval";
    case outcome::lower_support_stop: return "lower_support_stop";
    case outcome::upper_support_stop: return "upper_support_stop";
    case outcome::refused: return "refused";
    case outcome::unavailable: return "unavailable";
    case outcome::length_error: return "length_error";
    case outcome::bad_input: return "bad_input";
    case outcome::no_interval: return "no_interval";
  }
  return "unknown";
}

const char* side_kind_name(side_kind kind) {
  switch (kind) {
    case side_kind::crossing: return "crossing";
    case side_kind::open: return "open";
    case side_kind::not_found: return "not_found";
  }
  return "";
}

const char* availability_name(const curve_point& point) {
  if (point.kind == point_kind::lower_edge) return "lower_edge";
  if (point.kind == point_kind::upper_edge) return "upper_edge";
  const bool normal = point.cdf[static_cast<int>(method::normal)].available();
  const bool saddle = point.cdf[static_cast<int>(method::saddlepoint)].available();
  return normal && saddle ? "both" : normal ? "normal_only" : saddle ? "saddle_only" : "neither";
}

int64_t method_result::unavailable_shifts() const {
  int64_t total = 0;
  for (const int64_t count : unavailable) total += count;
  return total;
}

namespace {

std::string unavailable_list(const method_result& m, const char* between, const char* before_count,
                             const char* (*name)(unavailable_reason)) {
  std::string text;
  for (int r = 0; r < reason_count; ++r) {
    if (m.unavailable[r] == 0) continue;
    if (!text.empty()) text += between;
    text += std::string(name(static_cast<unavailable_reason>(r))) + before_count + std::to_string(m.unavailable[r]);
  }
  return text;
}

}  // namespace

std::string unavailable_names(const method_result& m) { return unavailable_list(m, ";", ":", reason_name); }
std::string unavailable_words(const method_result& m) { return unavailable_list(m, ", ", " ", reason_text); }

double effect_percent(double shift) { return (std::exp(-shift) - 1.0) * 100.0; }

bool is_test_code(std::string_view code) { return ::is_test_code(code); }

namespace {
// The shortest "%.*g" that reads back as x: 0.1 is "0.1", not 0.10000000000000001.
std::string shortest_number(double x) {
  char buffer[64];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, x);
    if (std::strtod(buffer, nullptr) == x) break;
  }
  return buffer;
}
}  // namespace

std::string test_name(const options& opts) {
  if (opts.test != "fh") return opts.test;
  return "fh(" + shortest_number(opts.rho) + "," + shortest_number(opts.gamma) + ")";
}

bool result::finished() const {
  return end == outcome::finished || end == outcome::lower_support_stop || end == outcome::upper_support_stop;
}

std::string observations_problem(const observations& data, bool zero_time_allowed, bool classic_capacity) {
  const size_t n = data.time.size();
  if (data.status.size() != n || data.group.size() != n) {
    return "time, status and group have different lengths";
  }
  if (!data.stratum.empty() && data.stratum.size() != n) return "stratum has a different length";
  if (n == 0) return "there are no records";
  if (classic_capacity && n > static_cast<size_t>(largest_sample)) {
    return "there are " + std::to_string(n) + " records; at most " + std::to_string(largest_sample) +
           " are accepted";
  }
  for (size_t i = 0; i < n; ++i) {
    const std::string record = "record " + std::to_string(i + 1) + ": ";
    if (!std::isfinite(data.time[i]) || !(data.time[i] > 0.0 || (zero_time_allowed && data.time[i] == 0.0))) {
      return record + "time " + value_text(data.time[i]) +
             (zero_time_allowed ? " is not a finite number of 0 or more" : " is not a positive finite number");
    }
    if (data.status[i] != 0.0 && data.status[i] != 1.0) {
      return record + "status " + value_text(data.status[i]) + " is neither 0 nor 1";
    }
    if (data.group[i] != 0.0 && data.group[i] != 1.0) {
      return record + "group " + value_text(data.group[i]) + " is neither 0 nor 1";
    }
    if (!data.stratum.empty() && data.stratum[i] < 0) {
      return record + "stratum " + std::to_string(data.stratum[i]) + " is negative";
    }
  }
  const size_t treated = static_cast<size_t>(std::count(data.group.begin(), data.group.end(), 1.0));
  if (treated == 0 || treated == n) {
    return std::string(treated == 0 ? "no record has" : "every record has") +
           " group 1; both groups need at least one record";
  }
  return {};
}

result analyse(const observations& data, const options& opts) {
  result out;
  out.test = test_name(opts);
  out.level = opts.level;
  out.alternative = opts.alternative;
  if (opts.test == "fh") {
    out.rho = opts.rho;
    out.gamma = opts.gamma;
  }
  for (int m = 0; m < method_count; ++m) out.methods[m].which = static_cast<method>(m);
  const bool fh = opts.test == "fh" && opts.rules == rule_set::command_line;
  if (!is_test_code(opts.test) && !fh) {
    out.end = outcome::bad_input;
    out.message = "'" + opts.test + "' is not a test; give lgr, gwl, ghn, twr or flh" +
                  (opts.rules == rule_set::command_line ? " or fh" : "");
    return out;
  }
  if (fh && !(std::isfinite(opts.rho) && opts.rho >= 0.0 && std::isfinite(opts.gamma) && opts.gamma >= 0.0)) {
    out.end = outcome::bad_input;
    out.message = "fh's rho and gamma must be finite numbers of 0 or more (rho " + value_text(opts.rho) +
                  ", gamma " + value_text(opts.gamma) + ")";
    return out;
  }
  const bool risk_set_steps = opts.rules == rule_set::command_line && !opts.classic_arithmetic;
  const std::string problem = observations_problem(data, risk_set_steps, opts.rules == rule_set::classic);
  if (!problem.empty()) {
    out.end = outcome::bad_input;
    out.message = problem;
    return out;
  }
  if (!(opts.level > 0.0 && opts.level < 1.0)) {
    out.end = outcome::bad_input;
    out.message = "the level " + value_text(opts.level) + " is not between 0 and 1";
    return out;
  }
  if (opts.rules == rule_set::classic && (opts.level != 0.95 || opts.alternative != alternative_kind::two_sided)) {
    out.end = outcome::bad_input;
    out.message = "the classic rules are two-sided at the 95 % level";
    return out;
  }
  if (!data.stratum.empty() && opts.rules == rule_set::classic) {
    out.end = outcome::bad_input;
    out.message = "the classic rules have no strata";
    return out;
  }
  run_context run;
  if (!prepare(run, data, opts, out)) return out;
  out.n = run.n;
  out.n1 = run.n1;

  search_options search_opts;
  search_opts.refuse_zero_t_hat = opts.rules == rule_set::classic;
  search_opts.threads = opts.threads;
  search_opts.full_grid_records = opts.full_grid_records;
  search_opts.keep_curve = opts.keep_curve;
  // The coarse bracket stays within the widest grid (one unit beyond each step).
  if (opts.rules == rule_set::command_line) search_opts.farthest_shift = widest_bracket / 2.0 - 1.0;
  search_opts.progress = opts.progress;
  search_result coarse;
  const search_end coarse_end = coarse_search(run, search_opts, coarse);
  if (coarse_end != search_end::interval) {
    out.end = outcome_of(coarse_end);
    out.message = coarse.unavailable_message;
    if (coarse_end == search_end::length_error) out.error = sort_length_error(run.n);
    out.newton_iterations = coarse.newton_iterations;
    return out;
  }
  if (opts.rules == rule_set::command_line) {
    command_line_search(run, search_opts, opts, coarse, out);
    return out;
  }

  search_result& search = coarse;
  const search_end end = fine_grid(run, search_opts, search);
  out.end = outcome_of(end);
  if (end == search_end::length_error) out.error = sort_length_error(run.n);
  copy_grid_facts(run, search, out);
  if (!out.notices.empty() && !run.stratified()) out.mid_p = mid_p_value(run.n, run.n1);
  out.crossings = {record_of(run.normal_025), record_of(run.normal_975), record_of(run.saddle_025),
                   record_of(run.saddle_975)};
  if (opts.keep_curve && end == search_end::interval) keep_curve(run, {}, out);
  return out;
}

}  // namespace wlrci
