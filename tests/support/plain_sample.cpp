/*
 * Carries plain test data through the library's ordering, scoring, variance and saddlepoint steps.
 * Rows become column vectors, are ordered into a plain_ordered and then scored there; ready-made
 * position vectors can enter at the scoring step instead. The tail helpers work separately from a
 * span of scores, solving for the saddlepoint before evaluating the tail.
 */
#include "support/plain_sample.h"

#include <cmath>
#include <stdexcept>

plain_records plain_rows(const std::vector<sample_row>& rows, int32_t n1, bool take_logs) {
  plain_records r;
  r.n1 = n1;
  for (const sample_row& row : rows) {
    r.time.push_back(row.time);
    r.status.push_back(row.status);
    r.group.push_back(row.group);
    // Without take_logs, log_time stays empty instead of matching the other columns in length.
    if (take_logs) r.log_time.push_back(std::log(row.time));
  }
  return r;
}

plain_ordered::plain_ordered(size_t n)
    : log_time(n, 0.0), event(n, 0.0), treated(n, 0.0), at_risk(n, 0.0), treated_at_risk(n, 0.0),
      weight(n, 0.0), score(n, 0.0), order(n, 0) {}

plain_ordered ordered_positions(const std::vector<double>& d, const std::vector<double>& z,
                                const std::vector<double>& r, const std::vector<double>& m) {
  plain_ordered at(d.size());
  for (size_t k = 0; k < d.size(); ++k) {
    at.order[k] = static_cast<int32_t>(k + 1);
    at.log_time[k] = static_cast<double>(k + 1);
    // The length comes from d; at() throws if another vector is shorter, while extra elements in a
    // longer one are ignored.
    at.event[k] = d.at(k);
    at.treated[k] = z.at(k);
    at.at_risk[k] = r.at(k);
    at.treated_at_risk[k] = m.at(k);
  }
  return at;
}

scored_sample classic_scored(plain_ordered at, int32_t n1, std::string_view code) {
  // The positions move into the result first because the scoring and variance steps both work on
  // s.at; z comes last, as it needs the outputs of both.
  scored_sample s{std::move(at), {}, 0.0, 0.0};
  s.totals = compute_scores({code}, n1, false, s.at.scoring());
  s.variance = classic_variance(s.at.variance());
  s.z = normal_z(s.totals.score_sum, s.variance);
  return s;
}

scored_sample classic_scored(const std::vector<sample_row>& rows, int32_t n1, std::string_view code, double shift) {
  const plain_records records = plain_rows(rows, n1);
  plain_ordered at(rows.size());
  // A refused ordering becomes an exception, so scoring never runs on unordered positions.
  if (!order_by_sort(records.view(), shift, at.ordering())) throw std::invalid_argument("empty sample");
  return classic_scored(std::move(at), n1, code);
}

tail_outcome tail_at(std::span<const double> score, int32_t n1, double S, const saddlepoint_solution& solution,
                     std::span<const double> kept, orientation side, bool limit_at_zero, double z,
                     double variance) {
  tail_input in;
  in.score = score;
  in.n1 = n1;
  in.score_sum = S;
  in.p_treat = static_cast<double>(n1) / static_cast<double>(score.size());
  in.solution = solution;
  in.kept = kept;
  in.z = z;
  in.variance = variance;
  in.limit_at_zero = limit_at_zero;
  return saddle_tail(in, side);
}

solved_tail classic_tail(std::span<const double> score, int32_t n1, double S, orientation side, bool limit_at_zero,
                         double z, double variance) {
  solved_tail out;
  // Sized before the solve, one slot per score, because the same storage is handed to the solver
  // and then to the tail.
  out.kept.assign(score.size(), 0.0);
  const double p = static_cast<double>(n1) / static_cast<double>(score.size());
  out.solution = solve_saddlepoint(score, n1, S, p, out.kept);
  out.tail = tail_at(score, n1, S, out.solution, out.kept, side, limit_at_zero, z, variance);
  return out;
}
