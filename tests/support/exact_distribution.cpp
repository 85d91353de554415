/*
 * Computes a mid-p value by recursing through every subset of the chosen size and tallying its sum
 * against s, without storing the sums.
 */
#include "support/exact_distribution.h"

#include <cmath>

namespace {

struct tally {
  double below = 0.0, equal = 0.0, total = 0.0;
};

void enumerate(const std::vector<double>& scores, size_t from, int32_t left, double sum, double s,
               double tolerance, tally& counts) {
  if (left == 0) {
    counts.total += 1.0;
    // Equality is tested first, so a sum that rounding leaves just under s counts as half, not as
    // a full one below.
    if (std::fabs(sum - s) <= tolerance) counts.equal += 1.0;
    else if (sum < s) counts.below += 1.0;
    return;
  }
  for (size_t i = from; i + static_cast<size_t>(left) <= scores.size(); ++i) {
    enumerate(scores, i + 1, left - 1, sum + scores[i], s, tolerance, counts);
  }
}

}  // namespace

double exact_mid_p_cdf(const std::vector<double>& scores, int32_t n1, double s) {
  double scale = 1.0;
  for (double a : scores) scale += std::fabs(a);
  tally counts;
  enumerate(scores, 0, n1, 0.0, s, 1e-9 * scale, counts);
  return (counts.below + 0.5 * counts.equal) / counts.total;
}
