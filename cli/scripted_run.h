// The tests of a scripted run: one analysis per data set and test code under the
// command line's rules (see wlrci.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/data_loading.h"
#include "wlrci.h"

struct scripted_settings {
  int threads = 0;            // grid threads, 0 for the default
  bool progress = false;      // a progress line on standard error while the grid runs
  bool classic_text = false;  // the dialogue's "result.txt" is wanted (--result)
  // The library's options as the command line sets them (exact, the classic
  // arithmetic, check and seed, level, alternative, fh's exponents, keep_curve
  // where --curve or --plot want the grid); each test sets its code, the
  // rules and the threads.
  wlrci::options analysis;
};

struct test_outcome {
  // Without a curve (--curve, --plot) the edge notices are counted and then let
  // go, so that many data sets do not hold every grid point's notice to the end.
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

// The outcomes of one data set's tests (none when the data set failed).
struct set_outcome {
  const scripted_data* data = nullptr;
  std::vector<test_outcome> outcomes;
};

// Every test of every data set. One data set uses the grid's threads; several run
// side by side, one data set to a thread, each grid on one thread: the results
// are the same either way.
std::vector<set_outcome> run_data_sets(const std::vector<scripted_data>& sets,
                                       const std::vector<std::string>& tests, const scripted_settings& settings);
// The same for the count data sets from first on, run side by side, each data
// set's outcome handed to done on the calling thread as soon as it and every
// data set before it are finished, in the data sets' order: at most a few data
// sets a thread are held at once.
void run_data_sets_in_order(const scripted_data* first, size_t count, const std::vector<std::string>& tests,
                            const scripted_settings& settings, const std::function<void(set_outcome&)>& done);
