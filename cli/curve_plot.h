// The grid behind the intervals: every grid point of every test as CSV, and a
// picture of one test's distribution functions against the effect in percent,
// with the 0.025 and 0.975 levels, the estimates and the intervals, as SVG.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/output_formats.h"
#include "cli/scripted_run.h"

// test,shift,effect_percent,normal_cdf,saddle_cdf,exact_cdf,availability
// (wlrci::curve_columns; with --by the data set's column first, headed by
// wlrci::by_heading); availability is both, normal_only, saddle_only, neither,
// lower_edge or upper_edge, and an unavailable value is left empty. At an edge
// of the support every method holds the exact mid-p value. The functions are
// step functions of the shift, so only the grid points that begin or end a
// step are written (and the grid's first and last): a grid point left out has
// the values of the points written on either side of it.
std::string curve_csv(const run_outputs& run);

// The effect axis is logarithmic in 1 + effect/100 (linear in the shift), so the
// whole grid fits however far the bracket reaches.
std::string plot_svg(const scripted_data& data, const test_outcome& outcome);
