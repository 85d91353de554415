// Every n1-subset of a small sample listed one by one, its score sum formed in
// exact rational arithmetic (GMP): the reference for the exact counts.
#pragma once

#include <cstdint>
#include <vector>

struct enumerated_counts {
  uint64_t less = 0, equal = 0, total = 0;
  double cdf = 0.0;  // (less + equal / 2) / total, truncated to double
};

enumerated_counts enumerate_subsets(const std::vector<double>& score,
                                    const std::vector<double>& treated);
