// SVG text is written with printf formats in the C locale's notation; a value
// that rounds to zero is written as 0, since a tick labelled "-0" reads as a
// different number.
#include "cli/svg_parts.h"

#include <cstdio>
#include <cstring>

// The format must take exactly one double. The buffer bounds the text at 511 characters, and
// snprintf cuts off whatever is longer.
std::string number(const char* format, double x) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, x);
  // "-0", "-0.0", "-0.00": the sign of a zero.
  if (buffer[0] == '-' && std::strspn(buffer + 1, "0.") == std::strlen(buffer + 1)) {
    // With "%.1f", -0.04 prints as "-0.0"; everything after the sign is zeros and a point, so
    // "0.0" is returned. "-0.5" stops the scan at the 5 and keeps its sign.
    return std::string(buffer + 1);
  }
  return buffer;
}

// Only text is escaped. extra goes into the tag as it stands, so it must begin with a blank and
// hold finished attributes.
std::string text_at(double x, double y, std::string_view text, const char* extra) {
  return "<text x=\"" + number("%.1f", x) + "\" y=\"" + number("%.1f", y) + "\"" + extra + ">" +
         xml_text(text) + "</text>\n";
}

std::string line_at(double x1, double y1, double x2, double y2, const std::string& style) {
  return "<line x1=\"" + number("%.2f", x1) + "\" y1=\"" + number("%.2f", y1) + "\" x2=\"" +
         number("%.2f", x2) + "\" y2=\"" + number("%.2f", y2) + "\" " + style + "/>\n";
}

// The viewBox repeats the page size, so one unit in body is one pixel. body must already be SVG,
// since it is not escaped here.
std::string page(double width, double height, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         number("%.0f", width) + "\" height=\"" + number("%.0f", height) + "\" viewBox=\"0 0 " +
         number("%.0f", width) + " " + number("%.0f", height) +
         "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"13\">\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" +
         body + "</svg>\n";
}

// Ticks and box are in page coordinates, where y grows downwards. The box is drawn after the grid
// so that its outline covers the ends of the grid lines.
std::string plot_frame(const plot_box& box, const std::vector<axis_tick>& x_ticks,
                       const std::vector<axis_tick>& y_ticks, std::string_view x_name, std::string_view y_name) {
  std::string svg;
  for (const axis_tick& tick : y_ticks) {
    svg += line_at(box.left, tick.at, box.right, tick.at, "stroke=\"#e4e4e4\"");
    svg += line_at(box.left - 5, tick.at, box.left, tick.at, "stroke=\"black\"");
    svg += text_at(box.left - 8, tick.at + 4, tick.label, " text-anchor=\"end\"");
  }
  for (const axis_tick& tick : x_ticks) {
    svg += line_at(tick.at, box.top, tick.at, box.bottom, "stroke=\"#e4e4e4\"");
    svg += line_at(tick.at, box.bottom, tick.at, box.bottom + 5, "stroke=\"black\"");
    svg += text_at(tick.at, box.bottom + 20, tick.label, " text-anchor=\"middle\"");
  }
  svg += "<rect x=\"" + number("%.0f", box.left) + "\" y=\"" + number("%.0f", box.top) + "\" width=\"" +
         number("%.0f", box.right - box.left) + "\" height=\"" + number("%.0f", box.bottom - box.top) +
         "\" fill=\"none\" stroke=\"black\"/>\n";
  svg += text_at((box.left + box.right) / 2, box.bottom + 42, x_name, " text-anchor=\"middle\"");
  const double middle = (box.top + box.bottom) / 2;
  // The rotation centre is the text's own anchor (22, middle), so the name turns in place. The
  // temporary string behind c_str() lives until the call has returned.
  svg += text_at(22, middle, y_name,
                 (" text-anchor=\"middle\" transform=\"rotate(-90 22 " + number("%.1f", middle) + ")\"").c_str());
  return svg;
}

// width must be at least 1, or the cutting loop would never shorten the word. With width 5, "ab
// cdefghij" gives "ab", "cdefg" and "hij".
std::vector<std::string> wrapped_lines(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t blank = text.find(' ', at);
    std::string_view word = text.substr(at, blank == std::string_view::npos ? std::string_view::npos : blank - at);
    at = blank == std::string_view::npos ? text.size() : blank + 1;
    if (word.empty()) continue;
    // The 1 counts the blank that would join the word to the line.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    while (line.empty() && word.size() > width) {
      lines.emplace_back(word.substr(0, width));
      word.remove_prefix(width);
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  // Empty text still gives one empty line; title_block relies on this when it subtracts 1 from the
  // unsigned line count.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

// Lines are broken before text_at escapes them, so an entity such as &amp; counts as one character
// and is never split.
std::string title_block(std::string_view title, double x, double& extra) {
  constexpr size_t title_width = 72;
  constexpr double first_line = 26, title_line = 21;
  const std::vector<std::string> lines = wrapped_lines(title, title_width);
  std::string svg;
  for (size_t i = 0; i < lines.size(); ++i) {
    svg += text_at(x, first_line + title_line * static_cast<double>(i), lines[i],
                   " class=\"title\" font-size=\"17\" font-weight=\"bold\"");
  }
  // Two lines have baselines at 26 and 47, so extra is 21; a single line gives exactly 0, for
  // which shifted_down adds no group.
  extra = title_line * static_cast<double>(lines.size() - 1);
  return svg;
}

std::string shifted_down(double by, const std::string& svg) {
  if (by == 0) return svg;
  return "<g transform=\"translate(0 " + number("%.0f", by) + ")\">\n" + svg + "</g>\n";
}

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
