#include "numlib/factorial.h"

#include <cmath>
#include <string>

namespace wlrci::detail {

namespace {

__extension__ typedef unsigned __int128 u128;

// Rounds a 128-bit integer to the nearest float, ties to even, without relying
// on the compiler's conversion.
float nearest_float(u128 value) {
  int bits = 0;
  for (u128 v = value; v != 0; v >>= 1) ++bits;
  // Exact in a float; past here drop is at least 1, so half's shift is valid.
  if (bits <= 24) return static_cast<float>(static_cast<uint32_t>(value));
  const int drop = bits - 24;
  u128 kept = value >> drop;
  const u128 rest = value & ((u128{1} << drop) - 1);
  const u128 half = u128{1} << (drop - 1);
  // Ties go to even: 16777217 gives kept 8388608, rest 1, half 1, hence 16777216. A carry to 2^24
  // still converts exactly.
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  return std::ldexp(static_cast<float>(static_cast<uint32_t>(kept)), drop);
}

}  // namespace

float FAC(int32_t N, routine_error& error) {
  if (N < 0) {
    error = {5, "fac",
             "The factorial of a negative integer is undefined. N = " + std::to_string(N) + "."};
    return 0.0f;
  }
  if (N > factorial_limit) {
    error = {4, "fac",
             "The factorial of the argument is so large it would overflow. N = " +
                 std::to_string(N) + ". It must be less than " + std::to_string(factorial_limit) +
                 "."};
    return 0.0f;
  }
  // Cannot wrap: 34! is about 2.95e38, below 2^128 at about 3.4e38.
  u128 product = 1;
  for (int32_t k = 2; k <= N; ++k) product *= static_cast<unsigned>(k);
  return nearest_float(product);
}

}  // namespace wlrci::detail
