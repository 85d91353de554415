// The R package's one way into the library: wlrci::analyse once per test with
// the command line's rules, each result turned into the command line's CSV rows
// (four per test, six with the exact method), one record per method, the facts
// of the search and, on request, the grid. Values that do not exist are NA; open ends keep the
// library's -100 / Inf effects and +-Inf shifts.
#include <Rcpp.h>

#include <cmath>
#include <string>
#include <vector>

#include "wlrci.h"

namespace {

double or_na(const std::optional<double>& x) { return x ? *x : NA_REAL; }

// The columns of the CSV rows, filled row by row.
struct csv_columns {
  std::vector<std::string> test, approximation, interval, end, from_end, to_end, unavailable_reasons;
  std::vector<double> from_percent, from_cdf, to_percent, to_cdf, from_shift, to_shift, zero_t_hat_shifts,
      lower_edge_points, upper_edge_points, estimate_percent, estimate_shift, p_value, centre_shifts,
      exact_tail_shifts, unavailable_shifts, from_check, from_check_se, to_check, to_check_se, estimate_check, estimate_check_se;

  void add(const wlrci::result& r, const wlrci::method_result& m, const char* interval_name,
           const wlrci::interval& iv, int64_t lower_edges, int64_t upper_edges) {
    test.push_back(r.test);
    approximation.push_back(wlrci::method_name(m.which));
    interval.push_back(interval_name);
    const bool from_known = iv.from.kind != wlrci::side_kind::not_found;
    const bool to_known = iv.to.kind != wlrci::side_kind::not_found;
    from_percent.push_back(from_known ? iv.from.percent : NA_REAL);
    from_cdf.push_back(from_known ? or_na(iv.from.cdf) : NA_REAL);
    to_percent.push_back(to_known ? iv.to.percent : NA_REAL);
    to_cdf.push_back(to_known ? or_na(iv.to.cdf) : NA_REAL);
    from_shift.push_back(from_known ? iv.from.shift : NA_REAL);
    to_shift.push_back(to_known ? iv.to.shift : NA_REAL);
    end.push_back(wlrci::outcome_name(r.end));
    zero_t_hat_shifts.push_back(static_cast<double>(r.zero_t_hat_shifts));
    lower_edge_points.push_back(static_cast<double>(lower_edges));
    upper_edge_points.push_back(static_cast<double>(upper_edges));
    from_end.push_back(wlrci::side_kind_name(iv.from.kind));
    to_end.push_back(wlrci::side_kind_name(iv.to.kind));
    estimate_percent.push_back(m.estimate.found ? m.estimate.percent : NA_REAL);
    estimate_shift.push_back(m.estimate.found ? m.estimate.shift : NA_REAL);
    p_value.push_back(or_na(m.p_value));
    centre_shifts.push_back(static_cast<double>(m.centre_shifts));
    exact_tail_shifts.push_back(static_cast<double>(m.exact_tail_shifts));
    unavailable_shifts.push_back(static_cast<double>(m.unavailable_shifts()));
    unavailable_reasons.push_back(wlrci::unavailable_names(m));
    from_check.push_back(iv.from.check.done ? iv.from.check.cdf : NA_REAL);
    from_check_se.push_back(iv.from.check.done ? iv.from.check.se : NA_REAL);
    to_check.push_back(iv.to.check.done ? iv.to.check.cdf : NA_REAL);
    to_check_se.push_back(iv.to.check.done ? iv.to.check.se : NA_REAL);
    estimate_check.push_back(m.estimate.check.done ? m.estimate.check.cdf : NA_REAL);
    estimate_check_se.push_back(m.estimate.check.done ? m.estimate.check.se : NA_REAL);
  }

  Rcpp::List frame() const {
    // Rcpp::DataFrame::create takes at most 20 columns: build the list by name.
    Rcpp::List out;
    out["test"] = test;
    out["approximation"] = approximation;
    out["interval"] = interval;
    out["from_percent"] = from_percent;
    out["from_cdf"] = from_cdf;
    out["to_percent"] = to_percent;
    out["to_cdf"] = to_cdf;
    out["from_shift"] = from_shift;
    out["to_shift"] = to_shift;
    out["end"] = end;
    out["zero_t_hat_shifts"] = zero_t_hat_shifts;
    out["lower_edge_points"] = lower_edge_points;
    out["upper_edge_points"] = upper_edge_points;
    out["from_end"] = from_end;
    out["to_end"] = to_end;
    out["estimate_percent"] = estimate_percent;
    out["estimate_shift"] = estimate_shift;
    out["p_value"] = p_value;
    out["centre_shifts"] = centre_shifts;
    out["exact_tail_shifts"] = exact_tail_shifts;
    out["unavailable_shifts"] = unavailable_shifts;
    out["unavailable_reasons"] = unavailable_reasons;
    out["from_check"] = from_check;
    out["from_check_se"] = from_check_se;
    out["to_check"] = to_check;
    out["to_check_se"] = to_check_se;
    out["estimate_check"] = estimate_check;
    out["estimate_check_se"] = estimate_check_se;
    return out;
  }
};

// One row per reported method: what the print method's notes need beyond the
// interval rows (reasons, counts, flags of the relabelling check).
struct method_columns {
  std::vector<std::string> test, approximation, refusal, p_value_why, from_reason, to_reason, estimate_reason,
      unavailable_words;
  std::vector<int> computed, several_crossings, lattice, from_flagged, to_flagged, estimate_flagged;
  std::vector<double> cdf_at_zero, p_value, centre_shifts, exact_tail_shifts, exact_shifts, lattice_step, lattice_bound,
      estimate_method_cdf;

  void add(const wlrci::result& r, const wlrci::method_result& m) {
    test.push_back(r.test);
    approximation.push_back(wlrci::method_name(m.which));
    computed.push_back(m.computed);
    refusal.push_back(m.refusal);
    cdf_at_zero.push_back(or_na(m.cdf_at_zero));
    p_value.push_back(or_na(m.p_value));
    p_value_why.push_back(m.p_value ? "" : wlrci::reason_text(m.p_value_why));
    from_reason.push_back(m.regular.from.kind == wlrci::side_kind::not_found ? m.regular.from.reason : "");
    to_reason.push_back(m.regular.to.kind == wlrci::side_kind::not_found ? m.regular.to.reason : "");
    estimate_reason.push_back(m.estimate.found ? "" : m.estimate.reason);
    several_crossings.push_back(m.estimate.found && m.estimate.several_crossings);
    unavailable_words.push_back(wlrci::unavailable_words(m));
    centre_shifts.push_back(static_cast<double>(m.centre_shifts));
    exact_tail_shifts.push_back(static_cast<double>(m.exact_tail_shifts));
    exact_shifts.push_back(static_cast<double>(m.exact_shifts));
    lattice.push_back(m.lattice);
    lattice_step.push_back(m.lattice ? m.lattice_step : NA_REAL);
    lattice_bound.push_back(m.lattice ? m.lattice_bound : NA_REAL);
    from_flagged.push_back(m.regular.from.check.done && m.regular.from.check.flagged);
    to_flagged.push_back(m.regular.to.check.done && m.regular.to.check.flagged);
    estimate_flagged.push_back(m.estimate.check.done && m.estimate.check.flagged);
    // The method's own value at its estimate, where the check evaluated it.
    estimate_method_cdf.push_back(or_na(m.estimate.check.method_cdf));
  }

  Rcpp::List frame() const {
    Rcpp::List out;
    out["test"] = test;
    out["approximation"] = approximation;
    out["computed"] = Rcpp::LogicalVector(computed.begin(), computed.end());
    out["refusal"] = refusal;
    out["cdf_at_zero"] = cdf_at_zero;
    out["p_value"] = p_value;
    out["p_value_why"] = p_value_why;
    out["from_reason"] = from_reason;
    out["to_reason"] = to_reason;
    out["estimate_reason"] = estimate_reason;
    out["several_crossings"] = Rcpp::LogicalVector(several_crossings.begin(), several_crossings.end());
    out["unavailable_words"] = unavailable_words;
    out["centre_shifts"] = centre_shifts;
    out["exact_tail_shifts"] = exact_tail_shifts;
    out["exact_shifts"] = exact_shifts;
    out["lattice"] = Rcpp::LogicalVector(lattice.begin(), lattice.end());
    out["lattice_step"] = lattice_step;
    out["lattice_bound"] = lattice_bound;
    out["from_flagged"] = Rcpp::LogicalVector(from_flagged.begin(), from_flagged.end());
    out["to_flagged"] = Rcpp::LogicalVector(to_flagged.begin(), to_flagged.end());
    out["estimate_flagged"] = Rcpp::LogicalVector(estimate_flagged.begin(), estimate_flagged.end());
    out["estimate_method_cdf"] = estimate_method_cdf;
    return out;
  }
};

// Why a method has no interval end, an estimate or a p-value: one row per fact.
struct note_columns {
  std::vector<std::string> approximation, what, reason;
  void add(const char* method, std::string what_text, std::string why) {
    if (why.empty()) return;
    approximation.push_back(method);
    what.push_back(std::move(what_text));
    reason.push_back(std::move(why));
  }
  Rcpp::List frame() const {
    return Rcpp::List::create(Rcpp::Named("approximation") = approximation, Rcpp::Named("what") = what,
                              Rcpp::Named("reason") = reason);
  }
};

Rcpp::List curve_frame(const wlrci::result& r) {
  const size_t size = r.curve.size();
  std::vector<double> shift(size), percent(size), cdf[wlrci::method_count];
  std::vector<std::string> available(size);
  for (auto& column : cdf) column.resize(size);
  for (size_t i = 0; i < size; ++i) {
    const wlrci::curve_point& p = r.curve[i];
    shift[i] = p.shift;
    percent[i] = p.percent;
    for (int m = 0; m < wlrci::method_count; ++m) {
      // An edge point has no approximation, whatever its values say.
      const bool shown = p.kind == wlrci::point_kind::regular && p.cdf[m].available();
      cdf[m][i] = shown ? p.cdf[m].cdf : NA_REAL;
    }
    available[i] = wlrci::availability_name(p);
  }
  return Rcpp::List::create(Rcpp::Named("test") = std::vector<std::string>(size, r.test),
                            Rcpp::Named("shift") = shift, Rcpp::Named("effect_percent") = percent,
                            Rcpp::Named("normal_cdf") = cdf[0], Rcpp::Named("saddle_cdf") = cdf[1],
                            Rcpp::Named("exact_cdf") = cdf[2], Rcpp::Named("availability") = available);
}

}  // namespace

// [[Rcpp::export]]
Rcpp::List wlrci_fit(Rcpp::NumericVector time, Rcpp::NumericVector status, Rcpp::NumericVector group,
                     Rcpp::IntegerVector stratum, Rcpp::CharacterVector tests, int threads, bool exact,
                     double check, double seed, bool keep_curve) {
  wlrci::observations data;
  data.time.assign(time.begin(), time.end());
  data.status.assign(status.begin(), status.end());
  data.group.assign(group.begin(), group.end());
  data.stratum.assign(stratum.begin(), stratum.end());

  wlrci::options opts;
  opts.rules = wlrci::rule_set::command_line;
  opts.threads = threads;
  opts.exact = exact;
  opts.check = static_cast<int64_t>(check);
  opts.seed = static_cast<uint64_t>(seed);
  opts.keep_curve = keep_curve;

  Rcpp::List out(tests.size());
  for (R_xlen_t t = 0; t < tests.size(); ++t) {
    opts.test = Rcpp::as<std::string>(tests[t]);
    const wlrci::result r = wlrci::analyse(data, opts);

    int64_t lower_edges = 0, upper_edges = 0;
    for (const wlrci::edge_notice& notice : r.notices) (notice.lower ? lower_edges : upper_edges)++;

    csv_columns rows;
    method_columns methods;
    note_columns notes;
    // The command line's methods: normal and saddlepoint, and exact where it was
    // computed or refused.
    const wlrci::method_result& exact_result = r.methods[static_cast<int>(wlrci::method::exact)];
    const int reported = exact_result.computed || !exact_result.refusal.empty() ? wlrci::method_count : 2;
    for (int m = 0; m < reported; ++m) {
      const wlrci::method_result& mr = r.methods[m];
      const char* name = wlrci::method_name(mr.which);
      methods.add(r, mr);
      rows.add(r, mr, "conservative", mr.conservative, lower_edges, upper_edges);
      rows.add(r, mr, "regular", mr.regular, lower_edges, upper_edges);
      notes.add(name, "method", mr.refusal);
      if (!mr.computed) continue;
      const std::pair<const char*, const wlrci::interval*> intervals[] = {{"conservative", &mr.conservative},
                                                                          {"regular", &mr.regular}};
      for (const auto& [label, iv] : intervals) {
        notes.add(name, std::string(label) + " from", iv->from.reason);
        notes.add(name, std::string(label) + " to", iv->to.reason);
      }
      notes.add(name, "estimate", mr.estimate.found ? std::string() : mr.estimate.reason);
      if (mr.estimate.several_crossings) notes.add(name, "estimate", "several crossings of 0.5: their midpoint");
      if (!mr.p_value && mr.p_value_why != wlrci::unavailable_reason::none) {
        notes.add(name, "p_value", wlrci::reason_text(mr.p_value_why));
      }
      if (mr.lattice) {
        notes.add(name, "lattice",
                  "scores rounded to a lattice of step " + std::to_string(mr.lattice_step) + " (bound " +
                      std::to_string(mr.lattice_bound) + ")");
      }
    }

    // Rcpp::List::create takes at most 20 elements: the facts by name.
    Rcpp::List facts;
    facts["test"] = r.test;
    facts["end"] = wlrci::outcome_name(r.end);
    facts["message"] = r.message;
    facts["finished"] = r.finished();
    facts["grid"] = r.methods[0].computed;
    facts["n"] = r.n;
    facts["n1"] = r.n1;
    facts["strata"] = r.strata;
    facts["strata_without_contrast"] = r.strata_without_contrast;
    facts["delta_lo"] = r.delta_lo;
    facts["delta_hi"] = r.delta_hi;
    facts["grid_points"] = static_cast<double>(r.grid_points);
    facts["newton_iterations"] = static_cast<double>(r.newton_iterations);
    facts["zero_t_hat_shifts"] = static_cast<double>(r.zero_t_hat_shifts);
    facts["lower_edge_points"] = static_cast<double>(lower_edges);
    facts["upper_edge_points"] = static_cast<double>(upper_edges);
    facts["mid_p"] = r.notices.empty() ? NA_REAL : static_cast<double>(r.mid_p);
    facts["rows"] = rows.frame();
    facts["methods"] = methods.frame();
    facts["notes"] = notes.frame();
    facts["curve"] = keep_curve ? Rcpp::RObject(curve_frame(r)) : Rcpp::RObject(R_NilValue);
    out[t] = facts;
  }
  return out;
}

// [[Rcpp::export]]
int wlrci_largest_sample() { return wlrci::largest_sample; }
