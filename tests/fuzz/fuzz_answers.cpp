// The console answer readers on arbitrary lines. A whole number is accepted only
// within the 32-bit range and reads back the same from its own digits; a line is
// blank exactly when it holds nothing but blanks, tabs and carriage returns; a
// test code is always three characters, and each accepted code reads as itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "input/answers.h"
#include "statistic/scores.h"

using namespace wlrci::detail;

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_answers: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const bool blank = line.find_first_not_of(" \t\r") == std::string_view::npos;

  int64_t value = 0;
  const answer_status status = parse_whole_number(line, value);
  if ((status == answer_status::blank) != blank) fail("a whole-number answer misjudged a blank line");
  if (status == answer_status::ok) {
    if (value < INT32_MIN || value > INT32_MAX) fail("a whole number outside the 32-bit range was accepted");
    int64_t again = 0;
    if (parse_whole_number(std::to_string(value), again) != answer_status::ok || again != value) {
      fail("a whole number did not read back from its own digits");
    }
  }

  const std::optional<std::string> code = parse_test_code(line);
  if (code.has_value() == blank) fail("a test-code answer misjudged a blank line");
  if (code) {
    if (code->size() != 3) fail("a test code is not three characters");
    if (is_test_code(*code)) {
      const std::optional<std::string> again = parse_test_code(*code + ", and more");
      if (!again || *again != *code) fail("an accepted code did not read as itself");
    }
  }
  return 0;
}
