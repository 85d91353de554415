// The tests of a scripted run: the data read whole (n and n1 taken from the
// records, checked as the dialogue checks them), then one interval search per
// test code, each in its own run record. Unlike the dialogue, a shift with t_hat
// exactly 0 does not end the search: the saddlepoint value is unavailable there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_context.h"
#include "input/table_options.h"
#include "search/search_result.h"

struct scripted_data {
  std::string source;  // the file name as given, or "standard input"
  int32_t n = 0, n1 = 0;
  std::vector<double> time, status, group;
  std::string note;  // rows of a table left out, for the summary line; empty when none
};

// What stopped a scripted run before its tests: the operation and the reason.
struct input_failure {
  std::string operation, reason;
};

// Reads DATA ("-" for standard input): every number in it, three to a record
// (time, status, group), or a table with a header read as table says (any
// table option given for bare numbers is refused). n is the number of
// records, n1 those with group 1.
bool load_data(const std::string& path, scripted_data& data, input_failure& failure,
               const table_options& table = {});

struct scripted_settings {
  int threads = 0;        // grid threads, 0 for the default
  bool progress = false;  // a progress line on standard error while the grid runs
};

struct test_outcome {
  run_context run;  // the test's run record: bracket, grid and crossings
  search_end end = search_end::interval;
  search_result result;
  double elapsed_seconds = 0.0;
  std::string classic_text;  // "result.txt" as the dialogue would write it for this test
};

test_outcome run_test(const scripted_data& data, std::string_view test_code,
                      const scripted_settings& settings);

// An interval, or a stop at an edge of the support: the analysis is complete.
bool finished(const test_outcome& outcome);

// Grid points at the lower and at the upper edge of the score sum's support.
int64_t edge_points(const test_outcome& outcome, bool lower);
