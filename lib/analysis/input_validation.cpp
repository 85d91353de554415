// Input validation. Each message names what was wrong and its value; a record's
// problem names the record (from 1) and its field, fields in the order time,
// status, group, stratum, and the group counts last.
#include "analysis/input_validation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/result_text.h"
#include "analysis/strata_preparation.h"

using namespace wlrci::detail;

namespace wlrci {

status check_observations(const observations& data, bool zero_time_allowed, bool classic_capacity) {
  const auto refused = [](failure why, std::string message) { return status{why, std::move(message)}; };
  const size_t n = data.time.size();
  if (data.status.size() != n || data.group.size() != n) {
    return refused(failure::bad_lengths, "time, status and group have different lengths");
  }
  if (!data.stratum.empty() && data.stratum.size() != n) {
    return refused(failure::bad_lengths, "stratum has a different length");
  }
  if (n == 0) return refused(failure::bad_lengths, "there are no records");
  if (classic_capacity && n > static_cast<size_t>(largest_sample)) {
    return refused(failure::too_many_records, "there are " + std::to_string(n) + " records; at most " +
                                                  std::to_string(largest_sample) + " are accepted");
  }
  for (size_t i = 0; i < n; ++i) {
    const std::string record = "record " + std::to_string(i + 1) + ": ";
    if (!std::isfinite(data.time[i]) || !(data.time[i] > 0.0 || (zero_time_allowed && data.time[i] == 0.0))) {
      return refused(failure::bad_time, record + "time " + value_text(data.time[i]) +
                     (zero_time_allowed ? " is not a finite number of 0 or more" : " is not a positive finite number"));
    }
    if (data.status[i] != 0.0 && data.status[i] != 1.0) {
      return refused(failure::bad_status, record + "status " + value_text(data.status[i]) + " is neither 0 nor 1");
    }
    if (data.group[i] != 0.0 && data.group[i] != 1.0) {
      return refused(failure::bad_group, record + "group " + value_text(data.group[i]) + " is neither 0 nor 1");
    }
    if (!data.stratum.empty() && data.stratum[i] < 0) {
      return refused(failure::bad_stratum, record + "stratum " + std::to_string(data.stratum[i]) + " is negative");
    }
  }
  const size_t treated = static_cast<size_t>(std::count(data.group.begin(), data.group.end(), 1.0));
  if (treated == 0 || treated == n) {
    return {failure::one_group, std::string(treated == 0 ? "no record has" : "every record has") +
                                    " group 1; both groups need at least one record"};
  }
  return {};
}

// Keeps the message alone; a caller that must tell one_group from bad_input needs
// check_observations.
std::string observations_problem(const observations& data, bool zero_time_allowed, bool classic_capacity) {
  return check_observations(data, zero_time_allowed, classic_capacity).message;
}

}  // namespace wlrci

namespace wlrci::detail {

wlrci::status input_problem(const wlrci::observations& data, const wlrci::options& opts) {
  using wlrci::rule_set;
  const auto refused = [](std::string message) { return wlrci::status{wlrci::failure::bad_option, std::move(message)}; };
  const bool command_line = opts.rules == rule_set::command_line;
  const bool fh = opts.test == "fh" && command_line;
  if (!wlrci::is_test_code(opts.test) && !fh) {
    return refused("'" + opts.test + "' is not a test; give lgr, gwl, ghn, twr or flh" + (command_line ? " or fh" : ""));
  }
  if (fh && !(std::isfinite(opts.rho) && opts.rho >= 0.0 && std::isfinite(opts.gamma) && opts.gamma >= 0.0)) {
    return refused("fh's rho and gamma must be finite numbers of 0 or more (rho " + value_text(opts.rho) +
                   ", gamma " + value_text(opts.gamma) + ")");
  }
  const bool risk_set_steps = rules_of(opts).risk_set_steps;
  wlrci::status checked = wlrci::check_observations(data, risk_set_steps, opts.rules == rule_set::classic);
  if (!checked.ok()) return checked;
  if (!(opts.level > 0.0 && opts.level < 1.0)) {
    return refused("the level " + value_text(opts.level) + " is not between 0 and 1");
  }
  if (opts.rules == rule_set::classic &&
      (opts.level != 0.95 || opts.alternative != wlrci::alternative_kind::two_sided)) {
    return refused("the classic rules are two-sided at the 95 % level");
  }
  if (!data.stratum.empty() && opts.rules == rule_set::classic) return refused("the classic rules have no strata");
  return {};
}

}  // namespace wlrci::detail
