#include "report/classic_report.h"

#include "report/report_lines.h"

std::array<interval_row, 4> interval_rows(const wlrci::result& result) {
  struct layout {
    std::string_view label;
    bool saddle, conservative;
  };
  // The order here is the order of the printed lines. Labels are views, so the text behind them
  // must outlive the returned rows.
  static constexpr layout layouts[] = {
      {normal_conservative_label, false, true},
      {normal_regular_label, false, false},
      {saddle_conservative_label, true, true},
      {saddle_regular_label, true, false},
  };
  // The crossing records: normal 0.025, normal 0.975, saddle 0.025, saddle 0.975.
  std::array<interval_row, 4> rows;
  for (size_t i = 0; i < rows.size(); ++i) {
    const layout& l = layouts[i];
    // Row 2 (saddle, conservative), for example, reads crossings[2] and crossings[3] and takes
    // their outer fields.
    const wlrci::crossing_record& at_025 = result.crossings[l.saddle ? 2 : 0];
    const wlrci::crossing_record& at_975 = result.crossings[l.saddle ? 3 : 1];
    interval_row& row = rows[i];
    row.label = l.label;
    row.saddle = l.saddle;
    row.conservative = l.conservative;
    // Where a crossing was never found its fields have no value.
    if (at_975.found) {
      // e1 and p2 share this crossing, so if only the 0.975 one is missing, e2 and p1 are still
      // filled.
      row.e1 = wlrci::effect_percent(l.conservative ? at_975.outer_delta : at_975.inner_delta);
      row.p2 = l.conservative ? at_975.outer_cdf : at_975.inner_cdf;
    }
    if (at_025.found) {
      row.e2 = wlrci::effect_percent(l.conservative ? at_025.outer_delta : at_025.inner_delta);
      row.p1 = l.conservative ? at_025.outer_cdf : at_025.inner_cdf;
    }
  }
  return rows;
}

std::vector<std::string> classic_records(const wlrci::result& result) {
  std::vector<std::string> records;
  for (const wlrci::edge_notice& notice : result.notices) {
    records.push_back(list_record({list_text(notice.lower ? lower_support_hit_text : upper_support_hit_text),
                                   list_text(result.test)}));
    records.push_back(list_record({list_text(mid_p_text), list_number(result.mid_p)}));
    records.push_back(list_record({}));
  }
  switch (result.end) {
    case wlrci::outcome::finished:
      for (const interval_row& row : interval_rows(result)) {
        records.push_back(interval_record(row.label, result.test, row.e1, row.e2, row.p1, row.p2));
      }
      break;
    case wlrci::outcome::lower_support_stop:
      records.push_back(list_record({list_text(lower_support_stop_text)}));
      break;
    case wlrci::outcome::upper_support_stop:
      records.push_back(list_record({list_text(upper_support_stop_text)}));
      break;
    case wlrci::outcome::refused:
      records.push_back(list_record({list_text(refusal_text)}));
      break;
    case wlrci::outcome::unavailable:
    case wlrci::outcome::bad_input:
    case wlrci::outcome::failed:
    case wlrci::outcome::no_interval:
      records.push_back(list_record({list_text(result.message)}));
      break;
    case wlrci::outcome::length_error:
      break;  // the library's message goes to the console, nothing to the file
  }
  return records;
}

std::string classic_result_text(const wlrci::result& result, double elapsed_seconds) {
  std::string text;
  // No separator is added, so any line ends must come from the records themselves.
  for (const std::string& record : classic_records(result)) text += record;
  if (result.end == wlrci::outcome::finished) text += elapsed_record(elapsed_seconds);
  return text;
}
