// The pieces both pictures (the distribution functions, --plot, and the
// Kaplan-Meier model check, --km-plot) are written with: numbers in SVG, text,
// lines, a title broken into lines that fit the page, and the page itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// x printed with a printf format; a zero prints without its sign ("-0" never shows).
std::string number(const char* format, double x);
std::string text_at(double x, double y, std::string_view text, const char* extra = "");
std::string line_at(double x1, double y1, double x2, double y2, const std::string& style);
// An SVG page of the given size, white, in the pictures' font.
std::string page(double width, double height, const std::string& body);

// A plot's box on the page, and a tick on one of its axes: the position on
// the page and the label.
struct plot_box {
  double left, right, top, bottom;
};
struct axis_tick {
  double at;
  std::string label;
};
// The plot's frame: a light grid line and a tick at each tick of either axis
// (labels left of the box and below it), the box, and the axes' names (the
// vertical one turned, left of the labels).
std::string plot_frame(const plot_box& box, const std::vector<axis_tick>& x_ticks,
                       const std::vector<axis_tick>& y_ticks, std::string_view x_name, std::string_view y_name);

// Text broken at blanks into lines of at most `width` characters (a word longer
// than that is cut where the line is full): a long title stays on the page.
std::vector<std::string> wrapped_lines(std::string_view text, size_t width);

// A page's title at (x, 26), bold, in as many lines as it needs (about 72
// characters fit across a page 960 wide); `extra` is set to the height of the
// lines after the first, by which the rest of the page moves down.
std::string title_block(std::string_view title, double x, double& extra);
// The rest of a page, moved down by `by` below a title of several lines.
std::string shifted_down(double by, const std::string& svg);

// Text for XML: & < > " ' escaped; bytes outside printable ASCII become '?'.
std::string xml_text(std::string_view text);
