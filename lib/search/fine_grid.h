// The 0.001 grid across the bracket: every point a full evaluation (a large
// sample's grid only at the points its scan needs), its two
// distribution-function values stored; a point whose score sum sits at an edge
// of its support writes a notice with the mid-p value instead. The scan then
// keeps, for each approximation, the last grid step that crosses 0.025 and 0.975.
#pragma once

#include "search/scanned_grid.h"
#include "search/search_result.h"
#include "workspace/run_context.h"

namespace wlrci::detail {

inline constexpr double grid_step = 0.001;

// True when run's grid is scanned rather than evaluated at every point (see
// fine_grid.cpp): a sample of more than options.full_grid_records records under
// the command line's arithmetic.
bool scans_sparsely(const run_context& run, const search_options& options);

// Fills grid across bracket, gathers the edge notices in grid order and runs
// scan_crossings. A classic run stops at the first refused point: the notices
// before it are kept and wlrci::outcome::refused returned. One thread evaluates
// in ev; more take a workspace each.
wlrci::outcome fine_grid(const run_context& run, evaluation& ev, const grid_bracket& bracket,
                         const search_options& options, search_result& result, scanned_grid& grid);

// The number of 0.001 steps across a bracket: 1000 per whole unit.
int32_t grid_steps(double delta_lo, double delta_hi);

// 0.5 / (n choose n1) in single precision.
float mid_p_value(int32_t n, int32_t n1);

// Reads the grid's values, writes its four crossing records.
void scan_crossings(scanned_grid& grid);

// Threads used for the grid when none are asked for: the machine's cores.
int grid_threads();

}  // namespace wlrci::detail
