#include "statistic/order_sample.h"

#include <algorithm>
#include <cmath>

#include "statistic/sort_with_permutation.h"

bool order_sample(const run_context& run, evaluation& ev, double shift) {
  const int32_t n = run.n;
  std::fill_n(ev.order.begin(), n, 0);
  std::fill_n(ev.log_time.begin(), n, 0.0);
  std::fill_n(ev.event.begin(), n, 0.0);
  std::fill_n(ev.treated.begin(), n, 0.0);

  const bool logs_taken = run.log_input.size() == static_cast<size_t>(n);
  for (int32_t i = 0; i < n; ++i) {
    const double log_t = logs_taken ? run.log_input[i] : std::log(run.time[i]);
    ev.log_time[i] = shifted_log_time(run, log_t, i, shift);
    ev.order[i] = i + 1;
  }
  if (!sort_with_permutation(n, ev.log_time.data(), ev.log_time.data(), ev.order.data())) {
    return false;
  }
  // Only a group value of exactly 1.0 counts as a treatment member at risk.
  double count = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t record = ev.order[i] - 1;
    ev.event[i] = run.status[record];
    ev.treated[i] = run.group[record];
    ev.at_risk[i] = static_cast<double>(n - i);
    ev.treated_at_risk[i] = static_cast<double>(run.n1) - count;
    if (ev.treated[i] == 1.0) count += 1.0;
  }
  return true;
}
