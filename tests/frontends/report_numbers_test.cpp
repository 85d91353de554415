/*
 * Pins down how single numbers are written, one table for each of two forms. fixed_real takes its
 * width and number of decimals from the caller, while list_real has a fixed width of 15 and picks
 * plain or exponent form by the size of the value. Most rows sit at a rounding tie, a change of
 * form or the edge of the field, where a small change in the arithmetic would show.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "report/report_numbers.h"

namespace {

// w is the whole field width, sign and point included, and d the number of decimals.
struct fixed_case {
  double x;
  int w;
  int d;
  const char* expected;
  const char* what;
};

// The sign follows the rounded result, so -4.9999999e-6 loses its minus. Ties go away from zero,
// judged on the value at 17 significant digits: 10.000005 is stored slightly low but becomes a tie
// there and rounds up, while 0.999995 still reads below the tie and rounds down.
const fixed_case fixed_cases[] = {
    {0.25, 12, 5, "      .25000", "no 0 before the point"},
    {0.0, 12, 5, "      .00000", "zero"},
    {-0.0, 12, 5, "      .00000", "negative zero has no minus sign"},
    {-4.9999999e-6, 12, 5, "      .00000", "tiny negative shows like zero"},
    {-1e-300, 12, 5, "      .00000", "far below the last decimal"},
    {-0.0000050000001, 12, 5, "     -.00001", "just below -5e-6 carries into the last decimal"},
    {-5e-6, 12, 5, "     -.00001", "nearest double to -5e-6 lies beyond it"},
    {0.9999950000001, 12, 5, "     1.00000", "just below 1 carries to 1"},
    {std::nextafter(1.0, 0.0), 12, 5, "     1.00000", "largest double below 1"},
    {0.999995, 12, 5, "      .99999", "exact value 0.99999499999999996... rounds down"},
    {10.000005, 12, 5, "    10.00001", "exact 10.0000049999999998... reaches the tie at 17 digits"},
    {1.0 / 64, 12, 5, "      .01563", "exact tie rounds away from zero"},
    {-3.0 / 64, 12, 5, "     -.04688", "negative exact tie rounds away from zero"},
    {-100.0, 12, 5, "  -100.00000", "minus one hundred"},
    {-99999.99999, 12, 5, "-99999.99999", "negative filling the field"},
    {-100000.0, 12, 5, "************", "negative one character too wide"},
    {999999.999995, 12, 5, "999999.99999", "largest value that fits (exact ...99499996)"},
    {std::nextafter(999999.999995, 2e6), 12, 5, "************", "next double rounds to one million"},
    {1e6, 12, 5, "************", "one million"},
    {99.9705712, 12, 5, "    99.97057", "end point"},
    {2102.10761, 12, 5, "  2102.10761", "end point"},
    {0.5, 12, 3, "        .500", "half a second"},
    {0.0625, 12, 3, "        .063", "exact tie with 3 decimals"},
    {1234.5678, 12, 3, "    1234.568", "seconds"},
    {99999999.99949999, 12, 3, "99999999.999", "largest elapsed time that fits"},
    {99999999.9995, 12, 3, "************", "rounds to 1e8 seconds"},
    {1e300, 12, 5, "************", "huge"},
    {std::numeric_limits<double>::quiet_NaN(), 12, 5, "************", "NaN"},
    {-std::numeric_limits<double>::infinity(), 7, 3, "*******", "infinity"},
};

TEST(FixedRealText, RendersEachCaseExactly)
{
  for (const fixed_case& c : fixed_cases) {
    SCOPED_TRACE(c.what);
    const std::string text = fixed_real(c.x, c.w, c.d);
    EXPECT_EQ(text, c.expected);
    // Also catches an expected string typed with the wrong number of blanks or asterisks.
    EXPECT_EQ(text.size(), static_cast<std::size_t>(c.w));
  }
}

struct list_case {
  float x;
  const char* expected;
  const char* what;
};

const list_case list_cases[] = {
    {0.5f, "   5.000000E-01", "one half"},
    {-0.5f, "  -5.000000E-01", "minus one half"},
    {1.5f, "       1.500000", "fixed form"},
    {-1.5f, "      -1.500000", "negative fixed form"},
    {123.456789f, "     123.456800", "7 significant digits, then zeros (exact 123.456787109375)"},
    {9999999.0f, " 9999999.000000", "largest fixed form"},
    {-9999999.0f, "-9999999.000000", "negative fills all 15 characters"},
    {1e7f, "   1.000000E+07", "ten million"},
    {123456789.0f, "   1.234568E+08", "exact 123456792"},
    {std::nextafter(1.0f, 0.0f), "   9.999999E-01", "largest below 1"},
    {0.1f, "   1.000000E-01", "below 1"},
    {1e-4f, "   1.000000E-04", "exact 9.99999974...E-05 carries into the exponent"},
    {-1.5e-10f, "  -1.500000E-10", "exact 1.4999999853...E-10 rounds up"},
    {static_cast<float>(0.5 / 6435), "   7.770008E-05", "mid-p value of 15 choose 7"},
    {std::numeric_limits<float>::max(), "   3.402823E+38", "largest float"},
    {std::numeric_limits<float>::denorm_min(), "   1.401298E-45", "smallest float"},
    {0.0f, "   0.000000E+00", "zero"},
    {std::numeric_limits<float>::infinity(), "***************", "infinity"},
    {std::numeric_limits<float>::quiet_NaN(), "***************", "NaN"},
};

TEST(ListRealText, RendersEachCaseExactly)
{
  for (const list_case& c : list_cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(list_real(c.x), c.expected);
  }
}

}  // namespace
