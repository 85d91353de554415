// wlrci, the library: confidence intervals for a shift delta of the treated
// group's log survival times, as the set of shifts at which a weighted log-rank
// permutation test does not reject (two-sided at 95 % unless the options say
// otherwise; the interval is that set's hull). What goes in: the
// observations and the options; what comes out: one plain result record. The
// library reads no file or console, keeps no clock and never ends the process:
// every failure is a value in the result.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wlrci_version.h"

// A shared build exports this header's names alone (the rest is hidden).
#if defined(WLRCI_SHARED_BUILD) && defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

namespace wlrci {

// The version of the library linked in, "1.0.0" (WLRCI_VERSION_STRING when it
// matches the header), and as a number, major * 10000 + minor * 100 + patch.
const char* version();
int version_number();

// The largest sample the classic rules accept (the capacity of their score
// store). The command line's rules take any sample that fits in memory.
inline constexpr int32_t largest_sample = 10000;

// The observations in their own order. n1 is the number of records with group 1.
struct observations {
  std::vector<double> time;    // positive and finite
  std::vector<double> status;  // 1 event, 0 censored
  std::vector<double> group;   // 1 treated, 0 control
  // Empty for an unstratified comparison; otherwise one stratum number per record
  // (0, 1, ...): risk sets, scores and relabellings stay within a stratum.
  std::vector<int32_t> stratum;
};

enum class rule_set {
  // The classic program's search: it ends at the first shift where t_hat is 0,
  // at an edge of the support in the coarse search, and where an approximation
  // breaks down in it; only the crossing records and the notices are filled.
  classic,
  // The command line's: no approximation is lost to the other's breakdown, open
  // ends are shown as open, with estimates and p-values (see method_result).
  command_line,
};

// Whether the exact permutation distribution is computed as a third method.
enum class exact_use {
  never,
  always,
  // When its estimated cost is below exact_auto_seconds (the estimate and the
  // choice are in the method's result).
  automatic,
};
inline constexpr double exact_auto_seconds = 1.0;
const char* exact_use_name(exact_use use);  // "never", "always", "auto"
// The choice a name gives (exact_use_name's inverse), or none for another name.
std::optional<exact_use> exact_use_named(std::string_view name);

// The exact method's p-value and the test its intervals invert. mid: P(T < S) +
// P(T = S) / 2 for the lower tail (its level is near the nominal one on
// average, but a mid-p test may reject more often than its level). conventional:
// P(T <= S) and P(T >= S), whose test never rejects more often than its level
// under exchangeability (its intervals are wider). The distribution function
// the outputs show (the CDF columns, the curve, the estimate's crossing of 0.5)
// is the mid-p one either way; the approximations are unaffected.
enum class exact_p_kind { mid, conventional };
const char* exact_p_name(exact_p_kind kind);  // "mid", "conventional"
// The kind a name gives (exact_p_name's inverse), or none for another name.
std::optional<exact_p_kind> exact_p_named(std::string_view name);

// The alternative, in terms of the time ratio R = treated times / control times
// = exp(-shift) = 1 + percent / 100. F is the permutation distribution function
// of the statistic at the shift (mid-p for the exact method): it rises with the
// shift, and small values of F at shift 0 speak for R < 1.
enum class alternative_kind {
  two_sided,  // R != 1: p = 2 min(F, 1 - F); interval between (1 -+ L) / 2
  less,       // R < 1 (treated times shorter): p = F; an upper bound for R where F = 1 - L
  greater,    // R > 1 (treated times longer): p = 1 - F; a lower bound for R where F = L
};
const char* alternative_name(alternative_kind a);  // "two-sided", "less", "greater"
// The alternative a name gives (alternative_name's inverse), or none for another name.
std::optional<alternative_kind> alternative_named(std::string_view name);

// Who reads the library's sentences: each names an option as that face spells
// it (option_spelling): --exact always, exact = TRUE, exact=True.
enum class face { command_line, r, python };

struct options {
  std::string test = "lgr";  // lgr, gwl, ghn, twr, flh, or fh (not under the classic rules)
  // fh's exponents: the Fleming-Harrington G(rho, gamma) weight S(t-)^rho (1 -
  // S(t-))^gamma, S the pooled Kaplan-Meier estimate just before each distinct
  // time; both finite and 0 or more. fh(0,0) is lgr, fh(1,0) flh.
  double rho = 0.0, gamma = 0.0;
  rule_set rules = rule_set::command_line;
  // Under the command line's rules, the classic arithmetic: tied times broken one
  // by one in the order of the records, the hazard sum in single precision, the
  // upper tail as 1 - F, the grid's shifts accumulated step by step. For
  // reproducing the classic program's numbers with the command line's answers;
  // times of 0 are refused. Otherwise tied times are one risk-set step.
  bool classic_arithmetic = false;
  exact_use exact = exact_use::automatic;  // as the command line, R and Python
  exact_p_kind exact_p = exact_p_kind::mid;
  // The confidence level L (0 < L < 1): with a two-sided alternative a shift is
  // rejected where the function is below (1 - L) / 2 or above (1 + L) / 2.
  // The classic rules keep their 95 %.
  double level = 0.95;
  alternative_kind alternative = alternative_kind::two_sided;
  int64_t check = 0;    // random relabellings per checked point; 0 for none
  uint64_t seed = 1;    // of the relabellings
  // Threads for the grid and the other side-by-side work: 0 for every CPU the
  // process may use (usable_cpus()); a request above that count is capped at it.
  int threads = 0;
  bool keep_curve = false;
  // Under the command line's arithmetic, samples of at most this many records
  // have their 0.001 grid evaluated at every point; larger ones are scanned, only
  // the points that decide the ends and the estimate evaluated (with keep_curve
  // also 500 to 1,000 evenly spaced points across the bracket for the curve).
  int64_t full_grid_records = 10000;
  // Called from the grid's worker threads, possibly several at once, with the
  // grid points evaluated so far and those scheduled (the points the grid
  // evaluates: all of them for a full grid; a large sample's scan schedules its
  // points in rounds, so there the total rises). Reports from several threads
  // may arrive out of order; the last one, from the calling thread once the
  // grid is done, has done equal to total. It must be cheap and thread-safe.
  std::function<void(int64_t done, int64_t total)> progress;
  // Read by every worker between units of work of about a millisecond or less:
  // once it is true the run stops and its result ends in outcome::failed with
  // the reason failure::cancelled.
  // Set it from any thread (a front end's signal handler or its polling loop).
  const std::atomic<bool>* cancel = nullptr;
  // The face whose spelling of an option the result's sentences use.
  face words = face::command_line;
};

// The CPUs the process may run on: its affinity mask (sched_getaffinity), or
// the machine's cores where the mask cannot be read; at least 1. A run takes
// this many threads by default and never more, whatever is asked, so that its
// memory (a workspace a thread) does not grow with the request.
int usable_cpus();
// The threads a run takes for a request (options::threads): 0 gives
// usable_cpus(), a larger request is capped at it.
int threads_used(int64_t requested);
// A thread count written as text, as the command line's --threads and the
// environment variable WLRCI_THREADS give it in every face: decimal digits
// alone, within the option table's range of threads (1..1024). The count, or none for another text ("abc", "0",
// "4x", "1e9", "", " 4").
std::optional<int> thread_count_named(std::string_view text);
// WLRCI_THREADS' value checked by that rule, as every face reads it: value is
// the variable's text, nullptr when it is unset. threads is 0 (the default)
// when it is unset or empty; problem says what is wrong with a malformed value, in
// words that name the variable and the value, and is empty otherwise.
struct environment_threads {
  int threads = 0;
  std::string problem;
};
environment_threads threads_from_environment_value(const char* value);
// Where a request is above usable_cpus(): "capped at C threads, the CPUs this
// process may run on"; empty where nothing was capped. A front end says it
// after its own name for the request ("--threads 200: capped at ...").
std::string threads_capped_words(int64_t requested);

// ---- The options, one table: every face's parser, checks, help and man page
// are made from it or held against it by a test ----
enum class option_type {
  choice,  // one of the values named in allowed
  number,  // a finite double within the range stated in allowed
  whole,   // a whole number in low..high (0 also where unset_words says what it means)
  flag,    // on or off
  tests,   // test codes, or all
};
struct option_spec {
  const char* name;           // the options' field, R's and Python's argument: "check"
  const char* flag;           // the command line's option: "--check"
  option_type type;
  const char* default_value;  // as the command line writes it ("auto", "0.95"); "" where the default is its absence
  const char* allowed;        // the allowed values in words: "auto, always or never", "1..1000000000"
  uint64_t low, high;         // whole: the allowed range
  // whole: what 0, R's and Python's default, means ("none"); nullptr where 0 is a value in the range.
  const char* unset_words;
  const char* what;           // whole: what the number is: "a number of relabellings"
  const char* meaning;        // one line
};
// The options of a test's run, in the command line's order of its --help.
const std::vector<option_spec>& option_table();
// The option of that name (or command-line flag), or nullptr.
const option_spec* option_named(std::string_view name);
// An option with a value as a face spells it: (command_line, "exact", "always")
// gives "--exact always", r "exact = TRUE", python "exact=True"; a flag's value
// is "on" or "off"; without a value, the option's name alone.
std::string option_spelling(face f, std::string_view name, std::string_view value = {});
// Whether a whole-number option takes the value: within low..high, or 0 where
// unset_words says what it means and the face takes it (R and Python).
bool option_allows(face f, const option_spec& option, uint64_t value);
// The sentence refusing a value (shown as the caller wrote it) of an option, in
// the face's words: "--check: 0 is not a number of relabellings in
// 1..1000000000", "'check' must be a number of relabellings in
// 1..1000000000 (or 0: none); not 2.5", "check=2.5: give a number of
// relabellings in 1..1000000000 (or 0: none)".
std::string option_refusal(face f, const option_spec& option, std::string_view shown);

// Why something asked of the library could not be had: its reason, for code to
// decide by (never by the message's text), and its message, for people. The
// one vocabulary of failures: a refused test (result::reason), a refused
// method (method_result::refusal) and every refusal inside the library travel
// as one; a grid value's absence is an unavailable_reason. Each face maps it
// once: the command line to its exit status, R to a condition class
// wlrci_<name>, Python to an exception type.
enum class failure {
  none,
  // The input's fault (is_input_failure): the observations by kind, the options,
  // and arguments of an internal count that do not fit (bad_input).
  bad_input,
  bad_option,         // an option outside its allowed values (option_table())
  bad_lengths,        // time, status, group and stratum of different lengths, or no records
  too_many_records,   // more than largest_sample records under the classic rules
  bad_time,           // a time that is not finite, or negative (0 where it is not allowed)
  bad_status,         // a status other than 0 and 1
  bad_group,          // a group other than 0 and 1
  bad_stratum,        // a negative stratum number
  one_group,          // every record is in one group (of every stratum): there is nothing to compare
  beyond_reach,       // over the exact count's limits of work or memory, or its layout
  over_budget,        // exact_use::automatic: the count's estimated cost is above its budget
  scanned_grid,       // the exact method keeps to samples whose every grid point is evaluated
  out_of_memory,      // the system would not give the memory
  no_threads,         // the system would not start a thread the run needs
  cancelled,          // the caller asked the run to stop (options::cancel)
  no_interval,        // the test ran, but no method has an interval (result::message says why)
  scores_not_finite,  // a score is NaN or infinite
  scores_too_wide,    // the scores span too many lattice steps for the (count, sum) table
  not_sortable,       // the sort refused the sample
};
const char* failure_name(failure f);  // "none", "bad_input", ...
// The failure a name gives (failure_name's inverse), or none for another name.
std::optional<failure> failure_named(std::string_view name);
// bad_input to one_group: the observations or the options were refused.
bool is_input_failure(failure f);

struct status {
  failure reason = failure::none;
  std::string message;  // empty for none
  bool ok() const { return reason == failure::none; }
};

enum class method { normal, saddlepoint, exact };
inline constexpr int method_count = 3;
const char* method_name(method m);  // "normal", "saddlepoint", "exact"
// The method a name gives (method_name's inverse), or none for another name.
std::optional<method> method_named(std::string_view name);

// Why a method has no value at a shift.
enum class unavailable_reason {
  none,
  variance_not_positive,  // the score variance is zero or negative
  newton_breakdown,       // zero Hessian determinant or a non-finite quantity in the solver
  negative_radicand,      // (K0 - K1) * 2 below zero
  w_zero,                 // signed root w equal to zero
  u_zero,                 // standardised saddlepoint u equal to zero
  not_finite,             // the value came out as NaN or infinite
  outside_unit_interval,  // the value came out below 0 or above 1
  t_hat_zero,             // the saddlepoint was refused (classic rules only)
  not_computed,           // the exact method was not asked for at this shift
};
inline constexpr int reason_count = 10;
const char* reason_name(unavailable_reason why);  // "variance_not_positive", ...
const char* reason_text(unavailable_reason why);  // "variance not positive", ...

// A distribution-function value at one shift, or the reason there is none.
struct value {
  double cdf = 0.0;
  double upper = 0.0;  // the upper tail 1 - cdf, computed directly
  unavailable_reason why = unavailable_reason::none;
  bool available() const { return why == unavailable_reason::none; }
};

// Random relabellings at one point: the permutation distribution function there
// (mid-p) with its standard error, and whether it differs from the method's own
// value by more than four standard errors or, at an interval's end, lies on the
// wrong side of the end's level by more than one standard error (flagged
// either way).
struct check_value {
  bool done = false;
  double cdf = 0.0, se = 0.0;
  bool flagged = false;
  bool far_from_method = false;  // the four standard errors'
  // An interval's end: a shift inside (a regular end, an open end's settled
  // value) rejected by the relabellings, or one outside (a conservative end)
  // not rejected by them, by more than se beyond the level.
  bool wrong_side = false;
  std::optional<double> method_cdf;  // the method's own value at the point, where it has one
};

enum class side_kind {
  crossing,   // the grid step where the function crosses the level
  open,       // the function settles without crossing: the effect is unbounded this way
  not_found,  // neither a crossing nor a proof that there is none (reason says why)
  // Grid shifts beyond the end have no value (and are not the edge of a
  // rejected stretch that closes it): the end may lie among them, so the data's
  // values do not fix it (reason says why).
  not_determined,
};

// One end of an interval. "from" ends are at the 0.975 crossing (the smaller
// effect), "to" ends at the 0.025 crossing (the larger effect).
struct interval_side {
  side_kind kind = side_kind::not_found;
  // crossing: the grid point's shift and effect; open from-side: shift +inf,
  // effect -100; open to-side: shift -inf, effect +inf.
  double shift = 0.0, percent = 0.0;
  // crossing: the function at that point (missing where the method has no value
  // there); open: the level it settles at (missing where it has no value there).
  std::optional<double> cdf;
  std::string reason;  // not_found, not_determined (and "one-sided" for a side open by the alternative)
  bool by_alternative = false;  // open because the alternative is one-sided, not by the data
  check_value check;
  // A crossing or an open end: the side has an end (else not found or not determined).
  bool has_end() const { return kind == side_kind::crossing || kind == side_kind::open; }
};

struct interval {
  interval_side from, to;
};

// A stretch of rejected grid shifts between an interval's ends: the set of
// shifts not rejected is not an interval, and the interval is its hull. The
// shifts are the stretch's first and last rejected grid points (from_shift <
// to_shift: from is the larger effect's side, as the grid runs).
struct interval_gap {
  double low_shift = 0.0, high_shift = 0.0;
  double low_percent = 0.0, high_percent = 0.0;  // effects of low_shift and high_shift
};

// The shift where the distribution function crosses 0.5.
struct point_estimate {
  bool found = false;
  double shift = 0.0, percent = 0.0;
  bool several_crossings = false;  // the midpoint between the outermost crossings
  std::string reason;              // when not found
  check_value check;
};

struct method_result {
  method which = method::normal;
  bool computed = false;  // asked for and not refused
  status refusal;         // why the method was not computed (exact: beyond reach, over budget, ...)
  // The intervals: the hull of the shifts not rejected. Conservative and
  // regular ends are grid points (the one outside the set and the one inside);
  // precise ends are change points (the interval holds the shifts strictly
  // between them; at a change point itself the value is that of the tie), with
  // cdf the value on the stretch just inside.
  interval precise, conservative, regular;
  point_estimate estimate, precise_estimate;
  // The rejected stretches inside the hull, in increasing shift (empty for a
  // set without gaps).
  std::vector<interval_gap> gaps;
  // At shift 0: the function F and the p-value for the alternative (two-sided
  // 2 min(F, 1 - F), capped at 1; less F; greater 1 - F), from the two tails each
  // computed directly (the classic arithmetic: 1 - F).
  std::optional<double> cdf_at_zero, p_value;
  // The p-value's natural log, like scipy's logsf: where the p-value is below
  // the double range (and prints as 0) its log still holds it (-inf only where
  // the p-value is 0). Set with p_value.
  std::optional<double> log_p_value;
  unavailable_reason p_value_why = unavailable_reason::none;
  // Grid shifts without a value, by reason (indexed by unavailable_reason).
  std::array<int64_t, reason_count> unavailable{};
  // Saddlepoint (command line's rules): grid shifts where t_hat was near 0 and
  // the tail formula's expansion around the centre was used, and where the tail
  // was counted exactly (few relabellings beyond the observed sum, a law of few
  // atoms, or a failed formula).
  int64_t centre_shifts = 0;
  int64_t exact_tail_shifts = 0;
  // Saddlepoint with several small strata: the exact law of the stratified
  // statistic (the strata's laws convolved) stood in for the formula wherever
  // it was cheap, those shifts among exact_tail_shifts.
  bool strata_law = false;
  int64_t unavailable_shifts() const;  // the sum of unavailable
  // Exact: shifts at which the exact value was computed; lattice rounding, if any.
  int64_t exact_shifts = 0;
  // Exact under exact_use::automatic: chosen (computed) or not, and the cost
  // estimated for it in seconds on one thread (a function of the data alone).
  bool automatic = false;
  double estimated_seconds = 0.0;
  bool lattice = false;
  double lattice_step = 0.0, lattice_bound = 0.0;
  // Some end of its intervals is not determined (side_kind::not_determined):
  // the method's values leave the interval open to doubt, and it is not the
  // method to read.
  bool not_determined = false;
  bool has_interval() const {
    return computed && conservative.from.has_end() && conservative.to.has_end() && regular.from.has_end() &&
           regular.to.has_end();
  }
};

enum class point_kind { regular, lower_edge, upper_edge };

// One grid point: values indexed by method (exact unavailable as not_computed
// where it was not evaluated).
struct curve_point {
  double shift = 0.0, percent = 0.0;
  point_kind kind = point_kind::regular;
  std::array<value, method_count> cdf;
};

enum class outcome {
  finished,            // classic: the crossing records are ready; command line: see methods
  lower_support_stop,  // classic: the coarse search reached the lower edge of the support
  upper_support_stop,  // classic: ... the upper edge
  refused,             // classic: t_hat exactly 0 at some shift
  unavailable,         // an approximation could not be computed where it was needed
  length_error,        // the sort refused a length below 1
  bad_input,           // the observations or options were refused (reason and message say why)
  failed,              // the test could not be run: out of memory, no threads or cancelled (reason says which)
  no_interval,         // command line: no method has an interval (message says why)
};
const char* outcome_name(outcome end);

// A TERMINAL error of the numerical library: its code, the routine's name and the
// text with its values filled in.
struct library_error {
  int code = 0;  // 0: no error
  std::string routine;
  std::string text;
};
// " *** TERMINAL ERROR <code> from <routine>.  <text>"
std::string terminal_error_message(const library_error& error);

struct edge_notice {
  int64_t grid_index = 0;  // from 0
  bool lower = true;
};

// A grid step at which a distribution function crosses 0.025 or 0.975, as the
// classic scan records it: the point outside the interval and its neighbour inside.
struct crossing_record {
  double outer_delta = 0.0, outer_cdf = 0.0, inner_delta = 0.0, inner_cdf = 0.0;
  bool found = false;
};

// The method to read first, chosen by the data (first_reading_of). The
// p-value for no effect: the exact method where it was computed, else the
// saddlepoint (the permutation test of no effect, valid under randomisation
// with the same follow-up in both arms), else the normal. The interval:
// without censoring the exact method where computed, else the saddlepoint
// (relabelled records are exchangeable at the true shift); with censoring the
// normal (survdiff's log-rank test inverted: valid under independent
// censoring, liberal in small samples), as the permutation law holds at no
// effect only. A method without an interval (an end not found) is passed over.
struct first_reading {
  std::optional<method> interval, p_value;
  std::string line;  // which and why, in words (empty where no method has either)
};

struct result {
  outcome end = outcome::finished;
  // Why the test gave no answer, for code to decide by: none where it ran to its
  // end (end says how: classic rules may stop at an edge of the support, or
  // where an approximation breaks down); else the input's kind of fault
  // (is_input_failure), out_of_memory, no_threads, cancelled or no_interval,
  // with message saying it for people.
  failure reason = failure::none;
  std::string message;
  library_error error;  // length_error: the sort's report
  std::string test;
  int32_t n = 0, n1 = 0;
  int32_t censored = 0;  // records compared with status 0
  int32_t strata = 1, strata_without_contrast = 0;
  // The threads asked for (options::threads) and the most the run took
  // (threads_used of the request).
  int64_t threads_asked = 0;
  int threads = 1;
  double delta_lo = 0.0, delta_hi = 0.0;  // the grid's ends
  double level = 0.95;                    // the options' level and alternative
  alternative_kind alternative = alternative_kind::two_sided;
  exact_p_kind exact_p = exact_p_kind::mid;  // the options' exact p-value
  face words = face::command_line;        // the options' words: the face the sentences are written for
  std::optional<double> rho, gamma;       // fh's exponents (fh only)
  // The grid: grid_extent_points points grid_step apart across the bracket, of
  // which grid_points were evaluated (all of them but in a large sample's scan).
  int64_t grid_points = 0, grid_extent_points = 0;
  double grid_step = 0.001;
  int64_t newton_iterations = 0;
  int64_t zero_t_hat_shifts = 0;
  std::vector<edge_notice> notices;
  // The notices at each edge, counted: a front end that keeps many results may
  // let the notices go and still report these (edge_points).
  int64_t lower_edge_points = 0, upper_edge_points = 0;
  float mid_p = 0.0f;  // 0.5 / (n choose n1) in single precision, when there are notices
  // Classic: normal 0.025, normal 0.975, saddle 0.025, saddle 0.975.
  std::array<crossing_record, 4> crossings;
  // Command line: normal, saddlepoint, exact.
  std::array<method_result, method_count> methods;
  std::vector<curve_point> curve;  // when options.keep_curve
  // The standardized statistic at shift 0, Z = (S - E S) / sqrt(V): the
  // treated group's score sum S less its permutation mean, over the square root
  // of the variance of the normal method (under the command line's arithmetic
  // the hypergeometric variance summed over risk-set steps, as survdiff's; with
  // strata both summed over strata). The normal method's F at shift 0 is
  // Phi(Z), so Z > 0 speaks for R > 1, and for lgr Z^2 is survdiff's chi-square.
  // Missing where the variance is not above 0. Exact to rounding.
  std::optional<double> statistic_at_zero;
  // Command line: what degenerate data cannot tell (no event at all, or every
  // record at one time), in words; empty for other data.
  std::string degenerate;
  // Command line: the method to read first and why.
  first_reading first;
  // The test's work is complete: classic, an interval or an edge stop; command
  // line, at least one method has an interval.
  bool finished() const;
};

// The names every output uses, so that the front ends write the same words.
const char* side_kind_name(side_kind kind);  // "crossing", "open", "not_found", "not_determined"
// A grid point as the curve names it: "lower_edge" / "upper_edge" at an edge of
// the support, else by the approximations with a value there: "both",
// "normal_only", "saddle_only" or "neither".
const char* availability_name(const curve_point& point);
// The grid shifts without a value by reason, in the reasons' order, those that
// occurred: "negative_radicand:3;variance_not_positive:12"; in words,
// "negative radicand 3, variance not positive 12".
std::string unavailable_names(const method_result& m);
std::string unavailable_words(const method_result& m);

// (exp(-shift) - 1) * 100: a shift as the effect on the percentage scale.
double effect_percent(double shift);
// The five fixed codes (lgr, gwl, ghn, twr, flh): the classic dialogue's tests,
// in its order; fh, with its exponents, is the sixth test of the other faces.
const std::vector<std::string>& test_codes();
bool is_test_code(std::string_view code);
// The test as every output names it (result::test): the code, or for fh its
// exponents in their shortest exact form, "fh(1,0)", "fh(0.5,2)".
std::string test_name(const options& opts);

// The Kaplan-Meier (product-limit) estimate of one group's survival function,
// for a picture of the fit: S(t) = prod over distinct times t_j <= t of
// (1 - d_j / r_j), r_j the records with time >= t_j (a record censored at t_j
// is still at risk there), d_j the events at t_j. One entry per distinct time,
// events or censorings, in increasing order, as survival::survfit lists them.
struct survival_curve {
  std::vector<double> time;
  std::vector<int64_t> at_risk, events, censored;
  std::vector<double> survival;  // S just after time[j]
  std::string problem;           // why there is no curve (the input's fault), or empty
};
// time positive and finite, status 1 (event) or 0 (censored), of equal lengths.
survival_curve kaplan_meier(const std::vector<double>& time, const std::vector<double>& status);

// What is wrong with the observations (naming the record and field), or empty.
// Times must be positive, or with zero_time_allowed (the command line's
// arithmetic) at least 0: a time of 0 precedes every other at every shift. With
// classic_capacity at most largest_sample records are accepted.
// check_observations says it as a status: bad_input, or one_group where the
// records are otherwise sound but all in one group.
std::string observations_problem(const observations& data, bool zero_time_allowed = false,
                                 bool classic_capacity = false);
status check_observations(const observations& data, bool zero_time_allowed = false, bool classic_capacity = false);

result analyse(const observations& data, const options& opts);

// The method to read first for a result's data and methods (first_reading).
first_reading first_reading_of(const result& r);

// ---- What every front end shows of a result, made once (lib/output/) -------

// The methods a test reports, in order: exact first where it was computed, then
// normal and saddlepoint, and exact last where it was refused.
std::vector<const method_result*> reported_methods(const result& r);
// Grid points at the lower (upper) edge of the score sum's support.
int64_t edge_points(const result& r, bool lower);

enum class interval_kind { precise, conservative, regular };
const char* interval_kind_name(interval_kind kind);  // "precise", "conservative", "regular"

// One row of the results table: a reported method of a test and one of its three
// intervals (precise first). The CSV, JSON's interval records, R's data frame
// and Python's DataFrame are made of these rows and the columns below.
struct result_row {
  const result* test = nullptr;
  const method_result* method = nullptr;
  interval_kind kind = interval_kind::precise;
  const interval& bounds() const {
    return kind == interval_kind::precise        ? method->precise
           : kind == interval_kind::conservative ? method->conservative
                                                 : method->regular;
  }
  // The precise row's estimate is the precise one.
  const point_estimate& estimate() const {
    return kind == interval_kind::precise ? method->precise_estimate : method->estimate;
  }
};
// Three per reported method; an exact method that was not computed has none.
std::vector<result_row> result_rows(const result& r);

enum class column_type {
  number,  // a double; missing where there is none
  count,   // a whole number, never missing
  text,    // a word or list; empty where there is none
  flag,    // true or false
};
// Where a column is written: the CSV rows (and the R and Python tables, which
// hold exactly the CSV's columns) and JSON's interval records.
enum column_place : unsigned { in_csv = 1u, in_json = 2u };

// A column's value in one row.
struct cell {
  bool missing = false;  // no value: an empty CSV field, NA in R, NaN in Python, null in JSON
  bool open = false;     // an open end's -100 % or infinite shift: the number in CSV, null in JSON
  double number = 0.0;   // number, count and flag (0 or 1) columns
  std::string text;      // text columns
};

// One output column: its name, what it holds and how a row gives it. A new
// column is one entry of result_columns().
struct column {
  const char* name;
  const char* meaning;
  column_type type;
  unsigned places;  // column_place bits
  cell (*get)(const result_row& row);
};
// Every column, in the order the CSV and JSON write them.
const std::vector<column>& result_columns();

// The columns of the command line's curve file (--curve), in order: each a
// name and what it holds.
struct curve_column {
  const char* name;
  const char* meaning;
};
const std::vector<curve_column>& curve_columns();

// The heading of a data-set column (the command line's --by) in front of the
// CSV's, the curve's and the table's own columns: its name, or "by_" and its
// name where the name is one of those columns' (no such column begins with
// "by_", so the heading is always unique). JSON keeps the data sets' values
// under a key of its own and needs no such heading.
std::string by_heading(const std::string& by_column);

// ---- The facts of a test's run and of its methods, one table each ---------
// The R and Python packages hand each test's facts over from run_facts() (R's
// list elements and fit$facts' columns, Python's facts() keys) and each
// method's from method_facts() (R's fit$methods, Python's Result.methods);
// JSON writes the run facts it places in a test's record. A new fact is one
// entry.
enum class fact_type {
  number,   // a double; missing where there is none (NA in R, None in Python, null in JSON)
  integer,  // a whole number within 32 bits (an R integer), never missing
  count,    // a whole number within 64 bits (a double in R), never missing
  text,     // a word or a message; empty where there is none
  flag,     // true or false
  lines,    // lines of text
};
struct fact_value {
  bool missing = false;
  double number = 0.0;  // number, integer, count and flag (0 or 1)
  std::string text;
  std::vector<std::string> lines;
};
// Where JSON writes a run fact in a test's record: before its interval and
// method lists, or after them.
enum fact_place : unsigned { json_head = 1u, json_tail = 2u };
struct run_fact {
  const char* name;  // the R and Python name
  const char* meaning;
  fact_type type;
  unsigned places;       // fact_place bits; 0: not in JSON
  const char* json_key;  // JSON's key where it differs from name ("bracket/delta_lo": nested), else nullptr
  bool (*json_shown)(const result& r);  // JSON writes it only where this holds; nullptr: always
  fact_value (*get)(const result& r);
};
// Every run fact, in the order JSON writes them.
const std::vector<run_fact>& run_facts();

struct method_fact {
  const char* name;
  const char* meaning;
  fact_type type;
  fact_value (*get)(const result& r, const method_result& m);
};
// One row per reported method (reported_methods' order) of these.
const std::vector<method_fact>& method_facts();

// The words for people, the same in every front end: the lines under the table
// for one test (search, strata, p-values, then each method's open ends, missing
// values, estimate, refusals and flagged checks).
std::vector<std::string> summary_lines(const result& r);
// The lines for the run, after every test's own: the exact method that --exact
// auto left out, in one line (naming the tests it left out where some had it,
// and each test with its reason where the reasons differ; a test is named
// labels[i] + " " + test where labels are given, as for the tables).
std::vector<std::string> run_summary_lines(const std::vector<const result*>& results,
                                           const std::vector<std::string>& labels = {});
// The same from the tests' entries alone, for a front end that lets each
// result go once shown: a test that --exact auto left out (its name, as
// above, and the reason), how many tests there were, and the face whose words
// the line takes (the results' words).
struct left_out_test {
  std::string test, reason;
};
std::optional<left_out_test> left_out_by_auto(const result& r, const std::string& label = "");
std::vector<std::string> run_summary_lines(const std::vector<left_out_test>& left, size_t test_count, face words);
// What the summary lines leave unsaid about a test's methods (the conservative
// intervals' missing ends, the estimate's several crossings, the lattice's step,
// a missing p-value's reason), one "test method what: reason" line each.
std::vector<std::string> further_notes(const result& r);

// The tables for people over several tests' results, each column padded to its
// widest entry: the intervals as time ratios ("test method interval from CDF to
// CDF estimate", under time_ratio_line), and the random relabellings at the regular ends and the
// estimates with their heading (empty without --check). With a label heading,
// each result's rows begin with its label (labels[i] for results[i]).
std::string interval_table_text(const std::vector<const result*>& results, const std::string& label_heading = "",
                                const std::vector<std::string>& labels = {});
std::string check_table_text(const std::vector<const result*>& results, const std::string& label_heading = "",
                             const std::vector<std::string>& labels = {});
// The same tables in parts, for a front end that lays out many results without
// holding them: each table's lines before its rows, its heading row, one
// result's rows (without a label), the columns a cell takes on a terminal, and
// one row padded to given widths.
extern const char* const interval_table_preface;
extern const char* const check_table_preface;
std::vector<std::string> interval_table_heading();
std::vector<std::string> check_table_heading();
std::vector<std::vector<std::string>> interval_table_rows(const result& r);
std::vector<std::vector<std::string>> check_table_rows(const result& r);
size_t cell_width(const std::string& cell);
// Rows padded to their columns' widths, two blanks between columns, the first
// text_columns left-aligned and the rest right-aligned, trailing blanks dropped.
std::string aligned_text(const std::vector<std::vector<std::string>>& rows, size_t text_columns);
std::string aligned_row(const std::vector<std::string>& row, const std::vector<size_t>& widths,
                        size_t text_columns);
// A line for people folded at blanks into lines of at most width characters,
// each after the first indented by two blanks (as R's strwrap(exdent = 2)
// folds it); a word wider than that stands on a line of its own.
std::vector<std::string> folded_lines(const std::string& line, size_t width = 80);
// The line above the interval table saying what its numbers are.
extern const char* const time_ratio_line;

// Numbers as the outputs print them: "%.5f" or "n/a" (tables), "%.17g" or empty (CSV).
std::string table_number(const std::optional<double>& x);
// A probability in a table: as table_number, but below 1e-4 in scientific
// notation ("%.3e"), so that its digits show.
std::string table_probability(const std::optional<double>& x);
// A time ratio in a table: "%#.5g" (five significant digits, as fine as the
// grid's 0.001 steps of the shift need) or "n/a".
std::string table_ratio(const std::optional<double>& x);
std::string csv_number(const std::optional<double>& x);

}  // namespace wlrci

#if defined(WLRCI_SHARED_BUILD) && defined(__GNUC__)
#pragma GCC visibility pop
#endif
