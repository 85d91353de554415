// Wall-clock timer: the first reading records the time and returns 0, later
// readings return the seconds since then, to the millisecond.
#pragma once

#include <cstdint>

struct timer_state {
  bool started = false;
  int64_t start_ms = 0;
};

double TIMEF(timer_state& timer);
