#include "saddlepoint/cgf.h"

#include <cmath>

#include "workspace/run_context.h"

double cgf(const evaluation& ev, int32_t n, double s, double t) {
  const double p = ev.p_treat;
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double e = std::exp(ev.score[i] * t + s);
    sum = sum + std::log(p * e + (1.0 - p));
  }
  return sum;
}

double cgf_ss(const evaluation& ev, int32_t n, double s, double t) {
  const double p = ev.p_treat, c = (1.0 - p) / p;
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double e = std::exp(ev.score[i] * t + s);
    const double q = e + c;
    sum = sum + e / (q * q);
  }
  return ((1.0 - p) * sum) / p;
}

double cgf_tt(const evaluation& ev, int32_t n, double s, double t) {
  const double p = ev.p_treat, c = (1.0 - p) / p;
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double a = ev.score[i];
    const double e = std::exp(a * t + s);
    const double q = e + c;
    sum = sum + (e * (a * a)) / (q * q);
  }
  return ((1.0 - p) * sum) / p;
}

double cgf_st(const evaluation& ev, int32_t n, double s, double t) {
  const double p = ev.p_treat, c = (1.0 - p) / p;
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double a = ev.score[i];
    const double e = std::exp(a * t + s);
    const double q = e + c;
    sum = sum + (e * a) / (q * q);
  }
  return ((1.0 - p) * sum) / p;
}

double cgf_at_null(const evaluation& ev, int32_t n) {
  const double p = ev.p_treat;
  const double term = std::log(p * 1.0 + (1.0 - p));
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum = sum + term;
  return sum;
}

double cgf_ss_at_null(const evaluation& ev, int32_t n) {
  const double p = ev.p_treat, c = (1.0 - p) / p;
  const double q = 1.0 + c;
  const double term = 1.0 / (q * q);
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum = sum + term;
  return ((1.0 - p) * sum) / p;
}

double cgf_from_kept(const evaluation& ev, int32_t n) {
  const double p = ev.p_treat;
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum = sum + std::log(p * ev.exp_work[i] + (1.0 - p));
  return sum;
}

double hessian_det(const evaluation& ev, int32_t n, double s, double t) {
  const double st = cgf_st(ev, n, s, t);
  return std::fabs(cgf_ss(ev, n, s, t) * cgf_tt(ev, n, s, t) - st * st);
}
