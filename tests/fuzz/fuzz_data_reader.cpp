// The data-file reader on arbitrary bytes: the first two bytes give how many
// numbers to read, the rest is the file. A read that succeeds gives exactly that
// many numbers, none NaN, and ignores whatever follows them; a read that fails
// says why, and fails again for any larger count. The text up to where the scan
// of the file says the read is settled gives the same read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "input/answers.h"

namespace {

// Up to a thousand records, the size of the counts a whole run asks for.
constexpr int64_t largest_count = 3000;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_data_reader: %s\n", what);
  std::abort();
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b, size_t count) {
  return a.size() >= count && b.size() >= count &&
         (count == 0 || std::memcmp(a.data(), b.data(), count * sizeof(double)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int64_t count = ((static_cast<int64_t>(data[0]) << 8) | data[1]) % (largest_count + 1);
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

  std::vector<double> numbers;
  std::string reason;
  const bool read = read_numbers(text, count, numbers, reason);

  // The driver stops reading the file where the scan says the read is settled:
  // that part of the text must give the same numbers, or the same reason.
  number_scan scan;
  constexpr size_t part = 7;
  for (size_t at = 0; at < text.size() && !scan_settled(scan, count); at += part) {
    scan_numbers(scan, std::string_view(text).substr(at, part));
    if (!scan_settled(scan, count)) continue;
    std::vector<double> early;
    std::string early_reason;
    const size_t end = std::min(text.size(), at + part);
    if (read_numbers(std::string_view(text).substr(0, end), count, early, early_reason) != read ||
        early_reason != reason || early.size() != numbers.size() ||
        !same_bits(numbers, early, numbers.size())) {
      fail("the text read until the scan settled gave another read");
    }
  }

  if (!read) {
    if (reason.empty()) fail("a failed read gave no reason");
    std::vector<double> more;
    std::string more_reason;
    if (read_numbers(text, count + 1, more, more_reason)) fail("a larger count read what a smaller could not");
    return 0;
  }
  if (static_cast<int64_t>(numbers.size()) != count) fail("a read gave the wrong count of numbers");
  for (double x : numbers) {
    if (std::isnan(x)) fail("a number read as NaN");
  }

  // Whatever follows the numbers read, on a line of its own, changes nothing.
  std::vector<double> again;
  std::string again_reason;
  if (!read_numbers(text + "\nnot a number 1e99999 ,,", count, again, again_reason) ||
      !same_bits(numbers, again, numbers.size())) {
    fail("text after the numbers changed the read");
  }
  // A smaller count reads the same first numbers.
  if (count > 0) {
    std::vector<double> fewer;
    if (!read_numbers(text, count - 1, fewer, again_reason) ||
        !same_bits(numbers, fewer, fewer.size()) || static_cast<int64_t>(fewer.size()) != count - 1) {
      fail("a smaller count read different numbers");
    }
  }
  return 0;
}
