// Meet in the middle (Horowitz and Sahni's split, with a count per list): the
// values are split into a first half A (n/2 of them) and a second half B. For
// each count k the sums of the k-subsets of A are listed in increasing order, and
// likewise for B; the n1-subsets with sum below t are counted as the pairs
// (x in A_k, y in B_{n1-k}) with x + y < t, by one pass of two pointers over each
// pair of lists. Sorting is never needed: the sorted sums of count c over the
// first j+1 values are the merge of those over the first j values and those of
// count c-1 plus the (j+1)-th value. Work and memory are about the number of
// listed sums, sum_k C(n/2, k) per half; counts are exact integers (at most
// 2^24 * 2^24 pairs, so 64 bits hold them). The caller passes n1 <= n/2, so every
// count from 0 up is needed in both halves.
#include <algorithm>

#include "exact/list_storage.h"
#include "exact/subset_count.h"

namespace wlrci::detail {

namespace {

using namespace exact_lists;

// Counts 0..kmax are drawn from a half of `size` values (n1 <= n/2, so every
// count from 0 is needed: kmax = min(size, n1)).
int64_t entries_of(int32_t size, int32_t kmax) {
  int64_t sum = 0;
  for (int32_t k = 0; k <= kmax; ++k) sum = add_saturated(sum, binomial_saturated(size, k));
  return sum;
}

// Sums written while the lists grow: the list of count c over the first j + 1
// values has C(j + 1, c) entries, and sum_j C(j + 1, c) = C(size + 1, c + 1).
int64_t merge_work_of(int32_t size, int32_t kmax) {
  int64_t sum = 0;
  for (int32_t c = 1; c <= kmax && sum < saturated; ++c) {
    sum = add_saturated(sum, binomial_saturated(size + 1, c + 1));
  }
  return sum;
}

// One merge of a count's list (cur, sorted, length m1) with the list below it
// shifted by a (prev + a, length m2), from the back so that it runs in place.
// The choice at each step is a select, not a branch, as its outcome is
// unpredictable; two merges are stepped side by side so that their chains of
// dependent loads overlap.
template <class T>
struct back_merge {
  T* cur;
  const T* prev;
  T a;
  size_t i, k, w;
  back_merge(T* c, size_t m1, const T* p, size_t m2, T shift)
      : cur(c), prev(p), a(shift), i(m1), k(m2), w(m1 + m2) {}
  void step() {
    const T x = cur[i - 1], y = prev[k - 1] + a;
    const bool take_x = x > y;
    cur[--w] = take_x ? x : y;
    i -= take_x;
    k -= !take_x;
  }
  void finish() {
    for (size_t safe; (safe = std::min(i, k)) > 0;) {
      for (size_t s = 0; s < safe; ++s) step();
    }
    while (k > 0) {
      --k;
      cur[--w] = prev[k] + a;
    }
  }
};

thread_local scratch half_scratch[2];

// The sorted sums of the c-subsets of a half, c = 0..kmax, each list in its own
// stretch of one buffer (C(size, c) entries, left uninitialised until written).
template <class T>
struct sorted_lists {
  int32_t size = 0, kmax = 0;
  T* buffer = nullptr;
  std::vector<size_t> start, length;
  const T* list(int32_t c) const { return buffer + start[static_cast<size_t>(c)]; }

  sorted_lists(int32_t values, int32_t counts, scratch& store) : size(values), kmax(counts) {
    size_t total = 0;
    for (int32_t c = 0; c <= kmax; ++c) {
      start.push_back(total);
      total += static_cast<size_t>(binomial_saturated(size, c));
    }
    length.assign(static_cast<size_t>(kmax) + 1, 0);
    buffer = store.reserve<T>(total);
    buffer[0] = 0;
    length[0] = 1;
  }
  // Adding value j (a) to count c: merge with count c - 1, taken before it changes.
  back_merge<T> merge_for(int32_t c, T a) {
    const auto u = static_cast<size_t>(c);
    const size_t m1 = length[u], m2 = length[u - 1];
    length[u] = m1 + m2;
    return back_merge<T>(buffer + start[u], m1, list(c - 1), m2, a);
  }
};

// Both halves grow value by value, counts downward so that count c - 1 still
// holds the sums without the new value; the same count of both halves is merged
// side by side.
template <class T>
void grow_lists(const wide_int* va, sorted_lists<T>& a, const wide_int* vb, sorted_lists<T>& b) {
  for (int32_t j = 0; j < std::max(a.size, b.size); ++j) {
    const int32_t top_a = j < a.size ? std::min(j + 1, a.kmax) : 0;
    const int32_t top_b = j < b.size ? std::min(j + 1, b.kmax) : 0;
    for (int32_t c = std::max(top_a, top_b); c >= 1; --c) {
      if (c <= top_a && c <= top_b) {
        back_merge<T> x = a.merge_for(c, static_cast<T>(va[j]));
        back_merge<T> y = b.merge_for(c, static_cast<T>(vb[j]));
        // Each step uses up one entry of one input, so min(i, k) steps of a merge
        // are safe without looking: run that many of both, unguarded.
        for (;;) {
          const size_t safe = std::min({x.i, x.k, y.i, y.k});
          if (safe == 0) break;
          for (size_t s = 0; s < safe; ++s) {
            x.step();
            y.step();
          }
        }
        x.finish();
        y.finish();
      } else if (c <= top_a) {
        a.merge_for(c, static_cast<T>(va[j])).finish();
      } else {
        b.merge_for(c, static_cast<T>(vb[j])).finish();
      }
    }
  }
}

// Pairs (x, y) of two sorted lists with x + y < t: for increasing x the number of
// partners can only fall, so one pointer moves down over y as x moves up, one
// select-driven step at a time.
template <class T>
struct pair_count {
  const T* x;
  size_t nx;
  const T* y;
  T t;
  size_t i = 0, p;
  uint64_t less = 0;
  pair_count(const T* xs, size_t n_x, const T* ys, size_t n_y, T threshold)
      : x(xs), nx(n_x), y(ys), t(threshold), p(n_y) {}
  bool left() const { return i < nx && p > 0; }
  void step() {
    const bool too_big = x[i] + y[p - 1] >= t;
    p -= too_big;
    less += too_big ? 0 : p;
    i += !too_big;
  }
};

template <class T>
wide_count count_pairs(const wide_int* value, int32_t n, int32_t n1,
                       const std::vector<count_query>& queries,
                       std::vector<count_answer>& answers) {
  const int32_t na = n / 2, nb = n - na;
  sorted_lists<T> a(na, std::min(na, n1), half_scratch[0]);
  sorted_lists<T> b(nb, std::min(nb, n1), half_scratch[1]);
  grow_lists<T>(value, a, value + na, b);

  answers.assign(queries.size(), count_answer{});
  uint64_t total = 0;
  for (int32_t k = std::max(0, n1 - nb); k <= std::min(na, n1); ++k) {
    const size_t nx = a.length[static_cast<size_t>(k)], ny = b.length[static_cast<size_t>(n1 - k)];
    total += static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny);
    for (size_t q = 0; q < queries.size(); ++q) {
      // T <= at_most is T < at_most + 1 on the integers; both counts side by side.
      pair_count<T> lt(a.list(k), nx, b.list(n1 - k), ny, static_cast<T>(queries[q].below));
      pair_count<T> le(a.list(k), nx, b.list(n1 - k), ny, static_cast<T>(queries[q].at_most) + 1);
      // As in the merges: min(nx - i, p) steps of a count are safe unguarded.
      for (;;) {
        const size_t safe = std::min({nx - lt.i, lt.p, nx - le.i, le.p});
        if (safe == 0) break;
        for (size_t s = 0; s < safe; ++s) {
          lt.step();
          le.step();
        }
      }
      for (pair_count<T>* one : {&lt, &le}) {
        for (size_t safe; (safe = std::min(nx - one->i, one->p)) > 0;) {
          for (size_t s = 0; s < safe; ++s) one->step();
        }
      }
      answers[q].less += lt.less;
      answers[q].at_most += le.less;
    }
  }
  half_scratch[0].trim();
  half_scratch[1].trim();
  return total;
}

// log2 of the saving in entries above which the lists with multiplicities are
// used: measured, they take about 2.5 times as long per entry.
constexpr double tied_saving_needed = 1.5;

}  // namespace

int64_t half_list_entries(int32_t n, int32_t n1) {
  n1 = std::min(n1, n - n1);
  const int32_t na = n / 2, nb = n - na;
  return std::max(entries_of(na, std::min(na, n1)), entries_of(nb, std::min(nb, n1)));
}

int64_t merge_work(int32_t n, int32_t n1) {
  n1 = std::min(n1, n - n1);
  const int32_t na = n / 2, nb = n - na;
  return add_saturated(merge_work_of(na, std::min(na, n1)), merge_work_of(nb, std::min(nb, n1)));
}

wide_count meet_in_middle_count(const std::vector<wide_int>& value, int32_t n1,
                                const std::vector<count_query>& queries,
                                std::vector<count_answer>& answers) {
  const auto n = static_cast<int32_t>(value.size());
  // 64-bit sums suffice when no sum of values nor threshold can reach 2^62.
  wide_int spread = 0;
  for (const wide_int v : value) spread += v < 0 ? -v : v;
  for (const count_query& q : queries) {
    spread = std::max({spread, q.below < 0 ? -q.below : q.below, q.at_most < 0 ? -q.at_most : q.at_most});
  }
  const bool narrow = spread < (wide_int{1} << 61);
  // Lists with multiplicities cost about 2.5 times as much per entry; they pay
  // when the tie groups cut the entries by more than that.
  if (tied_list_saving(value) > tied_saving_needed) {
    return tied_meet_in_middle_count(value, n1, narrow, queries, answers);
  }
  if (narrow) return count_pairs<int64_t>(value.data(), n, n1, queries, answers);
  return count_pairs<wide_int>(value.data(), n, n1, queries, answers);
}

}  // namespace wlrci::detail
