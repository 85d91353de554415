// Rank scores as exact integers on a common binary lattice, so that sums of the
// same scores compare equal whatever the order of addition: every finite double
// is m * 2^e, and all scores are written as value_i * 2^scale_exponent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wlrci.h"

namespace wlrci::detail {

__extension__ typedef __int128 wide_int;
__extension__ typedef unsigned __int128 wide_count;

// The largest score needs at most this many bits (plus sign) on the lattice, so
// that sums of up to exact_sample_capacity scores stay below 2^126, inside the
// 127 bits of wide_int.
inline constexpr int32_t exact_value_bits = 100;

// The largest sample the exact integers are laid out for: 2^26 records (the
// count's own limits on work end it far sooner; the relabelling check's sums
// reach this far).
inline constexpr int32_t exact_sample_capacity = int32_t{1} << 26;

struct exact_scores {
  bool finite = true;           // false: some score is NaN or infinite (nothing else is set)
  std::vector<wide_int> value;  // score_i = value_i * 2^scale_exponent (exactly unless lattice)
  int32_t scale_exponent = 0;
  // lattice: the scores span more than exact_value_bits bits, so each was rounded
  // to the nearest multiple of lattice_step = 2^scale_exponent (ties to even);
  // every score then moves by at most lattice_step / 2.
  bool lattice = false;
  double lattice_step = 1.0;
};

exact_scores to_exact_scores(const double* score, int32_t n);

// Sum of the values of the records whose flag is 1.0.
wide_int treated_sum(const exact_scores& scores, const double* treated);

// Sums within this many lattice units of each other are one sum. The scores are
// formed in floating point, so two relabellings whose sums are equal in exact
// arithmetic (common with tied times: scores are sums of a few fractions d/n)
// can differ in their last bits, by at most about n1 n 2^-52 of the largest
// hazard sum. 2^-40 of the sum of all |scores| lies several times above that
// for every sample the exact method takes and far below the spacing of distinct
// sums of such scores; 0 for integer scores such as Gehan's.
// Taken only where the caller says the scores were computed (rounding_tolerance):
// for scores given as exact values, sums are equal only when equal.
wide_int equal_sum_tolerance(const exact_scores& scores);

// ok when n is 1..exact_sample_capacity, 0 <= n1 <= n and exactly n1 flags are
// 1.0 and the rest 0.0; otherwise beyond_reach (more records than the layout
// holds) or bad_input, with what is wrong.
wlrci::status sample_check(const double* treated, int32_t n, int32_t n1);

// The exact scores of a sample to be counted into scores, or sample_check's
// refusal, or scores_not_finite ("a score is not finite").
wlrci::status counted_scores(const double* score, const double* treated, int32_t n, int32_t n1,
                             exact_scores& scores);

// ok when the strata's sizes are positive and add up to n records; else bad_input.
wlrci::status strata_check(const std::vector<int32_t>& strata, int32_t n);

}  // namespace wlrci::detail
