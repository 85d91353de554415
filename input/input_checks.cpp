// The first offending record is reported, fields in the order time, status, group.
#include "input/input_checks.h"

#include <algorithm>
#include <cstdlib>

bool total_accepted(int64_t n) { return n >= 1 && n <= wlrci::largest_sample; }

bool treatment_size_accepted(int64_t n, int64_t n1) { return n1 >= 1 && n1 <= n - 1; }

int32_t treated_count(const wlrci::observations& data) {
  return static_cast<int32_t>(std::count(data.group.begin(), data.group.end(), 1.0));
}

std::string record_problem(const wlrci::observations& data, int32_t n1) {
  const wlrci::status checked = wlrci::check_observations(data);
  // Group counts are the last check, and the typed n1 is compared with them.
  if (!checked.ok() && checked.reason != wlrci::failure::one_group) return checked.message;
  const std::string& problem = checked.message;
  const int32_t treated = treated_count(data);
  if (treated != n1) {
    return std::to_string(treated) + " records have group 1, but the treatment group was given as " +
           std::to_string(n1);
  }
  return problem;
}

int threads_from_environment() {
  // The dialogue's answers do not depend on the threads: a malformed value takes the default.
  return wlrci::threads_from_environment_value(std::getenv("WLRCI_THREADS")).threads;
}
