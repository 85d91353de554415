// Meet in the middle over distinct sums with multiplicities, for values with
// ties: the list of count c holds each distinct sum once with the number of
// c-subsets giving it, so a group of m equal values adds m + 1 entries where
// plain lists would add 2^m. The halves are dealt whole tie groups, largest first,
// to the half with fewer list entries so far (each half keeps n/2 values, so its
// lists never exceed those of distinct values); within a half, equal values come
// one after another, and after each merge equal neighbouring sums are combined.
// A pair (x, y) then counts w_x * w_y subsets, summed with prefix sums of w_y.
#include <algorithm>
#include <cmath>

#include "exact/list_storage.h"
#include "exact/subset_count.h"

namespace wlrci::detail {

namespace {

using namespace exact_lists;

thread_local scratch tied_scratch[4];  // sums and weights of each half

// Weights are subset counts of one half: at most C(n/2, c) <= 2^24 within the limit.
using weight = uint32_t;

template <class T>
struct weighted_lists {
  int32_t size = 0, kmax = 0;
  T* sum = nullptr;
  weight* count = nullptr;
  std::vector<size_t> start, length;

  weighted_lists(int32_t values, int32_t counts, scratch& sums, scratch& weights)
      : size(values), kmax(counts) {
    size_t total = 0;
    for (int32_t c = 0; c <= kmax; ++c) {
      start.push_back(total);
      total += static_cast<size_t>(binomial_saturated(size, c));
    }
    length.assign(static_cast<size_t>(kmax) + 1, 0);
    sum = sums.reserve<T>(total);
    count = weights.reserve<weight>(total);
    sum[0] = 0;
    count[0] = 1;
    length[0] = 1;
  }

  // Count c takes in value a: merged from the back with count c - 1 shifted by a
  // (a select per step, as in the plain lists), then equal sums combined.
  void add_to(int32_t c, T a) {
    const auto u = static_cast<size_t>(c);
    T* cs = sum + start[u];
    weight* cw = count + start[u];
    const T* ps = sum + start[u - 1];
    const weight* pw = count + start[u - 1];
    size_t i = length[u], k = length[u - 1], w = i + k;
    const size_t merged = w;
    // Each step uses up one entry of one input: min(i, k) steps are safe unguarded.
    for (size_t safe; (safe = std::min(i, k)) > 0;) {
      for (size_t s = 0; s < safe; ++s) {
        const T x = cs[i - 1], y = ps[k - 1] + a;
        const bool take_x = x > y;
        --w;
        cs[w] = take_x ? x : y;
        cw[w] = take_x ? cw[i - 1] : pw[k - 1];
        i -= take_x;
        k -= !take_x;
      }
    }
    while (k > 0) {
      --k;
      --w;
      cs[w] = ps[k] + a;
      cw[w] = pw[k];
    }
    size_t out = 0;
    for (size_t r = 1; r < merged; ++r) {
      if (cs[r] == cs[out]) {
        cw[out] += cw[r];
      } else {
        ++out;
        cs[out] = cs[r];
        cw[out] = cw[r];
      }
    }
    length[u] = merged == 0 ? 0 : out + 1;
  }

  void grow(const std::vector<wide_int>& values) {
    for (int32_t j = 0; j < size; ++j) {
      for (int32_t c = std::min(j + 1, kmax); c >= 1; --c) add_to(c, static_cast<T>(values[j]));
    }
  }
};

// Deals the values to two halves of n/2 and n - n/2, whole tie groups where they
// fit, each to the half whose lists would grow less (the product of (m + 1) over
// its groups, a bound on its entries), and returns them with equal values
// adjacent and the larger half's log2 of that product.
double deal_halves(const std::vector<wide_int>& value, std::vector<wide_int>& a,
                   std::vector<wide_int>& b) {
  std::vector<wide_int> sorted = value;
  std::sort(sorted.begin(), sorted.end());
  struct group {
    wide_int v;
    int32_t m;
  };
  std::vector<group> groups;
  for (const wide_int v : sorted) {
    if (groups.empty() || groups.back().v != v) groups.push_back({v, 0});
    ++groups.back().m;
  }
  std::stable_sort(groups.begin(), groups.end(), [](const group& x, const group& y) { return x.m > y.m; });
  const auto n = static_cast<int32_t>(value.size());
  int32_t room[2] = {n / 2, n - n / 2};
  double growth[2] = {0.0, 0.0};  // log2 of the product of (m + 1)
  std::vector<wide_int>* half[2] = {&a, &b};
  for (group g : groups) {
    while (g.m > 0) {
      int h = growth[0] <= growth[1] ? 0 : 1;
      if (room[h] == 0) h = 1 - h;
      const int32_t take = std::min(g.m, room[h]);
      half[h]->insert(half[h]->end(), static_cast<size_t>(take), g.v);
      growth[h] += std::log2(take + 1.0);
      room[h] -= take;
      g.m -= take;
    }
  }
  return std::max(growth[0], growth[1]);
}

template <class T>
wide_count count_weighted_pairs(const std::vector<wide_int>& value, int32_t n1,
                                const std::vector<count_query>& queries,
                                std::vector<count_answer>& answers) {
  std::vector<wide_int> va, vb;
  deal_halves(value, va, vb);
  const auto na = static_cast<int32_t>(va.size()), nb = static_cast<int32_t>(vb.size());
  weighted_lists<T> a(na, std::min(na, n1), tied_scratch[0], tied_scratch[1]);
  weighted_lists<T> b(nb, std::min(nb, n1), tied_scratch[2], tied_scratch[3]);
  a.grow(va);
  b.grow(vb);

  answers.assign(queries.size(), count_answer{});
  uint64_t total = 0;
  std::vector<uint64_t> below_b;  // below_b[p] = weights of the first p sums of B
  for (int32_t k = std::max(0, n1 - nb); k <= std::min(na, n1); ++k) {
    const auto ka = static_cast<size_t>(k), kb = static_cast<size_t>(n1 - k);
    const T* xs = a.sum + a.start[ka];
    const weight* xw = a.count + a.start[ka];
    const T* ys = b.sum + b.start[kb];
    const weight* yw = b.count + b.start[kb];
    const size_t nx = a.length[ka], ny = b.length[kb];
    below_b.assign(ny + 1, 0);
    for (size_t q = 0; q < ny; ++q) below_b[q + 1] = below_b[q] + yw[q];
    uint64_t weight_a = 0;
    for (size_t q = 0; q < nx; ++q) weight_a += xw[q];
    total += weight_a * below_b[ny];
    for (size_t q = 0; q < queries.size(); ++q) {
      // x + y < t for t = below and t = at_most + 1, pointers moving down over y
      // as x moves up.
      const T t[2] = {static_cast<T>(queries[q].below), static_cast<T>(queries[q].at_most) + 1};
      // Both counts side by side, so that their chains of loads overlap.
      uint64_t less[2] = {0, 0};
      size_t i[2] = {0, 0}, p[2] = {ny, ny};
      auto step = [&](int side) {
        const bool too_big = xs[i[side]] + ys[p[side] - 1] >= t[side];
        p[side] -= too_big;
        less[side] += too_big ? 0 : uint64_t{xw[i[side]]} * below_b[p[side]];
        i[side] += !too_big;
      };
      // min(nx - i, p) steps of a count are safe unguarded.
      auto safe = [&](int side) { return std::min(nx - i[side], p[side]); };
      for (size_t both; (both = std::min(safe(0), safe(1))) > 0;) {
        for (size_t s = 0; s < both; ++s) {
          step(0);
          step(1);
        }
      }
      for (int side = 0; side < 2; ++side) {
        for (size_t one; (one = safe(side)) > 0;) {
          for (size_t s = 0; s < one; ++s) step(side);
        }
      }
      answers[q].less += less[0];
      answers[q].at_most += less[1];
    }
  }
  for (scratch& s : tied_scratch) s.trim();
  return total;
}

}  // namespace

double tied_list_saving(const std::vector<wide_int>& value) {
  std::vector<wide_int> a, b;
  const double log_entries = deal_halves(value, a, b);
  return static_cast<double>(value.size() - value.size() / 2) - log_entries;
}

wide_count tied_meet_in_middle_count(const std::vector<wide_int>& value, int32_t n1, bool narrow,
                                     const std::vector<count_query>& queries,
                                     std::vector<count_answer>& answers) {
  if (narrow) return count_weighted_pairs<int64_t>(value, n1, queries, answers);
  return count_weighted_pairs<wide_int>(value, n1, queries, answers);
}

}  // namespace wlrci::detail
