// Copying the search's internal records into the public result: how it ended,
// the grid's facts, the curve, and one method's reading.
#pragma once

#include <vector>

#include "search/interval_ends.h"
#include "search/scanned_grid.h"
#include "search/search_result.h"
#include "wlrci.h"
#include "workspace/run_context.h"

namespace wlrci::detail {

// The bracket, the grid's counts and the edge notices (counted at each edge).
void copy_grid_facts(const grid_bracket& bracket, const search_result& search, wlrci::result& out);

// The grid as a curve: every method's value at every point (exact where given,
// not_computed beyond); a classic grid holds placeholders at its edges.
void keep_curve(const run_context& run, const scanned_grid& grid, const std::vector<probability>& exact,
                wlrci::result& out);

// One computed method: its ends, estimates and gaps, the grid points without a
// value by reason, and the p-value for the options' alternative from its
// values at shift 0.
void fill_method(const run_context& run, const wlrci::options& opts, const std::vector<probability>& grid,
                 const method_ends& ends, const probability& at_zero, wlrci::method_result& m);

}  // namespace wlrci::detail
