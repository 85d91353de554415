// effect_percent(x) = (exp(-x) - 1) * 100 turns a shift into the reported scale.
#include "driver/classic_report.h"

#include <cmath>

#include "driver/report_lines.h"
#include "search/fine_grid.h"

// A shift of 0 gives 0 and a shift of ln 2 gives -50. The result falls as x grows and stays above
// -100 for finite shifts of ordinary size.
double effect_percent(double x) { return (std::exp(-x) - 1.0) * 100.0; }

// Gives four rows whatever was found. The two ends of a row are filled independently, so one may
// have values while the other stays empty.
std::array<interval_row, 4> interval_rows(const run_context& run) {
  struct layout {
    std::string_view label;
    bool saddle, conservative;
  };
  // The order here is the order of the rows and so of the records in the report; the number of
  // entries must match the array's size.
  static constexpr layout layouts[] = {
      {normal_conservative_label, false, true},
      {normal_regular_label, false, false},
      {saddle_conservative_label, true, true},
      {saddle_regular_label, true, false},
  };
  std::array<interval_row, 4> rows;
  for (size_t i = 0; i < rows.size(); ++i) {
    const layout& l = layouts[i];
    const crossing& at_975 = l.saddle ? run.saddle_975 : run.normal_975;
    const crossing& at_025 = l.saddle ? run.saddle_025 : run.normal_025;
    interval_row& row = rows[i];
    row.label = l.label;
    row.saddle = l.saddle;
    row.conservative = l.conservative;
    // Where a crossing was never found its fields have no value.
    if (at_975.found) {
      // Both kinds of row read the same crossing: the conservative one takes its outer point, the
      // regular one its inner point.
      row.shift1 = l.conservative ? at_975.outer_delta : at_975.inner_delta;
      row.e1 = effect_percent(*row.shift1);
      // The numbering crosses over: the 975 crossing fills shift1 and e1 but p2, and the 025
      // crossing fills shift2 and e2 but p1.
      row.p2 = l.conservative ? at_975.outer_cdf : at_975.inner_cdf;
    }
    if (at_025.found) {
      row.shift2 = l.conservative ? at_025.outer_delta : at_025.inner_delta;
      row.e2 = effect_percent(*row.shift2);
      row.p1 = l.conservative ? at_025.outer_cdf : at_025.inner_cdf;
    }
  }
  return rows;
}

// Edge notices come first, then the records of the one outcome. run is not const because its mid_p
// is set on the way.
std::vector<std::string> classic_records(run_context& run, search_end end, const search_result& result) {
  std::vector<std::string> records;
  if (!result.notices.empty()) {
    // Computed once, as it depends only on the group sizes, and left untouched when there are no
    // notices.
    run.mid_p = mid_p_value(run.n, run.n1);
    // Each notice adds three records, the last one empty, so two notices give six.
    for (const edge_notice& notice : result.notices) {
      records.push_back(list_record({list_text(notice.lower ? lower_support_hit_text : upper_support_hit_text),
                                     list_text(run.test_code)}));
      records.push_back(list_record({list_text(mid_p_text), list_number(run.mid_p)}));
      records.push_back(list_record({}));
    }
  }
  switch (end) {
    case search_end::interval:
      // All four rows are written, including any whose ends are empty.
      for (const interval_row& row : interval_rows(run)) {
        records.push_back(interval_record(row.label, run.test_code, row.e1, row.e2, row.p1, row.p2));
      }
      break;
    case search_end::lower_support_stop:
      records.push_back(list_record({list_text(lower_support_stop_text)}));
      break;
    case search_end::upper_support_stop:
      records.push_back(list_record({list_text(upper_support_stop_text)}));
      break;
    case search_end::refused:
      records.push_back(list_record({list_text(refusal_text)}));
      break;
    case search_end::unavailable:
      records.push_back(list_record({list_text(result.unavailable_message)}));
      break;
    case search_end::length_error:
      break;  // the library's message goes to the console, nothing to the file
  }
  return records;
}

// Joins the records with nothing between them, so each must bring its own line end. The elapsed
// time follows only when the search ended with an interval.
std::string classic_result_text(run_context& run, search_end end, const search_result& result,
                                double elapsed_seconds) {
  std::string text;
  for (const std::string& record : classic_records(run, end, result)) text += record;
  if (end == search_end::interval) text += elapsed_record(elapsed_seconds);
  return text;
}
