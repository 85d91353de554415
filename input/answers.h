// The console answers and the data file, read free-form: a whole number is the
// first value on its line; the test code is the first word (ended by a blank, a
// tab, a comma or the line end) or a quoted string, cut or blank-padded to three
// characters; the data are numbers separated by blanks, tabs, commas or line ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class answer_status { ok, blank, not_whole_number };

// The most characters of an answer or a token that a message shows.
inline constexpr size_t longest_shown = 40;

// Text as a message shows it: cut after longest_shown characters, and every byte
// that is not printable ASCII written as \xNN, so that no zero byte or terminal
// control ends or garbles the message.
std::string shown(std::string_view text);

// Between the tokens of a bare-number file: blank, tab, comma, CR, LF, FF, VT.
bool is_token_separator(char c);
// A number token: sign, digits with an optional point (at least one digit), and
// an optional exponent E, e, D or d with an optional sign and digits.
bool is_number_token(std::string_view token);
// A character a number token may hold (is_number_token decides their order).
bool is_number_character(char c);

// The first value of a line as a whole number. A blank line has no value.
answer_status parse_whole_number(std::string_view line, int64_t& value);

// The test code of a line: three characters, or nothing for a blank line.
std::optional<std::string> parse_test_code(std::string_view line);

// The first count numbers of text; false with the reason (which names the record
// and the field, counting from 1) when a token is not a number or text ends early.
bool read_numbers(std::string_view text, int64_t count, std::vector<double>& numbers,
                  std::string& reason);

// What the part of a data file read so far settles: the tokens it completes (each
// ended by a separator), and whether a token that is no number is known as the
// refusal will show it (complete, or longer than the message shows of it).
struct number_scan {
  int64_t complete = 0;
  int64_t token_length = 0;  // of the token in progress
  bool token_bad = false;    // the token in progress holds a character no number has
  bool bad_token_known = false;
};
// Takes in the next part of the text.
void scan_numbers(number_scan& scan, std::string_view more);
// True once no further text can change what read_numbers gives for count
// numbers, its reason included.
bool scan_settled(const number_scan& scan, int64_t count);
