// Scores onto one binary lattice: hand-derived integers and exponents, the
// smallest subnormals, and the rounding once the scores span over 100 bits.
#include "exact/exact_scores.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace wlrci::detail;

namespace {

struct lattice_case {
  const char* what;
  std::vector<double> score;
  std::vector<wide_int> value;
  int32_t scale_exponent;
  bool lattice;
};

TEST(ExactScores, CommonBinaryLattice) {
  const double tiny = std::numeric_limits<double>::denorm_min();  // 2^-1074
  const lattice_case cases[] = {
      {"0.75 = 3 * 2^-2 sets the step for -0.5 and 3", {0.75, -0.5, 3.0}, {3, -2, 12}, -2, false},
      {"integers with a common factor 4 keep it", {8.0, -4.0, 12.0}, {2, -1, 3}, 2, false},
      {"all zero: the integers themselves", {0.0, -0.0}, {0, 0}, 0, false},
      {"subnormals are exact multiples of 2^-1074", {tiny, 3 * tiny, -2 * tiny}, {1, 3, -2}, -1074,
       false},
      {"1 beside 2^-120 spans 121 bits: step 2^-99, 2^-120 rounds to 0", {1.0, 0x1p-120, -0.5},
       {wide_int{1} << 99, 0, -(wide_int{1} << 98)}, -99, true},
  };
  for (const lattice_case& c : cases) {
    SCOPED_TRACE(c.what);
    const exact_scores e = to_exact_scores(c.score.data(), static_cast<int32_t>(c.score.size()));
    ASSERT_TRUE(e.finite);
    EXPECT_EQ(e.lattice, c.lattice);
    EXPECT_EQ(e.scale_exponent, c.scale_exponent);
    EXPECT_EQ(e.lattice_step, std::ldexp(1.0, c.scale_exponent));
    for (size_t i = 0; i < c.value.size(); ++i) EXPECT_TRUE(e.value[i] == c.value[i]) << i;
  }
}

TEST(ExactScores, EveryScoreIsItsIntegerTimesTheStep) {
  // Scores as the program forms them: a single-precision running sum widened,
  // minus a double weight; 53-bit and 24-bit mantissas on one lattice.
  std::vector<double> score;
  float c = 0.0f;
  double w = 1.0;
  for (int i = 0; i < 40; ++i) {
    w *= 1.0 - 1.0 / (50.0 - i);
    c = static_cast<float>(static_cast<double>(c) + w / (40.0 - i));
    score.push_back(static_cast<double>(c) - w * (i % 3 != 0));
  }
  const exact_scores e = to_exact_scores(score.data(), 40);
  ASSERT_FALSE(e.lattice);
  for (size_t i = 0; i < score.size(); ++i) {
    EXPECT_EQ(std::ldexp(static_cast<double>(e.value[i]), e.scale_exponent), score[i]) << i;
  }
}

TEST(ExactScores, NotFinite) {
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    const double score[] = {1.0, bad};
    EXPECT_FALSE(to_exact_scores(score, 2).finite);
  }
}

}  // namespace
