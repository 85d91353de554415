// The facts of a test's run (sample, strata, bracket, grid, options, words) and
// of each reported method (p-value, refusals, counts, flags of the check), one
// table each: the R and Python packages hand them over entry by entry, and
// JSON writes the run facts it places in a test's record, so that each fact is
// named, described and read once.
#include "wlrci.h"

namespace wlrci {

namespace {

// A plain double is always present, whatever it holds; a fact that may be absent needs the
// optional overload or missing().
fact_value number(double x) {
  fact_value v;
  v.number = x;
  return v;
}
// An optional picks this overload, so a getter passes rho or a p-value as it stands and an empty
// one becomes a missing fact.
fact_value number(const std::optional<double>& x) {
  fact_value v;
  v.missing = !x.has_value();
  if (x) v.number = *x;
  return v;
}
// For getters that decide for themselves that a value has no meaning, such as the lattice's step
// without a lattice.
fact_value missing() {
  fact_value v;
  v.missing = true;
  return v;
}
// Integers share the number member with everything else numeric, exact up to 2^53; whether a
// reader should show a whole number comes from the fact's type.
fact_value whole(int64_t x) { return number(static_cast<double>(x)); }
// Yes and no are 1 and 0 in number, never missing, so a flag that cannot apply reads as no.
fact_value flag(bool x) { return number(x ? 1.0 : 0.0); }
// Empty text is a present value. The facts described as "or empty" rest on this: they give an
// empty string where there is nothing to say, not a missing fact.
fact_value text(std::string words) {
  fact_value v;
  v.text = std::move(words);
  return v;
}
// An empty list is present as well, and means that there are no lines.
fact_value lines(std::vector<std::string> all) {
  fact_value v;
  v.lines = std::move(all);
  return v;
}

bool has_grid(const result& r) { return r.methods[static_cast<int>(method::normal)].computed; }
bool stratified(const result& r) { return r.strata > 1 || r.strata_without_contrast > 0; }
bool has_notices(const result& r) { return !r.notices.empty(); }
bool is_fh(const result& r) { return r.rho.has_value(); }
bool has_message(const result& r) { return !r.message.empty(); }
bool has_reason(const result& r) { return r.reason != failure::none; }
bool is_degenerate(const result& r) { return !r.degenerate.empty(); }
bool has_first(const result& r) { return !r.first.line.empty(); }
bool conventional(const result& r) { return r.exact_p == exact_p_kind::conventional; }
fact_value method_text(const std::optional<method>& m) { return text(m ? method_name(*m) : ""); }

using run_t = const result&;

const std::vector<run_fact> facts = {
    {"test", "the test as the outputs name it: lgr, gwl, ghn, twr, flh, or fh(rho,gamma)", fact_type::text,
     json_head, nullptr, nullptr, [](run_t r) { return text(r.test); }},
    {"rho", "fh's exponent of S(t-) in the weight (fh only)", fact_type::number, json_head, nullptr, is_fh,
     [](run_t r) { return number(r.rho); }},
    {"gamma", "fh's exponent of 1 - S(t-) in the weight (fh only)", fact_type::number, json_head, nullptr, is_fh,
     [](run_t r) { return number(r.gamma); }},
    {"end", "how the search ended: finished, bad_input, no_interval, ...", fact_type::text, json_head, nullptr,
     nullptr, [](run_t r) { return text(outcome_name(r.end)); }},
    {"reason", "why the test gave no answer, for code to decide by: none, bad_time, one_group, out_of_memory, ...",
     fact_type::text, json_head, nullptr, has_reason, [](run_t r) { return text(failure_name(r.reason)); }},
    {"finished", "at least one method has an interval", fact_type::flag, json_head, nullptr, nullptr,
     [](run_t r) { return flag(r.finished()); }},
    {"summary_lines", "the lines under the table for people", fact_type::lines, json_head, "summary", nullptr,
     [](run_t r) { return lines(summary_lines(r)); }},
    {"zero_t_hat_shifts", "grid shifts at which t_hat was 0", fact_type::count, json_head, nullptr, nullptr,
     [](run_t r) { return whole(r.zero_t_hat_shifts); }},
    {"lower_edge_points", "grid points at the lower edge of the score sum's support", fact_type::count, json_head,
     nullptr, nullptr, [](run_t r) { return whole(edge_points(r, true)); }},
    {"upper_edge_points", "grid points at the upper edge of the score sum's support", fact_type::count, json_head,
     nullptr, nullptr, [](run_t r) { return whole(edge_points(r, false)); }},
    {"strata", "strata with both groups", fact_type::integer, json_tail, nullptr, stratified,
     [](run_t r) { return whole(r.strata); }},
    {"strata_without_contrast", "strata without both groups (left out)", fact_type::integer, json_tail,
     "strata_without_both_groups", stratified, [](run_t r) { return whole(r.strata_without_contrast); }},
    {"delta_lo", "the grid's lowest shift", fact_type::number, json_tail, "bracket/delta_lo", has_grid,
     [](run_t r) { return number(r.delta_lo); }},
    {"delta_hi", "the grid's highest shift", fact_type::number, json_tail, "bracket/delta_hi", has_grid,
     [](run_t r) { return number(r.delta_hi); }},
    {"grid_points", "grid points evaluated (every point of the 0.001 grid across the bracket but in a large sample's scan)", fact_type::count, json_tail, nullptr, has_grid,
     [](run_t r) { return whole(r.grid_points); }},
    {"mid_p", "0.5 / C(n, n1) in single precision, where the score sum met an edge of its support",
     fact_type::number, json_tail, nullptr, has_notices,
     [](run_t r) { return r.notices.empty() ? missing() : number(static_cast<double>(r.mid_p)); }},
    {"message", "why the test did not run (bad input, no interval), or empty", fact_type::text, json_tail, nullptr,
     has_message, [](run_t r) { return text(r.message); }},
    {"degenerate", "what degenerate data cannot tell, or empty", fact_type::text, json_tail, nullptr,
     is_degenerate, [](run_t r) { return text(r.degenerate); }},
    {"first_interval", "the method whose interval to read first (chosen by the data: see first_reading), or empty",
     fact_type::text, json_tail, nullptr, has_first, [](run_t r) { return method_text(r.first.interval); }},
    {"first_p_value", "the method whose p-value to read first, or empty", fact_type::text, json_tail, nullptr,
     has_first, [](run_t r) { return method_text(r.first.p_value); }},
    {"first_reading", "which methods to read first and why, in words", fact_type::text, json_tail, nullptr,
     has_first, [](run_t r) { return text(r.first.line); }},
    {"exact_p", "the exact method's p-value and the test its intervals invert: mid or conventional",
     fact_type::text, json_tail, nullptr, conventional, [](run_t r) { return text(exact_p_name(r.exact_p)); }},
    {"censored", "records compared that are censored", fact_type::integer, 0, nullptr, nullptr,
     [](run_t r) { return whole(r.censored); }},
    {"grid", "the grid was evaluated (the normal method was computed)", fact_type::flag, 0, nullptr, nullptr,
     [](run_t r) { return flag(has_grid(r)); }},
    {"n", "records", fact_type::integer, 0, nullptr, nullptr, [](run_t r) { return whole(r.n); }},
    {"n1", "records in group 1 (treated)", fact_type::integer, 0, nullptr, nullptr,
     [](run_t r) { return whole(r.n1); }},
    {"newton_iterations", "the saddlepoint solver's Newton iterations over the grid", fact_type::count, 0, nullptr,
     nullptr, [](run_t r) { return whole(r.newton_iterations); }},
    {"level", "the confidence level", fact_type::number, 0, nullptr, nullptr,
     [](run_t r) { return number(r.level); }},
    {"alternative", "two-sided, less or greater (for the time ratio)", fact_type::text, 0, nullptr, nullptr,
     [](run_t r) { return text(alternative_name(r.alternative)); }},
    {"further_notes", "what the summary lines leave unsaid, one line each", fact_type::lines, 0, nullptr, nullptr,
     [](run_t r) { return lines(further_notes(r)); }},
};

using method_t = const method_result&;

// The automatic choice's cost estimate belongs to the exact method alone.
bool chose(method_t m) { return m.which == method::exact && m.automatic; }

const std::vector<method_fact> method_list = {
    {"test", "the test", fact_type::text, [](run_t r, method_t) { return text(r.test); }},
    {"approximation", "the method: normal, saddlepoint or exact", fact_type::text,
     [](run_t, method_t m) { return text(method_name(m.which)); }},
    {"computed", "asked for and not refused", fact_type::flag, [](run_t, method_t m) { return flag(m.computed); }},
    {"refusal", "why it was not computed, or empty", fact_type::text,
     [](run_t, method_t m) { return text(m.refusal.message); }},
    {"automatic", "exact: chosen or left out by its estimated cost (exact auto)", fact_type::flag,
     [](run_t, method_t m) { return flag(chose(m)); }},
    {"estimated_seconds", "exact auto: its estimated cost on one thread", fact_type::number,
     [](run_t, method_t m) { return chose(m) ? number(m.estimated_seconds) : missing(); }},
    {"cdf_at_zero", "the distribution function at shift 0", fact_type::number,
     [](run_t, method_t m) { return number(m.cdf_at_zero); }},
    {"p_value", "the p-value for no effect", fact_type::number, [](run_t, method_t m) { return number(m.p_value); }},
    {"log_p_value", "the p-value's natural log (it holds a p-value below the double range)", fact_type::number,
     [](run_t, method_t m) { return number(m.log_p_value); }},
    {"p_value_why", "why there is no p-value, or empty", fact_type::text,
     [](run_t, method_t m) { return text(m.p_value ? "" : reason_text(m.p_value_why)); }},
    {"from_reason", "why the regular interval's lower end was not found or not determined, or empty",
     fact_type::text, [](run_t, method_t m) { return text(m.regular.from.has_end() ? "" : m.regular.from.reason); }},
    {"to_reason", "why its upper end was not found or not determined, or empty", fact_type::text,
     [](run_t, method_t m) { return text(m.regular.to.has_end() ? "" : m.regular.to.reason); }},
    {"not_determined", "an end of its intervals lies next to grid shifts without a value: not the method to read",
     fact_type::flag, [](run_t, method_t m) { return flag(m.not_determined); }},
    {"estimate_reason", "why there is no estimate, or empty", fact_type::text,
     [](run_t, method_t m) { return text(m.estimate.found ? "" : m.estimate.reason); }},
    {"estimate_percent", "the estimate as an effect in percent (the regular and conservative rows')",
     fact_type::number, [](run_t, method_t m) { return m.estimate.found ? number(m.estimate.percent) : missing(); }},
    {"estimate_shift", "the estimate's shift", fact_type::number,
     [](run_t, method_t m) { return m.estimate.found ? number(m.estimate.shift) : missing(); }},
    {"precise_estimate_percent", "the precise estimate as an effect in percent", fact_type::number,
     [](run_t, method_t m) {
       return m.precise_estimate.found ? number(m.precise_estimate.percent) : missing();
     }},
    {"precise_estimate_shift", "the precise estimate's shift", fact_type::number,
     [](run_t, method_t m) { return m.precise_estimate.found ? number(m.precise_estimate.shift) : missing(); }},
    {"several_crossings", "the function crosses 0.5 more than once", fact_type::flag,
     [](run_t, method_t m) { return flag(m.estimate.found && m.estimate.several_crossings); }},
    {"unavailable_words", "grid shifts without a value by reason, in words", fact_type::text,
     [](run_t, method_t m) { return text(unavailable_words(m)); }},
    {"centre_shifts", "grid shifts where the tail formula's expansion around the centre was used", fact_type::count,
     [](run_t, method_t m) { return whole(m.centre_shifts); }},
    {"exact_tail_shifts", "grid shifts where the saddlepoint's tails were counted exactly", fact_type::count,
     [](run_t, method_t m) { return whole(m.exact_tail_shifts); }},
    {"strata_law", "saddlepoint: the strata's convolved exact law stood in for the formula where cheap",
     fact_type::flag, [](run_t, method_t m) { return flag(m.strata_law); }},
    {"unavailable_shifts", "grid shifts without a value (unavailable_words by reason)", fact_type::count,
     [](run_t, method_t m) { return whole(m.unavailable_shifts()); }},
    {"exact_shifts", "exact: the orders of the sample counted", fact_type::count,
     [](run_t, method_t m) { return whole(m.exact_shifts); }},
    {"lattice", "exact: the scores were rounded to a lattice", fact_type::flag,
     [](run_t, method_t m) { return flag(m.lattice); }},
    {"lattice_step", "the lattice's step", fact_type::number,
     [](run_t, method_t m) { return m.lattice ? number(m.lattice_step) : missing(); }},
    {"lattice_bound", "the bound of the lattice's rounding on the distribution function", fact_type::number,
     [](run_t, method_t m) { return m.lattice ? number(m.lattice_bound) : missing(); }},
    {"from_flagged",
     "the check at the regular lower end differs by more than four standard errors or lies on the wrong side of its "
     "level by more than one",
     fact_type::flag, [](run_t, method_t m) { return flag(m.regular.from.check.done && m.regular.from.check.flagged); }},
    {"to_flagged", "... at the regular upper end", fact_type::flag,
     [](run_t, method_t m) { return flag(m.regular.to.check.done && m.regular.to.check.flagged); }},
    {"estimate_flagged", "... at the estimate", fact_type::flag,
     [](run_t, method_t m) { return flag(m.estimate.check.done && m.estimate.check.flagged); }},
    {"estimate_check", "the relabellings' distribution function at the estimate, where checked", fact_type::number,
     [](run_t, method_t m) { return m.estimate.check.done ? number(m.estimate.check.cdf) : missing(); }},
    {"estimate_check_se", "its standard error", fact_type::number,
     [](run_t, method_t m) { return m.estimate.check.done ? number(m.estimate.check.se) : missing(); }},
    {"estimate_method_cdf", "the method's own value at its estimate, where the check evaluated it",
     fact_type::number, [](run_t, method_t m) { return number(m.estimate.check.method_cdf); }},
};

}  // namespace

// Hands out the one constant list, in the order written above; references to its entries stay
// good. Like the results table's columns it is filled during static initialisation and must not be
// read before that.
const std::vector<run_fact>& run_facts() { return facts; }
// The same holds here. A getter from this list needs the run that the method belongs to, since the
// method alone does not know its test's name.
const std::vector<method_fact>& method_facts() { return method_list; }

}  // namespace wlrci
