// The free-form readers of the console answers and of data.txt: what each
// accepts, what it refuses, and the reason it gives for a data file it cannot use.
#include "input/answers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

struct whole_number_case {
  const char* line;
  answer_status status;
  int64_t value;  // checked only when status is ok
};

// Leading blanks and tabs are skipped, and a blank, tab, comma, slash or carriage return ends the
// value, while a point or letter joined to the digits spoils it. A comma with no digits before it
// is refused, not taken as blank. The value is an int64_t, but the range is that of a signed
// 32-bit integer: 2147483647 passes and 2147483648 does not.
TEST(ParseWholeNumber, TakesTheFirstValueOfTheLine) {
  const whole_number_case cases[] = {
      {"42", answer_status::ok, 42},
      {"   42", answer_status::ok, 42},
      {"\t42", answer_status::ok, 42},
      {"42 patients", answer_status::ok, 42},
      {"42,21", answer_status::ok, 42},
      {"42, lgr", answer_status::ok, 42},
      {"42\t7", answer_status::ok, 42},
      {"42\r", answer_status::ok, 42},
      {"42/", answer_status::ok, 42},
      {"+42", answer_status::ok, 42},
      {"-7", answer_status::ok, -7},
      {"0042", answer_status::ok, 42},
      {"0", answer_status::ok, 0},
      {"2147483647", answer_status::ok, 2147483647},
      {"-2147483648", answer_status::ok, -2147483647LL - 1},
      {"", answer_status::blank, 0},
      {"   ", answer_status::blank, 0},
      {" \t \r", answer_status::blank, 0},
      {"12.5", answer_status::not_whole_number, 0},
      {"42.", answer_status::not_whole_number, 0},
      {"1e3", answer_status::not_whole_number, 0},
      {"abc", answer_status::not_whole_number, 0},
      {"42abc", answer_status::not_whole_number, 0},
      {"+", answer_status::not_whole_number, 0},
      {"-", answer_status::not_whole_number, 0},
      {"- 4", answer_status::not_whole_number, 0},
      {",42", answer_status::not_whole_number, 0},
      {"2147483648", answer_status::not_whole_number, 0},
      {"-2147483649", answer_status::not_whole_number, 0},
      {"99999999999999999999999", answer_status::not_whole_number, 0},
  };
  for (const whole_number_case& c : cases) {
    // No row expects this start value, so a parser that reports ok without storing a number fails
    // the comparison below.
    int64_t value = -12345;
    EXPECT_EQ(parse_whole_number(c.line, value), c.status) << "line '" << c.line << "'";
    if (c.status == answer_status::ok) {
      EXPECT_EQ(value, c.value) << "line '" << c.line << "'";
    }
  }
}

// code is std::nullopt where the line holds nothing but blanks, tabs or a carriage return.
struct test_code_case {
  const char* line;
  std::optional<std::string> code;
};

// A code comes back three characters wide: "lgrx" is cut to "lgr" and "l" is padded with two
// spaces. Inside quotes a blank belongs to the code, so 'l g' stays whole, while the bare line lg
// lgr ends at its blank and gives "lg ". Case is kept, and whether the code names a known test is
// not decided here.
TEST(ParseTestCode, TakesThreeCharactersOfTheFirstWordOrQuotedString) {
  const test_code_case cases[] = {
      {"lgr", "lgr"},
      {"   gwl", "gwl"},
      {"\tghn", "ghn"},
      {"twr something", "twr"},
      {"lgr, something", "lgr"},
      {"flh\t2", "flh"},
      {"lgr\r", "lgr"},
      {"lgrx", "lgr"},
      {"LGR", "LGR"},
      {"Lgr", "Lgr"},
      {"lg", "lg "},
      {"l", "l  "},
      {"lg lgr", "lg "},
      {"'lgr'", "lgr"},
      {"\"lgr\"", "lgr"},
      {"'lgr' trailing", "lgr"},
      {"'l g'", "l g"},
      {"'lg'", "lg "},
      {"\"ghn, twr\"", "ghn"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {" \t\r", std::nullopt},
  };
  for (const test_code_case& c : cases) {
    EXPECT_EQ(parse_test_code(c.line), c.code) << "line '" << c.line << "'";
  }
}

// For texts that must be readable. A refusal fails the calling test and prints the reader's
// reason, but EXPECT_TRUE does not stop it, so the caller still compares whatever numbers came
// back.
std::vector<double> read_all(const std::string& text, int64_t count) {
  std::vector<double> numbers;
  std::string reason;
  EXPECT_TRUE(read_numbers(text, count, numbers, reason)) << "text '" << text << "': " << reason;
  return numbers;
}

// Seven layouts of the same nine numbers: a record may share a line with others or spread over
// several, and commas, tabs, empty lines and CRLF endings act as mere separators.
TEST(ReadNumbers, LineStructureDoesNotMatter) {
  const std::vector<double> expected = {10, 1, 1, 22.5, 0, 0, 3, 1, 1};
  const char* const layouts[] = {
      "10 1 1\n22.5 0 0\n3 1 1\n",
      "10 1 1 22.5 0 0 3 1 1",
      "10\n1\n1\n22.5\n0\n0\n3\n1\n1\n",
      "10 1 1\r\n22.5 0 0\r\n3 1 1\r\n",
      "10,1,1\n22.5,0,0\n3,1,1\n",
      "10, 1, 1,\n22.5,\t0,\t0\n\n\n  3 1\n1",
      "\t10\t1\t1\r\n\r\n22.5 0 0 3\r\n1 1",
  };
  for (const char* text : layouts) EXPECT_EQ(read_all(text, 9), expected) << "text '" << text << "'";
}

TEST(ReadNumbers, AcceptsIntegerDecimalAndExponentForms) {
  struct form_case {
    const char* token;
    double value;
  };
  const form_case cases[] = {
      {"7", 7.0},          {"+7", 7.0},          {"-7", -7.0},      {"2.5", 2.5},
      {".5", 0.5},         {"5.", 5.0},          {"-.25", -0.25},   {"1.5E+01", 15.0},
      {"1.5e+01", 15.0},   {"2e-3", 0.002},      {"2E3", 2000.0},   {"1D2", 100.0},
      {"1.25d-1", 0.125},  {"0.1", 0.1},         {"4.9e-324", 4.9e-324},
  };
  for (const form_case& c : cases) {
    EXPECT_EQ(read_all(c.token, 1), std::vector<double>{c.value}) << "token '" << c.token << "'";
  }
}

// Reading is over once count numbers are in, so words after the sixth number do no harm here. The
// same word among the first six would be refused.
TEST(ReadNumbers, IgnoresEverythingAfterTheLastNeededNumber) {
  EXPECT_EQ(read_all("1 1 0 2 0 1 3 3 3\n4 4 4\n", 6), (std::vector<double>{1, 1, 0, 2, 0, 1}));
  EXPECT_EQ(read_all("1 1 0 2 0 1 patients", 6), (std::vector<double>{1, 1, 0, 2, 0, 1}));
  EXPECT_EQ(read_all("1 1 0\n2 0 1\nend of data: x y z\n", 6),
            (std::vector<double>{1, 1, 0, 2, 0, 1}));
}

// count is the number of values asked for, three to a record, not the number of records.
struct refusal_case {
  const char* text;
  int64_t count;
  const char* reason;
};

TEST(ReadNumbers, ReasonNamesTheRecordTheFieldAndTheToken) {
  const refusal_case cases[] = {
      {"", 3, "the file ends after 0 of the 3 numbers it needs (record 1, time is missing)"},
      {" \r\n\n", 3, "the file ends after 0 of the 3 numbers it needs (record 1, time is missing)"},
      {"1 1 0\n2 0", 6, "the file ends after 5 of the 6 numbers it needs (record 2, group is missing)"},
      {"1 1 0\n2\n", 9, "the file ends after 4 of the 9 numbers it needs (record 2, status is missing)"},
      {"1 1 0\n2 x 1\n", 6, "record 2, status: 'x' is not a number"},
      {"abc 1 0", 3, "record 1, time: 'abc' is not a number"},
      {"1 1 0\n2 0 1\n3 1 yes\n", 9, "record 3, group: 'yes' is not a number"},
      {"1 1 0 12.5.3 1 1", 6, "record 2, time: '12.5.3' is not a number"},
      {"1 1 0 1e 1 1", 6, "record 2, time: '1e' is not a number"},
      {"1 1 0 e5 1 1", 6, "record 2, time: 'e5' is not a number"},
      {"1 1 0 0x10 1 1", 6, "record 2, time: '0x10' is not a number"},
      {"1 1 0 inf 1 1", 6, "record 2, time: 'inf' is not a number"},
      {"1 1 0 nan 1 1", 6, "record 2, time: 'nan' is not a number"},
      {"1 1 0 5;1 1", 6, "record 2, time: '5;1' is not a number"},
      {"1 . 0", 3, "record 1, status: '.' is not a number"},
      {"1 1 0 1e999 1 1", 6,
       "record 2, time: '1e999' is too large for double precision: it would be read as infinity"},
      {"1 1 0 2 1e-400 1", 6,
       "record 2, status: '1e-400' is too small for double precision: it would be read as 0"},
  };
  for (const refusal_case& c : cases) {
    std::vector<double> numbers;
    std::string reason;
    EXPECT_FALSE(read_numbers(c.text, c.count, numbers, reason)) << "text '" << c.text << "'";
    EXPECT_EQ(reason, c.reason) << "text '" << c.text << "'";
  }
}

TEST(ReadNumbers, ShortensALongBadToken) {
  std::vector<double> numbers;
  std::string reason;
  const std::string token(100, 'x');
  EXPECT_FALSE(read_numbers("1 " + token, 3, numbers, reason));
  // Only the quoted token is shortened, to its first 40 characters and three dots. The place is
  // still named: one number was read before it, so it stands at record 1, status.
  EXPECT_EQ(reason, "record 1, status: '" + std::string(40, 'x') + "...' is not a number");
}

}  // namespace
