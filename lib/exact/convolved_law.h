// The exact mid-p tails of a stratified score sum over many small strata: T =
// sum_k T_k, T_k the sum of n1_k of stratum k's n_k scores, every choice equally
// likely and the strata independent, so the law of T is the convolution of the
// strata's laws. Each stratum's law is listed (its C(n_k, n1_k) subset sums,
// equal sums together), and the laws are convolved over distinct sums, equal
// sums merged as they arise: the work is the support's size times the strata's,
// not the product of the strata's lists that meet in the middle needs (1,000
// matched pairs: at most 1,001 sums, where their relabellings number 2^1000).
// Sums are the exact integers of exact_scores, so equal sums are equal.
#pragma once

#include <cstdint>

namespace wlrci::detail {

// A stratum's list is used up to this many subsets (C(16, 8) = 12,870 is within
// it), the law's support up to convolved_atoms distinct sums (16 bytes of sum
// and 8 of probability each: 24 MB), one step of the convolution up to
// convolved_step_products products of a support's sum and a stratum's (8 MB
// of them), and all steps together up to convolved_work products (about 5 ns
// each with the sort that merges them: 20 ms, spent again wherever a stratum's
// law changes with the shift, as censored strata's do; 1,000 pairs take a
// million, 2,000 strata of three 54 million, too many). A law beyond any
// of them is abandoned as soon as it is seen to be: for scores without common
// steps the support multiplies with every stratum, so a step over the limit
// comes within a few strata and before its products are formed.
inline constexpr int64_t convolved_list_limit = int64_t{1} << 14;
inline constexpr int64_t convolved_atoms = int64_t{1} << 20;
inline constexpr int64_t convolved_step_products = int64_t{1} << 18;
inline constexpr int64_t convolved_work = int64_t{1} << 22;

struct convolved_tails {
  bool done = false;  // false: over a limit, a lattice, or fewer than two strata with a contrast
  // P(T < S) + P(T = S) / 2 and P(T > S) + P(T = S) / 2, each summed from its own
  // end of the support (sums of positive terms: relative error about the number
  // of strata times 1e-16; atoms below the double range are lost, so a tail
  // under about 1e-300 may come out as 0).
  double lower = 0.0, upper = 0.0;
};

// n scores stratum by stratum (stratum k holds records stratum_start[k] ..
// stratum_start[k + 1] - 1), treated[i] 1.0 for a treated record, else 0.0;
// S is the treated records' sum. rounded: the scores were computed in floating
// point, and sums within equal_sum_tolerance of each other are one sum (as the
// exact method counts them). The strata are convolved in an order fixed by
// their laws alone, so the tails do not depend on the order of the strata or
// of the records. The last laws counted are kept (per thread) and reused for a
// sample with the same strata's laws, as a grid's neighbouring shifts often have.
convolved_tails convolved_mid_p(const double* score, const double* treated, const int32_t* stratum_start,
                                int32_t strata, bool rounded);

}  // namespace wlrci::detail
