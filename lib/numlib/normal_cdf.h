// The standard normal distribution function Phi(x) = 0.5 * erfc(-x / sqrt(2)):
// exactly 1 from about x = 8.5 up, exactly 0 below about x = -37.5.
#pragma once

namespace wlrci::detail {

double DNORDF(double x);

}  // namespace wlrci::detail
