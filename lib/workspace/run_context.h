// The record of one interval search: the sample (strata as offsets into its
// arrays) and the rules, prepared once and read-only from then on. Each thread
// evaluates in a workspace of its own (evaluation), passed beside the record;
// the grid the scan returns is search/scanned_grid.h's. The kernels
// (statistic/, saddlepoint/) never see it: search/sample_steps hands them views
// of it. A front end's own state (console, files, clock) lives in that front end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "statistic/order_sample.h"
#include "statistic/probability_check.h"
#include "statistic/scores.h"
#include "wlrci.h"

namespace wlrci::detail {

// Capacity of the classic rules' score store: the largest number of observations
// they accept. The command line's rules size every array by the sample.
inline constexpr int32_t score_capacity = wlrci::largest_sample;

// The working data of one evaluation at one shift. Kept apart from the run's
// record so that grid points can be evaluated side by side, one workspace each.
struct evaluation {
  // the sample at the current shift in ascending shifted log time
  std::vector<double> log_time, event, treated, at_risk, treated_at_risk;
  std::vector<int32_t> order;
  // weights and rank scores (under the classic rules score has score_capacity
  // entries, 0.0 beyond n; otherwise n)
  std::vector<double> weight, score;
  double score_sum = 0.0, p_treat = 0.0;
  // normal approximation (risk_set_steps: log_rank is the statistic summed by steps)
  double score_var = 0.0, z_norm = 0.0, log_rank = 0.0;
  // Set by a caller that reads the normal approximation alone (the normal's
  // precise ends): under risk_set_steps the saddlepoint is then not computed.
  bool normal_only = false;
  // the saddlepoint's t and the solver's iterations at the last evaluation
  double t_hat = 0.0;
  // t_hat was 0 and the saddlepoint value is the tail formula's limit there
  // (classic rules), or the centre expansion was used (command line's rules)
  bool limit_used = false;
  // command line's rules: the saddlepoint's tail was counted exactly
  bool exact_tail_used = false;
  // where the one stratum of an unstratified sample starts and ends, as the
  // kernels take it ({0, n})
  std::vector<int32_t> kernel_start;
  int32_t newton_iterations = 0;
  // The solver's e_i at its last pass (saddlepoint/solver.h).
  std::vector<double> exp_work;
  // the score sort of the support test
  std::vector<double> score_work, sorted_score;
  double support_min = 0.0, support_max = 0.0;
};

// The rules of one run, set once when it is prepared: the statistic's weight
// and which rules and arithmetic the run follows.
struct statistic_rules {
  std::string test_code = "   ";
  // fh's exponents: the weight S(t-)^rho (1 - S(t-))^gamma.
  double rho = 0.0, gamma = 0.0;
  // The command line's rules (no approximation lost to the other's breakdown,
  // the tail formula's limit at t_hat = 0, exact values at the support's edges);
  // otherwise the classic program's.
  bool command_line_rules = false;
  // The command line's arithmetic (tied times as one risk-set step, double
  // precision, tails computed directly); otherwise the classic program's (ties
  // broken in file order, the hazard sum in single precision). Only under the
  // command line's rules.
  bool risk_set_steps = false;

  weight_rule weight() const { return {test_code, rho, gamma}; }
};

struct run_context {
  int32_t n = 0, n1 = 0;
  statistic_rules rules;
  // The exact values carry the conventional tails for the test to invert.
  bool conventional_exact_p = false;

  // the observations in file order (stratified: stratum after stratum)
  std::vector<double> time, status, group;
  // A stratified comparison: where each stratum (one with both groups) starts,
  // in the records and in every workspace alike: stratum k holds positions
  // stratum_start[k] .. stratum_start[k + 1] - 1, stratum_n1[k] of them treated.
  // Empty for an unstratified one.
  std::vector<int32_t> stratum_start, stratum_n1;
  // log(time), taken once when the data are read (empty: order_sample takes them itself)
  std::vector<double> log_input;
  // Many small strata whose convolved law (exact/convolved_law.h) was within
  // its limits at shift 0: the saddlepoint takes that law at every shift where
  // it stays within them (set once, from the data alone).
  bool strata_law = false;
  // risk_set_steps: each stratum's groups (the sample's, unstratified), their
  // records (numbered within the stratum) in ascending (log time, event first)
  // order, which no shift changes; the sample at a shift is their merge.
  std::vector<group_order> groups;

  bool stratified() const { return !stratum_start.empty(); }
  // Strata of the comparison: 1 when unstratified.
  size_t stratum_count() const { return stratified() ? stratum_start.size() - 1 : 1; }
  // Stratum k's records, from first: the whole sample when unstratified.
  struct stratum_records {
    int32_t first = 0, n = 0, n1 = 0;
  };
  stratum_records stratum(size_t k) const {
    if (!stratified()) return {0, n, n1};
    return {stratum_start[k], stratum_start[k + 1] - stratum_start[k], stratum_n1[k]};
  }

};

// Sizes the observations' arrays (n each).
void allocate_arrays(run_context& run);
// Sizes a workspace's arrays of length n and its score store: under the classic
// rules score_capacity entries (0.0 beyond n), otherwise n alone
// (full_score_store false). Working memory is then about 70 bytes a record for
// each workspace, strata or not.
void allocate_evaluation(evaluation& ev, int32_t n, bool full_score_store = true);
// A workspace for run: ev sized for the run (a stratum's positions are those of its records).
void allocate_workspace(const run_context& run, evaluation& ev);
// Fills log_input from time (the same logarithms every evaluation would take).
void take_log_times(run_context& run);

}  // namespace wlrci::detail
