// Reads a table with a header (CSV or tab-separated) into data sets of the
// three vectors the analysis takes: time, status (1 event, 0 censored) and
// group (1 treated, 0 control). Nothing half-read is returned: a table that
// cannot be read fails whole, and a data set that cannot be analysed carries
// its own failure while the others stand.
//
// Rules a reader of the results would not guess:
// - Columns: by header name (exact text after unquoting) or by 1-based
//   position; a choice made of digits only is a position, even where a header
//   name is that number.
// - Codes are checked over every row of the table whose field is present: the
//   group column may hold the treated value, the control value and, only when
//   --control is given, further groups, whose rows are left out and counted;
//   the status column, in the rows of the two groups, the event value and one
//   other value (censored).
// - Missing (NA, empty, "."): refused in a used column (time, status, group,
//   by, strata) unless drop_missing; a row of a further group is left out
//   whatever its other fields hold. Unused columns may hold anything.
// - By and strata values are compared as text; a stratum is the list of its
//   columns' values, not the label that joins them.
// - A UTF-8 byte order mark before the header is skipped.
// - Without --event, a status column holding exactly the values 1 and 2 has
//   2 for the event (survival's coding), with a notice.
// - A name that several columns have is refused, whether given or looked for
//   by default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/table_options.h"

// What stopped a data set (or the whole read), as "reading lung.csv" /
// "checking lung.csv" and the reason, which names the row (and its line in the
// file), the column and the value.
struct input_failure {
  std::string operation, reason;
};

struct table_data_set {
  std::string by_value;  // empty without a by column
  std::vector<double> time, status, group;
  // With strata columns: each record's stratum, an index into stratum_labels
  // ("sex=1, ph.ecog=0"), in order of first appearance in this data set.
  std::vector<int32_t> stratum;
  std::vector<std::string> stratum_labels;
  int64_t rows_read = 0;      // the table's rows with this by value
  int64_t rows_dropped = 0;   // left out for a missing value
  int64_t rows_other_groups = 0;  // left out as neither treated nor control
  std::optional<input_failure> failure;  // then the vectors are empty
};

struct table_read {
  std::optional<input_failure> failure;  // then there are no data sets
  std::vector<table_data_set> data_sets;  // one without a by column
  int64_t rows_without_by_value = 0;  // dropped for a missing by value
  // What the reader should know though nothing failed ("lung.csv, column
  // "status": the values are 1 and 2 ..."), for standard error.
  std::vector<std::string> notices;
};

// source names the file in messages ("lung.csv", "standard input").
table_read read_table(std::string_view text, std::string_view source, const table_options& options);
