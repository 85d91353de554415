// The shortcuts of an evaluation against the plain computation they replace:
// each must give the same bits on samples with ties, for every code.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "saddlepoint/cgf.h"
#include "saddlepoint/saddle_tail.h"
#include "search/evaluate_shift.h"
#include "statistic/normal_approx.h"
#include "numlib/normal_cdf.h"
#include "statistic/sort_with_permutation.h"
#include "support/sample_fixture.h"

using namespace wlrci::detail;

namespace {

// Random tied samples go through three shortcuts: the support sums, the saddlepoint tail and the
// reuse of results while the sort order stands. Each evaluation leaves its scores, score sum and
// order in a workspace that the later calls read, so it has to run before the check that depends
// on it. Two of the tests count the comparisons they really made, so that skipped trials cannot
// let them pass with little checked.
const char* const codes[] = {"lgr", "gwl", "ghn", "twr", "flh"};

// Stricter than ==: 0.0 and -0.0 differ here, while two NaNs with the same bits agree.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Times on a coarse lattice (many ties), about a third censored, both groups.
run_context random_run(std::mt19937_64& random, int32_t n, const char* code) {
  std::vector<sample_row> rows;
  int32_t n1 = 0;
  for (int32_t i = 0; i < n; ++i) {
    // The first record is treated and the second control, so neither group is empty as long as n
    // is at least 2, which every caller ensures.
    const double group = i < 1 ? 1.0 : i < 2 ? 0.0 : static_cast<double>(random() % 2);
    const double time = 0.5 * static_cast<double>(1 + random() % 12);
    const double status = random() % 3 == 0 ? 0.0 : 1.0;
    rows.push_back({time, status, group});
    n1 += group == 1.0;
  }
  return sample_run(rows, n1, code);
}

TEST(FastPaths, SupportSumsEqualTheSumsOverTheSortedScores) {
  std::mt19937_64 random(7);
  for (int trial = 0; trial < 300; ++trial) {
    run_context run = random_run(random, 2 + static_cast<int32_t>(random() % 120), codes[trial % 5]);
    evaluation ev = workspace_for(run);
    evaluate_shift_coarse(run, ev, static_cast<double>(random() % 5) - 2.0);
    support_sums(run, ev);

    const int32_t n = run.n;
    std::vector<double> sorted(n);
    std::vector<int32_t> perm(n);
    for (int32_t i = 0; i < n; ++i) perm[i] = i + 1;
    sort_with_permutation(n, ev.score.data(), sorted.data(), perm.data());
    double low = 0.0, high = 0.0;
    for (int32_t i = 0; i < run.n1; ++i) {
      low = low + sorted[i];
      high = high + sorted[n - 1 - i];
    }
    ASSERT_TRUE(same_bits(ev.support_min, low)) << "trial " << trial;
    ASSERT_TRUE(same_bits(ev.support_max, high)) << "trial " << trial;
  }
}

TEST(FastPaths, SupportSumsOfScoresThatDoNotRiseByPosition) {
  auto [run, ev] = ordered_run({1, 0, 1, 0}, {1, 0, 1, 0}, {4, 3, 2, 1}, {2, 1, 1, 0}, 2, "lgr");
  ev.score[0] = 3.0;  // event scores fall: the merge cannot be used
  ev.score[1] = 0.5;
  ev.score[2] = -1.0;
  ev.score[3] = 2.0;
  support_sums(run, ev);
  EXPECT_EQ(ev.support_min, -1.0 + 0.5);
  EXPECT_EQ(ev.support_max, 3.0 + 2.0);
}

TEST(FastPaths, SaddleTailEqualsThePlainFormulas) {
  std::mt19937_64 random(11);
  int compared = 0;
  for (int trial = 0; trial < 200; ++trial) {
    run_context run = random_run(random, 4 + static_cast<int32_t>(random() % 80), codes[trial % 5]);
    if (trial % 2 == 0) take_log_times(run);
    evaluation ev = workspace_for(run);
    const double shift = static_cast<double>(random() % 7) * 0.25 - 0.75;
    const shift_outcome out = evaluate_shift_coarse(run, ev, shift);
    if (out.verdict != shift_verdict::regular) continue;
    // The tail as the search ran it, on the scores it left: the solver's kept pass reused.
    const std::span<const double> a = std::span<const double>(ev.score).first(static_cast<size_t>(run.n));
    const solved_tail fast = classic_tail(a, run.n1, ev.score_sum, orientation::upper_tail, false, ev.z_norm,
                                          ev.score_var);
    const saddlepoint_solution& hat = fast.solution;
    if (hat.failed) continue;

    const double p = ev.p_treat;
    const double n1 = run.n1;
    const double k0 = cgf(a, p, 0.0, 0.0) - n1 * 0.0;
    const double k1 = (cgf(a, p, hat.s_hat, hat.t_hat) - hat.s_hat * n1) - hat.t_hat * ev.score_sum;
    const double radicand = (k0 - k1) * 2.0;
    if (!(radicand > 0.0)) continue;
    const double w = std::sqrt(radicand) * (hat.t_hat >= 0.0 ? 1.0 : -1.0);
    const double u =
        std::sqrt(hessian_det(a, p, hat.s_hat, hat.t_hat) / std::fabs(cgf_ss(a, p, 0.0, 0.0))) * hat.t_hat;
    const double phi = std::exp(-(w * w) / 2.0) * std::pow(3.141592654 * 2.0, -0.5);
    const double upper = (1.0 - DNORDF(w)) - phi * (1.0 / w - 1.0 / u);
    ASSERT_TRUE(same_bits(fast.tail.w, w)) << "trial " << trial;
    ASSERT_TRUE(same_bits(fast.tail.u, u)) << "trial " << trial;
    ASSERT_EQ(out.tails.saddle.available(), fast.tail.tails.saddle.available()) << "trial " << trial;
    if (out.tails.saddle.available()) {
      ASSERT_TRUE(same_bits(fast.tail.tails.saddle.value, out.tails.saddle.value)) << "trial " << trial;
    }
    if (out.tails.saddle.available()) {
      ASSERT_TRUE(same_bits(out.tails.saddle.value, upper)) << "trial " << trial;
      ++compared;
    }
  }
  EXPECT_GT(compared, 100);
}

TEST(FastPaths, AShiftThatSortsAsThePreviousOneGivesItsResults) {
  std::mt19937_64 random(13);
  int repeated = 0;
  for (int trial = 0; trial < 100; ++trial) {
    run_context run = random_run(random, 3 + static_cast<int32_t>(random() % 60), codes[trial % 5]);
    take_log_times(run);
    evaluation ev = workspace_for(run);
    evaluation fresh;
    allocate_evaluation(fresh, run.n);
    double shift = -1.0;
    shift_outcome previous = evaluate_shift_fine(run, ev, shift);
    for (int step = 0; step < 200; ++step) {
      shift = shift + 0.01;
      const bool same = same_order_at(run, ev, shift);
      const shift_outcome now = evaluate_shift_fine(run, fresh, shift);
      if (same) {
        ++repeated;
        ASSERT_EQ(now.verdict, previous.verdict);
        ASSERT_TRUE(same_bits(now.tails.normal.value, previous.tails.normal.value));
        ASSERT_TRUE(same_bits(now.tails.saddle.value, previous.tails.saddle.value));
        ASSERT_EQ(now.tails.saddle.why, previous.tails.saddle.why);
        ASSERT_EQ(fresh.order, ev.order);
      } else {
        previous = evaluate_shift_fine(run, ev, shift);
      }
    }
  }
  EXPECT_GT(repeated, 1000);
}

}  // namespace
