// Builds the run record of a small sample for unit tests: from observation
// rows in file order, or with the ordered arrays of a shift given directly
// (for cases stated on sorted positions).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "wlrci.h"
#include "support/plain_sample.h"
#include "workspace/run_context.h"

using namespace wlrci::detail;

// A run with n = rows.size(), the given n1 and test code, its arrays sized by
// allocate_arrays and the observations filled in.
run_context sample_run(const std::vector<sample_row>& rows, int32_t n1, std::string_view test_code);

// Overwrites ev's ordered arrays (sizing ev for d.size() positions) as order_sample
// would leave them: event d, treated z, at_risk r, treated_at_risk m; order is
// the identity and log_time the position. All four vectors have the same length.
void set_ordered_sample(evaluation& ev, const std::vector<double>& d, const std::vector<double>& z,
                        const std::vector<double>& r, const std::vector<double>& m);

// A run and a workspace holding the given ordered arrays, with observations
// that agree with them (time = position, status d, group z).
struct ordered_sample {
  run_context run;
  evaluation ev;
};
ordered_sample ordered_run(const std::vector<double>& d, const std::vector<double>& z,
                           const std::vector<double>& r, const std::vector<double>& m, int32_t n1,
                           std::string_view test_code);

// A workspace sized for run, as the library sizes the one it evaluates in.
evaluation workspace_for(const run_context& run);

// The run record the library builds under the command line's rules for these
// observations (tied times as one risk-set step, the groups sorted once), ready
// for evaluating single shifts.
run_context risk_set_run(const wlrci::observations& data, std::string_view test_code);
