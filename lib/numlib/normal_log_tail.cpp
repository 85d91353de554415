#include "numlib/normal_log_tail.h"

#include <cmath>
#include <numbers>

namespace wlrci::detail {

namespace {

// 1 - f y (1 - (f + 2) y (1 - (f + 4) y (...))) to terms factors, f = first_odd,
// y = 1 / x^2: sum_{j=0}^{terms} (-1)^j prod_{i<j} (f + 2i) y^j, by Horner's rule
// from the innermost (smallest) term.
double mills_series(double y, double first_odd, int terms) {
  double sum = 1.0;
  for (int k = terms; k >= 1; --k) sum = 1.0 - ((first_odd + 2.0 * (k - 1)) * y) * sum;
  return sum;
}

}  // namespace

double log_normal_upper(double x) {
  if (x < 0.0) return std::log1p(-0.5 * std::erfc(-x / std::numbers::sqrt2));
  if (x < log_tail_series_from) return std::log(0.5 * std::erfc(x / std::numbers::sqrt2));
  const double y = 1.0 / (x * x);
  // log(x sqrt(2 pi)) = log x + log(2 pi) / 2
  const double half_log_two_pi = 0.91893853320467274178;
  return (-(x * x) / 2.0 - (std::log(x) + half_log_two_pi)) + std::log(mills_series(y, 1.0, 10));
}

double log_normal_lower(double x) { return log_normal_upper(-x); }

double mills_excess(double x) {
  const double y = 1.0 / (x * x);
  // R(x) - 1/x = -(y / x) (1 - 3 y (1 - 5 y (...))): the leading -1/x^3 taken out,
  // so that nothing cancels.
  return -(y / x) * mills_series(y, 3.0, 12);
}

}  // namespace wlrci::detail
