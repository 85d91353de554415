// Bare numbers are read up to the first token that is no number, a table whole;
// either up to largest_table (an endless input is not taken in).
#include "cli/data_loading.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input/answers.h"
#include "input/format_detection.h"
#include "input/input_checks.h"
#include "input/table_reader.h"

namespace {

// How far the first line of data is looked for, and the largest data read (a
// table, or bare numbers): tens of millions of records of any sensible width,
// and a bound on an endless input.
constexpr size_t largest_preamble = size_t{64} << 20;
constexpr size_t largest_table = size_t{1} << 30;
constexpr size_t piece_size = size_t{1} << 16;

// Data past largest_table is refused before it is added, so that the text's
// room, which grows by doubling (standard input), ends at largest_table
// itself (a doubling of its first 64 KiB) and never at twice that.
std::string too_large() {
  return "it is larger than " + std::to_string(largest_table >> 20) + " MiB, the largest data read";
}

bool append_bounded(std::string& text, std::string_view piece, std::string& reason) {
  if (text.size() + piece.size() > largest_table) {
    reason = too_large();
    return false;
  }
  text.append(piece);
  return true;
}

// One read of the data into text; got is 0 at its end.
bool read_piece(int fd, std::string& text, size_t& got, std::string& reason) {
  char buffer[piece_size];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      return false;
    }
    got = static_cast<size_t>(n);
    return append_bounded(text, std::string_view(buffer, got), reason);
  }
}

struct data_file {
  int fd = -1;
  bool from_stdin = false;
  ~data_file() {
    if (fd >= 0 && !from_stdin) close(fd);
  }
};

// Reads the data until its first line that is not blank or a comment tells bare
// numbers from a table. Bare numbers are then read, with comment lines blanked,
// until their end, or until they hold more numbers than the largest accepted
// sample needs, or a token that is no number (the read then says so): nothing
// past that can change the outcome, and an endless input is not taken in. A
// table is read whole, up to largest_table.
bool read_data_text(const std::string& path, std::string& text, number_scan& scan, data_layout& layout,
                    std::string& reason) {
  data_file file;
  file.from_stdin = path == "-";
  file.fd = file.from_stdin ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  // A file larger than the largest data read is refused unread.
  struct stat status {};
  if (fstat(file.fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<uint64_t>(status.st_size) > largest_table) {
    reason = too_large();
    return false;
  }
  // A file is read into room of its size at once.
  if (S_ISREG(status.st_mode) && status.st_size > 0) text.reserve(static_cast<size_t>(status.st_size) + piece_size);
  size_t got = 1;
  layout = data_layout::undecided;
  layout_scan detection;
  while (layout == data_layout::undecided) {
    if (!read_piece(file.fd, text, got, reason)) return false;
    layout = detection.next(text, got == 0, std::numeric_limits<int64_t>::max());
    if (layout == data_layout::undecided && text.size() > largest_preamble) {
      reason = "its first " + std::to_string(largest_preamble >> 20) +
               " MiB hold no line of data, only blank and comment lines or the start of one long line";
      return false;
    }
  }
  // The readers start after a byte order mark.
  if (text.size() != without_byte_order_mark(text).size()) text.erase(0, byte_order_mark.size());
  if (layout == data_layout::bare_numbers) {
    comment_blanker blanker;
    blanker.apply(text);
    scan_numbers(scan, text);
    while (got > 0 && !scan_settled(scan, std::numeric_limits<int64_t>::max())) {
      std::string piece;
      if (!read_piece(file.fd, piece, got, reason)) return false;
      blanker.apply(piece);
      if (!append_bounded(text, piece, reason)) return false;
      scan_numbers(scan, piece);
    }
    return true;
  }
  while (got > 0) {
    if (!read_piece(file.fd, text, got, reason)) return false;
  }
  return true;
}

// The checks of the dialogue on the records read, with its messages.
bool accept_records(const std::string& checking, wlrci::observations checked, scripted_data& data) {
  const int64_t records = static_cast<int64_t>(checked.time.size());
  if (records == 0) {
    data.failure = {checking, "it holds no records"};
    return false;
  }
  // Times of 0 are the command line's (--classic refuses them in its analysis).
  const std::string problem = wlrci::observations_problem(checked, true);
  if (!problem.empty()) {
    data.failure = {checking, problem};
    return false;
  }
  data.n = static_cast<int32_t>(records);
  data.n1 = treated_count(checked);
  data.observations = std::move(checked);
  return true;
}

std::string count_text(int64_t count, const char* one, const char* several) {
  return std::to_string(count) + " " + (count == 1 ? one : several);
}

// Every data set of the table, each checked on its own.
loaded_data load_table(const std::string& text, const table_options& table, const std::string& source) {
  loaded_data loaded;
  table_read read = read_table(text, source, table);
  if (read.failure) {
    loaded.failure = read.failure;
    return loaded;
  }
  loaded.notices = read.notices;
  // Each data set's values moved, not copied, and its place let go: memory
  // holds the data sets once, however many there are.
  loaded.sets.reserve(read.data_sets.size());
  for (table_data_set& set : read.data_sets) {
    scripted_data data;
    data.source = source;
    data.by_value = std::move(set.by_value);
    data.stratum_labels = std::move(set.stratum_labels);
    if (set.failure) {
      data.failure = set.failure;
    } else {
      wlrci::observations records{std::move(set.time), std::move(set.status), std::move(set.group),
                                  std::move(set.stratum)};
      accept_records("checking " + source, std::move(records), data);
    }
    if (set.rows_dropped > 0 || set.rows_other_groups > 0) {
      data.note = count_text(set.rows_read, "row", "rows") + " read";
      if (set.rows_dropped > 0) data.note += ", " + std::to_string(set.rows_dropped) + " dropped for missing values";
      if (set.rows_other_groups > 0) {
        data.note += ", " + std::to_string(set.rows_other_groups) + " in further groups left out";
      }
    }
    loaded.sets.push_back(std::move(data));
    set = table_data_set{};
  }
  // Without --by the one data set is the run's: its failure is the read's.
  if (!table.by_column && loaded.sets.size() == 1 && loaded.sets.front().failure) {
    loaded.failure = loaded.sets.front().failure;
    loaded.sets.clear();
  }
  return loaded;
}

}  // namespace

loaded_data load_data(const std::string& path, const table_options& table) {
  loaded_data loaded;
  const std::string source = path == "-" ? "standard input" : path;
  auto fail = [&loaded](std::string operation, std::string reason) {
    loaded.failure = input_failure{std::move(operation), std::move(reason)};
    return loaded;
  };
  scripted_data data;
  data.source = source;
  const std::string reading = "reading " + data.source;
  const std::string checking = "checking " + data.source;
  std::string text, reason;
  number_scan scan;
  data_layout layout = data_layout::undecided;
  if (!read_data_text(path, text, scan, layout, reason)) return fail(reading, reason);
  if (layout == data_layout::table) return load_table(text, table, source);
  if (table != table_options{}) {
    return fail(checking, "it holds bare numbers (time, status, group) with no header line; --time, "
                         "--status, --group, --event, --treated, --control, --drop-missing and "
                         "--delimiter apply to a table with a header");
  }
  // The tokens: those ended by a separator, and one the end of the text ends.
  const int64_t count = scan.complete + (scan.token_length > 0 ? 1 : 0);
  std::vector<double> numbers;
  if (!read_numbers(text, count, numbers, reason)) return fail(reading, reason);
  std::string().swap(text);  // its memory given back before the records are made
  if (count % 3 != 0) {
    return fail(reading, "it holds " + std::to_string(count) +
                             " numbers, not three (time, status, group) for every record; the last "
                             "record is incomplete");
  }
  const int64_t record_count = count / 3;
  wlrci::observations records;
  for (std::vector<double>* column : {&records.time, &records.status, &records.group}) {
    column->reserve(static_cast<size_t>(record_count));
  }
  for (int64_t i = 0; i < record_count; ++i) {
    records.time.push_back(numbers[3 * i]);
    records.status.push_back(numbers[3 * i + 1]);
    records.group.push_back(numbers[3 * i + 2]);
  }
  // Bare numbers are one data set, and one that fails fails the read.
  if (!accept_records(checking, std::move(records), data)) return fail(data.failure->operation, data.failure->reason);
  loaded.sets.push_back(std::move(data));
  return loaded;
}

