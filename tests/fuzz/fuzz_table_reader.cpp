// The table reader on arbitrary bytes: the first byte picks the options, the
// rest is the file. A read either fails whole with a reason or gives data sets
// that each fail with a reason and hold nothing, or hold records the analysis
// accepts (finite times of 0 or more, status and group 0 or 1, both groups). The
// layout decided on any start of the file is the layout of the whole file, as
// the driver, which decides before it has read everything, relies on. A byte
// order mark before the text changes nothing.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input/format_detection.h"
#include "input/table_reader.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_table_reader: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  constexpr int64_t enough = 7;
  const data_layout whole = detect_layout(text, true, enough);
  if (whole == data_layout::undecided) fail("a whole file left the layout undecided");
  // Every cut of a short file; some 64 of a long one.
  const size_t step = text.size() / 64 + 1;
  for (size_t cut = 0; cut <= text.size(); cut += step) {
    const data_layout early = detect_layout(std::string_view(text).substr(0, cut), false, enough);
    if (early != data_layout::undecided && early != whole) fail("a start of the file decided another layout");
  }

  table_options options;
  options.delimiter = static_cast<delimiter_choice>(pick % 3);
  options.drop_missing = (pick & 4) != 0;
  if (pick & 8) options.by_column = "1";
  if (pick & 16) options.strata_columns = {"2", "4"};
  if (pick & 32) options.control_value = "b";
  if (pick & 64) options.treated_value = "a";
  if (pick & 128) options.event_value = "2";
  const table_read read = read_table(text, "fuzz", options);
  // A byte order mark before the text changes nothing.
  if (text.substr(0, byte_order_mark.size()) != byte_order_mark) {
    const table_read marked = read_table(std::string(byte_order_mark) + text, "fuzz", options);
    if (marked.failure.has_value() != read.failure.has_value() || marked.data_sets.size() != read.data_sets.size() ||
        (read.failure && marked.failure->reason != read.failure->reason)) {
      fail("a byte order mark changed the reading");
    }
  }
  if (read.failure) {
    if (read.failure->reason.empty()) fail("a failed read gave no reason");
    if (!read.data_sets.empty()) fail("a failed read gave data sets");
    return 0;
  }
  if (read.data_sets.empty()) fail("a read gave no data set");
  for (const table_data_set& set : read.data_sets) {
    const size_t n = set.time.size();
    if (set.failure) {
      if (set.failure->reason.empty()) fail("a failed data set gave no reason");
      if (n != 0 || !set.status.empty() || !set.group.empty() || !set.stratum.empty()) {
        fail("a failed data set kept records");
      }
      continue;
    }
    if (set.status.size() != n || set.group.size() != n) fail("vectors of different lengths");
    if (static_cast<int64_t>(n) + set.rows_dropped + set.rows_other_groups != set.rows_read) {
      fail("the rows kept and left out do not add up to the rows read");
    }
    size_t treated = 0;
    for (size_t i = 0; i < n; ++i) {
      if (!std::isfinite(set.time[i]) || !(set.time[i] >= 0.0)) fail("a time that is not finite and 0 or more");
      if (set.status[i] != 0.0 && set.status[i] != 1.0) fail("a status neither 0 nor 1");
      if (set.group[i] != 0.0 && set.group[i] != 1.0) fail("a group neither 0 nor 1");
      treated += set.group[i] == 1.0;
    }
    if (treated == 0 || treated == n) fail("a data set with an empty group");
    if (!options.strata_columns.empty()) {
      if (set.stratum.size() != n) fail("a stratum missing for a record");
      for (const int32_t s : set.stratum) {
        if (s < 0 || static_cast<size_t>(s) >= set.stratum_labels.size()) fail("a stratum without a label");
      }
    }
  }
  return 0;
}
