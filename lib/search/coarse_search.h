// Brackets the interval in whole units of the shift: upward from 0 until both
// upper tails are below 0.025, then downward from 0 until both are above 0.975.
// The bracket is one unit beyond each exit. Stops the run at an edge of the support.
#pragma once

#include "search/scanned_grid.h"
#include "search/search_result.h"
#include "workspace/run_context.h"

namespace wlrci::detail {

// The single-precision values nearest 0.025 and 0.975, widened: every comparison
// of a probability with 0.025 or 0.975 uses these.
inline constexpr double lower_threshold = 0.02500000037252903;
inline constexpr double upper_threshold = 0.9750000238418579;

// Sets the bracket and returns wlrci::outcome::finished, or says why the search
// cannot go on (the caller writes the line and ends the run). Evaluates in ev.
wlrci::outcome coarse_search(const run_context& run, evaluation& ev, const search_options& options,
                             search_result& result, grid_bracket& bracket);

// Every treated shifted log time lies strictly above every control log time
// (rising), or strictly below (falling): further steps change nothing.
bool treatment_passed_controls(const run_context& run, const evaluation& ev, bool rising);

// Text of an unavailable approximation's reason, for the run's messages.
const char* unavailable_text(unavailable_reason why);

}  // namespace wlrci::detail
