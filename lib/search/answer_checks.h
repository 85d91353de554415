// Random relabellings at the answers: at both ends of every interval and at each
// estimate, the permutation distribution function (mid-p) estimated from N
// relabellings of that shift's scores (within strata, when there are strata),
// with its standard error, set beside the method's own value there.
#pragma once

#include "search/interval_ends.h"
#include "search/scanned_grid.h"
#include "wlrci.h"
#include "workspace/run_context.h"

namespace wlrci::detail {

// Fills the check of every side with a crossing or an open end (an open end is
// checked at the grid's end that way, where the function has settled: the
// to-side at its first point, the from-side one step past its last)
// and of every estimate. The draws at a shift depend only on the seed and the
// shift, so a shift met twice gets the same check, whatever the thread count.
void check_answers(const run_context& run, const scanned_grid& grid, const wlrci::options& opts,
                   wlrci::result& out);

// The other flag, at an interval's end: the relabellings' estimate p with its
// standard error se lies on the wrong side of a level by more than se. A shift
// inside the interval (a regular end, an open end's settled value) is wrongly
// placed where p < lower - se or p > upper + se; a conservative end, outside
// the interval beyond the to-side's lower level (from-side's upper), where p >
// lower + se (p < upper - se).
bool wrong_side_inside(double check_cdf, double se, const level_rule& levels);
bool wrong_side_outside(double check_cdf, double se, bool to_side, const level_rule& levels);

// The flag: the method's value and the relabellings' estimate p of N draws
// differ by more than four standard errors, sqrt(q (1 - q) / N) with q = p kept
// within [1 / (2N), 1 - 1 / (2N)] (so that a p of 0 or 1 still has a spread).
bool differs(double method_value, double check_cdf, int64_t relabellings);

}  // namespace wlrci::detail
