// Both renderings start from the exact decimal value of x rounded once to 17
// significant digits and then round that digit string again to the digits that
// are shown, a 5 rounding the magnitude up each time (half away from zero).
// The two roundings are deliberate: a value just below a tie of the shown
// digits can reach the tie at 17 digits and then round up.
#include "report/report_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// x = 0.d1 d2 ... d17 x 10^exponent, d1 != 0; for x = 0 the digits are all 0
// and the exponent is 0.
struct decimal_digits {
  bool negative = false;
  int exponent = 0;
  std::string digits;
};

static constexpr int expansion_digits = 17;
// Never more significant digits are shown by fixed_real.
static constexpr int fixed_digit_limit = 16;
static constexpr int list_width = 15;
static constexpr int list_digits = 7;
static constexpr int list_decimals = 6;

// Keeps the first keep digits (keep >= 0), rounding up when the next digit is
// 5 or more. Returns true when the carry runs past the first digit: the digits
// are then 1 followed by keep zeros, and the caller raises the exponent by one.
static bool round_to_digits(std::string& digits, int keep)
{
  const bool up = keep < static_cast<int>(digits.size()) && digits[keep] >= '5';
  digits.resize(keep);
  if (!up) return false;
  for (int i = keep - 1; i >= 0; --i) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
  return true;
}

// x finite. A double's exact decimal expansion has at most 767 significant
// digits, so printing 801 of them shows it exactly (the C library prints the
// exact value; only zeros are padded, nothing is rounded there).
static decimal_digits decimal_17(double x)
{
  decimal_digits value;
  value.negative = std::signbit(x);
  if (x == 0.0) {
    value.digits.assign(expansion_digits, '0');
    return value;
  }
  char buffer[832];  // "d." + 800 digits + "e-324" + NUL
  std::snprintf(buffer, sizeof buffer, "%.800e", std::fabs(x));
  std::string exact(1, buffer[0]);
  const char* p = buffer + 2;  // past the first digit and the point
  while (*p >= '0' && *p <= '9') exact.push_back(*p++);
  value.exponent = std::atoi(p + 1) + 1;  // p is at the 'e'
  if (round_to_digits(exact, expansion_digits)) ++value.exponent;
  value.digits = exact;
  return value;
}

static std::string right_aligned(const std::string& text, int w)
{
  if (static_cast<int>(text.size()) > w) return std::string(w, '*');
  return std::string(w - text.size(), ' ') + text;
}

std::string fixed_real(double x, int w, int d)
{
  w = std::max(w, 0);
  d = std::max(d, 0);
  if (!std::isfinite(x)) return std::string(w, '*');

  decimal_digits value = decimal_17(x);
  // Significant digits kept for d decimals; with fewer than none the value
  // shows as zero. With exactly none, d1 alone decides whether it rounds up to
  // one unit of the last decimal.
  const int keep = std::min(value.exponent + d, fixed_digit_limit);
  std::string shown;
  if (keep >= 0) {
    shown = value.digits;
    if (round_to_digits(shown, keep)) ++value.exponent;
  }
  const bool all_zero = shown.find_first_not_of('0') == std::string::npos;

  // The digit at place 10^(exponent - i), i counted from 1; 0 past the kept ones.
  const auto digit_at = [&shown](long i) {
    return i >= 1 && i <= static_cast<long>(shown.size()) ? shown[i - 1] : '0';
  };
  std::string text;
  if (value.negative && !all_zero) text += '-';
  // The first kept digit is never 0, so the integer part is not zero exactly
  // when that digit stands before the point.
  if (!all_zero && value.exponent > 0) {
    for (long i = 1; i <= value.exponent; ++i) text += digit_at(i);
  }
  text += '.';
  for (long j = 1; j <= d; ++j) text += digit_at(value.exponent + j);
  return right_aligned(text, w);
}

std::string list_real(float x)
{
  if (!std::isfinite(x)) return std::string(list_width, '*');
  if (x == 0.0f) return right_aligned("0.000000E+00", list_width);

  decimal_digits value = decimal_17(x);
  std::string shown = value.digits;
  if (round_to_digits(shown, list_digits)) {
    ++value.exponent;
    shown.resize(list_digits);  // drop the eighth digit, a 0 after the carry
  }
  // The form is chosen on the value rounded to 7 digits. That differs from the
  // exponent before rounding only for a value that rounds up to 1 or to 10^7,
  // and no single-precision value does: the largest below 1 is 0.99999994, and
  // above 2^23 they are whole numbers, so none lies in [9999999.5, 10^7). A
  // value rounding up to 10^7 would be written 1.000000E+07.
  const int e = value.exponent;
  std::string text;
  if (value.negative) text += '-';
  if (0 < e && e < list_digits + 1) {
    text.append(shown, 0, e);
    text += '.';
    text.append(shown, e, std::string::npos);
    text.append(list_decimals - (list_digits - e), '0');
  } else {
    text += shown[0];
    text += '.';
    text.append(shown, 1, std::string::npos);
    const int power = e - 1;
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", power < 0 ? '-' : '+', std::abs(power));
    text += exponent;
  }
  return right_aligned(text, list_width);
}
