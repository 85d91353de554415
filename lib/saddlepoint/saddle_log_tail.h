// The Lugannani-Rice tails on the log scale, so that a tail below the double
// range keeps its value. On the far side of w (w > 0: the upper tail)
//   Phi(-w) - phi(w) (1/w - 1/u) = phi(w) (R(w) - 1/w + 1/u),
// R Mills' ratio: with R(w) - 1/w from its series (numlib/normal_log_tail.h)
// nothing cancels but the bracket's two terms, -1/w^3 (1 - 3/w^2 ...) and 1/u,
// of which 1/u is the larger by a factor of about w^2 where the formula applies.
// The lower tail is the mirror, in |w| and |u|.
#pragma once

namespace wlrci::detail {

// Both tails' natural logs.
struct log_tail_pair {
  double lower = 0.0, upper = 0.0;
};

// log(phi(w) (R(w) - 1/w + 1/u)) for w >= mills_series_from and u > 0: the
// far tail, relative error about 1e-15 in the tail (so about 1e-15 / |log| in
// the log). NaN where the bracket is not positive (the formula fails there).
double log_far_tail(double w, double u);

// The logs of the formula's two tails, lower = Phi(w) + phi(w) h and upper =
// Phi(-w) - phi(w) h (h = 1/w - 1/u; lower + upper = 1), given as computed: for
// |w| >= mills_series_from the far one from log_far_tail and the near one as
// log1p(-far); otherwise the smaller tail's log as log(value) and the larger's
// as log1p(-smaller), which keeps the digits of a log near 0.
log_tail_pair lugannani_rice_logs(double w, double u, double lower, double upper);

// The logs of two tails that add to 1 and were each computed directly: the
// smaller one's log, the larger one's log1p(-smaller).
log_tail_pair logs_of_tails(double lower, double upper);

}  // namespace wlrci::detail
