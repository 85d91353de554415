// log C(n, r) = log Gamma(n + 1) - log Gamma(r + 1) - log Gamma(n - r + 1), in that
// order of subtraction, for 0 <= r <= n: absolute error about 1e-16 times
// log Gamma(n + 1) (relative error of C about 1e-13 at n = 1,000, 1e-12 at 10^4).
#pragma once

#include <cmath>

namespace wlrci::detail {

inline double log_choose(double n, double r) {
  return std::lgamma(n + 1.0) - std::lgamma(r + 1.0) - std::lgamma(n - r + 1.0);
}

}  // namespace wlrci::detail
