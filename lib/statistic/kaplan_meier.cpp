// The product-limit estimate S(t_j) = prod_{i <= j} (r_i - d_i) / r_i over the
// distinct times t_i in increasing order, multiplied in that order. Each factor
// is one correctly rounded division and the product of k factors carries a
// relative error of at most about 2k units of the last place: within 1e-12 of
// the exact product for any sample the library takes.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "wlrci.h"

namespace wlrci {

survival_curve kaplan_meier(const std::vector<double>& time, const std::vector<double>& status) {
  survival_curve curve;
  if (time.size() != status.size()) {
    curve.problem = "the times and the statuses differ in number";
    return curve;
  }
  for (size_t i = 0; i < time.size(); ++i) {
    if (!(time[i] > 0.0) || !std::isfinite(time[i])) {
      curve.problem = "time " + std::to_string(i + 1) + " is not positive and finite";
      return curve;
    }
    if (status[i] != 0.0 && status[i] != 1.0) {
      curve.problem = "status " + std::to_string(i + 1) + " is neither 0 nor 1";
      return curve;
    }
  }
  std::vector<size_t> order(time.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return time[a] < time[b]; });

  double s = 1.0;
  int64_t at_risk = static_cast<int64_t>(time.size());
  for (size_t k = 0; k < order.size();) {
    const double t = time[order[k]];
    int64_t events = 0, censored = 0;
    for (; k < order.size() && time[order[k]] == t; ++k) (status[order[k]] == 1.0 ? events : censored)++;
    if (events > 0) s *= static_cast<double>(at_risk - events) / static_cast<double>(at_risk);
    curve.time.push_back(t);
    curve.at_risk.push_back(at_risk);
    curve.events.push_back(events);
    curve.censored.push_back(censored);
    curve.survival.push_back(s);
    at_risk -= events + censored;
  }
  return curve;
}

}  // namespace wlrci
