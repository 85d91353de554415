// The picture is hand-written SVG: a frame with ticks, the two curves as one
// path each (broken where a value is unavailable), dashed levels at 0.025 and
// 0.975, and below the frame one bar per interval on the same effect axis.
#include "driver/curve_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "driver/classic_report.h"
#include "driver/output_formats.h"
#include "search/coarse_search.h"

namespace {

// State of one grid point. The first four tell which approximations are available; the two edge
// states replace them where a notice says the score sum is at an edge, and then neither curve has
// a value.
enum class grid_state { both, normal_only, saddle_only, neither, lower_edge, upper_edge };

const char* state_name(grid_state state) {
  switch (state) {
    case grid_state::both: return "both";
    case grid_state::normal_only: return "normal_only";
    case grid_state::saddle_only: return "saddle_only";
    case grid_state::neither: return "neither";
    case grid_state::lower_edge: return "lower_edge";
    case grid_state::upper_edge: return "upper_edge";
  }
  return "";
}

// Edge points hold no approximation (their stored values are placeholders).
std::vector<grid_state> grid_states(const test_outcome& outcome) {
  const run_context& run = outcome.run;
  std::vector<grid_state> states(run.grid_cdf_normal.size());
  for (size_t k = 0; k < states.size(); ++k) {
    const bool normal = run.grid_cdf_normal[k].available(), saddle = run.grid_cdf_saddle[k].available();
    states[k] = normal && saddle ? grid_state::both
                : normal         ? grid_state::normal_only
                : saddle         ? grid_state::saddle_only
                                 : grid_state::neither;
  }
  // This pass has to follow the first, so that a notice overwrites whatever availability the
  // placeholder value gave the point.
  for (const edge_notice& notice : outcome.result.notices) {
    const size_t k = static_cast<size_t>(notice.grid_index);
    // A negative grid_index turns into a huge size_t in the cast, so this one test rejects indexes
    // off either end.
    if (k < states.size()) states[k] = notice.lower ? grid_state::lower_edge : grid_state::upper_edge;
  }
  return states;
}

// False for both edge states as well as for neither; curve_path, shown_axes and curve_csv rely on
// this to keep placeholder values out of their results.
bool has_value(grid_state state, bool saddle) {
  return state == grid_state::both || state == (saddle ? grid_state::saddle_only : grid_state::normal_only);
}

std::string number(const char* format, double x) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, x);
  return buffer;
}

// Page layout, in SVG user units.
constexpr double page_width = 960, plot_left = 80, plot_right = 900, plot_top = 62, plot_bottom = 402;
constexpr double strip_top = 492, strip_row = 34;
constexpr const char* normal_colour = "#1f5fa8";
constexpr const char* saddle_colour = "#d2461e";

// Maps shifts and probabilities to page positions. Since u is the negated shift, effects grow to
// the right while shifts fall. x_of_u divides by u_max - u_min, so the two must differ.
struct axes {
  size_t first = 0, last = 0;   // the grid points shown
  double u_min = 0, u_max = 1;  // u = -shift = log(1 + effect/100)
  double x(double shift) const { return x_of_u(-shift); }
  double x_of_u(double u) const { return plot_left + (u - u_min) / (u_max - u_min) * (plot_right - plot_left); }
  // SVG's y runs downwards, hence the subtraction: p = 0 gives 402, p = 1 gives 62 and p = 0.025
  // gives 402 - 8.5 = 393.5.
  static double y(double p) { return plot_bottom - p * (plot_bottom - plot_top); }
};

// Where either function is strictly between these, the grid is worth showing.
constexpr double flat_below = 0.001, flat_above = 0.999;

// The grid points where a function rises (between flat_below and flat_above) or
// an interval ends, widened by a fifth of their span on each side: a large
// sample's functions rise within a small part of the bracket.
axes shown_axes(const run_context& run, const std::vector<grid_state>& states) {
  // Crossed until a point is taken, so lo < hi below fails if none was; a single point, with lo
  // equal to hi, fails too, and the whole grid stays shown.
  size_t lo = states.size(), hi = 0;
  auto take = [&](size_t k) {
    lo = std::min(lo, k);
    hi = std::max(hi, k);
  };
  for (size_t k = 0; k < states.size(); ++k) {
    for (const bool saddle : {false, true}) {
      const double p = (saddle ? run.grid_cdf_saddle : run.grid_cdf_normal)[k].value;
      if (has_value(states[k], saddle) && p > flat_below && p < flat_above) take(k);
    }
  }
  for (const interval_row& row : interval_rows(run)) {
    for (const auto& shift : {row.shift1, row.shift2}) {
      if (!shift) continue;
      for (size_t k = 0; k < states.size(); ++k) {
        // The comparison is exact: an end point widens the view only if its shift is the very
        // double stored in the grid.
        if (run.grid_delta[k] == *shift) take(k);
      }
    }
  }
  axes a;
  a.first = 0;
  a.last = states.size() - 1;
  if (lo < hi) {
    // With lo = 100 and hi = 200 the pad is 21, giving points 79 to 221 on a long enough grid. The
    // added 1 gives short spans a margin, and the test lo > pad keeps the unsigned subtraction
    // from wrapping.
    const size_t pad = (hi - lo) / 5 + 1;
    a.first = lo > pad ? lo - pad : 0;
    a.last = std::min(states.size() - 1, hi + pad);
  }
  // Negation swaps the ends: grid_delta is taken as ascending, so the last point shown has the
  // smallest u and lies at the left of the frame.
  a.u_min = -run.grid_delta[a.last];
  a.u_max = -run.grid_delta[a.first];
  return a;
}

// m times the powers of ten in the ratio 1 + effect/100, every k-th power only,
// as effect values within [u_min, u_max].
std::vector<double> power_ticks(double u_min, double u_max, const std::vector<double>& multipliers, int every) {
  const double ln10 = std::log(10.0);
  std::vector<double> ticks;
  for (int e = static_cast<int>(std::floor(u_min / ln10)) - 1; e <= static_cast<int>(std::ceil(u_max / ln10)) + 1;
       ++e) {
    if (e % every != 0) continue;
    for (double m : multipliers) {
      const double r = m * std::pow(10.0, e);
      if (std::log(r) >= u_min && std::log(r) <= u_max) ticks.push_back((r - 1.0) * 100.0);
    }
  }
  return ticks;
}

// Effect values for the ticks: 1, 2 and 5 times the powers of ten in the ratio
// (fewer powers over a wide range); over a range too narrow for three of them,
// evenly spaced effects 1, 2 or 5 times a power of ten apart.
std::vector<double> effect_ticks(double u_min, double u_max) {
  std::vector<double> ticks = power_ticks(u_min, u_max, {1, 2, 5}, 1);
  if (ticks.size() >= 3) {
    // Thinning drops the multipliers 2 and 5 first, then widens the spacing. A range slightly
    // beyond 10^-20 to 10^20 gives 41 powers, then 21, 13 and, with every = 4, 11. The loop ends
    // because a large spacing leaves just e = 0.
    for (int every = 1; ticks.size() > 12; ++every) ticks = power_ticks(u_min, u_max, {1}, every);
    return ticks;
  }
  const double low = std::expm1(u_min) * 100.0, high = std::expm1(u_max) * 100.0;
  // Starts from the power of ten at or below a sixth of the range and takes the first step that
  // leaves at most 8 intervals. From -12 to 21, a sixth is 5.5 and the magnitude 1; steps 1 and 2
  // give 33 and 16.5 intervals, step 5 gives 6.6, so the ticks are -10, -5 and so on to 20.
  const double magnitude = std::pow(10.0, std::floor(std::log10((high - low) / 6.0)));
  double step = magnitude;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * magnitude;
    if ((high - low) / step <= 8.0) break;
  }
  ticks.clear();
  for (double k = std::ceil(low / step); k * step <= high; k += 1.0) ticks.push_back(k * step);
  return ticks;
}

// The text is escaped here, but extra goes into the tag as it stands: it must be well-formed
// attributes with a leading space.
std::string text_at(double x, double y, std::string_view text, const char* extra = "") {
  return "<text x=\"" + number("%.1f", x) + "\" y=\"" + number("%.1f", y) + "\"" + extra + ">" +
         xml_text(text) + "</text>\n";
}

// style is inserted unescaped after a space, so it needs none in front, unlike extra in text_at.
// Callers may pass c_str() of a temporary, since the result is a fresh string built before the
// temporary ends.
std::string line_at(double x1, double y1, double x2, double y2, const char* style) {
  return "<line x1=\"" + number("%.2f", x1) + "\" y1=\"" + number("%.2f", y1) + "\" x2=\"" +
         number("%.2f", x2) + "\" y2=\"" + number("%.2f", y2) + "\" " + style + "/>\n";
}

// One path per curve; at most about 4000 points are drawn, but every point next
// to a gap is kept so that the gaps show where they are.
std::string curve_path(const run_context& run, const std::vector<grid_state>& states, const axes& a,
                       bool saddle) {
  const std::vector<probability>& cdf = saddle ? run.grid_cdf_saddle : run.grid_cdf_normal;
  // Thinning goes by absolute index: with 12000 points shown the stride is 3, and inside a run
  // just the indexes divisible by 3 are drawn, besides the run's first and last point.
  const size_t stride = std::max<size_t>(1, (a.last - a.first + 1) / 4000);
  std::string d;
  bool open = false;
  for (size_t k = a.first; k <= a.last; ++k) {
    if (!has_value(states[k], saddle)) {
      // Makes the next available point start with M, so no line bridges the gap.
      open = false;
      continue;
    }
    // k == a.last is tested before states[k + 1] is read; in the other order the last grid point
    // would read past the end of the vector.
    const bool boundary = !open || k == a.last || !has_value(states[k + 1], saddle);
    if (!boundary && k % stride != 0) continue;
    d += open ? 'L' : 'M';
    d += number("%.2f", a.x(run.grid_delta[k]));
    d += ' ';
    d += number("%.2f", axes::y(cdf[k].value));
    d += ' ';
    open = true;
  }
  if (!d.empty()) d.pop_back();
  return "<path id=\"" + std::string(saddle ? "saddle-cdf" : "normal-cdf") + "\" d=\"" + d +
         "\" fill=\"none\" stroke=\"" + (saddle ? saddle_colour : normal_colour) +
         "\" stroke-width=\"2\" stroke-linejoin=\"round\"/>\n";
}

std::string interval_strip(const test_outcome& outcome, const axes& a) {
  std::string svg = text_at(plot_left, strip_top - 14, "Intervals on the effect axis above (percent)",
                            " font-weight=\"bold\"");
  const auto rows = interval_rows(outcome.run);
  for (size_t i = 0; i < rows.size(); ++i) {
    const interval_row& row = rows[i];
    const double y = strip_top + static_cast<double>(i) * strip_row;
    const char* colour = row.saddle ? saddle_colour : normal_colour;
    std::string label = std::string(row.saddle ? "Saddlepoint" : "Normal") +
                        (row.conservative ? " conservative: " : " regular: ");
    if (row.e1 && row.e2) {
      label += number("%.5f", *row.e1) + " % to " + number("%.5f", *row.e2) + " %";
      // Reading shift1 and shift2 here without a test depends on interval_rows setting them
      // whenever e1 and e2 are set.
      const double x1 = a.x(*row.shift1), x2 = a.x(*row.shift2);
      svg += line_at(std::min(x1, x2), y + 12, std::max(x1, x2), y + 12,
                     ("stroke=\"" + std::string(colour) + "\" stroke-width=\"" +
                      (row.conservative ? "6" : "3") + "\"")
                         .c_str());
    } else {
      // e1 belongs to the 0.975 crossing and e2 to the 0.025 one, because the distribution
      // function falls as the effect grows. The comma appears only if both are missing.
      label += std::string(row.e1 ? "" : "the 0.975 crossing was not found") +
               (row.e1 || row.e2 ? "" : ", ") + (row.e2 ? "" : "the 0.025 crossing was not found");
    }
    svg += text_at(plot_left, y, label, (" fill=\"" + std::string(colour) + "\"").c_str());
  }
  return svg;
}

std::string notes(const test_outcome& outcome, const axes& a) {
  std::string text;
  if (a.first > 0 || a.last + 1 < outcome.run.grid_cdf_normal.size()) {
    text += "Shown: the part of the grid where the functions rise. ";
  }
  const int64_t zeros = outcome.result.zero_t_hat_shifts;
  if (zeros > 0) {
    text += "t_hat was 0 at " + std::to_string(zeros) +
            (zeros == 1 ? " shift" : " shifts") + ": the saddlepoint curve has no value there. ";
  }
  const size_t edges = outcome.result.notices.size();
  if (edges > 0) {
    text += "The score sum is at an edge of its support at " + std::to_string(edges) +
            (edges == 1 ? " grid point" : " grid points") + ": no approximation there.";
  }
  return text;
}

// body must be finished markup, since it is not escaped here; the white rectangle comes first so
// that it lies behind everything.
std::string page(double height, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         number("%.0f", page_width) + "\" height=\"" + number("%.0f", height) + "\" viewBox=\"0 0 " +
         number("%.0f", page_width) + " " + number("%.0f", height) +
         "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"13\">\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" +
         body + "</svg>\n";
}

}  // namespace

std::string xml_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += (c >= ' ' && c <= '~') ? c : '?';
    }
  }
  return out;
}

// Writes rows for each outcome, whatever its end, so a test whose grid is empty adds none. The row
// of a point at the lower edge ends in ",,,lower_edge", which keeps the number of columns fixed.
std::string curve_csv(const std::vector<test_outcome>& outcomes) {
  std::string text = "test,shift,effect_percent,normal_cdf,saddle_cdf,availability\n";
  for (const test_outcome& outcome : outcomes) {
    const run_context& run = outcome.run;
    const std::vector<grid_state> states = grid_states(outcome);
    for (size_t k = 0; k < states.size(); ++k) {
      const double shift = run.grid_delta[k];
      text += run.test_code + "," + number("%.17g", shift) + "," + number("%.17g", effect_percent(shift)) +
              "," + (has_value(states[k], false) ? number("%.17g", run.grid_cdf_normal[k].value) : "") +
              "," + (has_value(states[k], true) ? number("%.17g", run.grid_cdf_saddle[k].value) : "") +
              "," + state_name(states[k]) + "\n";
    }
  }
  return text;
}

// Later elements cover earlier ones in SVG, so the order matters: grid lines, frame, levels and
// end points first, then the curves, then the legend's white box. One axes value serves the
// curves, markers and bars, which keeps them aligned.
std::string plot_svg(const scripted_data& data, const test_outcome& outcome) {
  const run_context& run = outcome.run;
  const std::string source = std::filesystem::path(data.source).filename().string();
  std::string svg = text_at(plot_left, 26,
                            "wlrci, test " + run.test_code + ": " + source + " (" + std::to_string(data.n) +
                                " records, " + std::to_string(data.n1) + " in group 1)",
                            " font-size=\"17\" font-weight=\"bold\"");
  const std::vector<grid_state> states = grid_states(outcome);
  // shown_axes needs this guard: an empty grid would wrap states.size() - 1, and a single point
  // would make u_min equal u_max, a division by zero in x_of_u.
  if (outcome.end != search_end::interval || states.size() < 2) {
    svg += text_at(plot_left, 60, "No grid to draw: " + test_summary(outcome));
    return page(100, svg);
  }
  svg += text_at(plot_left, 46,
                 "Normal and saddlepoint distribution functions of the score sum against the effect");

  const axes a = shown_axes(run, states);

  // Ticks and grid lines.
  for (int i = 0; i <= 5; ++i) {
    const double p = i / 5.0, y = axes::y(p);
    svg += line_at(plot_left, y, plot_right, y, "stroke=\"#e4e4e4\"");
    svg += line_at(plot_left - 5, y, plot_left, y, "stroke=\"black\"");
    svg += text_at(plot_left - 8, y + 4, number("%.1f", p), " text-anchor=\"end\"");
  }
  for (double effect : effect_ticks(a.u_min, a.u_max)) {
    const double x = a.x_of_u(std::log1p(effect / 100.0));
    svg += line_at(x, plot_top, x, plot_bottom, "stroke=\"#e4e4e4\"");
    svg += line_at(x, plot_bottom, x, plot_bottom + 5, "stroke=\"black\"");
    svg += text_at(x, plot_bottom + 20, number("%.6g", effect), " text-anchor=\"middle\"");
  }
  svg += "<rect x=\"" + number("%.0f", plot_left) + "\" y=\"" + number("%.0f", plot_top) + "\" width=\"" +
         number("%.0f", plot_right - plot_left) + "\" height=\"" + number("%.0f", plot_bottom - plot_top) +
         "\" fill=\"none\" stroke=\"black\"/>\n";
  svg += text_at((plot_left + plot_right) / 2, plot_bottom + 42,
                 "effect in percent, (exp(-shift) - 1) x 100, on a log scale of 1 + effect/100",
                 " text-anchor=\"middle\"");
  svg += text_at(22, (plot_top + plot_bottom) / 2, "distribution function",
                 (" text-anchor=\"middle\" transform=\"rotate(-90 22 " +
                  number("%.1f", (plot_top + plot_bottom) / 2) + ")\"")
                     .c_str());

  // The two levels.
  for (const double level : {0.025, 0.975}) {
    const double y = axes::y(level);
    svg += line_at(plot_left, y, plot_right, y, "stroke=\"#555555\" stroke-dasharray=\"6 4\"");
    svg += text_at(plot_right + 6, y + 4, number("%.3f", level));
  }

  // The conservative end points, marked across the frame.
  for (const interval_row& row : interval_rows(run)) {
    if (!row.conservative) continue;
    for (const auto& shift : {row.shift1, row.shift2}) {
      if (!shift) continue;
      const double x = a.x(*shift);
      svg += line_at(x, plot_top, x, plot_bottom,
                     ("stroke=\"" + std::string(row.saddle ? saddle_colour : normal_colour) +
                      "\" stroke-dasharray=\"2 3\"")
                         .c_str());
    }
  }

  svg += curve_path(run, states, a, false);
  svg += curve_path(run, states, a, true);

  // Legend in the upper right: there the effect is large and both functions are near 0.
  const double lx = plot_right - 250, ly = plot_top + 14;
  svg += "<rect x=\"" + number("%.0f", lx - 10) + "\" y=\"" + number("%.0f", ly - 8) +
         "\" width=\"250\" height=\"50\" fill=\"white\" stroke=\"#999999\"/>\n";
  svg += line_at(lx, ly + 4, lx + 30, ly + 4,
                 ("stroke=\"" + std::string(normal_colour) + "\" stroke-width=\"2\"").c_str());
  svg += text_at(lx + 38, ly + 8, "normal approximation");
  svg += line_at(lx, ly + 26, lx + 30, ly + 26,
                 ("stroke=\"" + std::string(saddle_colour) + "\" stroke-width=\"2\"").c_str());
  svg += text_at(lx + 38, ly + 30, "saddlepoint approximation");

  svg += interval_strip(outcome, a);
  // Leaves room for four rows: 492 + 4 x 34 = 628, or 648 with a note. A fifth row's label would
  // fall on the note's line.
  double height = strip_top + 4 * strip_row;
  const std::string note = notes(outcome, a);
  if (!note.empty()) {
    svg += text_at(plot_left, height, note);
    height += 20;
  }
  return page(height, svg);
}
