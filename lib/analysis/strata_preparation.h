// The run record of an analysis from the observations: one sample, or one per
// stratum with both groups.
#pragma once

#include "wlrci.h"
#include "workspace/run_context.h"

namespace wlrci::detail {

// The run's rules, from the options: set once, when the run is prepared.
statistic_rules rules_of(const wlrci::options& opts);

// Fills run from data (validated already). Strata are taken in the order of
// their numbers; a stratum with no treated or no control record adds a constant
// to the statistic and nothing to its spread, so it is left out and counted in
// out.strata_without_contrast. With a single stratum left, that stratum is the
// sample (the same numbers as an unstratified run on its records). one_group
// when no stratum has records of both groups.
wlrci::status prepare_run(run_context& run, const wlrci::observations& data, const wlrci::options& opts,
                 wlrci::result& out);

}  // namespace wlrci::detail
