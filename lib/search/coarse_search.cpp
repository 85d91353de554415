#include "search/coarse_search.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "search/evaluate_shift.h"

namespace wlrci::detail {

const char* unavailable_text(unavailable_reason why) { return wlrci::reason_text(why); }

namespace {

bool passed_in(const run_context::stratum_records& s, const evaluation& ev, bool rising) {
  bool any_treated = false, any_control = false;
  double treated_min = 0.0, treated_max = 0.0, control_min = 0.0, control_max = 0.0;
  for (int32_t i = s.first; i < s.first + s.n; ++i) {
    const double x = ev.log_time[i];
    // Times of 0 stay tied with each other and first at every shift.
    if (x == -std::numeric_limits<double>::infinity()) continue;
    if (ev.treated[i] != 0.0) {
      if (!any_treated || x < treated_min) treated_min = x;
      if (!any_treated || x > treated_max) treated_max = x;
      any_treated = true;
    } else {
      if (!any_control || x < control_min) control_min = x;
      if (!any_control || x > control_max) control_max = x;
      any_control = true;
    }
  }
  if (!any_treated || !any_control) return true;
  return rising ? treated_min > control_max : treated_max < control_min;
}

}  // namespace

bool treatment_passed_controls(const run_context& run, const evaluation& ev, bool rising) {
  // Stratified: the order can change no more when it can change in no stratum.
  for (size_t k = 0; k < run.stratum_count(); ++k) {
    if (!passed_in(run.stratum(k), ev, rising)) return false;
  }
  return true;
}

namespace {

// Where an approximation is unavailable at an edge of the score sum's support,
// its upper tail takes its limit there: 1 at the smallest sum, 0 at the largest.
void take_support_limits(const run_context& run, evaluation& ev, tail_pair& tails) {
  if (tails.normal.available() && tails.saddle.available()) return;
  if (run.stratified()) return;  // a stratified evaluation has taken its edges itself
  support_sums(run, ev);
  for (probability* tail : {&tails.normal, &tails.saddle}) {
    if (tail->available()) continue;
    if (ev.score_sum == ev.support_min) *tail = {1.0, 1.0, unavailable_reason::none};
    else if (ev.score_sum == ev.support_max) *tail = {0.0, 0.0, unavailable_reason::none};
  }
}

// The sum of the treated indicators over n1 consecutive sorted positions from first.
double treated_sum(const run_context& run, const evaluation& ev, int32_t first) {
  double sum = 0.0;
  for (int32_t i = first; i < first + run.n1; ++i) sum = sum + ev.treated[i];
  return sum;
}

std::string shift_text(double delta) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.0f", delta);
  return buffer;
}

std::string unavailable_message(double delta, const tail_pair& tails) {
  const bool normal = !tails.normal.available();
  return std::string(normal ? "Normal" : "Saddlepoint") + " approx. unavailable at delta = " +
         shift_text(delta) + ": " +
         unavailable_text(normal ? tails.normal.why : tails.saddle.why);
}

// A refused saddlepoint (in runs that go on past it) fails the exit test but is
// no reason to stop.
bool stops_search(const tail_pair& tails) {
  return !tails.normal.available() ||
         (!tails.saddle.available() && tails.saddle.why != unavailable_reason::t_hat_zero);
}

}  // namespace

wlrci::outcome coarse_search(const run_context& run, evaluation& ev, const search_options& options,
                         search_result& result, grid_bracket& bracket) {
  const double L = lower_threshold, U = upper_threshold;
  // The walk: the current shift, the steps taken upward, and the direction.
  double delta = 0.0, step_count = 0.0;
  bool downward = false;
  for (;;) {
    const shift_outcome out = evaluate_shift_coarse(run, ev, delta);
    result.newton_iterations += ev.newton_iterations;
    if (out.verdict == shift_verdict::length_error) return wlrci::outcome::length_error;
    if (out.verdict == shift_verdict::refused) {
      if (options.refuse_zero_t_hat) return wlrci::outcome::refused;
      ++result.zero_t_hat_shifts;
    }
    tail_pair tails = out.tails;
    take_support_limits(run, ev, tails);
    const bool available = tails.normal.available() && tails.saddle.available();

    if (!downward) {
      const bool below = available && !(tails.saddle.value >= L || tails.normal.value >= L);
      if (!below) {
        // The command line's rules go on: an edge makes a side that can be open.
        if (treated_sum(run, ev, 0) == static_cast<double>(run.n1) && !run.rules.command_line_rules) {
          return wlrci::outcome::lower_support_stop;
        }
        const bool bounded = options.farthest_shift > 0.0 && delta >= options.farthest_shift;
        if (!bounded && !treatment_passed_controls(run, ev, true)) {
          if (stops_search(tails) && !run.rules.command_line_rules) {
            result.unavailable_message = unavailable_message(delta, tails);
            return wlrci::outcome::unavailable;
          }
          step_count = step_count + 1.0;
          delta = delta + 1.0;
          continue;
        }
      }
      bracket.hi = delta + 1.0;
      delta = delta - step_count;
      downward = true;
      continue;
    }

    const bool above = available && tails.saddle.value > U && tails.normal.value > U;
    if (!above) {
      if (treated_sum(run, ev, run.n - run.n1) == static_cast<double>(run.n1) && !run.rules.command_line_rules) {
        return wlrci::outcome::upper_support_stop;
      }
      const bool bounded = options.farthest_shift > 0.0 && delta <= -options.farthest_shift;
      if (!bounded && !treatment_passed_controls(run, ev, false)) {
        if (stops_search(tails) && !run.rules.command_line_rules) {
          result.unavailable_message = unavailable_message(delta, tails);
          return wlrci::outcome::unavailable;
        }
        delta = delta - 1.0;
        continue;
      }
    }
    bracket.lo = delta - 1.0;
    return wlrci::outcome::finished;
  }
}

}  // namespace wlrci::detail
