// The model check of a shift in log time (--km-plot): the two groups'
// Kaplan-Meier curves, and the treated one again with its times divided by the
// time ratio one method estimates, 1 + estimate/100 = exp(-shift). Where one time
// ratio fits, that curve and the control curve lie on each other.
#pragma once

#include <string>

#include "cli/scripted_run.h"
#include "wlrci.h"

// One test's picture as SVG; `which` names the method whose estimate scales the
// treated times. Without that estimate the treated curve is drawn as observed
// and the picture says why.
std::string km_plot_svg(const scripted_data& data, const test_outcome& outcome, wlrci::method which);
