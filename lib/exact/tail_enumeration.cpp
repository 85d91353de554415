// Depth-first over the positions of each stratum's scores in descending order,
// stratum after stratum; at a node (stratum k, position j, r still to take, sum
// so far P) the reachable sums lie between P plus the r smallest remaining scores
// of stratum k plus the later strata's n1 smallest, and P plus the r largest
// remaining (the next r) plus the later strata's n1 largest. Prefix sums give
// both bounds in O(1). A whole branch above S adds C(n_k - j, r) times the later
// strata's C(n_l, n1_l) subsets; a branch with equal bounds is all at one sum.
#include "exact/tail_enumeration.h"

#include <algorithm>
#include <functional>

namespace {

// C(n, r) or, when that exceeds cap, cap + 1: the product is formed stepwise,
// C(n, i) = C(n, i - 1) (n - i + 1) / i, exact in 128 bits below the cap.
int64_t capped_choose(int64_t n, int64_t r, int64_t cap) {
  if (r < 0 || r > n) return 0;
  r = std::min(r, n - r);
  wide_count c = 1;
  for (int64_t i = 1; i <= r; ++i) {
    c = c * static_cast<wide_count>(n - i + 1) / static_cast<wide_count>(i);
    if (c > static_cast<wide_count>(cap)) return cap + 1;
  }
  return static_cast<int64_t>(c);
}

struct walker {
  std::vector<std::vector<wide_int>> sorted, prefix;  // descending; prefix[k][j] = sum of the first j
  std::vector<int32_t> n1;
  std::vector<wide_int> max_rest, min_rest;  // later strata's n1 largest / smallest
  std::vector<int64_t> rest_count;           // later strata's subsets, capped
  wide_int S = 0;
  int64_t limit = 0, nodes = 0, node_limit = 0;
  tail_enumeration out;
  bool stop = false;

  void add(int64_t& counter, int64_t ways) {
    counter += ways;
    if (out.above + out.equal > limit) stop = true;
  }

  void visit(size_t k, int32_t j, int32_t r, wide_int partial) {
    if (stop) return;
    if (++nodes > node_limit) {
      stop = true;
      return;
    }
    const std::vector<wide_int>& p = prefix[k];
    const int32_t n = static_cast<int32_t>(sorted[k].size());
    const wide_int high = partial + (p[j + r] - p[j]) + max_rest[k];
    const wide_int low = partial + (p[n] - p[n - r]) + min_rest[k];
    if (high < S) return;
    if (low >= S) {
      const int64_t here = capped_choose(n - j, r, limit);
      const wide_count ways = static_cast<wide_count>(here) * static_cast<wide_count>(rest_count[k]);
      const int64_t capped = ways > static_cast<wide_count>(limit) ? limit + 1 : static_cast<int64_t>(ways);
      if (low > S) {
        add(out.above, capped);
      } else if (low == high) {
        add(out.equal, capped);
      } else {
        // low == S < high: split further.
        descend(k, j, r, partial);
      }
      return;
    }
    descend(k, j, r, partial);
  }

  void descend(size_t k, int32_t j, int32_t r, wide_int partial) {
    const int32_t n = static_cast<int32_t>(sorted[k].size());
    if (r == 0) {
      // Stratum k is complete; low < high means a later stratum is left.
      visit(k + 1, 0, n1[k + 1], partial);
      return;
    }
    visit(k, j + 1, r - 1, partial + sorted[k][j]);
    if (n - j > r) visit(k, j + 1, r, partial);
  }
};

}  // namespace

tail_enumeration count_at_or_above(const std::vector<counted_stratum>& strata, wide_int S, int64_t limit) {
  walker w;
  const size_t count = strata.size();
  w.S = S;
  w.limit = limit;
  // Every counted group costs at most one path of depth n plus its dropped side
  // branches, so the nodes stay within a multiple of limit times n.
  int64_t records = 0;
  for (const counted_stratum& s : strata) records += static_cast<int64_t>(s.value.size());
  w.node_limit = 4 * (limit + 1) * (records + 1) + 1024;
  w.sorted.resize(count);
  w.prefix.resize(count);
  w.n1.resize(count);
  w.max_rest.assign(count, 0);
  w.min_rest.assign(count, 0);
  w.rest_count.assign(count, 1);
  for (size_t k = 0; k < count; ++k) {
    w.sorted[k] = strata[k].value;
    std::sort(w.sorted[k].begin(), w.sorted[k].end(), std::greater<wide_int>());
    w.prefix[k].assign(w.sorted[k].size() + 1, 0);
    for (size_t j = 0; j < w.sorted[k].size(); ++j) w.prefix[k][j + 1] = w.prefix[k][j] + w.sorted[k][j];
    w.n1[k] = strata[k].n1;
  }
  for (size_t k = count; k-- > 1;) {
    const std::vector<wide_int>& p = w.prefix[k];
    const size_t n = w.sorted[k].size();
    const auto r = static_cast<size_t>(w.n1[k]);
    w.max_rest[k - 1] = w.max_rest[k] + p[r];
    w.min_rest[k - 1] = w.min_rest[k] + (p[n] - p[n - r]);
    const wide_count ways = static_cast<wide_count>(w.rest_count[k]) *
                            static_cast<wide_count>(capped_choose(static_cast<int64_t>(n), w.n1[k], limit));
    w.rest_count[k - 1] = ways > static_cast<wide_count>(limit) ? limit + 1 : static_cast<int64_t>(ways);
  }
  if (count > 0) w.visit(0, 0, w.n1[0], 0);
  w.out.done = !w.stop && count > 0;
  return w.out;
}
