// The picture is hand-written SVG, as --plot's: a frame with ticks, one step
// function per curve (S from 1 at time 0, dropping at each event time, a short
// upright mark at each censoring), a legend and the lines that say which
// estimate scaled the treated times. The curves are the library's Kaplan-Meier
// estimates of each group, pooled over strata where there are strata.
#include "cli/km_plot.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "cli/output_formats.h"
#include "cli/svg_parts.h"

namespace {

// Page layout, in SVG user units.
constexpr double page_width = 960, plot_left = 80, plot_right = 900, plot_top = 82, plot_bottom = 442;
constexpr const char* control_colour = "#1f5fa8";
constexpr const char* treated_colour = "#d2461e";
constexpr const char* observed_colour = "#8a8a8a";

// Maps data to SVG units: time 0 to t_max runs from x 80 to 900. SVG's y grows downward, so
// survival is subtracted from the bottom edge: y(1) is 82 and y(0) is 442. t_max must be above 0,
// since x divides by it.
struct frame {
  double t_max = 1;
  double x(double t) const { return plot_left + t / t_max * (plot_right - plot_left); }
  static double y(double s) { return plot_bottom - s * (plot_bottom - plot_top); }
};

// Times 1, 2 or 5 times a power of ten apart, from 0 to t_max: at most 11 ticks, 0 included.
std::vector<double> time_ticks(double t_max) {
  // Needs t_max above 0 for the logarithm. t_max / magnitude then lies from 10 to just under 100,
  // so a factor of 10 is enough to end the search. With t_max 37 the magnitude is 1; steps 1 and 2
  // give 37 and 18.5 intervals, step 5 gives 7.4, so the ticks are 0, 5, ... 35.
  const double magnitude = std::pow(10.0, std::floor(std::log10(t_max / 10.0)));
  double step = magnitude;
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * magnitude;
    if (t_max / step <= 10.0) break;
  }
  std::vector<double> ticks;
  // The small tolerance keeps a last tick that rounding puts just above t_max, as 6 * 0.05 does
  // for 0.3. Multiplying a counter, not adding steps up, keeps the error from growing.
  for (double k = 0; k * step <= t_max * (1 + 1e-12); k += 1.0) ticks.push_back(k * step);
  return ticks;
}

// One group's records, its times divided by `ratio`.
wlrci::survival_curve group_curve(const wlrci::observations& data, double group, double ratio) {
  std::vector<double> time, status;
  for (size_t i = 0; i < data.time.size(); ++i) {
    // Groups are matched exactly, as 0.0 or 1.0. The stratum is not looked at, which is what pools
    // the strata.
    if (data.group[i] != group) continue;
    time.push_back(data.time[i] / ratio);
    status.push_back(data.status[i]);
  }
  return wlrci::kaplan_meier(time, status);
}

// Draws the curve as one path and its censoring marks as a second, so that a dashed curve style
// does not break up the marks.
std::string step_path(const wlrci::survival_curve& c, const frame& f, const char* id, const char* colour,
                      const char* style) {
  std::string d = "M";
  d += number("%.2f", f.x(0)) + " " + number("%.2f", frame::y(1));
  double s = 1;
  std::string marks;
  for (size_t j = 0; j < c.time.size(); ++j) {
    const double x = f.x(c.time[j]);
    if (c.events[j] > 0) {
      // Two points make a step: along at the old survival, then straight down to the new one. A
      // first drop to 0.8 goes from y 82 to y 154.
      d += " L" + number("%.2f", x) + " " + number("%.2f", frame::y(s));
      s = c.survival[j];
      d += " L" + number("%.2f", x) + " " + number("%.2f", frame::y(s));
    }
    // Comes after the drop, so a censoring tied with an event is marked on the lower level. The
    // mark starts 5 units above the curve and runs 10 down, centring it.
    if (c.censored[j] > 0) marks += " M" + number("%.2f", x) + " " + number("%.2f", frame::y(s) - 5) + " v10";
  }
  // Carries the curve level to the last time, which may hold only censorings.
  if (!c.time.empty()) d += " L" + number("%.2f", f.x(c.time.back())) + " " + number("%.2f", frame::y(s));
  std::string svg = "<path id=\"" + std::string(id) + "\" d=\"" + d + "\" fill=\"none\" stroke=\"" + colour +
                    "\" " + style + "/>\n";
  if (!marks.empty()) {
    svg += "<path id=\"" + std::string(id) + "-censored\" d=\"" + marks.substr(1) + "\" stroke=\"" + colour +
           "\" stroke-width=\"1.5\"/>\n";
  }
  return svg;
}

}  // namespace

std::string km_plot_svg(const scripted_data& data, const test_outcome& outcome, wlrci::method which) {
  const wlrci::result& r = outcome.result;
  const wlrci::method_result& m = r.methods[static_cast<int>(which)];
  const std::string name = wlrci::method_name(which);
  const std::string source = std::filesystem::path(data.source).filename().string();
  const std::string title = "wlrci, test " + r.test + ": " + source +
                            (data.by_value.empty() ? "" : ", " + data.by_value) + " (" + data_set_text(data) + ")";

  // The estimate's time ratio, or the reason there is none.
  const bool scaled = m.computed && m.estimate.found;
  // A shift of -0.2231 gives a ratio of 1.25, so a treated time of 10 is drawn at 8. Without an
  // estimate, 1 leaves the times as they are.
  const double ratio = scaled ? std::exp(-m.estimate.shift) : 1.0;
  std::string scale_line;
  if (scaled) {
    scale_line = "Treated times divided by " + number("%.4g", ratio) + ", the time ratio of the " + r.test + " " +
                 name + " estimate (effect " + number("%+.5f", m.estimate.percent) + " %; ratio = 1 + effect/100)";
  } else {
    scale_line = "No " + r.test + " " + name + " estimate (" +
                 (!m.computed ? (m.refusal.ok() ? std::string("not computed") : m.refusal.message) : m.estimate.reason) +
                 "): the treated curve as observed only";
  }

  const wlrci::survival_curve control = group_curve(data.observations, 0.0, 1.0);
  const wlrci::survival_curve treated = group_curve(data.observations, 1.0, 1.0);
  const wlrci::survival_curve moved = group_curve(data.observations, 1.0, ratio);
  frame f;
  // Starts from 0, not the default 1, so that data with short times still fill the axis. The
  // scaled curve counts too: a ratio below 1 stretches it past the observed times.
  f.t_max = 0;
  for (const wlrci::survival_curve* c : {&control, &treated, &moved}) {
    if (!c->time.empty()) f.t_max = std::max(f.t_max, c->time.back());
  }
  // When every time is 0, this keeps the axis and tick calculations from dividing by 0 or taking
  // its logarithm.
  if (!(f.t_max > 0)) f.t_max = 1;

  double extra = 0;
  const std::string heading = title_block(title, plot_left, extra);

  std::string body;
  body += text_at(plot_left, 46, "Kaplan-Meier curves: does one time ratio carry the control curve onto the treated?");
  body += text_at(plot_left, 64, scale_line);
  std::vector<axis_tick> survival_ticks, time_marks;
  for (int i = 0; i <= 5; ++i) survival_ticks.push_back({frame::y(i / 5.0), number("%.1f", i / 5.0)});
  for (const double t : time_ticks(f.t_max)) time_marks.push_back({f.x(t), number("%.6g", t)});
  body += plot_frame({plot_left, plot_right, plot_top, plot_bottom}, time_marks, survival_ticks,
                     "time (the treated times divided by the ratio)", "survival (Kaplan-Meier)");

  // SVG paints in document order, so the observed curve lies beneath the two being compared, and
  // the legend's white box covers whatever runs behind it.
  body += step_path(treated, f, "km-treated", observed_colour, "stroke-width=\"1.5\" stroke-dasharray=\"6 4\"");
  body += step_path(control, f, "km-control", control_colour, "stroke-width=\"2\"");
  if (scaled) body += step_path(moved, f, "km-treated-scaled", treated_colour, "stroke-width=\"2\"");

  // Legend in the upper right: survival curves fall to the right, so it is empty there.
  struct entry {
    const char* colour;
    const char* style;
    std::string label;
  };
  std::vector<entry> entries = {{control_colour, "stroke-width=\"2\"", "group 0 (control)"}};
  if (scaled) entries.push_back({treated_colour, "stroke-width=\"2\"", "group 1 (treated), times / " + number("%.4g", ratio)});
  entries.push_back({observed_colour, "stroke-width=\"1.5\" stroke-dasharray=\"6 4\"", "group 1 (treated), as observed"});
  const double lx = plot_right - 300, ly = plot_top + 14;
  body += "<rect x=\"" + number("%.0f", lx - 10) + "\" y=\"" + number("%.0f", ly - 8) + "\" width=\"300\" height=\"" +
          number("%.0f", 22.0 * static_cast<double>(entries.size()) + 6) + "\" fill=\"white\" stroke=\"#999999\"/>\n";
  double row = ly + 4;
  for (const entry& e : entries) {
    body += line_at(lx, row, lx + 30, row, "stroke=\"" + std::string(e.colour) + "\" " + e.style);
    body += text_at(lx + 38, row + 4, e.label);
    row += 22;
  }

  // The strata line, if there is one, has its baseline at this height, and the page then grows by
  // 20 to hold it.
  double height = plot_bottom + 70;
  if (!data.stratum_labels.empty()) {
    body += text_at(plot_left, height,
                    "Each curve pools the " + std::to_string(data.stratum_labels.size()) +
                        " strata; the estimate is the stratified comparison's.");
    height += 20;
  }
  // The body is laid out as if the heading needed no additional room; moving it down and
  // lengthening the page by the same extra keeps the two in step.
  return page(page_width, height + extra, heading + shifted_down(extra, body));
}
