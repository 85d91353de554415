// The picture is hand-written SVG: a frame with ticks, one curve per method as
// one path each (broken where a value is unavailable), dashed levels at 0.025 and
// 0.975, each estimate marked on its curve, and below the frame one bar per
// interval on the same effect axis; an open end runs to the frame's edge as an arrow.
#include "cli/curve_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/output_formats.h"
#include "cli/svg_parts.h"

namespace {

// A value of the grid as CSV: every digit, so that it reads back as the same
// double (the sign of a zero included).
std::string csv_number(double x) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", x);
  return buffer;
}

// Page layout, in SVG user units.
constexpr double page_width = 960, plot_left = 80, plot_right = 900, plot_top = 62, plot_bottom = 402;
constexpr double strip_top = 492, strip_row = 34;
constexpr const char* method_colours[] = {"#1f5fa8", "#d2461e", "#2a8a3a"};
constexpr const char* method_titles[] = {"Normal", "Saddlepoint", "Exact"};

struct axes {
  size_t first = 0, last = 0;   // the grid points shown
  double u_min = 0, u_max = 1;  // u = -shift = log(1 + effect/100)
  double x(double shift) const { return x_of_u(-shift); }
  double x_of_u(double u) const { return plot_left + (u - u_min) / (u_max - u_min) * (plot_right - plot_left); }
  static double y(double p) { return plot_bottom - p * (plot_bottom - plot_top); }
};

// Between two change points (shifts where a treated shifted log time meets a
// control log time) the order of the sample, and with it every value, is the
// same: the functions are step functions on the grid. Point k ends a run of
// equal points (every value and its availability the same, bit for bit) on its
// left or its right, or is the grid's first or last: the points kept, which
// give each step's first and last grid shift and so the whole function.
bool same_point(const wlrci::curve_point& a, const wlrci::curve_point& b) {
  if (a.kind != b.kind) return false;
  for (size_t m = 0; m < a.cdf.size(); ++m) {
    const wlrci::value& x = a.cdf[m];
    const wlrci::value& y = b.cdf[m];
    if (x.why != y.why) return false;
    if (x.available() && std::memcmp(&x.cdf, &y.cdf, sizeof x.cdf) != 0) return false;
  }
  return true;
}

bool run_end(const std::vector<wlrci::curve_point>& curve, size_t k) {
  return k == 0 || k + 1 == curve.size() || !same_point(curve[k], curve[k - 1]) ||
         !same_point(curve[k], curve[k + 1]);
}

// Where a function is strictly between these, the grid is worth showing.
constexpr double flat_below = 0.001, flat_above = 0.999;

// The finite interval ends and estimates of every method, as shifts.
std::vector<double> marked_shifts(const wlrci::result& result) {
  std::vector<double> shifts;
  for (const wlrci::method_result* m : reported_methods(result)) {
    if (!m->computed) continue;
    for (const wlrci::interval* i : {&m->conservative, &m->regular}) {
      for (const wlrci::interval_side* side : {&i->from, &i->to}) {
        if (side->kind == wlrci::side_kind::crossing) shifts.push_back(side->shift);
      }
    }
    if (m->estimate.found) shifts.push_back(m->estimate.shift);
  }
  return shifts;
}

// The grid points where a function rises (between flat_below and flat_above) or
// an interval ends, widened by a fifth of their span on each side: a large
// sample's functions rise within a small part of the bracket.
axes shown_axes(const wlrci::result& result) {
  const std::vector<wlrci::curve_point>& curve = result.curve;
  size_t lo = curve.size(), hi = 0;
  auto take = [&](size_t k) {
    lo = std::min(lo, k);
    hi = std::max(hi, k);
  };
  for (size_t k = 0; k < curve.size(); ++k) {
    for (const wlrci::value& v : curve[k].cdf) {
      if (v.available() && v.cdf > flat_below && v.cdf < flat_above) take(k);
    }
  }
  for (const double shift : marked_shifts(result)) {
    for (size_t k = 0; k < curve.size(); ++k) {
      if (curve[k].shift >= shift) {
        take(k);
        break;
      }
    }
  }
  axes a;
  a.first = 0;
  a.last = curve.size() - 1;
  if (lo < hi) {
    const size_t pad = (hi - lo) / 5 + 1;
    a.first = lo > pad ? lo - pad : 0;
    a.last = std::min(curve.size() - 1, hi + pad);
  }
  a.u_min = -curve[a.last].shift;
  a.u_max = -curve[a.first].shift;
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
    for (int every = 1; ticks.size() > 12; ++every) ticks = power_ticks(u_min, u_max, {1}, every);
    return ticks;
  }
  const double low = std::expm1(u_min) * 100.0, high = std::expm1(u_max) * 100.0;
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

std::string stroke(int m, const char* rest = "") {
  return "stroke=\"" + std::string(method_colours[m]) + "\" " + rest;
}

// The curves' lines, told apart where they lie on each other: the saddlepoint
// broad and pale under the exact one, which is dashed, and the normal thin.
std::string curve_stroke(int m) {
  static const char* const styles[] = {"stroke-width=\"2\"", "stroke-width=\"5\" stroke-opacity=\"0.5\"",
                                       "stroke-width=\"2\" stroke-dasharray=\"8 4\""};
  return stroke(m, styles[m]);
}

// One path per curve; at most about 4000 points are drawn, only the ends of
// the steps among them, but every point next to a gap is kept so that the
// gaps show where they are.
std::string curve_path(const wlrci::result& result, const axes& a, int m) {
  const std::vector<wlrci::curve_point>& curve = result.curve;
  const size_t stride = std::max<size_t>(1, (a.last - a.first + 1) / 4000);
  std::string d;
  bool open = false;
  for (size_t k = a.first; k <= a.last; ++k) {
    if (!curve[k].cdf[m].available()) {
      open = false;
      continue;
    }
    const bool boundary = !open || k == a.last || !curve[k + 1].cdf[m].available();
    // A point inside a step lies on the line between the step's ends: the
    // same picture without it.
    if (!boundary && (k % stride != 0 || !run_end(curve, k))) continue;
    d += open ? 'L' : 'M';
    d += number("%.2f", a.x(curve[k].shift));
    d += ' ';
    d += number("%.2f", axes::y(curve[k].cdf[m].cdf));
    d += ' ';
    open = true;
  }
  if (!d.empty()) d.pop_back();
  static const char* const ids[] = {"normal-cdf", "saddle-cdf", "exact-cdf"};
  return "<path id=\"" + std::string(ids[m]) + "\" d=\"" + d + "\" fill=\"none\" " +
         curve_stroke(m) + " stroke-linejoin=\"round\"/>\n";
}

// An arrow head at x pointing left or right.
std::string arrow_at(double x, double y, bool right, int m) {
  const double back = right ? x - 9 : x + 9;
  return "<path d=\"M" + number("%.2f", back) + " " + number("%.2f", y - 6) + " L" + number("%.2f", x) + " " +
         number("%.2f", y) + " L" + number("%.2f", back) + " " + number("%.2f", y + 6) + " Z\" fill=\"" +
         method_colours[m] + "\"/>\n";
}

std::string side_label(const wlrci::interval_side& side) {
  switch (side.kind) {
    case wlrci::side_kind::crossing: return number("%.5f", side.percent) + " %";
    case wlrci::side_kind::open: return side.percent < 0 ? "-100 % (open)" : "infinity (open)";
    case wlrci::side_kind::not_found: return "not found";
    case wlrci::side_kind::not_determined: return "not determined";
  }
  return "";
}

std::string interval_strip(const wlrci::result& result, const axes& a, double& bottom) {
  std::string svg = text_at(plot_left, strip_top - 14, "Intervals on the effect axis above (percent)",
                            " font-weight=\"bold\"");
  double y = strip_top;
  for (const wlrci::method_result* m : reported_methods(result)) {
    if (!m->computed) continue;
    const int id = static_cast<int>(m->which);
    for (const bool conservative : {true, false}) {
      const wlrci::interval& i = conservative ? m->conservative : m->regular;
      std::string label = std::string(method_titles[id]) + (conservative ? " conservative: " : " regular: ") +
                          side_label(i.from) + " to " + side_label(i.to);
      if (i.from.has_end() && i.to.has_end()) {
        // Open ends run to the frame's edge: the from-side (-100 %) at the left.
        const bool from_open = i.from.kind == wlrci::side_kind::open;
        const bool to_open = i.to.kind == wlrci::side_kind::open;
        const double x1 = from_open ? plot_left : std::clamp(a.x(i.from.shift), plot_left, plot_right);
        const double x2 = to_open ? plot_right : std::clamp(a.x(i.to.shift), plot_left, plot_right);
        const std::string width = conservative ? "stroke-width=\"6\"" : "stroke-width=\"3\"";
        svg += line_at(std::min(x1, x2), y + 12, std::max(x1, x2), y + 12, stroke(id, width.c_str()));
        if (from_open) svg += arrow_at(plot_left - 4, y + 12, false, id);
        if (to_open) svg += arrow_at(plot_right + 4, y + 12, true, id);
      }
      svg += text_at(plot_left, y, label, (" fill=\"" + std::string(method_colours[id]) + "\"").c_str());
      y += strip_row;
    }
  }
  bottom = y;
  return svg;
}

std::string notes(const wlrci::result& result, const axes& a) {
  std::string text;
  if (a.first > 0 || a.last + 1 < result.curve.size()) text += "Shown: the part of the grid where the functions rise. ";
  const int64_t limits = result.methods[1].centre_shifts;
  if (limits > 0) {
    text += "t_hat near 0 at " + std::to_string(limits) + (limits == 1 ? " shift" : " shifts") +
            ": the saddlepoint curve takes the tail formula's expansion around the centre there. ";
  }
  const size_t edges = result.notices.size();
  if (edges > 0) {
    text += "The score sum is at an edge of its support at " + std::to_string(edges) +
            (edges == 1 ? " grid point" : " grid points") + ": the exact mid-p value there.";
  }
  return text;
}

}  // namespace

std::string curve_csv(const run_outputs& run) {
  const bool by = !run.by_column.empty();
  std::string text = by ? csv_field(wlrci::by_heading(run.by_column)) + "," : std::string();
  const std::vector<wlrci::curve_column>& columns = wlrci::curve_columns();
  for (size_t c = 0; c < columns.size(); ++c) text += std::string(columns[c].name) + (c + 1 < columns.size() ? "," : "\n");
  for (const set_outcome& set : run.sets) {
    const std::string lead = by ? csv_field(set.data->by_value) + "," : std::string();
    for (const test_outcome& outcome : set.outcomes) {
      const wlrci::result& r = outcome.result;
      // fh's name holds a comma: quoted, as the results' CSV quotes it.
      const std::string test = csv_field(r.test);
      const std::vector<wlrci::curve_point>& curve = r.curve;
      for (size_t k = 0; k < curve.size(); ++k) {
        if (!run_end(curve, k)) continue;
        const wlrci::curve_point& point = curve[k];
        auto field = [&](int m) { return point.cdf[m].available() ? csv_number(point.cdf[m].cdf) : std::string(); };
        text += lead + test + "," + csv_number(point.shift) + "," + csv_number(point.percent) + "," +
                field(0) + "," + field(1) + "," + field(2) + "," +
                wlrci::availability_name(point) + "\n";
      }
    }
  }
  return text;
}

std::string plot_svg(const scripted_data& data, const test_outcome& outcome) {
  const wlrci::result& r = outcome.result;
  const std::string source = std::filesystem::path(data.source).filename().string();
  const std::string title = "wlrci, test " + r.test + ": " + source +
                            (data.by_value.empty() ? "" : ", " + data.by_value) + " (" + data_set_text(data) + ")";
  double below_title = 0;
  const std::string heading = title_block(title, plot_left, below_title);
  std::string svg;
  if (r.curve.size() < 2) {
    svg += text_at(plot_left, 60, "No grid to draw: " + test_summary(outcome).front());
    return page(page_width, 100 + below_title, heading + shifted_down(below_title, svg));
  }
  const auto methods = reported_methods(r);
  svg += text_at(plot_left, 46,
                 std::string(r.methods[2].computed ? "Normal, saddlepoint and exact"
                                                                        : "Normal and saddlepoint") +
                     " distribution functions of the score sum against the effect");

  const axes a = shown_axes(r);

  // Ticks and grid lines.
  std::vector<axis_tick> cdf_ticks, effect_marks;
  for (int i = 0; i <= 5; ++i) cdf_ticks.push_back({axes::y(i / 5.0), number("%.1f", i / 5.0)});
  for (double effect : effect_ticks(a.u_min, a.u_max)) {
    effect_marks.push_back({a.x_of_u(std::log1p(effect / 100.0)), number("%.6g", effect)});
  }
  svg += plot_frame({plot_left, plot_right, plot_top, plot_bottom}, effect_marks, cdf_ticks,
                    "effect in percent, (exp(-shift) - 1) x 100, on a log scale of 1 + effect/100",
                    "distribution function");

  // No effect: the shift 0, where the p-value is read.
  if (a.u_min < 0 && a.u_max > 0) {
    svg += line_at(a.x_of_u(0), plot_top, a.x_of_u(0), plot_bottom, "id=\"no-effect\" stroke=\"#333333\"");
  }

  // The two levels and 0.5, where the estimates are.
  // The levels follow the confidence level and the alternative: (1 -+ L) / 2
  // two-sided, 1 - L (less) or L (greater) alone.
  std::vector<double> levels = {0.5};
  const double L = r.level;
  if (r.alternative != wlrci::alternative_kind::greater) {
    levels.push_back(r.alternative == wlrci::alternative_kind::two_sided ? (1.0 - L) / 2.0 : 1.0 - L);
  }
  if (r.alternative != wlrci::alternative_kind::less) {
    levels.push_back(r.alternative == wlrci::alternative_kind::two_sided ? (1.0 + L) / 2.0 : L);
  }
  for (const double level : levels) {
    const double y = axes::y(level);
    svg += line_at(plot_left, y, plot_right, y,
                   level == 0.5 ? "stroke=\"#999999\" stroke-dasharray=\"2 4\""
                                : "stroke=\"#555555\" stroke-dasharray=\"6 4\"");
    svg += text_at(plot_right + 6, y + 4, number(level == 0.5 ? "%.1f" : "%.3g", level));
  }

  // The conservative end points, marked across the frame.
  for (const wlrci::method_result* m : methods) {
    if (!m->computed) continue;
    for (const wlrci::interval_side* side : {&m->conservative.from, &m->conservative.to}) {
      if (side->kind != wlrci::side_kind::crossing) continue;
      const double x = a.x(side->shift);
      if (x < plot_left || x > plot_right) continue;
      svg += line_at(x, plot_top, x, plot_bottom, stroke(static_cast<int>(m->which), "stroke-dasharray=\"2 3\""));
    }
  }

  for (const wlrci::method_result* m : methods) {
    if (m->computed) svg += curve_path(r, a, static_cast<int>(m->which));
  }
  // Each estimate: a ring on the 0.5 level.
  for (const wlrci::method_result* m : methods) {
    if (!m->computed || !m->estimate.found) continue;
    const double x = a.x(m->estimate.shift);
    if (x < plot_left || x > plot_right) continue;
    svg += "<circle cx=\"" + number("%.2f", x) + "\" cy=\"" + number("%.2f", axes::y(0.5)) +
           "\" r=\"5\" fill=\"white\" " + stroke(static_cast<int>(m->which), "stroke-width=\"2\"") + "/>\n";
  }

  // Legend in the upper right: there the effect is large and the functions are near 0.
  const double lx = plot_right - 250, ly = plot_top + 14;
  const double legend_height = 22.0 * static_cast<double>(methods.size()) + 28;
  svg += "<rect x=\"" + number("%.0f", lx - 10) + "\" y=\"" + number("%.0f", ly - 8) +
         "\" width=\"250\" height=\"" + number("%.0f", legend_height) + "\" fill=\"white\" stroke=\"#999999\"/>\n";
  double row = ly + 4;
  for (const wlrci::method_result* m : methods) {
    if (!m->computed) continue;
    const int id = static_cast<int>(m->which);
    svg += line_at(lx, row, lx + 30, row, curve_stroke(id));
    svg += text_at(lx + 38, row + 4, std::string(id == 2 ? "exact permutation distribution"
                                                 : id == 1 ? "saddlepoint approximation"
                                                           : "normal approximation"));
    row += 22;
  }
  svg += "<circle cx=\"" + number("%.0f", lx + 15) + "\" cy=\"" + number("%.0f", row) +
         "\" r=\"5\" fill=\"white\" stroke=\"#555555\" stroke-width=\"2\"/>\n";
  svg += text_at(lx + 38, row + 4, "estimate (crossing of 0.5)");

  double height = 0;
  svg += interval_strip(r, a, height);
  const std::string note = notes(r, a);
  if (!note.empty()) {
    svg += text_at(plot_left, height, note);
    height += 20;
  }
  return page(page_width, height + below_title, heading + shifted_down(below_title, svg));
}
