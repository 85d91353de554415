// The R package's one way into the library: wlrci::analyse once per test with
// the command line's rules, each result turned into the library's tables: the
// command line's CSV rows (its column table), the run facts and one record per
// reported method (its fact tables), with the gaps and, on request, the grid;
// and the tables for people over all tests. Values that do not exist are NA;
// open ends keep the library's -100 / Inf effects and +-Inf shifts. The words
// are the library's.
#include <Rcpp.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "wlrci.h"

namespace {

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

// A fact as R holds it: a number (NA where missing), an integer, a count as
// a double, a text, a logical or a character vector of lines.
Rcpp::RObject fact_object(wlrci::fact_type type, const wlrci::fact_value& value) {
  switch (type) {
    case wlrci::fact_type::number: return Rcpp::wrap(value.missing ? NA_REAL : value.number);
    case wlrci::fact_type::integer: return Rcpp::wrap(static_cast<int>(value.number));
    case wlrci::fact_type::count: return Rcpp::wrap(value.number);
    case wlrci::fact_type::text: return Rcpp::wrap(value.text);
    case wlrci::fact_type::flag: return Rcpp::wrap(value.number != 0.0);
    case wlrci::fact_type::lines: return Rcpp::wrap(value.lines);
  }
  return R_NilValue;
}

// One row per reported method of the library's method facts, as columns.
Rcpp::List methods_frame(const wlrci::result& r) {
  const std::vector<const wlrci::method_result*> methods = wlrci::reported_methods(r);
  Rcpp::List out;
  for (const wlrci::method_fact& fact : wlrci::method_facts()) {
    std::vector<wlrci::fact_value> values;
    for (const wlrci::method_result* m : methods) values.push_back(fact.get(r, *m));
    switch (fact.type) {
      case wlrci::fact_type::text: {
        std::vector<std::string> column;
        for (const wlrci::fact_value& v : values) column.push_back(v.text);
        out[fact.name] = column;
        break;
      }
      case wlrci::fact_type::flag: {
        Rcpp::LogicalVector column(values.size());
        for (size_t i = 0; i < values.size(); ++i) column[i] = values[i].number != 0.0;
        out[fact.name] = column;
        break;
      }
      case wlrci::fact_type::integer: {
        Rcpp::IntegerVector column(values.size());
        for (size_t i = 0; i < values.size(); ++i) column[i] = static_cast<int>(values[i].number);
        out[fact.name] = column;
        break;
      }
      case wlrci::fact_type::number:
      case wlrci::fact_type::count:
      case wlrci::fact_type::lines: {  // no method fact has lines
        std::vector<double> column;
        for (const wlrci::fact_value& v : values) column.push_back(v.missing ? NA_REAL : v.number);
        out[fact.name] = column;
        break;
      }
    }
  }
  return out;
}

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

// Each test's grid progress, written by the library's workers and read by R's
// thread: done keeps the largest report (reports may arrive out of order).
struct progress_state {
  explicit progress_state(size_t tests) : done(tests), total(tests) {}
  std::vector<std::atomic<int64_t>> done, total;
  std::atomic<size_t> test{0};  // the test running
};

// How often R's thread looks for an interrupt (Ctrl-C, or Esc in a GUI) and
// draws the progress.
constexpr auto poll_interval = std::chrono::milliseconds(50);

// The tests run on a thread of their own that touches no R object; R's thread
// wakes every poll_interval to check for a user interrupt
// (Rcpp::checkUserInterrupt: R_CheckUserInterrupt without a long jump) and to
// call progress(test, done, total, finished) where one is given. An interrupt,
// or an error in progress, sets the library's cancel flag; the tests' thread
// ends within a unit of work and the interrupt (R's interrupt condition) or
// the error goes on, with no result kept.
// [[Rcpp::export]]
Rcpp::List wlrci_fit(Rcpp::NumericVector time, Rcpp::NumericVector status, Rcpp::NumericVector group,
                     Rcpp::IntegerVector stratum, Rcpp::CharacterVector tests, double threads, std::string exact,
                     bool classic, double check, double seed, bool keep_curve, double rho, double gamma,
                     double level = 0.95, std::string alternative = "two-sided",
                     Rcpp::Nullable<Rcpp::Function> progress = R_NilValue, std::string exact_p = "mid") {
  wlrci::observations data;
  data.time.assign(time.begin(), time.end());
  data.status.assign(status.begin(), status.end());
  data.group.assign(group.begin(), group.end());
  data.stratum.assign(stratum.begin(), stratum.end());

  wlrci::options opts;
  opts.rules = wlrci::rule_set::command_line;
  // At most the usable CPUs, whatever R asked (threads is a whole number 0 or more).
  opts.threads = wlrci::threads_used(threads > 1e9 ? int64_t{1000000000} : static_cast<int64_t>(threads));
  opts.exact = wlrci::exact_use_named(exact).value_or(wlrci::exact_use::automatic);
  opts.classic_arithmetic = classic;
  opts.check = static_cast<int64_t>(check);
  opts.seed = static_cast<uint64_t>(seed);
  opts.keep_curve = keep_curve;
  opts.level = level;
  opts.alternative = wlrci::alternative_named(alternative).value_or(wlrci::alternative_kind::two_sided);
  opts.exact_p = wlrci::exact_p_named(exact_p).value_or(wlrci::exact_p_kind::mid);
  opts.rho = rho;
  opts.gamma = gamma;
  std::atomic<bool> cancel{false};
  opts.cancel = &cancel;
  opts.words = wlrci::face::r;

  std::vector<std::string> codes;
  for (R_xlen_t t = 0; t < tests.size(); ++t) codes.push_back(Rcpp::as<std::string>(tests[t]));
  progress_state state(codes.size());
  const bool drawn = progress.isNotNull();
  std::vector<wlrci::result> results;
  results.reserve(codes.size());
  std::mutex lock;
  std::condition_variable wake;
  bool ended = false;
  std::exception_ptr failure;  // of the tests' thread (memory for the results)
  auto run_tests = [&] {
    try {
      wlrci::options one = opts;
      for (size_t t = 0; t < codes.size() && !cancel.load(); ++t) {
        state.test.store(t);
        one.test = codes[t];
        if (drawn) {
          one.progress = [&state, t](int64_t done, int64_t total) {
            state.total[t].store(total, std::memory_order_relaxed);
            int64_t seen = state.done[t].load(std::memory_order_relaxed);
            while (done > seen && !state.done[t].compare_exchange_weak(seen, done)) {
            }
          };
        }
        results.push_back(wlrci::analyse(data, one));
      }
    } catch (...) {
      failure = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> hold(lock);
      ended = true;
    }
    wake.notify_all();
  };
  size_t finished_tests = 0;  // the tests whose progress was handed over to the end
  auto hand_over = [&](bool all) {
    Rcpp::Function draw(progress.get());
    const size_t running = all ? codes.size() : std::min(state.test.load(), codes.size() - 1);
    for (size_t t = finished_tests; t <= running && t < codes.size(); ++t) {
      const bool finished = all || t < running;
      draw(static_cast<double>(t) + 1.0, static_cast<double>(state.done[t].load()),
           static_cast<double>(state.total[t].load()), finished);
      if (finished) finished_tests = t + 1;
    }
  };
  std::thread runner;
  try {
    runner = std::thread(run_tests);
  } catch (const std::system_error& error) {
    Rcpp::stop(std::string("the system would not start a thread (") + error.what() + ")");
  }
  try {
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(lock);
        if (wake.wait_for(hold, poll_interval, [&] { return ended; })) break;
      }
      Rcpp::checkUserInterrupt();
      if (drawn) hand_over(false);
    }
  } catch (...) {
    cancel = true;
    runner.join();
    throw;
  }
  runner.join();
  if (failure) std::rethrow_exception(failure);
  if (drawn) hand_over(true);

  Rcpp::List fits(static_cast<R_xlen_t>(results.size()));
  for (size_t t = 0; t < results.size(); ++t) {
    const wlrci::result& r = results[t];

    // The library's run facts by name (Rcpp::List::create takes at most 20 elements).
    Rcpp::List facts;
    std::vector<std::string> scalar;  // the facts of one value each: fit$facts' columns
    for (const wlrci::run_fact& fact : wlrci::run_facts()) {
      facts[fact.name] = fact_object(fact.type, fact.get(r));
      if (fact.type != wlrci::fact_type::lines) scalar.push_back(fact.name);
    }
    // The standardized statistic at shift 0 (result::statistic_at_zero), NA where there is none.
    facts["statistic"] = r.statistic_at_zero ? *r.statistic_at_zero : NA_REAL;
    scalar.push_back("statistic");
    facts["scalar_facts"] = scalar;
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
    facts["methods"] = methods_frame(r);
    facts["curve"] = keep_curve ? Rcpp::RObject(curve_frame(r)) : Rcpp::RObject(R_NilValue);
    fits[static_cast<R_xlen_t>(t)] = facts;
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

// WLRCI_THREADS' value (set: whether it is set) read by the library's rule.
// [[Rcpp::export]]
Rcpp::List wlrci_threads_from_environment(std::string value, bool set) {
  const wlrci::environment_threads read = wlrci::threads_from_environment_value(set ? value.c_str() : nullptr);
  return Rcpp::List::create(Rcpp::Named("threads") = read.threads, Rcpp::Named("problem") = read.problem);
}

// [[Rcpp::export]]
int wlrci_usable_cpus() { return wlrci::usable_cpus(); }

// [[Rcpp::export]]
std::string wlrci_threads_capped_words(double requested) {
  return wlrci::threads_capped_words(requested > 1e18 ? int64_t{1000000000000000000} : static_cast<int64_t>(requested));
}

// Why a value (shown as R prints it) of a whole-number option is refused, in R's
// words, or "": a whole number within the option's range (2^60 is one), or 0
// where that is R's default. Values from 2^64 on cannot be converted.
// [[Rcpp::export]]
std::string wlrci_whole_option_problem(std::string name, double value, std::string shown) {
  const wlrci::option_spec& option = *wlrci::option_named(name);
  const double limit = 18446744073709551616.0;  // 2^64
  if (std::isfinite(value) && value == std::floor(value) && value >= 0.0 && value < limit &&
      wlrci::option_allows(wlrci::face::r, option, static_cast<uint64_t>(value))) {
    return {};
  }
  return wlrci::option_refusal(wlrci::face::r, option, shown);
}
