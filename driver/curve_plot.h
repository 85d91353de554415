// The grid behind the intervals: every grid point of every test as CSV, and a
// picture of one test's two distribution functions against the effect in
// percent, with the 0.025 and 0.975 levels and the four intervals, as SVG.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/scripted_run.h"

// test,shift,effect_percent,normal_cdf,saddle_cdf,availability; availability is
// both, normal_only, saddle_only, neither, lower_edge or upper_edge, and an
// unavailable value is left empty.
std::string curve_csv(const std::vector<test_outcome>& outcomes);

// The effect axis is logarithmic in 1 + effect/100 (linear in the shift), so the
// whole grid fits however far the bracket reaches.
std::string plot_svg(const scripted_data& data, const test_outcome& outcome);

// Text for XML: & < > " ' escaped; bytes outside printable ASCII become '?'.
std::string xml_text(std::string_view text);
