// The words an analysis writes into its result: numbers in messages, the grid's
// bound, why no method has an interval, what degenerate data cannot tell.
#pragma once

#include <string>

#include "wlrci.h"
#include "workspace/run_context.h"

namespace wlrci::detail {

// "%.15g": a value in a message, as given.
std::string value_text(double x);
// Why a side stays not found when the grid stopped at its bound, from low to high.
std::string grid_limit_text(double low, double high);
// "no method has an interval", then each approximation's first regular side not found and its reason.
std::string no_interval_message(const wlrci::result& out);
// Data that say nothing, or one thing only, about the shift (no event at all,
// every record at one time); empty for other data.
std::string degenerate_text(const run_context& run);

}  // namespace wlrci::detail
