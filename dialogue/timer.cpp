/*
 * Measures wall-clock time against a start kept in the caller's timer_state; a gap of 2500 ms
 * comes back as 2.5.
 */
#include "dialogue/timer.h"

#include <chrono>

double TIMEF(timer_state& timer) {
  const int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  if (!timer.started) {
    timer.started = true;
    timer.start_ms = now_ms;
    return 0.0;
  }
  return static_cast<double>(now_ms - timer.start_ms) / 1000.0;
}
