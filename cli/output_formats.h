// The results of a scripted run on standard output: a table for people, CSV and
// JSON for programs. Each interval is given by its two ends on the percentage
// scale, "from" at the 0.975 crossing and "to" at the 0.025 crossing (the order of
// "result.txt"), each with the distribution-function value there; an open end is
// an effect of -100 % (from) or infinity (to).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/scripted_run.h"
#include "cli/text_spool.h"

enum class output_format { table, csv, json };

// The lines on how a test's search went (wlrci::summary_lines).
std::vector<std::string> test_summary(const test_outcome& outcome);

// What one run shows: its data sets (one, or one per value of the --by column)
// with their tests' outcomes. With --by every row carries the data set's value:
// the table and CSV in a first column named after the --by column, JSON under
// that key.
struct run_outputs {
  std::string source, by_column;  // by_column empty without --by
  std::vector<set_outcome> sets;
};

std::string table_text(const run_outputs& run);
// The same table built a data set at a time, for a run over many data sets:
// each data set's rows and summary lines are set aside as it comes (in a
// text_spool), so that its results can be let go, and the table is written at
// the end with its columns aligned over every row. The text is table_text's
// (which is made this way), byte for byte.
class table_builder {
 public:
  explicit table_builder(const run_outputs& run);  // its source and by_column; its sets are not read
  void add(const set_outcome& set);
  // The whole table, in pieces to put; false when put fails.
  bool write(const std::function<bool(std::string_view)>& put);

 private:
  struct table {
    std::vector<std::string> heading;
    std::vector<size_t> widths;  // over the heading and every row
    text_spool rows;
    bool any = false;
  };
  bool by_;
  std::string source_, by_column_;  // by_column_ escaped for the terminal
  std::string heading_text_;        // without --by: the data set's
  size_t sets_ = 0, tests_ = 0;
  table intervals_, checks_;
  text_spool summaries_;
  std::vector<wlrci::left_out_test> left_;
  wlrci::face words_ = wlrci::face::command_line;  // the results'
};
// Three rows per method (precise, conservative, regular), values empty where there are none.
std::string csv_text(const run_outputs& run);
std::string json_text(const run_outputs& run);  // the whole document
// The same document in pieces, for data sets run a batch at a time: the opening
// (every data set's entry, up to the tests' opening bracket) from all the data
// sets, each batch's tests (first: no test was written before), and the close.
// Together they are json_text's text, byte for byte.
std::string json_opening(const run_outputs& run);
std::string json_tests(const run_outputs& run, bool first);
std::string json_closing(bool any_test);

std::string format_output(output_format format, const run_outputs& run);

// "42 records, 21 in group 1 (9 events, 12 censored), 21 in group 0 (21 events,
// 0 censored)", the strata and the rows left out, for a heading: a status coded
// the other way round shows at once.
std::string data_set_text(const scripted_data& data);

// A text field of CSV, quoted (RFC 4180) when it holds a comma, a quote or a line end.
std::string csv_field(const std::string& text);

using wlrci::reported_methods;
