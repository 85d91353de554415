// The change-point pass within one grid step on a step holding far more change
// points than are listed at once (4,000 records without ties: some 10^6 in the
// step), so that the step is narrowed first: for a function whose condition
// changes once, the pass is the one a listing of every change point of the step
// gives (the lower end of the first stretch whose midpoint fails), with the
// evaluations about log2 of the change points.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "search/precise_ends.h"
#include "support/sample_fixture.h"

using namespace wlrci::detail;

namespace {

TEST(ChangePointPass, ANarrowedStepGivesTheListedPass) {
  std::mt19937_64 random(11);
  std::exponential_distribution<double> time(1.0);
  wlrci::observations data;
  for (int i = 0; i < 4000; ++i) {
    data.time.push_back(time(random));
    data.status.push_back(1.0);
    data.group.push_back(i % 2 == 0 ? 1.0 : 0.0);
  }
  const run_context run = risk_set_run(data, "lgr");
  const double a = -0.5, b = 0.5;
  const std::vector<double> points = change_points_between(run, a, b);
  ASSERT_GT(static_cast<int64_t>(points.size()), 8 * most_listed);
  const change_point_source source = change_point_source_of(run);
  evaluation ev;
  for (const double level : {-0.4, -0.0123, 0.0, 0.2718, 0.49}) {
    int evaluations = 0;
    const value_at_shift value = [&](evaluation&, double shift) {
      ++evaluations;
      return probability{shift, 0.0, unavailable_reason::none};
    };
    const change_point_pass pass =
        pass_in_step(source, value, ev, a, b, [&](const probability& p) { return p.value < level; });
    // The listed answer: q_0 = a, q_1.. the points, q_last = b.
    double want = b;
    double lower = a;
    for (size_t j = 0; j <= points.size(); ++j) {
      const double upper = j < points.size() ? points[j] : b;
      if (lower + (upper - lower) / 2.0 >= level) {
        want = lower;
        break;
      }
      lower = upper;
    }
    EXPECT_EQ(pass.shift, want) << level;
    EXPECT_LT(pass.before.value, level) << level;
    EXPECT_GE(pass.after.value, level) << level;
    EXPECT_LT(evaluations, 2 * std::log2(static_cast<double>(points.size())) + 8) << level;
  }
}

}  // namespace
