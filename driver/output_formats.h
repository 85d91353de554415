// The results of a scripted run on standard output: a table for people, CSV and
// JSON for programs. Each interval is given by its two end points on the
// percentage scale, "from" at the 0.975 crossing and "to" at the 0.025 crossing
// (the order of "result.txt"), each with the distribution-function value there.
#pragma once

#include <string>
#include <vector>

#include "driver/scripted_run.h"

enum class output_format { table, csv, json };

// "interval", "lower_support_stop", "upper_support_stop", "refused", "unavailable", "length_error".
const char* end_name(search_end end);

// One line on how a test's search ended, at how many shifts t_hat was 0 and at
// how many grid points the score sum sat at an edge of its support.
std::string test_summary(const test_outcome& outcome);

std::string table_text(const scripted_data& data, const std::vector<test_outcome>& outcomes);
// Four rows per test (approximation x interval), values empty where there are none.
std::string csv_text(const std::vector<test_outcome>& outcomes);
std::string json_text(const scripted_data& data, const std::vector<test_outcome>& outcomes);

std::string format_output(output_format format, const scripted_data& data,
                          const std::vector<test_outcome>& outcomes);
