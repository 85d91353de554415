// A table's text split into rows of fields by libcsv (RFC 4180: quoted fields,
// embedded delimiters, doubled quotes and line ends, CRLF), with comment lines
// (a '#' at the start of a line that does not continue a quoted field) skipped
// and each row's line number kept for messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/table_options.h"

struct csv_row {
  int64_t line = 0;  // 1-based line of the file on which the row starts
  std::vector<std::string> fields;
};

struct csv_rows {
  char delimiter = ',';
  std::vector<csv_row> rows;  // the header first
};

// The delimiter of the automatic choice: a tab when the first line that is not
// blank or a comment holds more tabs than commas, otherwise a comma.
char choose_delimiter(std::string_view text, delimiter_choice choice);

// Splits text; false with the reason (naming the line) for quoting the parser
// refuses: a quote inside an unquoted field, text after a closing quote, or a
// quoted field that the file ends in.
bool split_rows(std::string_view text, delimiter_choice choice, csv_rows& out, std::string& reason);
