// The tables for people: each interval as a row of time ratios exp(-shift) (five
// significant digits, "open" for an open end, "n/a" where there is no value), the
// distribution function beside each end, and the random relabellings beside
// each method's own value at its regular ends and its estimate, "*" where they
// differ by more than four standard errors. Columns are padded to their widest
// entry.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "wlrci.h"

namespace wlrci {

namespace {

bool has_grid(const result& r) { return r.methods[static_cast<int>(method::normal)].computed; }

std::optional<double> side_ratio(const interval_side& side) {
  if (!side.has_end()) return std::nullopt;
  return std::exp(-side.shift);
}

std::string table_side(const interval_side& side) {
  return side.kind == side_kind::open ? "open" : table_ratio(side_ratio(side));
}

std::optional<double> estimate_ratio(const method_result& m) {
  return m.estimate.found ? std::optional<double>(std::exp(-m.estimate.shift)) : std::nullopt;
}

std::optional<double> check_number(const check_value& c, double x) {
  return c.done ? std::optional<double>(x) : std::nullopt;
}

// The heading row and, for each result, its rows, with the label column in front
// where there is a label heading.
template <typename Rows>
std::vector<std::vector<std::string>> labelled_rows(std::vector<std::string> heading,
                                                    const std::vector<const result*>& results,
                                                    const std::string& label_heading,
                                                    const std::vector<std::string>& labels, Rows rows_of) {
  const bool labelled = !label_heading.empty();
  if (labelled) heading.insert(heading.begin(), label_heading);
  std::vector<std::vector<std::string>> rows = {heading};
  for (size_t i = 0; i < results.size(); ++i) {
    for (std::vector<std::string>& row : rows_of(*results[i])) {
      if (labelled) row.insert(row.begin(), labels[i]);
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// The reported methods with the interval to read first on top.
std::vector<const method_result*> table_methods(const result& r) {
  std::vector<const method_result*> methods = reported_methods(r);
  if (r.first.interval) {
    const method_result* first = &r.methods[static_cast<int>(*r.first.interval)];
    std::stable_partition(methods.begin(), methods.end(), [first](const method_result* m) { return m == first; });
  }
  return methods;
}

}  // namespace

std::vector<std::vector<std::string>> interval_table_rows(const result& r) {
  std::vector<std::vector<std::string>> rows;
  if (!has_grid(r)) return rows;
  for (const method_result* m : table_methods(r)) {
    if (!m->computed) continue;
    for (const result_row& row : result_rows(r)) {
      if (row.method != m) continue;
      const interval& i = row.bounds();
      const point_estimate& e = row.estimate();
      rows.push_back({r.test, method_name(m->which), interval_kind_name(row.kind), table_side(i.from),
                      table_probability(i.from.cdf), table_side(i.to), table_probability(i.to.cdf),
                      table_ratio(e.found ? std::optional<double>(std::exp(-e.shift)) : std::nullopt)});
    }
  }
  return rows;
}

std::vector<std::vector<std::string>> check_table_rows(const result& r) {
  std::vector<std::vector<std::string>> rows;
  for (const method_result* m : table_methods(r)) {
    if (!m->computed) continue;
    const interval_side& from = m->regular.from;
    const interval_side& to = m->regular.to;
    const struct {
      const char* point;
      bool open;
      std::optional<double> ratio, cdf;
      const check_value& check;
    } points[] = {{"from", from.kind == side_kind::open, side_ratio(from), from.cdf, from.check},
                  {"to", to.kind == side_kind::open, side_ratio(to), to.cdf, to.check},
                  {"estimate", false, estimate_ratio(*m), m->estimate.check.method_cdf, m->estimate.check}};
    for (const auto& p : points) {
      if (!p.check.done) continue;
      rows.push_back({r.test, method_name(m->which), p.point, p.open ? "open" : table_ratio(p.ratio),
                      p.cdf ? table_number(p.cdf) : "", table_number(check_number(p.check, p.check.cdf)),
                      table_number(check_number(p.check, p.check.se)), p.check.flagged ? "*" : ""});
    }
  }
  return rows;
}

// The columns a cell takes on a terminal: one per UTF-8 character (a label is
// escaped by its front end first, so that each character is printable).
size_t cell_width(const std::string& cell) {
  size_t width = 0;
  for (const char c : cell) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

const char* const time_ratio_line =
    "Time ratio R: treated times are R times the control times ((R - 1) x 100 %).";

const char* const interval_table_preface =
    "Time ratio R: treated times are R times the control times ((R - 1) x 100 %).\n\n";
const char* const check_table_preface =
    "Random relabellings at the regular intervals' ends and the estimates (mid-p\n"
    "value and its standard error; * where it differs from the method's by more than\n"
    "four standard errors, or puts an end on the wrong side of its level by more\n"
    "than one):\n\n";

std::vector<std::string> interval_table_heading() {
  return {"test", "method", "interval", "from", "CDF", "to", "CDF", "estimate"};
}
std::vector<std::string> check_table_heading() {
  return {"test", "method", "point", "time ratio", "CDF", "relabelled", "se", ""};
}

std::string aligned_row(const std::vector<std::string>& row, const std::vector<size_t>& widths,
                        size_t text_columns) {
  std::string line;
  for (size_t c = 0; c < row.size(); ++c) {
    const std::string pad(widths[c] - cell_width(row[c]), ' ');
    if (c > 0) line += "  ";
    line += c < text_columns ? row[c] + pad : pad + row[c];
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

std::string aligned_text(const std::vector<std::vector<std::string>>& rows, size_t text_columns) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], cell_width(row[c]));
  }
  std::string text;
  for (const auto& row : rows) text += aligned_row(row, widths, text_columns);
  return text;
}

std::string interval_table_text(const std::vector<const result*>& results, const std::string& label_heading,
                                const std::vector<std::string>& labels) {
  const auto rows = labelled_rows(interval_table_heading(), results, label_heading, labels, interval_table_rows);
  if (rows.size() == 1) return {};
  return interval_table_preface + aligned_text(rows, label_heading.empty() ? 3 : 4);
}

std::string check_table_text(const std::vector<const result*>& results, const std::string& label_heading,
                             const std::vector<std::string>& labels) {
  const auto rows = labelled_rows(check_table_heading(), results, label_heading, labels, check_table_rows);
  if (rows.size() == 1) return {};
  return check_table_preface + aligned_text(rows, label_heading.empty() ? 3 : 4);
}

namespace {
// Characters a terminal shows for text: UTF-8's bytes less its continuation bytes.
size_t shown_width(std::string_view text) {
  size_t width = 0;
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}
}  // namespace

std::vector<std::string> folded_lines(const std::string& line, size_t width) {
  const std::string indent = "  ";
  std::vector<std::string> out;
  std::string rest = line;
  while (shown_width(rest) > width) {
    // The last blank at which the part before it fits, or else the first
    // (past a folded line's indent).
    const size_t from = out.empty() ? 0 : indent.size();
    size_t cut = std::string::npos;
    for (size_t at = rest.find(' ', from); at != std::string::npos; at = rest.find(' ', at + 1)) {
      if (cut != std::string::npos && shown_width(std::string_view(rest).substr(0, at)) > width) break;
      cut = at;
    }
    if (cut == std::string::npos) break;
    const size_t next = rest.find_first_not_of(' ', cut);
    if (next == std::string::npos) break;  // only blanks follow
    out.push_back(rest.substr(0, cut));
    rest = indent + rest.substr(next);
  }
  out.push_back(std::move(rest));
  return out;
}

}  // namespace wlrci
