// What the page needs to offer its lists before a run: whether a file is bare
// numbers or a table, and for a table its column names and each column's
// distinct values (in order of first appearance, up to shown_values of them),
// split by the same reader the command line uses. The run itself is the
// command line's, so every default and every refusal stays its own.
#include <string>
#include <string_view>
#include <unordered_set>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "input/csv_rows.h"
#include "input/format_detection.h"

namespace {

// Enough values to pick a treated group or a stratum from a list; a column with
// more (times, identifiers) is offered as a column only.
constexpr size_t shown_values = 200;

std::string read_whole(const char* path) {
  std::string text;
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return text;
  char buffer[1 << 16];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

}  // namespace

extern "C" const char* wlrci_describe(const char* path) {
  static std::string answer;
  nlohmann::json out;
  const std::string whole = read_whole(path);
  const std::string_view text = without_byte_order_mark(whole);
  const data_layout layout = detect_layout(text, true, 3);
  if (layout != data_layout::table) {
    out["layout"] = layout == data_layout::bare_numbers ? "bare numbers" : "undecided";
    answer = out.dump();
    return answer.c_str();
  }
  out["layout"] = "table";
  csv_rows rows;
  std::string reason;
  if (!split_rows(text, delimiter_choice::automatic, rows, reason)) {
    out["reason"] = reason;  // the run will say it in the command line's words
    answer = out.dump();
    return answer.c_str();
  }
  nlohmann::json columns = nlohmann::json::array();
  if (!rows.rows.empty()) {
    const std::vector<std::string>& header = rows.rows.front().fields;
    for (size_t c = 0; c < header.size(); ++c) {
      std::unordered_set<std::string> seen;
      nlohmann::json values = nlohmann::json::array();
      bool more = false;
      for (size_t r = 1; r < rows.rows.size() && !more; ++r) {
        const std::vector<std::string>& fields = rows.rows[r].fields;
        if (c >= fields.size() || !seen.insert(fields[c]).second) continue;
        if (seen.size() > shown_values) more = true;
        else values.push_back(fields[c]);
      }
      columns.push_back({{"name", header[c]}, {"values", more ? nlohmann::json::array() : values}});
    }
  }
  out["columns"] = columns;
  out["delimiter"] = std::string(1, rows.delimiter);
  answer = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return answer.c_str();
}
