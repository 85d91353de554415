#include "statistic/order_sample.h"

#include <algorithm>
#include <cmath>

#include "statistic/risk_sets.h"
#include "statistic/sort_with_permutation.h"

namespace {

bool order_by_merge(const run_context& run, evaluation& ev, double shift) {
  const int32_t n = run.n;
  if (n < 1) return false;
  merge_shifted(static_cast<int32_t>(run.treated_log.size()), run.treated_log.data(), run.treated_event.data(),
                run.treated_record.data(), static_cast<int32_t>(run.control_log.size()), run.control_log.data(),
                run.control_event.data(), run.control_record.data(), shift, ev.order.data(), ev.log_time.data());
  for (int32_t i = 0; i < n; ++i) {
    const int32_t record = ev.order[i];
    ev.order[i] = record + 1;  // 1-based, as the sort leaves it
    ev.event[i] = run.status[record];
    ev.treated[i] = run.group[record] == 1.0 ? 1.0 : 0.0;
  }
  return true;
}

}  // namespace

void sort_groups(run_context& run) {
  std::vector<int32_t> treated, control;
  for (int32_t i = 0; i < run.n; ++i) (run.group[i] == 1.0 ? treated : control).push_back(i);
  auto before = [&run](int32_t a, int32_t b) {
    const double la = run.log_input[a], lb = run.log_input[b];
    return la < lb || (la == lb && run.status[a] > run.status[b]);
  };
  for (std::vector<int32_t>* records : {&treated, &control}) std::sort(records->begin(), records->end(), before);
  auto fill = [&run](const std::vector<int32_t>& records, std::vector<double>& log_time, std::vector<double>& event,
                     std::vector<int32_t>& record) {
    record = records;
    log_time.clear();
    event.clear();
    for (const int32_t i : records) {
      log_time.push_back(run.log_input[i]);
      event.push_back(run.status[i]);
    }
  };
  fill(treated, run.treated_log, run.treated_event, run.treated_record);
  fill(control, run.control_log, run.control_event, run.control_record);
}

bool order_sample(const run_context& run, evaluation& ev, double shift) {
  if (run.risk_set_steps) return order_by_merge(run, ev, shift);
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
