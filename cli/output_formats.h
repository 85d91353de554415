// The results of a scripted run on standard output: a table for people, CSV and
// JSON for programs. Each interval is given by its two ends on the percentage
// scale, "from" at the 0.975 crossing and "to" at the 0.025 crossing (the order of
// "result.txt"), each with the distribution-function value there; an open end is
// an effect of -100 % (from) or infinity (to).
#pragma once

#include <string>
#include <vector>

#include "cli/scripted_run.h"

enum class output_format { table, csv, json };

// The lines on how a test's search went: bracket and grid, t_hat = 0 shifts, edge
// points, p-values, and per method its open ends, missing values and estimate.
std::vector<std::string> test_summary(const test_outcome& outcome);

std::string table_text(const scripted_data& data, const std::vector<test_outcome>& outcomes);
// Two rows per method (conservative, regular), values empty where there are none.
std::string csv_text(const std::vector<test_outcome>& outcomes);
std::string json_text(const scripted_data& data, const std::vector<test_outcome>& outcomes);

std::string format_output(output_format format, const scripted_data& data,
                          const std::vector<test_outcome>& outcomes);

// The methods a test reports, in order: normal and saddlepoint always, exact when asked for.
std::vector<const wlrci::method_result*> reported_methods(const wlrci::result& result);
