// The numerical library: Phi against values computed to 40 digits, its exact
// ends and its symmetry; N! as the float nearest the exact integer; the error
// reports of the factorial and the layout of a terminal error message.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "numlib/factorial.h"
#include "numlib/library_error.h"
#include "numlib/normal_cdf.h"
#include "search/evaluate_shift.h"

using namespace wlrci::detail;

namespace {

struct phi_case {
  double x;
  double phi;  // Phi(x) rounded to a double from a 40-digit computation
};

// In the lower tail erfc(-x / sqrt(2)) inherits the rounding of its argument
// magnified by about x^2, so the relative tolerance grows with x^2.
TEST(DNORDF, MatchesHighPrecisionValues) {
  // The smallest value, 4.6e-308 at x = -37.5, is still above DBL_MIN (about 2.2e-308). A relative
  // tolerance keeps its meaning down to there; a subnormal result has fewer bits and could not be
  // held to one.
  const phi_case cases[] = {
      {1.0, 0.8413447460685429},      {-1.0, 0.15865525393145705},
      {1.96, 0.9750021048517795},     {-1.96, 0.024997895148220435},
      {2.5, 0.9937903346742238},      {-3.0, 0.0013498980316300946},
      {-5.0, 2.866515718791939e-07},  {-10.0, 7.619853024160525e-24},
      {-20.0, 2.7536241186062337e-89}, {-30.0, 4.906713927148187e-198},
      {-37.0, 5.725571222524577e-300}, {-37.5, 4.605353009581955e-308},
  };
  for (const phi_case& c : cases) {
    const double got = DNORDF(c.x);
    // At x = 1 this is 5 epsilons. At x = -37.5 it is 1406.25 + 4 = 1410.25 epsilons, about
    // 3.1e-13 relative. The added 4 keeps a floor of a few roundings where x^2 is small.
    const double tolerance = (c.x * c.x + 4.0) * DBL_EPSILON;
    EXPECT_LE(std::fabs(got - c.phi), tolerance * c.phi)
        << "x = " << c.x << ": got " << got << ", want " << c.phi;
  }
}

TEST(DNORDF, IsExactlyOneHalfAtZero) {
  EXPECT_EQ(DNORDF(0.0), 0.5);
  // Negative zero compares equal to zero but carries a sign bit, so both signs are pinned to the
  // same exact value.
  EXPECT_EQ(DNORDF(-0.0), 0.5);
}

TEST(DNORDF, IsExactlyOneAndZeroAtTheEnds) {
  const double infinity = std::numeric_limits<double>::infinity();
  // At 8.5 the upper tail is about 1e-17, less than half the spacing of doubles just below 1
  // (2^-54, about 5.6e-17), so the nearest double is 1 itself and exact equality is the right
  // test.
  for (double x : {8.5, 9.0, 12.0, 40.0, 1e10, DBL_MAX, infinity}) {
    EXPECT_EQ(DNORDF(x), 1.0) << "x = " << x;
  }
  // The log of the tail at 38.5 is about -745.7, already below the log of half the smallest
  // subnormal (about -745.1), so from -38.6 outwards the nearest double is zero.
  for (double x : {-38.6, -39.0, -50.0, -1e10, -DBL_MAX, -infinity}) {
    EXPECT_EQ(DNORDF(x), 0.0) << "x = " << x;
  }
}

TEST(DNORDF, SymmetricPairsAddToOne) {
  for (double x : {0.1, 0.5, 1.0, 1.5, 1.959963984540054, 2.0, 3.0, 4.5, 6.0, 8.0, 8.5, 30.0}) {
    // The tolerance is absolute. For large x the lower tail vanishes in the sum, as at 30 where it
    // is about 5e-198, and the pair then checks the upper value alone.
    EXPECT_NEAR(DNORDF(x) + DNORDF(-x), 1.0, 2 * DBL_EPSILON) << "x = " << x;
  }
}

TEST(DNORDF, IsNonDecreasingAndInTheUnitInterval) {
  // Starting from zero makes the first comparison also the lower bound of the unit interval, which
  // the ordering then carries to each later point.
  double previous = 0.0;
  for (double x = -40.0; x <= 10.0; x += 0.01) {
    const double phi = DNORDF(x);
    // A NaN fails this comparison too, and ASSERT ends the test at the first bad point instead of
    // reporting thousands.
    ASSERT_GE(phi, previous) << "x = " << x;
    ASSERT_LE(phi, 1.0) << "x = " << x;
    previous = phi;
  }
}

// N! written out exactly; std::strtof rounds a decimal to the nearest float.
const char* const exact_factorial[] = {
    "1",                                        // 0!
    "1",                                        // 1!
    "2",                                        // 2!
    "6",                                        // 3!
    "24",                                       // 4!
    "120",                                      // 5!
    "720",                                      // 6!
    "5040",                                     // 7!
    "40320",                                    // 8!
    "362880",                                   // 9!
    "3628800",                                  // 10!
    "39916800",                                 // 11!
    "479001600",                                // 12!
    "6227020800",                               // 13!
    "87178291200",                              // 14!
    "1307674368000",                            // 15!
    "20922789888000",                           // 16!
    "355687428096000",                          // 17!
    "6402373705728000",                         // 18!
    "121645100408832000",                       // 19!
    "2432902008176640000",                      // 20!
    "51090942171709440000",                     // 21!
    "1124000727777607680000",                   // 22!
    "25852016738884976640000",                  // 23!
    "620448401733239439360000",                 // 24!
    "15511210043330985984000000",               // 25!
    "403291461126605635584000000",              // 26!
    "10888869450418352160768000000",            // 27!
    "304888344611713860501504000000",           // 28!
    "8841761993739701954543616000000",          // 29!
    "265252859812191058636308480000000",        // 30!
    "8222838654177922817725562880000000",       // 31!
    "263130836933693530167218012160000000",     // 32!
    "8683317618811886495518194401280000000",    // 33!
    "295232799039604140847618609643520000000",  // 34!
};

TEST(FAC, IsTheFloatNearestTheExactFactorial) {
  // The limit indexes exact_factorial, whose last entry is 34!. Raising it needs more entries, or
  // the loop reads past the table.
  for (int32_t n = 0; n <= factorial_limit; ++n) {
    routine_error error;
    const float got = FAC(n, error);
    EXPECT_EQ(got, std::strtof(exact_factorial[n], nullptr)) << "N = " << n;
    EXPECT_EQ(error.code, 0) << "N = " << n;
  }
}

TEST(FAC, IsExactWhereTheFactorialFitsAFloat) {
  // Up to 13! the odd part of N! has at most 24 bits.
  int64_t exact = 1;
  for (int32_t n = 0; n <= 13; ++n) {
    // The guard skips n = 0, which would turn the running product into zero for good.
    if (n > 1) exact *= n;
    routine_error error;
    // 13! = 2^10 * 6081075, and 6081075 is below 2^24. 14! has the odd part 42567525, which is
    // above it, so the loop stops at 13. Comparing as doubles keeps both sides exact, where
    // comparing the integer with a float would round it first.
    EXPECT_EQ(static_cast<double>(FAC(n, error)), static_cast<double>(exact)) << "N = " << n;
  }
}

TEST(FAC, ThirtyFourIsTheLargestThatFits) {
  routine_error error;
  const float f34 = FAC(34, error);
  EXPECT_TRUE(std::isfinite(f34));
  EXPECT_EQ(error.code, 0);
  // 35! = 35 * 34! lies beyond the float range.
  EXPECT_GT(35.0 * static_cast<double>(f34), static_cast<double>(FLT_MAX));
}

struct fac_error_case {
  int32_t n;
  int code;
  const char* text;
};

TEST(FAC, ReportsArgumentsOutsideTheRange) {
  const fac_error_case cases[] = {
      {35, 4,
       "The factorial of the argument is so large it would overflow. N = 35. It must be less "
       "than 34."},
      {170, 4,
       "The factorial of the argument is so large it would overflow. N = 170. It must be less "
       "than 34."},
      {-1, 5, "The factorial of a negative integer is undefined. N = -1."},
      {-2147483647 - 1, 5, "The factorial of a negative integer is undefined. N = -2147483648."},
  };
  for (const fac_error_case& c : cases) {
    // A fresh error for each case, so that no code or text is left over from the one before.
    routine_error error;
    const float got = FAC(c.n, error);
    // Zero is the value of no factorial, so it cannot be mistaken for a result.
    EXPECT_EQ(got, 0.0f) << "N = " << c.n;
    EXPECT_EQ(error.code, c.code) << "N = " << c.n;
    EXPECT_EQ(error.routine, "fac") << "N = " << c.n;
    EXPECT_EQ(error.text, c.text) << "N = " << c.n;
  }
}

TEST(TerminalErrorMessage, NamesTheTypeCodeRoutineAndText) {
  routine_error overflow;
  FAC(35, overflow);
  // The message is built from code, routine and text in that order, with two spaces between the
  // routine's full stop and the text.
  EXPECT_EQ(wlrci::terminal_error_message({overflow.code, overflow.routine, overflow.text}),
            " *** TERMINAL ERROR 4 from fac.  The factorial of the argument is so large it would "
            "overflow. N = 35. It must be less than 34.");
  routine_error negative;
  FAC(-3, negative);
  EXPECT_EQ(wlrci::terminal_error_message({negative.code, negative.routine, negative.text}),
            " *** TERMINAL ERROR 5 from fac.  The factorial of a negative integer is undefined. "
            "N = -3.");
  EXPECT_EQ(wlrci::terminal_error_message(sort_length_error(0)),
            " *** TERMINAL ERROR 1 from DSVRGP.  The length of vectors RA, RB and IPERM must be "
            "greater than or equal to one.  On input the length, N, is given as 0.");
}

}  // namespace
