// How the interval search ended (a wlrci::outcome: finished, a support stop,
// refused, unavailable or length_error), and the notices it gathered on the
// way (wlrci::edge_notice). The search itself writes nothing: the caller turns
// this into lines and ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wlrci.h"

namespace wlrci::detail {

struct search_options {
  // The classic run ends at the first shift with t_hat exactly 0; otherwise the
  // saddlepoint value there is only unavailable.
  bool refuse_zero_t_hat = true;
  // Threads for the grid; 0 takes grid_threads().
  int threads = 0;
  // The largest sample whose grid is evaluated at every point (command line's
  // arithmetic only; the classic's always is), and whether a curve is drawn.
  int64_t full_grid_records = 10000;
  bool keep_curve = false;
  // The coarse search steps no further from shift 0 than this (0: no bound, the
  // classic search); the bracket then ends there and the grid says why.
  double farthest_shift = 0.0;
  // When set, called by the grid's workers with the points done and the grid's size.
  std::function<void(int64_t done, int64_t total)> progress;
};

struct search_result {
  wlrci::outcome end = wlrci::outcome::finished;
  std::string unavailable_message;  // for wlrci::outcome::unavailable
  std::vector<wlrci::edge_notice> notices; // edge points of the grid, in grid order
  int64_t zero_t_hat_shifts = 0;    // grid shifts where t_hat was 0 (when not refused)
  int64_t centre_shifts = 0;        // command line's rules: the centre expansion was used
  int64_t exact_tail_shifts = 0;    // ... and the saddlepoint tail was counted
  int64_t grid_points = 0;
  int64_t newton_iterations = 0;
};

}  // namespace wlrci::detail
