// The double saddlepoint approximation of the command line's rules as a kernel on
// plain data: the permutation law of the treated score sum T, the treated labels
// exchangeable within each stratum (K >= 1 strata; one stratum is the unstratified
// test), approximated at the observed sum S by its two mid-p tails
//   lower = P(T < S) + P(T = S) / 2,   upper = P(T > S) + P(T = S) / 2,
// each computed in its own tail, so that neither is 1 minus the other. The
// derivation, the regimes and their accuracy are at the top of saddle_kernel.cpp.
#pragma once

#include <cmath>
#include <cstdint>

#include "wlrci.h"

namespace wlrci::detail {

// How the tails were found.
enum class saddle_regime {
  formula,           // the Lugannani-Rice tail formula
  centre_expansion,  // its expansion around the centre (t_hat near 0)
  exact_tail,        // few relabellings lie beyond S: they were counted
  none,              // no sound value (why says why)
};

// The sample: n scores stratum by stratum; stratum k holds records
// stratum_start[k] .. stratum_start[k + 1] - 1, stratum_start[0] = 0 and
// stratum_start[strata] = n. treated[i] is 1.0 for a treated record, else 0.0.
struct saddle_sample {
  const double* score = nullptr;
  const double* treated = nullptr;
  const int32_t* stratum_start = nullptr;
  int32_t strata = 1;
  // The scores were computed in floating point: where tails are counted, sums
  // within the exact method's rounding tolerance of S count as equal to it, as
  // the exact method counts them (exact_scores.h); false for exact scores.
  bool rounded = false;
  // Several strata: take their convolved law (exact/convolved_law.h) before
  // any formula where it is within its limits (the run decides once whether
  // to ask, run_context::strata_law).
  bool strata_law = false;
};

struct saddle_tails {
  double lower = 0.0, upper = 0.0;  // meaningful unless regime is none
  // Their natural logs (NaN where regime is none): a tail below the double
  // range, 0 above, keeps its value here (saddle_log_tail.h).
  double log_lower = NAN, log_upper = NAN;
  saddle_regime regime = saddle_regime::none;
  wlrci::unavailable_reason why = wlrci::unavailable_reason::none;
  int32_t iterations = 0;  // Newton iterations (those of the centre's two extra points included)
  // The saddlepoint's t (on centred scores) and the formula's w and u; 0 when unused.
  double t_hat = 0.0, w = 0.0, u = 0.0;
};

// |t_hat| sqrt(kappa2) below which the centre expansion replaces the formula:
// the formula's 1/w - 1/u, a difference of two values near 1/zeta, loses about
// 1e-14 / zeta absolutely (measured on samples of 30: 1e-12 down to zeta = 1e-5,
// 1e-8 at 1e-6 and 1e-7); the expansion agrees with the formula to 1e-12 over
// 1e-5 <= |zeta| <= 1e-3, so the switch is far inside the range where both hold
// (tests/saddlepoint/saddle_kernel_test.cpp checks it to 1e-9 at the radius).
inline constexpr double centre_radius = 1e-3;

// The exact tail is counted (lib/exact/tail_enumeration.h) where the formula or
// the normal law puts at most exact_tail_relabellings relabellings in the smaller
// tail (and at most exact_tail_steps / n, a path of the walk passing up to n
// records), or where the law has few atoms: the products over strata of
// (c_j + 1) over the distinct scores (c_j records each) at most
// lumpy_compositions. The count takes at most exact_tail_steps steps (about
// few milliseconds); a count that needs more is abandoned and the formula stands.
inline constexpr double exact_tail_relabellings = 16000.0;
inline constexpr double lumpy_compositions = 100000.0;
inline constexpr int64_t exact_tail_steps = 300000;
// A lumpy law (many equal scores: heavy censoring, ties), at most
// lumpy_law_compositions compositions and no more compositions than
// relabellings (lumpy_law_atom = 1; at 4 to one, 8 vs 30 had twice as many runs
// over 0.01 off the exact law), in a sample of one stratum small enough for meet in the middle within
// exact_law_work merge steps (8 vs 30 takes 0.9 million, about 3 ms), is counted
// whole where the walk would take too long: the formula was up to 0.05 off the
// exact law there (bench/README.md).
inline constexpr double lumpy_law_compositions = 1e8;
inline constexpr double lumpy_law_atom = 1.0;
inline constexpr int64_t exact_law_work = int64_t{1} << 20;
// A sample of one stratum whose whole law takes at most whole_law_work merge
// steps (8 vs 12 about 4,000, some 20 microseconds; every n up to 26) is
// counted whole at every point before any formula: there the formula had been
// up to 0.011 off the exact law, on laws lumpy by no simple criterion
// (bench/README.md), and the count costs less than the Newton iterations.
inline constexpr int64_t whole_law_work = int64_t{1} << 15;
// A sample of one stratum whose scores split into two clusters, the components
// of T's law (by the number of treated records in the upper cluster) so far apart
// beside their spread that the law ripples (cluster_ratio in saddle_kernel.cpp
// below clustered_ratio: heavy censoring, where the events' scores and the
// censored records' lie apart), is counted whole up to clustered_law_work merge
// steps (8 vs 30 about 0.9 million, some 2 ms). Measured on the formula's values
// at 8 vs 30 and 10 vs 20 (3,200 runs, 393,000 evaluations beyond whole_law_work,
// bench/README.md): every distance over 0.01 from the exact law had a ratio
// below 0.41; at 0.6 and above the largest distance was 0.0052; 18 % of the
// evaluations lie below 0.6.
inline constexpr double clustered_ratio = 0.6;
inline constexpr int64_t clustered_law_work = int64_t{1} << 20;

saddle_tails saddle_kernel(const saddle_sample& sample);

// The stable pieces, shared with the tests: the Bernoulli(p) cumulant function
// less its mean term, g(x) = log(1 - p + p e^x) - p x, to full relative accuracy.
double bernoulli_excess_cgf(double p, double x);

}  // namespace wlrci::detail
