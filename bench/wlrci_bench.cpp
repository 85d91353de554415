// Benchmark of whole searches: reads a data file (or generates one), runs the
// coarse search and the fine grid for one test, and prints one table row: wall
// time, peak memory, grid points, Newton iterations and the cost per grid point
// per observation.
//
//   wlrci_bench --generate N SEED          data set on standard output
//   wlrci_bench DATA CODE [THREADS]        one row
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>

#include "bench/bench_random.h"
#include "input/answers.h"
#include "workspace/run_context.h"
#include "search/coarse_search.h"
#include "search/fine_grid.h"

using namespace wlrci::detail;

namespace {

// Exponential survival (treated at rate 0.7 of the controls: a moderate effect),
// uniform censoring on (0, 3) (about a third censored), times to two decimals
// (ties), treated and control records interleaved.
int generate(int n, uint64_t seed) {
  uint64_t state = seed;
  for (int i = 0; i < n; ++i) {
    const int group = i % 2;
    const double survival = -std::log(uniform(state)) / (group == 1 ? 0.7 : 1.0);
    const double censoring = 3.0 * uniform(state);
    const int status = survival <= censoring ? 1 : 0;
    double time = std::round(std::fmin(survival, censoring) * 100.0) / 100.0;
    if (time < 0.01) time = 0.01;
    std::printf("%.2f %d %d\n", time, status, group);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--generate") {
    return generate(std::atoi(argv[2]), std::strtoull(argv[3], nullptr, 10));
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: wlrci_bench --generate N SEED | wlrci_bench DATA CODE [THREADS]\n");
    return 2;
  }

  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string data = text.str();
  int64_t lines = 0;
  for (char c : data) lines += c == '\n';
  std::vector<double> numbers;
  std::string reason;
  if (!read_numbers(data, 3 * lines, numbers, reason)) {
    std::fprintf(stderr, "wlrci_bench: %s: %s\n", argv[1], reason.c_str());
    return 1;
  }

  run_context run;
  run.n = static_cast<int32_t>(lines);
  allocate_arrays(run);
  for (int32_t i = 0; i < run.n; ++i) {
    run.time[i] = numbers[3 * i];
    run.status[i] = numbers[3 * i + 1];
    run.group[i] = numbers[3 * i + 2];
    run.n1 += run.group[i] == 1.0;
  }
  run.rules.test_code = argv[2];
  evaluation ev;
  allocate_workspace(run, ev);

  const auto start = std::chrono::steady_clock::now();
  take_log_times(run);
  search_result result;
  search_options classic;
  classic.threads = argc > 3 ? std::atoi(argv[3]) : 0;
  grid_bracket bracket;
  scanned_grid grid;
  wlrci::outcome end = coarse_search(run, ev, classic, result, bracket);
  const int64_t coarse_iterations = result.newton_iterations;
  if (end == wlrci::outcome::finished) end = fine_grid(run, ev, bracket, classic, result, grid);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  const int64_t points = result.grid_points;
  const double per_point_per_obs =
      points > 0 ? seconds * 1e9 / static_cast<double>(points) / run.n : 0.0;
  std::printf("%-28s %6d %s %3d %9.3f %8.1f %8" PRId64 " %10" PRId64 " %8.2f  %s\n",
              argv[1], run.n, run.rules.test_code.c_str(), classic.threads > 0 ? classic.threads : grid_threads(),
              seconds, peak_mib, points,
              result.newton_iterations - coarse_iterations, per_point_per_obs,
              end == wlrci::outcome::finished ? "interval" : "stopped");
  return 0;
}
