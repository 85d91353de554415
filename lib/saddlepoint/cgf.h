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

// The same values with less work, bit for bit. At (0, 0) every e_i is exp(+0) = 1
// for finite scores, so each term is one constant, still added n times in order.
double cgf_at_null(const evaluation& ev, int32_t n);
double cgf_ss_at_null(const evaluation& ev, int32_t n);
// cgf at the point whose e_i the solver left in exp_work.
double cgf_from_kept(const evaluation& ev, int32_t n);
