// The command line's reading of the grid: each method's intervals with open
// ends, its estimate and its p-value for no effect, the grid extended on every
// side that has neither a crossing nor a proof that the function is constant
// beyond it.
#pragma once

#include "search/scanned_grid.h"
#include "search/search_result.h"
#include "wlrci.h"
#include "workspace/run_context.h"

namespace wlrci::detail {

// The widest bracket the grid is extended to (250,001 points), a bound on the
// work of any input: beyond it a side without a crossing whose order still
// changes stays not found, and says so. (Log times of positive doubles span up
// to about 1,420 units; samples spread that wide may need it.)
inline constexpr double widest_bracket = 250.0;

// From the coarse bracket to out's methods, curve, degenerate text, relabelling
// checks and end; the calling thread evaluates in ev.
void read_grid(const run_context& run, evaluation& ev, grid_bracket bracket, const search_options& search_opts,
               const wlrci::options& opts, const search_result& coarse, wlrci::result& out);

}  // namespace wlrci::detail
