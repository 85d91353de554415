#include "saddlepoint/saddle_log_tail.h"

#include <cmath>

#include "numlib/normal_log_tail.h"

namespace wlrci::detail {

double log_far_tail(double w, double u) {
  const double bracket = mills_excess(w) + 1.0 / u;
  // Written negated so that a NaN bracket is refused too.
  if (!(bracket > 0.0)) return NAN;
  // log phi(w) = -w^2 / 2 - log(2 pi) / 2
  const double half_log_two_pi = 0.91893853320467274178;
  return (-(w * w) / 2.0 - half_log_two_pi) + std::log(bracket);
}

log_tail_pair logs_of_tails(double lower, double upper) {
  if (lower <= upper) return {std::log(lower), std::log1p(-lower)};
  return {std::log1p(-upper), std::log(upper)};
}

log_tail_pair lugannani_rice_logs(double w, double u, double lower, double upper) {
  if (w >= mills_series_from && u > 0.0) {
    // A NaN here makes both logs NaN; lower and upper are not used instead.
    const double far = log_far_tail(w, u);
    return {std::log1p(-std::exp(far)), far};
  }
  if (-w >= mills_series_from && u < 0.0) {
    const double far = log_far_tail(-w, -u);
    // Where exp(far) underflows to 0, the near log is 0 while far stays finite.
    return {far, std::log1p(-std::exp(far))};
  }
  return logs_of_tails(lower, upper);
}

}  // namespace wlrci::detail
