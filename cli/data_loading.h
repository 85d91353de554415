// The command line's data: bare numbers, three to a record (time, status,
// group), read as the dialogue reads data.txt; or a table with a header (CSV or
// tab-separated), read by input/table_reader, possibly into several data sets
// (--by) and with strata (--strata). Each data set is checked as the dialogue
// checks its records; one that fails carries its failure, and the others stand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/table_options.h"
#include "input/table_reader.h"
#include "wlrci.h"

struct scripted_data {
  std::string source;    // the file name as given, or "standard input"
  std::string by_value;  // the --by column's value; empty without --by
  int32_t n = 0, n1 = 0;
  wlrci::observations observations;   // with strata: observations.stratum
  std::vector<std::string> stratum_labels;
  std::string note;  // rows of a table left out, for the summary line; empty when none
  std::optional<input_failure> failure;
};

struct loaded_data {
  std::optional<input_failure> failure;  // nothing could be read
  std::vector<scripted_data> sets;       // one without --by
  std::vector<std::string> notices;      // for standard error, though nothing failed
};

// Reads DATA ("-" for standard input). n is a data set's number of records, n1
// those with group 1. Table options given for bare numbers are refused.
loaded_data load_data(const std::string& path, const table_options& table = {});
