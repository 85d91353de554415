// Scores onto one binary lattice: with |a_i| = f_i * 2^(e_i), f_i in [0.5, 1),
// the lowest set bit of a_i has exponent e_i - 53 + (trailing zeros of f_i * 2^53);
// the common exponent E is the lowest of those, so a_i * 2^-E is an exact integer
// of at most max_i e_i - E bits. Past exact_value_bits, E is raised to
// max_i e_i - exact_value_bits and a_i * 2^-E is rounded to an integer.
#include "exact/exact_scores.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

namespace wlrci::detail {

namespace {

// Exponent of the lowest set bit of a nonzero finite x.
int lowest_bit_exponent(double x) {
  int e = 0;
  const double f = std::frexp(std::fabs(x), &e);
  const auto mantissa = static_cast<uint64_t>(std::ldexp(f, 53));  // exact: f has 53 bits
  return e - 53 + std::countr_zero(mantissa);
}

}  // namespace

exact_scores to_exact_scores(const double* score, int32_t n) {
  exact_scores out;
  int top = INT_MIN, low = INT_MAX;
  for (int32_t i = 0; i < n; ++i) {
    if (!std::isfinite(score[i])) {
      out.finite = false;
      return out;
    }
    if (score[i] == 0.0) continue;
    int e = 0;
    std::frexp(score[i], &e);  // |score| < 2^e
    top = std::max(top, e);
    low = std::min(low, lowest_bit_exponent(score[i]));
  }
  out.value.assign(static_cast<size_t>(n), 0);
  if (top == INT_MIN) return out;  // all scores zero: the lattice of the integers

  int exponent = low;
  if (top - low > exact_value_bits) {
    exponent = top - exact_value_bits;
    out.lattice = true;
  }
  out.scale_exponent = exponent;
  out.lattice_step = std::ldexp(1.0, exponent);
  for (int32_t i = 0; i < n; ++i) {
    // Scaling by a power of two is exact unless the result falls below the
    // normal range, which only happens to values far below 1/2 that round to 0.
    const double scaled = std::nearbyint(std::ldexp(score[i], -exponent));
    out.value[static_cast<size_t>(i)] = static_cast<wide_int>(scaled);
  }
  return out;
}

wide_int treated_sum(const exact_scores& scores, const double* treated) {
  wide_int s = 0;
  for (size_t i = 0; i < scores.value.size(); ++i) {
    if (treated[i] == 1.0) s += scores.value[i];
  }
  return s;
}

wide_int equal_sum_tolerance(const exact_scores& scores) {
  if (scores.scale_exponent >= 0) return 0;  // integers: every sum exact
  wide_int total = 0;
  for (const wide_int v : scores.value) total += v < 0 ? -v : v;
  return total >> 40;
}

wlrci::status sample_check(const double* treated, int32_t n, int32_t n1) {
  using wlrci::failure;
  if (n > exact_sample_capacity) {
    // Sums of more scores could leave the exact integers' range; no count of
    // that many records is within reach anyway.
    return {failure::beyond_reach, "the exact count is laid out for at most " + std::to_string(exact_sample_capacity) +
                                       " records (each stratum, with strata); here there are " + std::to_string(n)};
  }
  if (n < 1 || n1 < 0 || n1 > n) {
    return {failure::bad_input, "n = " + std::to_string(n) + " with n1 = " + std::to_string(n1) +
                                    " is not a sample of 1.." + std::to_string(exact_sample_capacity) +
                                    " records with 0..n treated"};
  }
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (treated[i] != 0.0 && treated[i] != 1.0) {
      return {failure::bad_input, "treated flag of record " + std::to_string(i + 1) + " is neither 0 nor 1"};
    }
    count += treated[i] == 1.0;
  }
  if (count != n1) {
    return {failure::bad_input, std::to_string(count) + " records are flagged treated, not n1 = " + std::to_string(n1)};
  }
  return {};
}

wlrci::status counted_scores(const double* score, const double* treated, int32_t n, int32_t n1,
                             exact_scores& scores) {
  wlrci::status checked = sample_check(treated, n, n1);
  if (!checked.ok()) return checked;
  scores = to_exact_scores(score, n);
  if (!scores.finite) return {wlrci::failure::scores_not_finite, "a score is not finite"};
  return {};
}

wlrci::status strata_check(const std::vector<int32_t>& strata, int32_t n) {
  int64_t covered = 0;
  for (const int32_t size : strata) covered += size > 0 ? size : int64_t{n} + 1;
  if (covered == n) return {};
  return {wlrci::failure::bad_input, "the strata do not cover the records"};
}

}  // namespace wlrci::detail
