// Depth-first over each stratum's distinct scores in descending order, stratum
// after stratum. At a node (stratum k, group j, r records still to take, sum so far
// P) the reachable sums lie between P plus the r smallest records from group j on
// plus the later strata's n1 smallest, and P plus the r largest (the next r
// records) plus the later strata's n1 largest: prefix sums over the records in
// descending order give both in O(1). A whole branch above S adds its weight
// times C(records left in stratum k, r) times the later strata's C(n_l, n1_l).
#include "exact/tail_enumeration.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "numlib/log_choose.h"

namespace wlrci::detail {

namespace {

struct walker {
  std::vector<double> log_factorial;  // log i! for i = 0..n, by lgamma
  double choose(int32_t n, int32_t r) const {
    return (log_factorial[static_cast<size_t>(n)] - log_factorial[static_cast<size_t>(r)]) -
           log_factorial[static_cast<size_t>(n - r)];
  }
  const std::vector<counted_stratum>* strata = nullptr;
  // per stratum: records before group j (start[j]), prefix sums over the records
  // in descending order, size n
  std::vector<std::vector<int32_t>> start;
  std::vector<std::vector<wide_int>> prefix;
  std::vector<wide_int> max_rest, min_rest;  // later strata's n1 largest / smallest
  std::vector<double> log_rest;              // log of the later strata's subsets
  double log_total = 0.0;
  wide_int S = 0, tolerance = 0;
  int64_t steps = 0, step_limit = 0;
  double above = 0.0, equal = 0.0;
  bool stop = false;

  void visit(size_t k, size_t j, int32_t r, wide_int partial, double log_weight) {
    if (stop) return;
    if (++steps > step_limit) {
      stop = true;
      return;
    }
    const std::vector<wide_int>& p = prefix[k];
    const int32_t n = start[k].back();
    const int32_t at = start[k][j];
    const wide_int high = partial + (p[at + r] - p[at]) + max_rest[k];
    const wide_int low = partial + (p[n] - p[n - r]) + min_rest[k];
    if (high < S - tolerance) return;
    const bool all_above = low > S + tolerance, all_equal = low >= S - tolerance && high <= S + tolerance;
    if (all_above || all_equal) {
      const double weight = std::exp(log_weight + choose(n - at, r) + log_rest[k] - log_total);
      (all_above ? above : equal) += weight;
      return;
    }
    if (r == 0) {
      // Stratum k is complete; low < high, so a later stratum is left.
      visit(k + 1, 0, (*strata)[k + 1].n1, partial, log_weight);
      return;
    }
    const counted_stratum& group = (*strata)[k];
    const int32_t c = group.count[j];
    const int32_t left_after = n - start[k][j + 1];
    for (int32_t m = std::min(c, r); m >= 0 && r - m <= left_after; --m) {
      visit(k, j + 1, r - m, partial + group.value[j] * m, log_weight + choose(c, m));
      if (stop) return;
    }
  }
};

}  // namespace

counted_stratum group_scores(std::vector<wide_int> values, int32_t n1) {
  counted_stratum out;
  out.n1 = n1;
  std::sort(values.begin(), values.end(), std::greater<wide_int>());
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0 && values[i] == values[i - 1]) {
      ++out.count.back();
    } else {
      out.value.push_back(values[i]);
      out.count.push_back(1);
    }
  }
  return out;
}

tail_enumeration count_at_or_above(const std::vector<counted_stratum>& strata, wide_int S,
                                   int64_t step_limit, wide_int tolerance) {
  walker w;
  const size_t count = strata.size();
  w.strata = &strata;
  w.S = S;
  w.tolerance = tolerance;
  w.step_limit = step_limit;
  w.start.resize(count);
  w.prefix.resize(count);
  w.max_rest.assign(count, 0);
  w.min_rest.assign(count, 0);
  w.log_rest.assign(count, 0.0);
  for (size_t k = 0; k < count; ++k) {
    const counted_stratum& s = strata[k];
    w.start[k].assign(1, 0);
    w.prefix[k].assign(1, 0);
    for (size_t j = 0; j < s.value.size(); ++j) {
      for (int32_t copy = 0; copy < s.count[j]; ++copy) w.prefix[k].push_back(w.prefix[k].back() + s.value[j]);
      w.start[k].push_back(w.start[k].back() + s.count[j]);
    }
    w.log_total = w.log_total + log_choose(w.start[k].back(), s.n1);
  }
  for (size_t k = count; k-- > 1;) {
    const std::vector<wide_int>& p = w.prefix[k];
    const int32_t n = w.start[k].back(), r = strata[k].n1;
    w.max_rest[k - 1] = w.max_rest[k] + p[r];
    w.min_rest[k - 1] = w.min_rest[k] + (p[n] - p[n - r]);
    w.log_rest[k - 1] = w.log_rest[k] + log_choose(n, r);
  }
  tail_enumeration out;
  if (count == 0) return out;
  int32_t largest = 0;
  for (size_t k = 0; k < count; ++k) largest = std::max(largest, w.start[k].back());
  w.log_factorial.resize(static_cast<size_t>(largest) + 1);
  for (int32_t i = 0; i <= largest; ++i) w.log_factorial[static_cast<size_t>(i)] = std::lgamma(i + 1.0);
  w.visit(0, 0, strata[0].n1, 0, 0.0);
  out.done = !w.stop;
  if (out.done) {
    out.above = w.above;
    out.equal = w.equal;
  }
  return out;
}

}  // namespace wlrci::detail
