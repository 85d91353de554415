// The convolution of the strata's laws (convolved_law.h). Stratum k's law is
// its list of C(n_k, n1_k) subset sums, sorted, sums within the tolerance of
// the first of a run merged into one atom with its count; it is written from its
// smallest sum (the smallest sums add up to a constant that moves S instead), so
// that strata alike up to a constant have one law. The laws are sorted (by their
// counts, sums and sizes as integers) and convolved in that order from the point
// mass at 0: each step lays the support beside itself once per atom of the next
// law, shifted by its sum and weighted by its probability, sorts the products and
// merges sums within the tolerance (the run's first sum stands for it: equal sums
// of floating-point scores differ by rounding only, far less than distinct ones).
// Probabilities are products and sums of positive doubles, each atom's to about
// the number of steps times 1e-16 relatively.
#include "exact/convolved_law.h"

#include <algorithm>
#include <array>
#include <vector>

#include "exact/exact_scores.h"
#include "exact/list_storage.h"

namespace wlrci::detail {

namespace {

struct atom {
  wide_int sum = 0;
  double probability = 0.0;
};

// One stratum's law from its smallest sum: counts of subsets at each distinct sum.
struct stratum_law {
  int64_t total = 0;  // C(n_k, n1_k)
  std::vector<wide_int> sum;
  std::vector<int64_t> count;
  bool operator<(const stratum_law& o) const {
    if (total != o.total) return total < o.total;
    if (sum.size() != o.sum.size()) return sum.size() < o.sum.size();
    if (sum != o.sum) return sum < o.sum;
    return count < o.count;
  }
  bool operator==(const stratum_law& o) const { return total == o.total && sum == o.sum && count == o.count; }
};

// The sums of every m-subset of values (any order), appended to out.
void subset_sums(const wide_int* value, int32_t size, int32_t m, std::vector<wide_int>& out) {
  std::vector<int32_t> pick(static_cast<size_t>(m));
  for (int32_t i = 0; i < m; ++i) pick[static_cast<size_t>(i)] = i;
  for (;;) {
    wide_int s = 0;
    for (int32_t i = 0; i < m; ++i) s += value[pick[static_cast<size_t>(i)]];
    out.push_back(s);
    int32_t i = m - 1;
    while (i >= 0 && pick[static_cast<size_t>(i)] == size - m + i) --i;
    if (i < 0) return;
    ++pick[static_cast<size_t>(i)];
    for (int32_t j = i + 1; j < m; ++j) pick[static_cast<size_t>(j)] = pick[static_cast<size_t>(j - 1)] + 1;
  }
}

// Sorted sums with their runs within tolerance of the run's first merged.
template <typename Weight, typename Add>
void merge_runs(std::vector<wide_int>& sum, std::vector<Weight>& weight, wide_int tolerance, Add add) {
  size_t kept = 0;
  for (size_t i = 0; i < sum.size(); ++i) {
    if (kept > 0 && sum[i] - sum[kept - 1] <= tolerance) {
      weight[kept - 1] = add(weight[kept - 1], weight[i]);
      continue;
    }
    sum[kept] = sum[i];
    weight[kept] = weight[i];
    ++kept;
  }
  sum.resize(kept);
  weight.resize(kept);
}

struct counted {
  std::vector<stratum_law> laws;  // the key: the strata's laws in convolution order
  wide_int tolerance = 0;
  bool done = false;
  std::vector<wide_int> sum;  // the support, ascending
  std::vector<double> probability;
};

// The law of the sum of the laws, or done = false past a limit.
void convolve(counted& c) {
  c.sum.assign(1, 0);
  c.probability.assign(1, 1.0);
  int64_t work = 0;
  std::vector<atom> products;
  for (const stratum_law& law : c.laws) {
    const int64_t size = static_cast<int64_t>(c.sum.size()) * static_cast<int64_t>(law.sum.size());
    work += size;
    if (size > convolved_step_products || work > convolved_work) return;
    products.clear();
    products.reserve(static_cast<size_t>(size));
    for (size_t j = 0; j < law.sum.size(); ++j) {
      const double p = static_cast<double>(law.count[j]) / static_cast<double>(law.total);
      for (size_t i = 0; i < c.sum.size(); ++i) products.push_back({c.sum[i] + law.sum[j], c.probability[i] * p});
    }
    // Equal sums in a fixed order (the atom's index breaks ties), so each
    // merged probability is added in the same order every time.
    std::stable_sort(products.begin(), products.end(), [](const atom& a, const atom& b) { return a.sum < b.sum; });
    c.sum.resize(products.size());
    c.probability.resize(products.size());
    size_t kept = 0;
    for (const atom& a : products) {
      if (a.probability == 0.0) continue;  // below the double range
      c.sum[kept] = a.sum;
      c.probability[kept] = a.probability;
      ++kept;
    }
    c.sum.resize(kept);
    c.probability.resize(kept);
    merge_runs(c.sum, c.probability, c.tolerance, [](double a, double b) { return a + b; });
    if (static_cast<int64_t>(c.sum.size()) > convolved_atoms) return;
  }
  c.done = true;
}

constexpr size_t recent_laws = 4;

}  // namespace

convolved_tails convolved_mid_p(const double* score, const double* treated, const int32_t* stratum_start,
                                int32_t strata, bool rounded) {
  convolved_tails out;
  const int32_t n = stratum_start[strata];
  const exact_scores integers = to_exact_scores(score, n);
  if (!integers.finite || integers.lattice) return out;
  const wide_int tolerance = rounded ? equal_sum_tolerance(integers) : 0;
  // Each stratum's law; the smallest sums of the strata, and the observed sum.
  std::vector<stratum_law> laws;
  wide_int base = 0, observed = 0;
  std::vector<wide_int> sums;
  for (int32_t k = 0; k < strata; ++k) {
    const int32_t begin = stratum_start[k], size = stratum_start[k + 1] - begin;
    int32_t m = 0;
    for (int32_t i = begin; i < begin + size; ++i) {
      if (treated[i] != 0.0) {
        ++m;
        observed += integers.value[static_cast<size_t>(i)];
      }
    }
    const int64_t total = exact_lists::binomial_saturated(size, m);
    if (total > convolved_list_limit) return out;
    sums.clear();
    subset_sums(integers.value.data() + begin, size, m, sums);
    std::sort(sums.begin(), sums.end());
    std::vector<int64_t> count(sums.size(), 1);
    merge_runs(sums, count, tolerance, [](int64_t a, int64_t b) { return a + b; });
    const wide_int least = sums.front();
    base += least;
    if (sums.size() == 1) continue;  // no contrast: a constant
    stratum_law law{total, sums, count};
    for (wide_int& s : law.sum) s -= least;
    laws.push_back(std::move(law));
  }
  if (laws.size() < 2) return out;
  std::sort(laws.begin(), laws.end());

  thread_local std::array<counted, recent_laws> recent;
  thread_local size_t next_slot = 0;
  const counted* law = nullptr;
  for (const counted& c : recent) {
    if (c.tolerance == tolerance && c.laws == laws) law = &c;
  }
  if (law == nullptr) {
    counted& slot = recent[next_slot];
    next_slot = (next_slot + 1) % recent_laws;
    slot.laws = std::move(laws);
    slot.tolerance = tolerance;
    slot.done = false;
    convolve(slot);
    law = &slot;
  }
  if (!law->done) return out;

  // The tails at S from their own ends: sums below S - tolerance, above S +
  // tolerance, and the rest (equal to S) halved into each.
  const wide_int s = observed - base;
  const std::vector<wide_int>& support = law->sum;
  const size_t first_equal =
      static_cast<size_t>(std::lower_bound(support.begin(), support.end(), s - tolerance) - support.begin());
  const size_t past_equal =
      static_cast<size_t>(std::upper_bound(support.begin(), support.end(), s + tolerance) - support.begin());
  double less = 0.0, equal = 0.0, greater = 0.0;
  for (size_t i = 0; i < first_equal; ++i) less += law->probability[i];
  for (size_t i = first_equal; i < past_equal; ++i) equal += law->probability[i];
  for (size_t i = support.size(); i > past_equal; --i) greater += law->probability[i - 1];
  out.lower = less + equal / 2.0;
  out.upper = greater + equal / 2.0;
  out.done = true;
  return out;
}

}  // namespace wlrci::detail
