// One evaluation of the test on arbitrary small samples. The bytes decode into a
// sample that the driver would accept (n <= 40, positive finite times with ties
// and magnitudes from the ends of the double range, status and group 0 or 1, both
// groups present, n1 the size of group 1) and one of the five codes; the sample
// is evaluated at several shifts, large ones included, in the coarse and the fine
// form. Every probability marked available must be finite and within [0, 1], the
// two forms must agree on the score sum, and the normal values of the two forms
// must be complements.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "input/input_checks.h"
#include "workspace/run_context.h"
#include "search/evaluate_shift.h"

using namespace wlrci::detail;

namespace {

constexpr int32_t largest_n = 40;
constexpr const char* codes[] = {"lgr", "gwl", "ghn", "twr", "flh"};

// Times at the ends of the double range and one unit in the last place apart.
constexpr double extreme_times[] = {
    4.9406564584124654e-324, 2.2250738585072014e-308, 1e-300, 1e-10, 1.0,
    1.0000000000000002,      1e10,                    1e300,  1.7976931348623157e308};

// Shifts a search can reach, and far beyond: every sample is evaluated at these.
constexpr double fixed_shifts[] = {0.0, 1.0, -1.0, 0.001, -2.75, 40.0, -40.0, 800.0, -800.0, 1e6, -1e6};

struct byte_reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  double bits() {
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word = (word << 8) | byte();
    double x;
    std::memcpy(&x, &word, sizeof x);
    return x;
  }
};

double decode_time(byte_reader& in) {
  const uint8_t kind = in.byte();
  switch (kind % 4) {
    case 0:  // small whole numbers: many ties
      return 1.0 + (kind >> 2) % 8;
    case 1:
      return extreme_times[(kind >> 2) % std::size(extreme_times)];
    case 2: {  // any positive finite double
      const double x = std::fabs(in.bits());
      return std::isfinite(x) && x > 0.0 ? x : 1.0;
    }
    default: {  // a wide spread of binary exponents
      const double mantissa = 1.0 + in.byte() / 256.0;
      return std::ldexp(mantissa, static_cast<int>(in.byte()) * 8 - 1024);
    }
  }
}

[[noreturn]] void fail(const char* what, double shift) {
  std::fprintf(stderr, "fuzz_evaluation: %s at shift %.17g\n", what, shift);
  std::abort();
}

void check_probability(const probability& p, double shift) {
  if (!p.available()) return;
  if (!std::isfinite(p.value)) fail("an available probability is not finite", shift);
  if (p.value < 0.0 || p.value > 1.0) fail("an available probability lies outside [0, 1]", shift);
}

void check_shift(const run_context& run, evaluation& ev, double shift) {
  const shift_outcome coarse = evaluate_shift_coarse(run, ev, shift);
  if (coarse.verdict == shift_verdict::length_error) fail("the sort refused a valid length", shift);
  if (coarse.verdict == shift_verdict::lower_edge || coarse.verdict == shift_verdict::upper_edge) {
    fail("the coarse form gave an edge verdict", shift);
  }
  if (coarse.verdict == shift_verdict::refused && ev.t_hat != 0.0) fail("refused with t_hat not 0", shift);
  if (!std::isfinite(ev.score_sum)) fail("the score sum is not finite", shift);
  check_probability(coarse.tails.normal, shift);
  check_probability(coarse.tails.saddle, shift);
  const double coarse_sum = ev.score_sum;

  const shift_outcome fine = evaluate_shift_fine(run, ev, shift);
  if (fine.verdict == shift_verdict::length_error) fail("the sort refused a valid length", shift);
  if (std::memcmp(&coarse_sum, &ev.score_sum, sizeof coarse_sum) != 0) {
    fail("the two forms gave different score sums", shift);
  }
  if ((fine.verdict == shift_verdict::lower_edge) != (ev.support_min == ev.score_sum)) {
    fail("the lower-edge verdict disagrees with the support sums", shift);
  }
  if (fine.verdict != shift_verdict::regular && fine.verdict != shift_verdict::refused) return;
  check_probability(fine.tails.normal, shift);
  check_probability(fine.tails.saddle, shift);
  if (coarse.tails.normal.available() != fine.tails.normal.available()) {
    fail("the normal value is available in one form only", shift);
  }
  if (fine.tails.normal.available() && coarse.tails.normal.value != 1.0 - fine.tails.normal.value) {
    fail("the normal upper tail is not the complement of its distribution function", shift);
  }
  if (coarse.tails.saddle.available() && fine.tails.saddle.available() &&
      std::fabs(coarse.tails.saddle.value + fine.tails.saddle.value - 1.0) > 1e-12) {
    fail("the saddlepoint upper tail is not the complement of its distribution function", shift);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  byte_reader in{data, size};
  run_context run;
  run.n = 2 + in.byte() % (largest_n - 1);
  run.rules.test_code = codes[in.byte() % std::size(codes)];
  allocate_arrays(run);
  int32_t treated = 0;
  for (int32_t i = 0; i < run.n; ++i) {
    run.time[i] = decode_time(in);
    const uint8_t flags = in.byte();
    run.status[i] = flags & 1;
    run.group[i] = (flags >> 1) & 1;
    treated += (flags >> 1) & 1;
  }
  // The driver accepts only samples with both groups present.
  if (treated == 0) {
    run.group[0] = 1.0;
    treated = 1;
  } else if (treated == run.n) {
    run.group[0] = 0.0;
    treated -= 1;
  }
  run.n1 = treated;
  // Only samples the driver accepts reach an evaluation.
  if (!wlrci::observations_problem({run.time, run.status, run.group, {}}).empty()) return 0;

  evaluation ev;
  allocate_workspace(run, ev);
  for (double shift : fixed_shifts) check_shift(run, ev, shift);
  const double extra = in.bits();
  if (std::isfinite(extra)) check_shift(run, ev, extra);
  return 0;
}
