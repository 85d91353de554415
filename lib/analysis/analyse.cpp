// One test on one sample, from the observations to the result record: the
// input is validated, the run prepared (strata_preparation), the coarse search brackets
// the interval, and the 0.001 grid across the bracket is read by the rules.
// Classic: the crossing records and the notices, as the dialogue writes them.
// Command line: each method's intervals, estimate and p-value (grid_reading).
#include <algorithm>
#include <new>

#include "analysis/grid_reading.h"
#include "analysis/input_validation.h"
#include "analysis/public_records.h"
#include "analysis/strata_preparation.h"
#include "search/coarse_search.h"
#include "search/evaluate_shift.h"
#include "search/fine_grid.h"
#include "workspace/worker_threads.h"
#include "wlrci.h"

using namespace wlrci::detail;

namespace wlrci {

namespace {

// A result that holds only the test, its options' level and alternative, and its methods' names.
result empty_result(const options& opts) {
  result out;
  out.test = test_name(opts);
  out.threads_asked = opts.threads;
  out.threads = threads_used(opts.threads);
  out.level = opts.level;
  out.alternative = opts.alternative;
  out.exact_p = opts.exact_p;
  out.words = opts.words;
  if (opts.test == "fh") {
    out.rho = opts.rho;
    out.gamma = opts.gamma;
  }
  for (const method m : {method::normal, method::saddlepoint, method::exact}) {
    out.methods[static_cast<int>(m)].which = m;
  }
  return out;
}

result refused(const options& opts, const status& why) {
  result out = empty_result(opts);
  out.end = is_input_failure(why.reason) ? outcome::bad_input : outcome::failed;
  out.reason = why.reason;
  out.message = why.message;
  return out;
}

result analysed(const observations& data, const options& opts) {
  result out = empty_result(opts);
  const status problem = input_problem(data, opts);
  if (!problem.ok()) return refused(opts, problem);
  run_context prepared_run;
  const status prepared = prepare_run(prepared_run, data, opts, out);
  if (!prepared.ok()) {
    out.end = outcome::bad_input;
    out.reason = prepared.reason;
    out.message = prepared.message;
    return out;
  }
  // The workspace this thread evaluates in.
  evaluation ev;
  allocate_workspace(prepared_run, ev);
  prepared_run.strata_law = strata_law_within_reach(prepared_run, ev);
  const run_context& run = prepared_run;  // read-only from here on
  out.n = run.n;
  out.n1 = run.n1;
  out.censored = static_cast<int32_t>(std::count(run.status.begin(), run.status.end(), 0.0));

  search_options search_opts;
  search_opts.refuse_zero_t_hat = opts.rules == rule_set::classic;
  search_opts.threads = opts.threads;
  search_opts.full_grid_records = opts.full_grid_records;
  search_opts.keep_curve = opts.keep_curve;
  // The coarse bracket stays within the widest grid (one unit beyond each step).
  if (opts.rules == rule_set::command_line) search_opts.farthest_shift = widest_bracket / 2.0 - 1.0;
  search_opts.progress = opts.progress;
  search_result coarse;
  grid_bracket bracket;
  const wlrci::outcome coarse_end = coarse_search(run, ev, search_opts, coarse, bracket);
  if (coarse_end != wlrci::outcome::finished) {
    out.end = coarse_end;
    out.message = coarse.unavailable_message;
    if (coarse_end == wlrci::outcome::length_error) out.error = sort_length_error(run.n);
    out.newton_iterations = coarse.newton_iterations;
    return out;
  }
  if (opts.rules == rule_set::command_line) {
    read_grid(run, ev, bracket, search_opts, opts, coarse, out);
    if (out.end == outcome::no_interval) out.reason = failure::no_interval;
    out.first = first_reading_of(out);
    return out;
  }

  search_result& search = coarse;
  scanned_grid grid;
  const wlrci::outcome end = fine_grid(run, ev, bracket, search_opts, search, grid);
  out.end = end;
  if (end == wlrci::outcome::length_error) out.error = sort_length_error(run.n);
  copy_grid_facts(bracket, search, out);
  if (!out.notices.empty() && !run.stratified()) out.mid_p = mid_p_value(run.n, run.n1);
  out.crossings = {grid.normal_025, grid.normal_975, grid.saddle_025, grid.saddle_975};
  if (opts.keep_curve && end == wlrci::outcome::finished) keep_curve(run, grid, {}, out);
  return out;
}

}  // namespace

result analyse(const observations& data, const options& opts) {
  // The run's workers stop at the caller's flag, and when one of them fails.
  const run_stop stop(opts.cancel, nullptr);
  const stop_scope scope(&stop);
  // Memory or a thread that cannot be had ends the test with a message, not the caller.
  try {
    return analysed(data, opts);
  } catch (const std::bad_alloc&) {
    return refused(opts, {failure::out_of_memory, "there is not enough memory for this test"});
  } catch (const thread_refused& refusal) {
    const std::string message = "the system would not start thread " + std::to_string(refusal.started + 1) +
                                " of " + std::to_string(refusal.wanted) + " (" + refusal.reason +
                                "); fewer threads may do";
    return refused(opts, {failure::no_threads, message});
  } catch (const run_cancelled&) {
    return refused(opts, {failure::cancelled, "the run was interrupted"});
  }
}

}  // namespace wlrci
