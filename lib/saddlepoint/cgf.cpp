#include "saddlepoint/cgf.h"

#include <cmath>

namespace wlrci::detail {

double cgf(std::span<const double> score, double p, double s, double t) {
  double sum = 0.0;
  for (const double a : score) {
    const double e = std::exp(a * t + s);
    sum = sum + std::log(p * e + (1.0 - p));
  }
  return sum;
}

// Since p e + 1 - p = p (e + c), each variance p (1 - p) e / (p e + 1 - p)^2 becomes ((1 - p) / p)
// e / q^2. At p = 1/2 and e = 1, q = 2 and the result is n / 4. p = 0 gives NaN.
double cgf_ss(std::span<const double> score, double p, double s, double t) {
  const double c = (1.0 - p) / p;
  double sum = 0.0;
  for (const double a : score) {
    const double e = std::exp(a * t + s);
    const double q = e + c;
    sum = sum + e / (q * q);
  }
  return ((1.0 - p) * sum) / p;
}

double cgf_tt(std::span<const double> score, double p, double s, double t) {
  const double c = (1.0 - p) / p;
  double sum = 0.0;
  for (const double a : score) {
    const double e = std::exp(a * t + s);
    const double q = e + c;
    sum = sum + (e * (a * a)) / (q * q);
  }
  return ((1.0 - p) * sum) / p;
}

double cgf_st(std::span<const double> score, double p, double s, double t) {
  const double c = (1.0 - p) / p;
  double sum = 0.0;
  for (const double a : score) {
    const double e = std::exp(a * t + s);
    const double q = e + c;
    sum = sum + (e * a) / (q * q);
  }
  return ((1.0 - p) * sum) / p;
}

double cgf_at_null(int32_t n, double p) {
  const double term = std::log(p * 1.0 + (1.0 - p));
  double sum = 0.0;
  // n * term could round differently.
  for (int32_t i = 0; i < n; ++i) sum = sum + term;
  return sum;
}

double cgf_ss_at_null(int32_t n, double p) {
  const double c = (1.0 - p) / p;
  const double q = 1.0 + c;
  const double term = 1.0 / (q * q);
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum = sum + term;
  return ((1.0 - p) * sum) / p;
}

double cgf_from_kept(std::span<const double> kept, double p) {
  double sum = 0.0;
  for (const double e : kept) sum = sum + std::log(p * e + (1.0 - p));
  return sum;
}

double hessian_det(std::span<const double> score, double p, double s, double t) {
  const double st = cgf_st(score, p, s, t);
  // Exactly, the determinant is never negative (Cauchy-Schwarz), but with nearly equal scores
  // rounding can make it so.
  return std::fabs(cgf_ss(score, p, s, t) * cgf_tt(score, p, s, t) - st * st);
}

}  // namespace wlrci::detail
