// The dialogue's own record: the three answers, the observations as read from
// "data.txt", and the outside world of the run (console, the two files, the
// clock). The computation itself gets only the observations and the test.
#pragma once

#include <cstdint>
#include <string>

#include "dialogue/console.h"
#include "dialogue/result_file.h"
#include "dialogue/timer.h"
#include "wlrci.h"

struct dialogue_run {
  int32_t n = 0, n1 = 0;
  std::string test_code = "   ";
  wlrci::observations data;
  double elapsed_time = 0.0;

  console_state console;
  result_file result;
  int data_fd = -1;
  bool data_deferred = false;  // data.txt is a pipe, opened when the data are read
  timer_state timer;
};
