// The tests of a scripted run: the data read whole (n and n1 taken from the
// records, checked as the dialogue checks them), then one analysis per test code
// under the command line's rules (see wlrci.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wlrci.h"

struct scripted_data {
  std::string source;  // the file name as given, or "standard input"
  int32_t n = 0, n1 = 0;
  wlrci::observations observations;
};

// What stopped a scripted run before its tests: the operation and the reason.
struct input_failure {
  std::string operation, reason;
};

// Reads DATA ("-" for standard input): every number in it, three to a record
// (time, status, group). n is the number of records, n1 those with group 1.
bool load_data(const std::string& path, scripted_data& data, input_failure& failure);

struct scripted_settings {
  int threads = 0;            // grid threads, 0 for the default
  bool progress = false;      // a progress line on standard error while the grid runs
  bool keep_curve = false;    // the grid is wanted (--curve, --plot)
  bool classic_text = false;  // the dialogue's "result.txt" is wanted (--result)
  bool exact = false;
  int64_t check = 0;
  uint64_t seed = 1;
};

struct test_outcome {
  wlrci::result result;
  double elapsed_seconds = 0.0;
  std::string classic_text;  // "result.txt" as the dialogue would write it for this test
};

test_outcome run_test(const scripted_data& data, std::string_view test_code,
                      const scripted_settings& settings);

// At least one method has an interval.
bool finished(const test_outcome& outcome);

// Grid points at the lower and at the upper edge of the score sum's support.
int64_t edge_points(const test_outcome& outcome, bool lower);
