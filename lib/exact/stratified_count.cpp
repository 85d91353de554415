#include "exact/stratified_count.h"

#include <algorithm>
#include <string>

#include "exact/exact_scores.h"
#include "exact/list_storage.h"

namespace wlrci::detail {

namespace {

// The sums of every m-subset of values (any order).
void subset_sums(const wide_int* value, int32_t size, int32_t m, std::vector<wide_int>& out) {
  out.clear();
  std::vector<int32_t> pick(static_cast<size_t>(m));
  for (int32_t i = 0; i < m; ++i) pick[i] = i;
  for (;;) {
    wide_int sum = 0;
    for (int32_t i = 0; i < m; ++i) sum += value[pick[i]];
    out.push_back(sum);
    // The next combination in lexicographic order.
    int32_t i = m - 1;
    while (i >= 0 && pick[i] == size - m + i) --i;
    if (i < 0) return;
    ++pick[i];
    for (int32_t j = i + 1; j < m; ++j) pick[j] = pick[j - 1] + 1;
  }
}

// All sums a + b, a from acc and b from next.
std::vector<wide_int> sumset(const std::vector<wide_int>& acc, const std::vector<wide_int>& next) {
  std::vector<wide_int> out;
  out.reserve(acc.size() * next.size());
  for (const wide_int a : acc) {
    for (const wide_int b : next) out.push_back(a + b);
  }
  return out;
}

}  // namespace

strata_split split_strata(const std::vector<int64_t>& lists) {
  strata_split split;
  std::vector<size_t> by_size(lists.size());
  for (size_t k = 0; k < lists.size(); ++k) by_size[k] = k;
  std::stable_sort(by_size.begin(), by_size.end(), [&](size_t a, size_t b) { return lists[a] > lists[b]; });
  for (const size_t k : by_size) {
    const int g = split.product[0] <= split.product[1] ? 0 : 1;
    split.group[g].push_back(k);
    const int64_t c = lists[k];
    split.product[g] = split.product[g] > exact_lists::saturated / c ? exact_lists::saturated : split.product[g] * c;
  }
  return split;
}

int64_t stratified_count_bytes(const std::vector<int64_t>& lists) {
  const strata_split split = split_strata(lists);
  if (split.product[0] > strata_list_limit || split.product[1] > strata_list_limit) return 0;
  // Every number below is at most 2^24 (the products are within the limit), so
  // the sums of entries stay far from overflow.
  int64_t most = 0, finished = 0;
  for (int g = 0; g < 2; ++g) {
    int64_t sums = 1;
    for (const size_t k : split.group[g]) {
      const int64_t list = lists[k];
      const int64_t live = sums == 1 ? list : sums + list + sums * list;
      most = std::max(most, finished + live);
      sums *= list;
    }
    finished += sums;
  }
  return static_cast<int64_t>(sizeof(wide_int)) * most;
}

exact_value stratified_mid_p(const double* score, const double* treated, int32_t n, int32_t n1,
                             const std::vector<int32_t>& strata, bool rounding_tolerance) {
  exact_value out;
  out.refusal = strata_check(strata, n);
  if (!out.refusal.ok()) return out;
  exact_scores scores;
  out.refusal = counted_scores(score, treated, n, n1, scores);
  if (!out.refusal.ok()) return out;

  // Each stratum's list size, C(n_k, n1_k) (saturated), and the split into two
  // groups: strata taken largest list first into the group with the smaller product.
  struct stratum {
    int32_t first, size, treated;
    int64_t count;
  };
  std::vector<stratum> parts;
  int32_t first = 0;
  for (const int32_t size : strata) {
    int32_t t = 0;
    for (int32_t i = first; i < first + size; ++i) t += treated[i] == 1.0;
    parts.push_back({first, size, t, exact_lists::binomial_saturated(size, t)});
    first += size;
  }
  std::vector<int64_t> lists;
  for (const stratum& p : parts) lists.push_back(p.count);
  const strata_split split = split_strata(lists);
  const std::vector<size_t>* group = split.group;
  const int64_t* product = split.product;
  if (product[0] > strata_list_limit || product[1] > strata_list_limit) {
    auto amount = [](int64_t x) { return x >= exact_lists::saturated ? std::string("over 4.6e18") : std::to_string(x); };
    out.refusal = {wlrci::failure::beyond_reach, "the strata's relabellings need " + amount(product[0]) + " and " +
                                                     amount(product[1]) + " sums in the two halves, over the limit of " +
                                                     std::to_string(strata_list_limit)};
    return out;
  }

  // The sums held at once are those stratified_count_bytes counts: the list of
  // a group's first stratum becomes its sums in place, and each further list is
  // freed once combined.
  std::vector<wide_int> sums[2];
  for (int g = 0; g < 2; ++g) {
    sums[g] = {0};
    for (const size_t k : group[g]) {
      std::vector<wide_int> part;
      part.reserve(static_cast<size_t>(parts[k].count));
      subset_sums(scores.value.data() + parts[k].first, parts[k].size, parts[k].treated, part);
      if (sums[g].size() == 1) {
        const wide_int base = sums[g][0];
        for (wide_int& v : part) v += base;
        sums[g] = std::move(part);
      } else {
        sums[g] = sumset(sums[g], part);
      }
    }
    std::sort(sums[g].begin(), sums[g].end());
  }

  // Pairs with a + b < s and a + b <= s: as a rises, the b bounds fall.
  const wide_int s = treated_sum(scores, treated);
  auto count_pairs = [&](wide_int limit, bool strict) {
    wide_count count = 0;
    size_t j = sums[1].size();
    for (const wide_int a : sums[0]) {
      while (j > 0 && (strict ? a + sums[1][j - 1] >= limit : a + sums[1][j - 1] > limit)) --j;
      count += j;
    }
    return count;
  };
  out.count_total = static_cast<wide_count>(sums[0].size()) * static_cast<wide_count>(sums[1].size());
  const wide_int tolerance = rounding_tolerance ? equal_sum_tolerance(scores) : 0;
  out.count_less = count_pairs(s - tolerance, true);
  out.count_equal = count_pairs(s + tolerance, false) - out.count_less;
  const long double total = static_cast<long double>(out.count_total);
  out.p_less = static_cast<double>(static_cast<long double>(out.count_less) / total);
  out.p_equal = static_cast<double>(static_cast<long double>(out.count_equal) / total);
  out.cdf = static_cast<double>(
      (static_cast<long double>(out.count_less) + static_cast<long double>(out.count_equal) / 2) / total);
  out.upper = static_cast<double>((static_cast<long double>(out.count_total - out.count_less - out.count_equal) +
                                   static_cast<long double>(out.count_equal) / 2) /
                                  total);
  out.done = true;
  out.method = exact_method::meet_in_middle;
  out.lattice = scores.lattice;
  out.lattice_step = scores.lattice_step;
  if (scores.lattice) {
    // Every sum moved by at most n1 / 2 steps: subsets within n1 steps of S may have changed side.
    const wide_int slack = static_cast<wide_int>(n1) + tolerance;
    out.bound = static_cast<double>(static_cast<long double>(count_pairs(s + slack, false) - count_pairs(s - slack, true)) /
                                    total);
  }
  return out;
}

}  // namespace wlrci::detail
