// The last check on every approximated probability: finite and within [0, 1].
#pragma once

#include <cmath>

#include "workspace/run_context.h"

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
