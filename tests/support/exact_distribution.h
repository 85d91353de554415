// The exact permutation distribution of a score sum: all subsets of n1 of the
// n scores, each equally likely. For checking the approximations on small samples.
#pragma once

#include <cstdint>
#include <vector>

// P(T < s) + P(T = s) / 2 over the sums T of all n1-subsets of scores (sums within
// a relative 1e-9 of s count as equal).
double exact_mid_p_cdf(const std::vector<double>& scores, int32_t n1, double s);
