// Benchmark of the exact mid-p distribution function and of the random-relabelling
// check on generated scores, formed as the program forms them (a single-precision
// running sum widened, minus the weighted event indicator):
//   lgr  weights 1, ghn  weights = number at risk (integer scores), flh  Kaplan-Meier
// weights. Prints milliseconds per call and the method the exact count chose.
//
//   wlrci_exact_bench
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_random.h"
#include "exact/exact_distribution.h"
#include "exact/relabelling_check.h"

using namespace wlrci::detail;

namespace {

struct sample {
  std::vector<double> score, treated;
  int32_t n1 = 0;
};

// Events with probability 0.7 at positions 1..n (n - i + 1 at risk), n1 treated
// chosen at random.
sample generate(const std::string& code, int32_t n, int32_t n1, uint64_t seed) {
  sample s;
  s.n1 = n1;
  uint64_t state = seed;
  float c = 0.0f;
  double km = 1.0;
  for (int32_t i = 0; i < n; ++i) {
    const double d = (next_random(state) % 10) < 7 ? 1.0 : 0.0, r = n - i;
    const double w = code == "lgr" ? 1.0 : code == "ghn" ? r : km;
    km = (1.0 - d / r) * km;
    c = static_cast<float>(static_cast<double>(c) + (w * d) / r);
    s.score.push_back(static_cast<double>(c) - w * d);
  }
  s.treated.assign(static_cast<size_t>(n), 0.0);
  for (int32_t chosen = 0; chosen < n1;) {
    const auto i = static_cast<size_t>(next_random(state) % static_cast<uint64_t>(n));
    if (s.treated[i] == 0.0) {
      s.treated[i] = 1.0;
      ++chosen;
    }
  }
  return s;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const char* method_name(exact_method m) {
  return m == exact_method::sum_table ? "sum table" : "meet in the middle";
}

void time_exact(const std::string& code, int32_t n, int32_t n1, exact_method method) {
  const sample s = generate(code, n, n1, 12345 + static_cast<uint64_t>(n));
  exact_value v;
  int calls = 0;
  const auto start = std::chrono::steady_clock::now();
  do {
    v = exact_mid_p(s.score.data(), s.treated.data(), n, n1, method);
    ++calls;
  } while (seconds_since(start) < 1.0 && calls < 1000);
  const double ms = 1000.0 * seconds_since(start) / calls;
  if (!v.done) {
    std::printf("exact  %s n=%5d n1=%5d  refused: %s\n", code.c_str(), n, n1, v.refusal.message.c_str());
    return;
  }
  std::printf("exact  %s n=%5d n1=%5d  %10.3f ms/call  (%d calls, %s, F = %.6f)\n", code.c_str(),
              n, n1, ms, calls, method_name(v.method), v.cdf);
}

// Calls side by side on `threads` threads, as the program makes them across
// shifts: wall time per call and per call per thread.
void time_exact_parallel(const std::string& code, int32_t n, int32_t n1, int threads, int calls) {
  const sample s = generate(code, n, n1, 12345 + static_cast<uint64_t>(n));
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (int c = 0; c < calls; ++c) exact_mid_p(s.score.data(), s.treated.data(), n, n1);
    });
  }
  for (std::thread& t : pool) t.join();
  const double seconds = seconds_since(start);
  std::printf("exact  %s n=%5d n1=%5d  %d threads x %d calls: %8.1f ms wall, %7.2f ms per call on one thread\n",
              code.c_str(), n, n1, threads, calls, 1000.0 * seconds,
              1000.0 * seconds / calls);
}

void time_check(int32_t n, int64_t relabellings, int threads) {
  const sample s = generate("flh", n, n / 2, 777 + static_cast<uint64_t>(n));
  const auto start = std::chrono::steady_clock::now();
  const relabelling_tally v = relabelling_check(s.score.data(), s.treated.data(), n, n / 2,
                                          relabellings, 2024, 1, threads);
  const double ms = 1000.0 * seconds_since(start);
  std::printf("check  flh n=%5d n1=%5d  N=%" PRId64 " threads=%d  %10.1f ms  (%.2f ns per relabelled record, F = %.5f +- %.5f)\n",
              n, n / 2, relabellings, threads, ms, 1e6 * ms * threads / (double(relabellings) * (n / 2)),
              v.cdf, v.se);
}

}  // namespace

int main() {
  for (const char* code : {"lgr", "flh", "ghn"}) {
    for (const auto& [n, n1] : {std::pair{20, 10}, {42, 21}, {48, 24}}) {
      time_exact(code, n, n1, exact_method::automatic);
      if (std::string(code) == "ghn") time_exact(code, n, n1, exact_method::meet_in_middle);
    }
  }
  time_exact("ghn", 100, 50, exact_method::automatic);
  time_exact_parallel("lgr", 42, 21, 15, 20);
  time_exact("lgr", 10000, 2, exact_method::automatic);
  for (const int32_t n : {1000, 10000}) {
    for (const int threads : {1, 8}) time_check(n, 100000, threads);
  }
  return 0;
}
