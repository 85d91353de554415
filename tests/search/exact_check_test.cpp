// The whole chain against the exact permutation distribution on small samples:
// the distance of the normal and the saddlepoint distribution functions from the
// exact mid-p value is reported, not held to a tuned bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "search/evaluate_shift.h"
#include "support/exact_distribution.h"
#include "support/sample_fixture.h"

using namespace wlrci::detail;

namespace {

// Two tests rest on exact_mid_p_cdf, which gives the share of equally likely n1-subsets whose
// score sum lies below x plus half the share that equals it. The first pins that reference on six
// subsets counted by hand. The second draws random censored samples, evaluates each over a range
// of shifts, and hands the scores left in the workspace to the reference. It prints the distances
// and fails only when a code yields no normal or no saddlepoint value at all.
TEST(ExactDistribution, CountsEverySubsetByHand) {
  // Sums of two of -3, -1, 1, 3: -4, -2, 0, 0, 2, 4.
  const std::vector<double> scores = {-3, -1, 1, 3};
  EXPECT_DOUBLE_EQ(exact_mid_p_cdf(scores, 2, 0.0), 2.0 / 6 + 0.5 * 2.0 / 6);
  EXPECT_DOUBLE_EQ(exact_mid_p_cdf(scores, 2, 4.0), 5.0 / 6 + 0.5 / 6);
  EXPECT_DOUBLE_EQ(exact_mid_p_cdf(scores, 2, -4.0), 0.5 / 6);
  // No subset sums to 1, so there is no half term: -4, -2, 0 and 0 lie below, giving 4/6.
  EXPECT_DOUBLE_EQ(exact_mid_p_cdf(scores, 2, 1.0), 4.0 / 6);
}

// Taken by value, so sorting leaves the caller's order alone. The input must not be empty:
// values[m - 1] would then be out of range.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t m = values.size() / 2;
  return values.size() % 2 ? values[m] : 0.5 * (values[m - 1] + values[m]);
}

TEST(ExactDistribution, ApproximationsAgainstTheExactMidP) {
  std::mt19937_64 random(42);
  std::exponential_distribution<double> control(1.0), treated(0.6);
  std::uniform_real_distribution<double> censoring(0.0, 2.5);
  for (const char* code : {"lgr", "gwl", "ghn", "twr", "flh"}) {
    std::vector<double> normal_distance, saddle_distance;
    for (int32_t n : {10, 12, 14, 16, 18, 20}) {
      std::vector<sample_row> rows;
      int32_t n1 = 0;
      for (int32_t i = 0; i < n; ++i) {
        const int group = i % 2;
        const double t = group ? treated(random) : control(random);
        const double c = censoring(random);
        // Rounding to twentieths makes ties; a time such as 0.02 rounds to 0 and is raised to
        // 0.01, so it stays positive.
        rows.push_back({std::max(0.01, std::round(std::min(t, c) * 20.0) / 20.0), t <= c ? 1.0 : 0.0,
                        static_cast<double>(group)});
        // Groups alternate, so n1 is n / 2; at n = 20 the reference covers 184756 subsets.
        n1 += group;
      }
      run_context run = sample_run(rows, n1, code);
      evaluation ev = workspace_for(run);
      for (double shift = -1.0; shift <= 1.0; shift += 0.25) {
        const shift_outcome out = evaluate_shift_fine(run, ev, shift);
        if (out.verdict != shift_verdict::regular) continue;
        // Copied before the next shift, whose evaluation reuses the same workspace.
        const std::vector<double> scores(ev.score.begin(), ev.score.begin() + n);
        const double exact = exact_mid_p_cdf(scores, n1, ev.score_sum);
        if (out.tails.normal.available()) {
          normal_distance.push_back(std::fabs(out.tails.normal.value - exact));
        }
        if (out.tails.saddle.available()) {
          saddle_distance.push_back(std::fabs(out.tails.saddle.value - exact));
        }
      }
    }
    // Both lists must hold something before max_element is dereferenced and median is called.
    ASSERT_FALSE(normal_distance.empty());
    ASSERT_FALSE(saddle_distance.empty());
    std::printf("%s: normal max %.4f median %.4f (%zu shifts); saddle max %.4f median %.4f (%zu)\n",
                code, *std::max_element(normal_distance.begin(), normal_distance.end()),
                median(normal_distance), normal_distance.size(),
                *std::max_element(saddle_distance.begin(), saddle_distance.end()),
                median(saddle_distance), saddle_distance.size());
  }
}

}  // namespace
