// Time per call of the stratified saddlepoint (solve and tail) for K strata of m
// scores, against today's unstratified solve and tail on the same K * m scores
// pooled, with the same observed sum (best of nine alternating rounds). Scores are log-rank scores of generated
// strata (about 70% events), half of every stratum treated.
//
//   wlrci_strata_bench [K [m [CALLS]]]      default 20 strata of 50, 2000 calls a round
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_random.h"
#include "workspace/run_context.h"
#include "saddlepoint/saddle_tail.h"
#include "saddlepoint/solver.h"
#include "saddlepoint/stratified_saddle.h"

using namespace wlrci::detail;

namespace {

using clock_type = std::chrono::steady_clock;

// Seconds per call of f and of g, each the best of nine rounds of `calls` calls,
// the rounds of the two alternating: the machine is shared, and the fastest round
// is the one least disturbed.
template <class F, class G>
void seconds_per_call(int calls, F&& f, G&& g, double& t_f, double& t_g) {
  f();  // warm up
  g();
  auto round_of = [calls](auto& h) {
    const auto start = clock_type::now();
    for (int i = 0; i < calls; ++i) h();
    return std::chrono::duration<double>(clock_type::now() - start).count() / calls;
  };
  for (int round = 0; round < 9; ++round) {
    const double a = round_of(f), b = round_of(g);
    if (round == 0 || a < t_f) t_f = a;
    if (round == 0 || b < t_g) t_g = b;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int strata = argc > 1 ? std::atoi(argv[1]) : 20;
  const int per_stratum = argc > 2 ? std::atoi(argv[2]) : 50;
  const int calls = argc > 3 ? std::atoi(argv[3]) : 2000;
  if (strata < 1 || per_stratum < 2 || calls < 1 || strata * per_stratum > score_capacity || per_stratum / 2 < 1) {
    std::fprintf(stderr, "usage: wlrci_strata_bench [K [m [CALLS]]], K * m <= %d\n",
                 score_capacity);
    return 2;
  }
  const int n = strata * per_stratum, n1_each = per_stratum / 2;
  uint64_t state = 20261222;
  std::vector<double> score(static_cast<size_t>(n));
  double observed = 0.0;
  for (int k = 0; k < strata; ++k) {
    double hazard = 0.0;
    for (int i = 0; i < per_stratum; ++i) {
      const double d = uniform(state) < 0.7 ? 1.0 : 0.0;
      hazard += d / static_cast<double>(per_stratum - i);
      score[static_cast<size_t>(k * per_stratum + i)] = d - hazard;
    }
    // the treated: the records at odd positions, per_stratum / 2 of them
    for (int i = 1; i < per_stratum; i += 2) observed += score[static_cast<size_t>(k * per_stratum + i)];
  }
  std::vector<stratum_scores> view;
  for (int k = 0; k < strata; ++k) {
    view.push_back({score.data() + k * per_stratum, per_stratum, n1_each});
  }

  const int32_t n1 = strata * n1_each;
  const double p_treat = static_cast<double>(n1) / static_cast<double>(n);
  std::vector<double> kept(static_cast<size_t>(n), 0.0);
  saddlepoint_solution hat;

  stratified_saddle_value stratified{};
  tail_outcome pooled{};
  auto stratified_call = [&] { stratified = stratified_saddle_cdf(view, observed); };
  auto pooled_call = [&] {
    tail_input in;
    in.score = score;
    in.n1 = n1;
    in.score_sum = observed;
    in.p_treat = p_treat;
    in.solution = hat = solve_saddlepoint(score, n1, observed, p_treat, kept);
    in.kept = kept;
    in.variance = 1.0;
    pooled = saddle_tail(in, orientation::distribution_function);
  };
  double t_stratified = 0.0, t_pooled = 0.0;
  seconds_per_call(calls, stratified_call, pooled_call, t_stratified, t_pooled);

  std::printf("%d strata of %d scores (%d records), observed sum %.6f\n", strata, per_stratum, n,
              observed);
  std::printf("stratified:   %9.2f us/call  %3d Newton iterations  F = %.6f (%s%s)\n",
              t_stratified * 1e6, stratified.iterations, stratified.cdf, wlrci::reason_name(stratified.why),
              stratified.limit_used ? ", the limit at t_hat = 0" : "");
  std::printf("unstratified: %9.2f us/call  %3d Newton iterations  F = %.6f\n", t_pooled * 1e6,
              hat.iterations, pooled.tails.saddle.value);
  std::printf("ratio stratified / unstratified: %.3f\n", t_stratified / t_pooled);
  return 0;
}
