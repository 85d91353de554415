// The mid-p value 0.5 / (n choose n1) of the edge notices, in single precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "report/report_numbers.h"
#include "search/fine_grid.h"

using namespace wlrci::detail;

namespace {

TEST(MidP, SinglePrecisionFromTheFactorialsUpTo34) {
  // 0.5 * 2! * 2! / 4! = 1/12, written as the float nearest 1/12.
  EXPECT_EQ(mid_p_value(4, 2), 1.0f / 12.0f);
  EXPECT_EQ(list_real(mid_p_value(4, 2)), "   8.333334E-02");
  // 15 choose 7 = 6435.
  EXPECT_EQ(list_real(mid_p_value(15, 7)), "   7.770008E-05");
  // 34 choose 17: the single-precision factorials (17! and 34! rounded), their
  // product with the half rounded once, then one single-precision division; a
  // few units in the last place from the nearest float to the true value.
  const float f17 = std::strtof("355687428096000", nullptr);
  const float f34 = std::strtof("295232799039604140847618609643520000000", nullptr);
  const float t = static_cast<float>(static_cast<double>(f17) * static_cast<double>(f17) * 0.5);
  EXPECT_EQ(mid_p_value(34, 17), t / f34);
  EXPECT_NEAR(mid_p_value(34, 17), 0.5 / 2333606220.0, 4e-7 * (0.5 / 2333606220.0));
}

TEST(MidP, BeyondThirtyFourWithoutOverflow) {
  // 42 choose 21 = 538257874440, 35 choose 1 = 35.
  EXPECT_EQ(mid_p_value(42, 21), static_cast<float>(0.5 / 538257874440.0));
  EXPECT_EQ(mid_p_value(35, 1), static_cast<float>(0.5 / 35.0));
  // 10000 choose 5000 is far beyond any double: the value underflows to 0.
  EXPECT_EQ(mid_p_value(10000, 5000), 0.0f);
  EXPECT_TRUE(std::isfinite(mid_p_value(200, 7)));
}

}  // namespace
