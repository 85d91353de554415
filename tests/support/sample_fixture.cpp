#include "support/sample_fixture.h"

#include <string>

#include "search/sample_steps.h"

using namespace wlrci::detail;

run_context sample_run(const std::vector<sample_row>& rows, int32_t n1,
                       std::string_view test_code) {
  run_context run;
  run.n = static_cast<int32_t>(rows.size());
  run.n1 = n1;
  run.rules.test_code = std::string(test_code);
  allocate_arrays(run);
  for (size_t i = 0; i < rows.size(); ++i) {
    run.time[i] = rows[i].time;
    run.status[i] = rows[i].status;
    run.group[i] = rows[i].group;
  }
  return run;
}

void set_ordered_sample(evaluation& ev, const std::vector<double>& d, const std::vector<double>& z,
                        const std::vector<double>& r, const std::vector<double>& m) {
  // The length of d decides n; at() throws if another vector is shorter, while extra elements are
  // ignored.
  const auto n = static_cast<int32_t>(d.size());
  allocate_evaluation(ev, n);
  for (int32_t i = 0; i < n; ++i) {
    const auto k = static_cast<size_t>(i);
    // Positions count from 1, so index 0 gets order 1 and log_time 1.0.
    ev.order[k] = i + 1;
    ev.log_time[k] = static_cast<double>(i + 1);
    ev.event[k] = d.at(k);
    ev.treated[k] = z.at(k);
    ev.at_risk[k] = r.at(k);
    ev.treated_at_risk[k] = m.at(k);
  }
}

ordered_sample ordered_run(const std::vector<double>& d, const std::vector<double>& z,
                           const std::vector<double>& r, const std::vector<double>& m, int32_t n1,
                           std::string_view test_code) {
  std::vector<sample_row> rows;
  for (size_t i = 0; i < d.size(); ++i) rows.push_back({static_cast<double>(i + 1), d[i], z.at(i)});
  ordered_sample out{sample_run(rows, n1, test_code), {}};
  set_ordered_sample(out.ev, d, z, r, m);
  return out;
}

run_context risk_set_run(const wlrci::observations& data, std::string_view test_code) {
  run_context run;
  run.n = static_cast<int32_t>(data.time.size());
  for (const double g : data.group) run.n1 += g == 1.0;
  run.rules.test_code = std::string(test_code);
  run.rules.command_line_rules = true;
  run.rules.risk_set_steps = true;
  allocate_arrays(run);
  run.time = data.time;
  run.status = data.status;
  run.group = data.group;
  take_log_times(run);
  sort_groups(run);
  return run;
}

evaluation workspace_for(const run_context& run) {
  evaluation ev;
  allocate_workspace(run, ev);
  return ev;
}
