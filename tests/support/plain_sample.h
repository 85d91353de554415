// Small samples as plain arrays for the kernels' unit tests (statistic/ and
// saddlepoint/ take spans, not a run): the records in file order, and the
// ordered positions of one shift, either laid out by an ordering or given directly.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "saddlepoint/saddle_tail.h"
#include "statistic/normal_approx.h"
#include "statistic/order_sample.h"
#include "statistic/scores.h"

using namespace wlrci::detail;

struct sample_row {
  double time, status, group;
};

// The records in file order; log_time is empty unless taken.
struct plain_records {
  std::vector<double> time, log_time, status, group;
  int32_t n1 = 0;
  record_arrays view() const { return {time, log_time, status, group, n1}; }
};
plain_records plain_rows(const std::vector<sample_row>& rows, int32_t n1, bool take_logs = false);

// The ordered positions of one shift with the weights and scores of that order.
struct plain_ordered {
  std::vector<double> log_time, event, treated, at_risk, treated_at_risk, weight, score;
  std::vector<int32_t> order;
  explicit plain_ordered(size_t n = 0);
  size_t size() const { return event.size(); }
  ordered_arrays ordering() { return {log_time, event, treated, at_risk, treated_at_risk, order}; }
  score_arrays scoring() { return {log_time, event, treated, at_risk, treated_at_risk, weight, score}; }
  variance_terms variance() const { return {weight, event, treated_at_risk, at_risk}; }
};

// The positions as the classic ordering would leave them: event d, treated z,
// at risk r, treated at risk m; order is the identity and log_time the position.
plain_ordered ordered_positions(const std::vector<double>& d, const std::vector<double>& z,
                                const std::vector<double>& r, const std::vector<double>& m);

// A scored sample: the ordered positions with the totals of their scores, and the
// normal statistic formed from them as the search forms it.
struct scored_sample {
  plain_ordered at;
  score_totals totals;
  double variance = 0.0, z = 0.0;
  std::span<const double> score() const { return at.score; }
};
// The classic arithmetic (sort, single-precision hazard sum) at shift.
scored_sample classic_scored(const std::vector<sample_row>& rows, int32_t n1, std::string_view code, double shift);
// The scores of positions given directly, in the classic arithmetic.
scored_sample classic_scored(plain_ordered at, int32_t n1, std::string_view code);

// The classic saddlepoint at observed sum S of the scores (n1 treated, p = n1 / n):
// solved from (0, 0), then the tail formula; z and variance feed the normal member.
struct solved_tail {
  saddlepoint_solution solution;
  tail_outcome tail;
  std::vector<double> kept;  // the solver's e_i
};
solved_tail classic_tail(std::span<const double> score, int32_t n1, double S, orientation side,
                         bool limit_at_zero = false, double z = 0.0, double variance = 1.0);
// The tail alone at a given solution (kept: its e_i where sums_at_hat).
tail_outcome tail_at(std::span<const double> score, int32_t n1, double S, const saddlepoint_solution& solution,
                     std::span<const double> kept, orientation side, bool limit_at_zero = false, double z = 0.0,
                     double variance = 1.0);
