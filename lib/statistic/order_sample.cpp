#include "statistic/order_sample.h"

#include <algorithm>
#include <cmath>

#include "statistic/risk_sets.h"
#include "statistic/sort_with_permutation.h"

namespace wlrci::detail {

bool order_by_merge(const record_arrays& records, const group_order& groups, double shift,
                    const ordered_arrays& out) {
  const auto n = static_cast<int32_t>(records.status.size());
  if (n < 1) return false;
  merge_shifted(static_cast<int32_t>(groups.treated_log.size()), groups.treated_log.data(),
                groups.treated_event.data(), groups.treated_record.data(),
                static_cast<int32_t>(groups.control_log.size()), groups.control_log.data(),
                groups.control_event.data(), groups.control_record.data(), shift, out.order.data(),
                out.log_time.data());
  for (int32_t i = 0; i < n; ++i) {
    // Read before the entry is overwritten: the merge leaves record numbers from 0, which index
    // the input directly.
    const int32_t record = out.order[i];
    out.order[i] = record + 1;  // 1-based, as the sort leaves it
    out.event[i] = records.status[record];
    // A group value of 2.0 gives 0.0 here, in line with sort_groups, which puts it among the
    // controls.
    out.treated[i] = records.group[record] == 1.0 ? 1.0 : 0.0;
  }
  return true;
}

group_order sort_groups(const record_arrays& records) {
  const auto n = static_cast<int32_t>(records.status.size());
  std::vector<int32_t> treated, control;
  for (int32_t i = 0; i < n; ++i) (records.group[i] == 1.0 ? treated : control).push_back(i);
  // Ties in log time put status 1 before 0, as merge_shifted expects within a group. A NaN log
  // time would break the strict weak ordering std::sort needs.
  auto before = [&records](int32_t a, int32_t b) {
    const double la = records.log_time[a], lb = records.log_time[b];
    return la < lb || (la == lb && records.status[a] > records.status[b]);
  };
  for (std::vector<int32_t>* group : {&treated, &control}) std::sort(group->begin(), group->end(), before);
  auto fill = [&records](const std::vector<int32_t>& chosen, std::vector<double>& log_time,
                         std::vector<double>& event, std::vector<int32_t>& record) {
    record = chosen;
    log_time.clear();
    event.clear();
    for (const int32_t i : chosen) {
      log_time.push_back(records.log_time[i]);
      event.push_back(records.status[i]);
    }
  };
  group_order groups;
  fill(treated, groups.treated_log, groups.treated_event, groups.treated_record);
  fill(control, groups.control_log, groups.control_event, groups.control_record);
  return groups;
}

bool order_by_sort(const record_arrays& records, double shift, const ordered_arrays& out) {
  const auto n = static_cast<int32_t>(records.status.size());
  std::fill_n(out.order.begin(), n, 0);
  std::fill_n(out.log_time.begin(), n, 0.0);
  std::fill_n(out.event.begin(), n, 0.0);
  std::fill_n(out.treated.begin(), n, 0.0);

  const bool logs_taken = records.log_time.size() == static_cast<size_t>(n);
  for (int32_t i = 0; i < n; ++i) {
    const double log_t = logs_taken ? records.log_time[i] : std::log(records.time[i]);
    out.log_time[i] = shifted_log_time(log_t, records.group[i], shift);
    out.order[i] = i + 1;
  }
  // Since order starts as 1..n, it ends as the record number behind each sorted key.
  if (!sort_with_permutation(n, out.log_time.data(), out.log_time.data(), out.order.data())) {
    return false;
  }
  // Only a group value of exactly 1.0 counts as a treatment member at risk.
  double count = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t record = out.order[i] - 1;
    out.event[i] = records.status[record];
    out.treated[i] = records.group[record];
    out.at_risk[i] = static_cast<double>(n - i);
    // With n = 5, n1 = 3 and one treated record before i = 2, at_risk is 3 and treated_at_risk is
    // 2. count rises only afterwards, so a treated record is still at risk at its own position.
    out.treated_at_risk[i] = static_cast<double>(records.n1) - count;
    if (out.treated[i] == 1.0) count += 1.0;
  }
  return true;
}

}  // namespace wlrci::detail
