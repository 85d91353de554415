// The pooled sample at a shift, in ascending shifted log time: the treatment
// group's log times are moved by the shift, the sample is sorted with the
// permutation sort (whose tie order the statistic depends on), and each sorted
// position gets its event and group indicators, its number at risk r_i = n - i + 1
// and its number of treatment members at risk m_i = n1 - (treated 1.0 before i).
// Under risk-set steps the order is the merge of the two groups' sorted records
// (statistic/risk_sets.h) instead, a function of the data alone, and at_risk /
// treated_at_risk are left to the scores.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace wlrci::detail {

// The observations in file order, n records: status (1/0), group (any nonzero
// value is shifted; only 1.0 counts as treated), their times and, where taken
// once beforehand, the log times (empty: the ordering takes the logarithms).
struct record_arrays {
  std::span<const double> time, log_time, status, group;
  int32_t n1 = 0;
};

// Each group's records in ascending (log time, event first) order, which no
// shift changes: the sample at a shift is their merge.
struct group_order {
  std::vector<double> treated_log, treated_event, control_log, control_event;
  std::vector<int32_t> treated_record, control_record;
};

// What an ordering writes, n positions each: the shifted log time, event and
// treated flags, at risk and treated at risk (by the sort only), and the
// 1-based record number of each position.
struct ordered_arrays {
  std::span<double> log_time, event, treated, at_risk, treated_at_risk;
  std::span<int32_t> order;
};

// The classic ordering by the permutation sort; false only when the sort refuses n below 1.
bool order_by_sort(const record_arrays& records, double shift, const ordered_arrays& out);
// The merge of the groups' orders (records.log_time must be taken); false for n below 1.
bool order_by_merge(const record_arrays& records, const group_order& groups, double shift,
                    const ordered_arrays& out);

// The groups' orders from records.log_time, status and group, taken once.
group_order sort_groups(const record_arrays& records);

// The shifted log time of a record as the ordering forms it: any nonzero group
// value is shifted, log first, then the shift.
inline double shifted_log_time(double log_t, double group, double shift) {
  return group != 0.0 ? log_t + shift : log_t;
}

}  // namespace wlrci::detail
