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

// The first value of a line as a whole number. A blank line has no value.
answer_status parse_whole_number(std::string_view line, int64_t& value);

// The test code of a line: three characters, or nothing for a blank line.
std::optional<std::string> parse_test_code(std::string_view line);

// The first count numbers of text; false with the reason (which names the record
// and the field, counting from 1) when a token is not a number or text ends early.
bool read_numbers(std::string_view text, int64_t count, std::vector<double>& numbers,
                  std::string& reason);
