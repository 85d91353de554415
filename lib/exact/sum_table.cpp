// The (count, sum) table: with b_i = (v_i - min v) / g, g the greatest common
// divisor of the differences, every b_i is an integer in [0, R], and
// N[c][s] = number of c-subsets of the values so far with sum of b equal to s
// follows N'[c][s] = N[c][s] + N[c-1][s - b_j] as each value is added (the shift
// recursion). An m-subset has T = g * B + m * min v, so the counts of T below a
// threshold are sums over the last row. Work is about n * m^2 * R / 2 additions,
// which beats meet in the middle when the scores take few distinct, evenly spaced
// values (integer scores such as Gehan's). Counts are exact integers.
#include <algorithm>

#include "exact/subset_count.h"

namespace wlrci::detail {

namespace {

struct table_shape {
  bool usable = false;
  int32_t m = 0;  // the subset size
  wide_int low = 0, step = 1;  // v_i = low + step * b_i
  int64_t range = 0;           // R, the largest b_i
  int64_t cells = 0;
  bool narrow_counts = false;  // C(n, m) < 2^64
};

wide_count gcd(wide_count a, wide_count b) {
  while (b != 0) {
    const wide_count r = a % b;
    a = b;
    b = r;
  }
  return a;
}

wide_int floor_div(wide_int a, wide_int g) {
  wide_int q = a / g;
  if (a % g != 0 && a < 0) --q;
  return q;
}

// C(n, m) if it is below 2^127, else 0.
wide_count binomial_or_zero(int32_t n, int32_t m) {
  const wide_count limit = wide_count{1} << 127;
  wide_count c = 1;
  for (int32_t i = 0; i < m; ++i) {
    const auto factor = static_cast<wide_count>(n - i);
    if (c > limit / factor) return 0;
    c = c * factor / static_cast<wide_count>(i + 1);
  }
  return c;
}

table_shape shape_of(const std::vector<wide_int>& value, int32_t n1) {
  table_shape t;
  const auto n = static_cast<int32_t>(value.size());
  t.m = n1;
  const wide_count subsets = binomial_or_zero(n, t.m);
  if (subsets == 0) return t;
  t.narrow_counts = subsets <= static_cast<wide_count>(UINT64_MAX);
  t.low = *std::min_element(value.begin(), value.end());
  wide_count g = 0;
  for (const wide_int v : value) g = gcd(static_cast<wide_count>(v - t.low), g);
  t.step = g == 0 ? 1 : static_cast<wide_int>(g);
  // With m = 0 the table is the one empty subset, whatever the values.
  const wide_int range =
      t.m == 0 ? 0 : (*std::max_element(value.begin(), value.end()) - t.low) / t.step;
  if (range > sum_table_cell_limit) return t;
  t.range = static_cast<int64_t>(range);
  const int64_t cells = (t.m + 1) + t.range * (int64_t{t.m} * (t.m + 1) / 2);
  if (cells > sum_table_cell_limit) return t;
  t.cells = cells;
  t.usable = true;
  return t;
}

template <class C>
std::vector<C> last_row(const std::vector<wide_int>& value, const table_shape& t) {
  const auto n = static_cast<int32_t>(value.size());
  std::vector<int64_t> offset(static_cast<size_t>(t.m) + 2, 0);
  for (int32_t c = 0; c <= t.m; ++c) offset[c + 1] = offset[c] + int64_t{c} * t.range + 1;
  std::vector<C> table(static_cast<size_t>(offset[t.m + 1]), 0);
  table[0] = 1;
  for (int32_t j = 0; j < n; ++j) {
    const auto b = static_cast<int64_t>((value[j] - t.low) / t.step);
    const int32_t lowest = std::max(1, t.m - (n - j - 1));
    for (int32_t c = std::min(j + 1, t.m); c >= lowest; --c) {
      C* row = table.data() + offset[c] + b;
      const C* prev = table.data() + offset[c - 1];
      const int64_t length = int64_t{c - 1} * t.range + 1;
      for (int64_t s = 0; s < length; ++s) row[s] += prev[s];
    }
  }
  return {table.begin() + offset[t.m], table.end()};
}

// Number of table sums B with B < u, from the cumulative counts.
wide_count below(const std::vector<wide_count>& cumulative, wide_int u) {
  if (u <= 0) return 0;
  if (u >= static_cast<wide_int>(cumulative.size())) return cumulative.back();
  return cumulative[static_cast<size_t>(u) - 1];
}

}  // namespace

int64_t sum_table_work(const std::vector<wide_int>& value, int32_t n1) {
  const table_shape t = shape_of(value, n1);
  if (!t.usable) return -1;
  return t.cells * static_cast<int64_t>(value.size());
}

wide_count sum_table_count(const std::vector<wide_int>& value, int32_t n1,
                           const std::vector<count_query>& queries,
                           std::vector<count_answer>& answers) {
  const table_shape t = shape_of(value, n1);
  std::vector<wide_count> cumulative;
  if (t.narrow_counts) {
    const std::vector<uint64_t> row = last_row<uint64_t>(value, t);
    cumulative.assign(row.begin(), row.end());
  } else {
    cumulative = last_row<wide_count>(value, t);
  }
  for (size_t s = 1; s < cumulative.size(); ++s) cumulative[s] += cumulative[s - 1];
  const wide_count total = cumulative.back();

  const wide_int base = static_cast<wide_int>(t.m) * t.low;
  answers.assign(queries.size(), count_answer{});
  for (size_t q = 0; q < queries.size(); ++q) {
    // T < x  <=>  B < ceil((x - base) / step);  T <= x  <=>  B <= floor((x - base) / step).
    answers[q].less = below(cumulative, -floor_div(base - queries[q].below, t.step));
    answers[q].at_most = below(cumulative, floor_div(queries[q].at_most - base, t.step) + 1);
  }
  return total;
}

}  // namespace wlrci::detail
