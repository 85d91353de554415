// Strata preparation: each stratum with both groups becomes a sample of its own
// (its records in their input order), and the pooled sample holds them stratum
// after stratum, for the pieces of the run that see the whole sample.
#include "analysis/strata_preparation.h"

#include <algorithm>

#include "search/sample_steps.h"

namespace wlrci::detail {

statistic_rules rules_of(const wlrci::options& opts) {
  statistic_rules rules;
  rules.test_code = opts.test;
  rules.rho = opts.rho;
  rules.gamma = opts.gamma;
  rules.command_line_rules = opts.rules == wlrci::rule_set::command_line;
  rules.risk_set_steps = rules.command_line_rules && !opts.classic_arithmetic;
  return rules;
}

namespace {

using wlrci::observations;
using wlrci::options;

void prepare_sample(run_context& run, const std::vector<double>& time, const std::vector<double>& status,
                    const std::vector<double>& group, const options& opts) {
  run.n = static_cast<int32_t>(time.size());
  run.n1 = static_cast<int32_t>(std::count(group.begin(), group.end(), 1.0));
  run.rules = rules_of(opts);
  run.conventional_exact_p = opts.exact_p == wlrci::exact_p_kind::conventional;
  allocate_arrays(run);
  run.time = time;
  run.status = status;
  run.group = group;
  take_log_times(run);
  if (run.rules.risk_set_steps) sort_groups(run);
}

struct strata_split {
  std::vector<std::vector<size_t>> used;  // the records of each stratum with both groups
  int32_t without_contrast = 0;           // strata with no treated or no control record
};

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

}  // namespace

wlrci::status prepare_run(run_context& run, const observations& data, const options& opts, wlrci::result& out) {
  if (data.stratum.empty()) {
    prepare_sample(run, data.time, data.status, data.group, opts);
    return {};
  }
  const strata_split split = split_strata(data);
  out.strata_without_contrast = split.without_contrast;
  out.strata = static_cast<int32_t>(split.used.size());
  if (split.used.empty()) return {wlrci::failure::one_group, "no stratum has records of both groups"};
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
  return {};
}

}  // namespace wlrci::detail
