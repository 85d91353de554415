// A table's text split into rows of fields by libcsv (RFC 4180: quoted fields,
// embedded delimiters, doubled quotes and line ends, CRLF), with comment lines
// (a '#' at the start of a line that does not continue a quoted field) skipped
// and each row's line number kept for messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "input/table_options.h"

struct csv_row {
  int64_t line = 0;  // 1-based line of the file on which the row starts
  // Every field of the header; of a data row the kept columns' fields, in the
  // slots the column choice gave them (every field when nothing was chosen).
  std::vector<std::string> fields;
  size_t field_count = 0;  // the fields the row has, kept or not
};

struct csv_rows {
  char delimiter = ',';
  std::vector<csv_row> rows;  // the header first
};

// The delimiter of the automatic choice: a tab when the first line that is not
// blank or a comment holds more tabs than commas, otherwise a comma.
char choose_delimiter(std::string_view text, delimiter_choice choice);

// The most columns a header may have: memory stays in proportion to the
// columns used, however long a line is.
inline constexpr size_t widest_header = 100000;

// Told the header, gives each column's slot in a data row's fields (no_slot for
// a column that is not kept), or false with the reason the header is refused.
inline constexpr size_t no_slot = static_cast<size_t>(-1);
using column_choice =
    std::function<bool(const std::vector<std::string>& header, std::vector<size_t>& slot_of, std::string& reason)>;

// Splits text; false with the reason (naming the line) for quoting the parser
// refuses: a quote inside an unquoted field, text after a closing quote, or a
// quoted field that the file ends in; for a header wider than widest_header;
// or for the reason choose gave. With choose, data rows keep only the chosen
// columns (and count the rest).
bool split_rows(std::string_view text, delimiter_choice choice, csv_rows& out, std::string& reason,
                const column_choice& choose = {});
