// Small stratified samples for the stratified saddlepoint tests, and the exact
// and random-relabelling distributions of their score sum, computed directly
// from the labels (relabelling only within each stratum).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "saddlepoint/stratified_saddle.h"

using namespace wlrci::detail;

// Scores and treated counts of every stratum; view() gives the library's input.
struct strata_sample {
  std::vector<std::vector<double>> score;
  std::vector<int32_t> n1;
  std::vector<stratum_scores> view() const;
  double null_mean() const;  // sum_k n1_k * mean of stratum k
};

// Log-rank scores of one stratum of n records in time order, no ties: at position
// i (1-based) with risk set r_i = n - i + 1, a_i = d_i - sum_{j <= i} d_j / r_j, the
// event indicator d_i drawn with probability event_rate. Skewed to the left.
std::vector<double> logrank_scores(int32_t n, double event_rate, std::mt19937_64& random);

// A uniform double in [0, 1) from the generator's bits (the same on every platform).
double uniform01(std::mt19937_64& random);

// Score sums, sorted: of every product of per-stratum n1_k-subsets, each equally likely.
struct exact_law {
  std::vector<double> sorted_sums;
  double tie_tolerance = 0.0;
  // P(T < s) + P(T = s) / 2 (sums within tie_tolerance of s count as equal)
  double mid_p(double s) const;
};
exact_law enumerate_relabellings(const strata_sample& sample);

// The law of `draws` random relabellings within strata, each draw equally likely;
// its mid_p has standard error sqrt(F (1 - F) / draws).
exact_law sample_relabellings(const strata_sample& sample, int32_t draws, std::mt19937_64& random);

// The treated score sum of one random relabelling within strata.
double random_sum(const strata_sample& sample, std::mt19937_64& random);
// The same, redrawn while it is the smallest or the largest sum of the support
// (where there is no saddlepoint).
double interior_sum(const strata_sample& sample, std::mt19937_64& random);
// sqrt(sum_k p_k (1 - p_k) sum_{i in k} (a_i - abar_k)^2), the scale of the sum.
double spread(const strata_sample& sample);
