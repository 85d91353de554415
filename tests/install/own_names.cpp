// A program with functions of its own named as the library's internals are
// (with their signatures): it links, because the library keeps its internals
// in its namespace, and each call reaches its own function.
#include <cstdio>

#include "wlrci.h"

int grid_threads() { return -1; }
double DNORDF(double x) { return x; }
double log_normal_upper(double x) { return -x; }

int main() {
  wlrci::observations data;
  data.time = {1, 2, 3, 4, 5, 6};
  data.status = {1, 1, 1, 1, 1, 1};
  data.group = {1, 0, 1, 0, 1, 0};
  wlrci::options options;
  options.threads = 2;  // the library's grid_threads() is not called
  const wlrci::result result = wlrci::analyse(data, options);
  const bool own = grid_threads() == -1 && DNORDF(0.25) == 0.25 && log_normal_upper(1.0) == -1.0;
  if (!own || !result.finished()) {
    std::puts("wrong function called, or the test did not finish");
    return 1;
  }
  return 0;
}
