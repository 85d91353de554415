// Text building: the analysis's messages, and the public names made of several
// parts (a test with its exponents, shifts without a value by reason).
#include "analysis/result_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace wlrci::detail {

namespace {

// The shortest "%.*g" that reads back as x: 0.1 is "0.1", not 0.10000000000000001.
std::string shortest_number(double x) {
  char buffer[64];
  // 17 significant digits are enough for any finite double to read back unchanged, so the loop
  // ends with a faithful text: 0.5 stops at one digit, 0.1 + 0.2 needs all 17. A NaN equals
  // nothing, so it runs through every width and keeps the last text.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, x);
    if (std::strtod(buffer, nullptr) == x) break;
  }
  return buffer;
}

// Reasons with a count of 0 are skipped, and the separator goes in only once there is text, so
// none leads or trails. A count of 3 for w_zero becomes "w_zero:3" or "w is zero 3", depending on
// the caller's name function and before_count.
std::string unavailable_list(const wlrci::method_result& m, const char* between, const char* before_count,
                             const char* (*name)(wlrci::unavailable_reason)) {
  std::string text;
  for (int r = 0; r < wlrci::reason_count; ++r) {
    if (m.unavailable[r] == 0) continue;
    if (!text.empty()) text += between;
    text += std::string(name(static_cast<wlrci::unavailable_reason>(r))) + before_count +
            std::to_string(m.unavailable[r]);
  }
  return text;
}

}  // namespace

// Fifteen digits hide the rounding noise of binary arithmetic: 0.1 + 0.2 is written 0.3.
std::string value_text(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", x);
  return buffer;
}

// The count takes 1000 steps per unit of shift plus the starting point: -2 to 3 gives 5001 points.
// The limits are printed as whole numbers.
std::string grid_limit_text(double low, double high) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer,
                "; the grid stops at %.0f points (shifts %.0f to %.0f), the most it is extended to",
                (high - low) * 1000.0 + 1.0, low, high);
  return buffer;
}

std::string no_interval_message(const wlrci::result& out) {
  std::string text = "no method has an interval";
  for (const wlrci::method m : {wlrci::method::normal, wlrci::method::saddlepoint}) {
    const wlrci::method_result& r = out.methods[static_cast<int>(m)];
    for (const wlrci::interval_side* side : {&r.regular.from, &r.regular.to}) {
      if (!side->has_end()) {
        text += std::string("; ") + wlrci::method_name(r.which) + ": " + side->reason;
        break;
      }
    }
  }
  return text;
}

// The event test comes first, so data with no event and a single time get the first message.
std::string degenerate_text(const run_context& run) {
  if (std::count(run.status.begin(), run.status.end(), 1.0) == 0) {
    return "no record has an event: every relabelling gives the same statistic at every shift, so the data "
           "cannot tell the shift (no estimate, every effect accepted, p-value 1)";
  }
  // Looks for a neighbouring pair that differs; finding none means all times are equal, so the
  // records need no sorting.
  if (std::adjacent_find(run.time.begin(), run.time.end(), std::not_equal_to<>()) == run.time.end()) {
    return "every record has the same time: the groups' times meet only at shift 0, so an interval is that "
           "single shift (its conservative ends the grid's neighbours) or open";
  }
  return {};
}

}  // namespace wlrci::detail

using namespace wlrci::detail;

namespace wlrci {

std::string unavailable_names(const method_result& m) { return unavailable_list(m, ";", ":", reason_name); }
std::string unavailable_words(const method_result& m) { return unavailable_list(m, ", ", " ", reason_text); }

// Only fh carries its exponents: rho 0.5 and gamma 1 give "fh(0.5,1)".
std::string test_name(const options& opts) {
  if (opts.test != "fh") return opts.test;
  return "fh(" + shortest_number(opts.rho) + "," + shortest_number(opts.gamma) + ")";
}

}  // namespace wlrci
