// The first offending record is reported, fields in the order time, status, group.
#include "driver/input_checks.h"

#include <cmath>
#include <cstdio>

static std::string value_text(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", x);
  return buffer;
}

bool total_accepted(int64_t n) { return n >= 1 && n <= score_capacity; }

// Leaves at least one record in each group, so n = 1 allows no n1 at all.
bool treatment_size_accepted(int64_t n, int64_t n1) { return n1 >= 1 && n1 <= n - 1; }

int32_t treated_count(const run_context& run) {
  int32_t treated = 0;
  for (int32_t i = 0; i < run.n; ++i) {
    if (run.group[i] == 1.0) ++treated;
  }
  return treated;
}

// Returns an empty string if there is no problem. The count comes after the loop, so by then each
// group value is exactly 0 or 1 and the records not counted are all in group 0.
std::string record_problem(const run_context& run) {
  for (int32_t i = 0; i < run.n; ++i) {
    const std::string record = "record " + std::to_string(i + 1) + ": ";
    // isfinite catches NaN and both infinities; zero and negative times fail the second test.
    if (!std::isfinite(run.time[i]) || !(run.time[i] > 0.0)) {
      return record + "time " + value_text(run.time[i]) + " is not a positive finite number";
    }
    if (run.status[i] != 0.0 && run.status[i] != 1.0) {
      return record + "status " + value_text(run.status[i]) + " is neither 0 nor 1";
    }
    if (run.group[i] != 0.0 && run.group[i] != 1.0) {
      return record + "group " + value_text(run.group[i]) + " is neither 0 nor 1";
    }
  }
  const int32_t treated = treated_count(run);
  if (treated != run.n1) {
    return std::to_string(treated) + " records have group 1, but the treatment group was given as " +
           std::to_string(run.n1);
  }
  return {};
}
