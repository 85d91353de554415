/*
 * Finds the mid-p value of a small sample by brute force. A recursive walk builds the subsets with
 * as many scores as there are treated records and counts those whose exact rational sum is below
 * or equal to the observed one.
 */
#include "exact/subset_enumeration.h"

#include <gmpxx.h>

namespace {

struct walk {
  std::vector<mpq_class> score;
  mpq_class s;
  enumerated_counts counts;

  void from(size_t i, int32_t left, const mpq_class& sum) {
    if (left == 0) {
      ++counts.total;
      const int order = cmp(sum, s);
      counts.less += order < 0;
      counts.equal += order == 0;
      return;
    }
    // The bound leaves enough scores to complete the subset: with 4 scores and left 2, j stops at
    // 2.
    for (size_t j = i; j + static_cast<size_t>(left) <= score.size(); ++j) {
      from(j + 1, left - 1, sum + score[j]);
    }
  }
};

}  // namespace

enumerated_counts enumerate_subsets(const std::vector<double>& score,
                                    const std::vector<double>& treated) {
  walk w;
  int32_t n1 = 0;
  for (size_t i = 0; i < score.size(); ++i) {
    w.score.emplace_back(score[i]);  // a double converts to a rational exactly
    if (treated[i] == 1.0) {
      w.s += w.score.back();
      ++n1;
    }
  }
  w.from(0, n1, mpq_class(0));
  // Doubling keeps the half weight of ties whole: less 1, equal 2, total 6 give 4/12.
  mpq_class p(mpz_class(2 * w.counts.less + w.counts.equal), mpz_class(2 * w.counts.total));
  p.canonicalize();
  // Through 200-bit mpf to double, truncated: within one unit in the last place.
  w.counts.cdf = mpf_class(p, 200).get_d();
  return w.counts;
}
