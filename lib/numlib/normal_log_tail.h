// The standard normal law's tails on the log scale, where the tails themselves
// leave the double range (1 - Phi(x) is below the smallest double from about
// x = 38.5): log(1 - Phi(x)) and log Phi(x) for every finite x, and the excess
// of Mills' ratio over its leading term, R(x) - 1/x, R(x) = (1 - Phi(x)) / phi(x),
// which the saddlepoint's tail formula needs in log form.
#pragma once

namespace wlrci::detail {

// log(1 - Phi(x)), relative error about 1e-15: log(erfc(x / sqrt 2) / 2) while
// the tail is a normal double (x < log_tail_series_from), log1p of the lower tail
// for x < 0 (so that a log near 0 keeps its digits), and beyond
//   -x^2/2 - log(x sqrt(2 pi)) + log(1 + sum_{k>=1} (-1)^k (2k-1)!! / x^(2k)),
// the asymptotic series of Mills' ratio, to its term in x^-20 (the first term
// left out is below 1e-20 from x = 37 on).
double log_normal_upper(double x);

// log Phi(x) = log(1 - Phi(-x)).
double log_normal_lower(double x);

// R(x) - 1/x = (1/x) sum_{k>=1} (-1)^k (2k-1)!! / x^(2k) for x >= mills_series_from,
// summed smallest term first, relative error about 1e-16 (its first term left
// out, in x^-26, is below 1e-19 of the sum from x = 30 on). Not defined below.
double mills_excess(double x);

// From here on log_normal_upper takes the series.
inline constexpr double log_tail_series_from = 37.0;
// The smallest x that mills_excess takes.
inline constexpr double mills_series_from = 30.0;

}  // namespace wlrci::detail
