// The records "result.txt" receives after the interval search, as text: the edge
// notices of the grid, then the line of a search that found no interval, or the
// four interval lines. The dialogue writes them one by one as the run ends; the
// command line joins them into the same file text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wlrci.h"

// One interval line's values: end points on the percentage scale, first from the
// 0.975 crossing and then from the 0.025 crossing; the probabilities in the
// opposite order, as the line shows them. Missing where a crossing was not found.
struct interval_row {
  std::string_view label;
  bool saddle = false;        // the saddlepoint approximation, else the normal one
  bool conservative = false;  // the grid points outside the interval, else inside
  std::optional<double> e1, e2, p1, p2;
};

// Normal conservative, Normal regular, Saddle conservative, Saddle regular, from
// a classic result's crossing records.
std::array<interval_row, 4> interval_rows(const wlrci::result& result);

// The records in the order the dialogue writes them, without the elapsed-time
// line that follows them when the search found its interval.
std::vector<std::string> classic_records(const wlrci::result& result);

// The whole file: the records, then the elapsed-time line if the search found its interval.
std::string classic_result_text(const wlrci::result& result, double elapsed_seconds);
