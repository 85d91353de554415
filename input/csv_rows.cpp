// The text goes to libcsv one line (up to and including its LF) at a time, the
// line end in a call of its own: the parser ends a row there only if the line
// does not continue a quoted field, and that is how a line is known to start a
// row, which a comment line must. Unquoted fields lose surrounding blanks (and
// tabs, when the delimiter is a comma).
#include "input/csv_rows.h"

#include <algorithm>

#include <csv.h>

namespace {

struct collector {
  std::vector<csv_row> rows;
  csv_row current;
  int64_t line = 0;  // the line being fed
  bool row_ended = false;
  const column_choice* choose = nullptr;
  bool chosen = false;          // the header is read and the columns chosen
  std::vector<size_t> slot_of;  // with choose: each column's slot
  size_t slots = 0;
  bool too_wide = false;
  std::string failure;  // the choice's reason; parsing stops
};

void take_field(void* text, size_t length, void* data) {
  auto* c = static_cast<collector*>(data);
  const size_t column = c->current.field_count++;
  const char* start = text ? static_cast<const char*>(text) : "";
  if (c->rows.empty()) {
    // The header: every name, up to the widest header.
    if (column >= widest_header) {
      c->too_wide = true;
      return;
    }
    c->current.fields.emplace_back(start, length);
  } else if (!c->chosen) {
    c->current.fields.emplace_back(start, length);
  } else if (column < c->slot_of.size() && c->slot_of[column] != no_slot) {
    c->current.fields[c->slot_of[column]].assign(start, length);
  }
}

void end_row(int, void* data) {
  auto* c = static_cast<collector*>(data);
  const bool header = c->rows.empty();
  c->rows.push_back(std::move(c->current));
  c->current = csv_row{};
  c->current.line = c->line;
  c->row_ended = true;
  if (header && c->choose != nullptr && *c->choose && !c->too_wide) {
    std::vector<size_t> slots;
    std::string reason;
    if (!(*c->choose)(c->rows.front().fields, slots, reason)) {
      c->failure = reason.empty() ? "the header is refused" : reason;
      return;
    }
    c->slot_of = std::move(slots);
    for (const size_t slot : c->slot_of) {
      if (slot != no_slot) c->slots = std::max(c->slots, slot + 1);
    }
    c->chosen = true;
  }
  if (c->chosen) c->current.fields.resize(c->slots);
}

int comma_space(unsigned char c) { return c == ' ' || c == '\t'; }
int tab_space(unsigned char c) { return c == ' '; }

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The parser, freed on every way out.
struct parser {
  csv_parser p{};
  bool ready = false;
  ~parser() {
    if (ready) csv_free(&p);
  }
};

}  // namespace

char choose_delimiter(std::string_view text, delimiter_choice choice) {
  if (choice == delimiter_choice::comma) return ',';
  if (choice == delimiter_choice::tab) return '\t';
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (is_blank(line) || line[0] == '#') continue;
    size_t tabs = 0, commas = 0;
    for (const char c : line) {
      tabs += c == '\t';
      commas += c == ',';
    }
    return tabs > commas ? '\t' : ',';
  }
  return ',';
}

bool split_rows(std::string_view text, delimiter_choice choice, csv_rows& out, std::string& reason,
                const column_choice& choose) {
  out = csv_rows{};
  out.delimiter = choose_delimiter(text, choice);
  parser csv;
  if (csv_init(&csv.p, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    reason = "the CSV parser could not be set up";
    return false;
  }
  csv.ready = true;
  csv_set_delim(&csv.p, static_cast<unsigned char>(out.delimiter));
  csv_set_space_func(&csv.p, out.delimiter == '\t' ? tab_space : comma_space);

  collector c;
  c.choose = &choose;
  bool at_row_start = true;
  size_t at = 0;
  while (at < text.size()) {
    ++c.line;
    size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(at, end - at);
    at = end;
    size_t body = line.size();
    while (body > 0 && (line[body - 1] == '\n' || line[body - 1] == '\r')) --body;
    // Blank lines between rows are skipped too, so that a line of blanks is no row.
    if (at_row_start && (line[0] == '#' || is_blank(line.substr(0, body)))) continue;
    if (at_row_start) c.current.line = c.line;
    c.row_ended = false;
    const auto failed = [&](size_t done, size_t wanted) {
      if (done == wanted) return false;
      reason = "line " + std::to_string(c.line) +
               ": the quoting is malformed (a quote inside an unquoted field, or text after a "
               "closing quote)";
      return true;
    };
    if (failed(csv_parse(&csv.p, line.data(), body, take_field, end_row, &c), body)) return false;
    c.row_ended = false;
    const size_t ending = line.size() - body;
    if (failed(csv_parse(&csv.p, line.data() + body, ending, take_field, end_row, &c), ending)) return false;
    if (c.too_wide) {
      reason = "line " + std::to_string(c.rows.empty() ? c.current.line : c.rows.front().line) +
               ": the header has more than " + std::to_string(widest_header) + " columns, the most read";
      return false;
    }
    if (!c.failure.empty()) {
      reason = c.failure;
      return false;
    }
    at_row_start = c.row_ended;
  }
  if (csv_fini(&csv.p, take_field, end_row, &c) != 0) {
    reason = "the file ends inside a quoted field that starts on line " + std::to_string(c.current.line);
    return false;
  }
  if (c.too_wide || !c.failure.empty()) {
    reason = c.too_wide ? "line " + std::to_string(c.rows.empty() ? c.current.line : c.rows.front().line) +
                              ": the header has more than " + std::to_string(widest_header) + " columns, the most read"
                        : c.failure;
    return false;
  }
  out.rows = std::move(c.rows);
  return true;
}
