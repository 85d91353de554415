// The Bernoulli cumulant function of (treatment count, score sum) with success
// probability p at every position: K(s, t) = sum_i log(p e_i + 1 - p),
// e_i = exp(a_i t + s), and its second derivatives, each summed upward over i
// and scaled as ((1 - p) * sum) / p with c = (1 - p) / p.
#pragma once

#include <cstdint>

struct evaluation;

double cgf(const evaluation& ev, int32_t n, double s, double t);
double cgf_ss(const evaluation& ev, int32_t n, double s, double t);
double cgf_tt(const evaluation& ev, int32_t n, double s, double t);
double cgf_st(const evaluation& ev, int32_t n, double s, double t);
// |cgf_ss * cgf_tt - cgf_st^2|
double hessian_det(const evaluation& ev, int32_t n, double s, double t);
