// One approximated probability with its reason for absence, and the last check on
// every approximated probability: finite and within [0, 1].
#pragma once

#include <cmath>

#include "wlrci.h"

namespace wlrci::detail {

// Why an approximation has no probability at a shift (the library's public list).
using unavailable_reason = wlrci::unavailable_reason;

// One approximation's probability at one shift, or the reason it has none.
struct probability {
  double value = 0.0;
  double upper = 0.0;  // the upper tail 1 - cdf, computed directly
  unavailable_reason why = unavailable_reason::none;
  // The natural logs of value and upper where a method computes them on the log
  // scale (a tail may lie below the double range); NaN: the log of the value.
  double log_value = NAN, log_upper = NAN;
  // The conventional exact tails P(T <= S) and P(T >= S) (wlrci::exact_p_kind),
  // where the test inverts them instead of value and upper; NaN otherwise.
  double at_most = NAN, at_least = NAN;
  bool conventional() const { return !std::isnan(at_most); }
  bool available() const { return why == unavailable_reason::none; }
  double log_of_value() const { return std::isnan(log_value) ? std::log(value) : log_value; }
  double log_of_upper() const { return std::isnan(log_upper) ? std::log(upper) : log_upper; }
};

// Both approximations at one shift: upper tails in the coarse search,
// distribution-function values on the fine grid.
struct tail_pair {
  probability normal;
  probability saddle;
};

// The one-value form leaves upper to the caller, who knows the orientation.
inline probability checked_probability(double value) {
  if (!std::isfinite(value)) return {0.0, 0.0, unavailable_reason::not_finite};
  if (value < 0.0 || value > 1.0) return {0.0, 0.0, unavailable_reason::outside_unit_interval};
  return {value, 0.0, unavailable_reason::none};
}

// A value with its upper tail computed on its own.
inline probability checked_probability(double value, double upper) {
  probability p = checked_probability(value);
  if (p.available()) {
    const probability u = checked_probability(upper);
    if (!u.available()) return u;
    p.upper = upper;
  }
  return p;
}

}  // namespace wlrci::detail
