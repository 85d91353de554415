// Weighted log-rank scores at the current shift. Weight w_i by scheme
// (lgr 1; gwl prod_{j<=i} r_j/(r_j+1) over events; ghn r_i; twr sqrt(r_i);
// flh prod_{j<i} (1 - d_j/r_j); fh that product P_i as P_i^rho (1 - P_i)^gamma);
// score a_i = sum_{j<=i} w_j d_j / r_j - w_i d_i,
// the running sum held in single precision; score_sum S = sum z_i a_i. That is the
// classic arithmetic; under risk_set_steps the scores, their sum and the
// hypergeometric variance come from statistic/risk_sets.h instead, in double.
#pragma once

#include <string_view>

#include "workspace/run_context.h"

bool is_test_code(std::string_view code);

// Reads the ordered sample, writes weight, score, score_sum and p_treat.
void compute_scores(const run_context& run, evaluation& ev);
