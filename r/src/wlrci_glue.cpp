// The R package's one way into the library: wlrci::analyse once per test with
// the command line's rules, each result turned into the command line's CSV rows
// (the library's column table), one record per method, the facts of the search,
// the library's summary lines and, on request, the grid; and the tables for
// people over all tests. Values that do not exist are NA; open ends keep the
// library's -100 / Inf effects and +-Inf shifts. The words are the library's.
#include <Rcpp.h>

#include <cmath>
#include <string>
#include <vector>

#include "wlrci.h"

namespace {

double or_na(const std::optional<double>& x) { return x ? *x : NA_REAL; }

// The command line's CSV columns of a test's rows, as R vectors: numbers (NA
// where missing) and counts as doubles, text as character (empty where missing).
Rcpp::List rows_frame(const wlrci::result& r) {
  const std::vector<wlrci::result_row> rows = wlrci::result_rows(r);
  // Rcpp::DataFrame::create takes at most 20 columns: build the list by name.
  Rcpp::List out;
  for (const wlrci::column& column : wlrci::result_columns()) {
    if (!(column.places & wlrci::in_csv)) continue;
    if (column.type == wlrci::column_type::text) {
      std::vector<std::string> values;
      for (const wlrci::result_row& row : rows) values.push_back(column.get(row).text);
      out[column.name] = values;
    } else {
      std::vector<double> values;
      for (const wlrci::result_row& row : rows) {
        const wlrci::cell value = column.get(row);
        values.push_back(value.missing ? NA_REAL : value.number);
      }
      out[column.name] = values;
    }
  }
  return out;
}

// One row per reported method: the facts beyond the interval rows (the library's
// reasons, counts, flags of the relabelling check).
struct method_columns {
  std::vector<std::string> test, approximation, refusal, p_value_why, from_reason, to_reason, estimate_reason,
      unavailable_words;
  std::vector<int> computed, several_crossings, lattice, from_flagged, to_flagged, estimate_flagged, automatic;
  std::vector<double> cdf_at_zero, p_value, centre_shifts, exact_tail_shifts, exact_shifts, lattice_step, lattice_bound,
      estimate_method_cdf, estimated_seconds;

  void add(const wlrci::result& r, const wlrci::method_result& m) {
    test.push_back(r.test);
    approximation.push_back(wlrci::method_name(m.which));
    computed.push_back(m.computed);
    refusal.push_back(m.refusal.message);
    // exact = NA: the library chose (automatic) and estimated the cost on one thread.
    automatic.push_back(m.which == wlrci::method::exact && m.automatic);
    estimated_seconds.push_back(m.which == wlrci::method::exact && m.automatic ? m.estimated_seconds : NA_REAL);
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
    out["automatic"] = Rcpp::LogicalVector(automatic.begin(), automatic.end());
    out["estimated_seconds"] = estimated_seconds;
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
                     Rcpp::IntegerVector stratum, Rcpp::CharacterVector tests, int threads, std::string exact,
                     bool classic, double check, double seed, bool keep_curve, double rho, double gamma,
                     double level = 0.95, std::string alternative = "two-sided") {
  wlrci::observations data;
  data.time.assign(time.begin(), time.end());
  data.status.assign(status.begin(), status.end());
  data.group.assign(group.begin(), group.end());
  data.stratum.assign(stratum.begin(), stratum.end());

  wlrci::options opts;
  opts.rules = wlrci::rule_set::command_line;
  opts.threads = threads;
  opts.exact = exact == "always" ? wlrci::exact_use::always
              : exact == "never" ? wlrci::exact_use::never
                                 : wlrci::exact_use::automatic;
  opts.classic_arithmetic = classic;
  opts.check = static_cast<int64_t>(check);
  opts.seed = static_cast<uint64_t>(seed);
  opts.keep_curve = keep_curve;
  opts.level = level;
  opts.alternative = alternative == "less"      ? wlrci::alternative_kind::less
                     : alternative == "greater" ? wlrci::alternative_kind::greater
                                                : wlrci::alternative_kind::two_sided;
  opts.rho = rho;
  opts.gamma = gamma;

  std::vector<wlrci::result> results;
  results.reserve(static_cast<size_t>(tests.size()));
  Rcpp::List fits(tests.size());
  for (R_xlen_t t = 0; t < tests.size(); ++t) {
    opts.test = Rcpp::as<std::string>(tests[t]);
    const wlrci::result& r = results.emplace_back(wlrci::analyse(data, opts));

    method_columns methods;
    for (const wlrci::method_result* m : wlrci::reported_methods(r)) methods.add(r, *m);

    // Rcpp::List::create takes at most 20 elements: the facts by name.
    Rcpp::List facts;
    facts["test"] = r.test;
    facts["end"] = wlrci::outcome_name(r.end);
    facts["message"] = r.message;
    facts["degenerate"] = r.degenerate;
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
    facts["lower_edge_points"] = static_cast<double>(wlrci::edge_points(r, true));
    facts["upper_edge_points"] = static_cast<double>(wlrci::edge_points(r, false));
    facts["mid_p"] = r.notices.empty() ? NA_REAL : static_cast<double>(r.mid_p);
    facts["rows"] = rows_frame(r);
    // Each method's rejected grid stretches inside its interval (the hull).
    std::vector<std::string> gap_method;
    std::vector<double> low_shift, high_shift, low_percent, high_percent;
    for (const wlrci::method_result* m : wlrci::reported_methods(r)) {
      for (const wlrci::interval_gap& g : m->gaps) {
        gap_method.push_back(wlrci::method_name(m->which));
        low_shift.push_back(g.low_shift);
        high_shift.push_back(g.high_shift);
        low_percent.push_back(g.low_percent);
        high_percent.push_back(g.high_percent);
      }
    }
    facts["gaps"] = Rcpp::DataFrame::create(
        Rcpp::Named("test") = std::vector<std::string>(gap_method.size(), r.test),
        Rcpp::Named("approximation") = gap_method, Rcpp::Named("low_shift") = low_shift,
        Rcpp::Named("high_shift") = high_shift, Rcpp::Named("low_percent") = low_percent,
        Rcpp::Named("high_percent") = high_percent, Rcpp::Named("stringsAsFactors") = false);
    facts["methods"] = methods.frame();
    facts["lines"] = wlrci::summary_lines(r);
    facts["notes"] = wlrci::further_notes(r);
    facts["curve"] = keep_curve ? Rcpp::RObject(curve_frame(r)) : Rcpp::RObject(R_NilValue);
    fits[t] = facts;
  }
  // The tables for people over every test, as the command line prints them.
  std::vector<const wlrci::result*> shown;
  for (const wlrci::result& r : results) shown.push_back(&r);
  return Rcpp::List::create(Rcpp::Named("tests") = fits,
                            Rcpp::Named("table_text") = wlrci::interval_table_text(shown),
                            Rcpp::Named("check_text") = wlrci::check_table_text(shown),
                            Rcpp::Named("run_lines") = wlrci::run_summary_lines(shown));
}

// [[Rcpp::export]]
int wlrci_largest_sample() { return wlrci::largest_sample; }
