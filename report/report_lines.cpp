// List style: after the leading blank a line has room for 79 characters of
// items. A text goes on the line only if it is strictly shorter than the room
// left; otherwise the room's worth of its characters ends the line and the rest
// continues on a new line (one blank, room 79) by the same rule. Numbers are 15
// wide, 16 after another number on the same line.
#include "report/report_lines.h"

#include "report/report_numbers.h"

static constexpr char line_end[] = "\r\n";
static constexpr std::size_t list_room = 79;
static constexpr std::size_t number_width = 15;
static constexpr int fixed_width = 12;
static constexpr int interval_decimals = 5;
static constexpr int elapsed_decimals = 3;

list_item list_text(std::string_view text)
{
  return list_item{list_item::kind::text, std::string(text), 0.0f};
}

list_item list_number(float number)
{
  return list_item{list_item::kind::number, std::string(), number};
}

struct list_writer {
  std::string record = " ";
  std::size_t room = list_room;
  bool after_number = false;  // the last item on the current line is a number
};

static void begin_line(list_writer& out)
{
  out.record += line_end;
  out.record += ' ';
  out.room = list_room;
  out.after_number = false;
}

// A line filled to the last character by a split is ended only when something
// follows: a remainder of length 0 places nothing, so a text that exactly
// fills the room never leaves an empty continuation line behind.
static void place_text(list_writer& out, std::string_view text)
{
  while (!text.empty()) {
    if (out.room == 0) begin_line(out);
    if (text.size() < out.room) {
      out.record += text;
      out.room -= text.size();
      out.after_number = false;
      return;
    }
    out.record += text.substr(0, out.room);
    text.remove_prefix(out.room);
    out.room = 0;
  }
}

// A number that does not fit the room left starts a new line (never needed by
// the records this program writes: one number after a 31-character text).
static void place_number(list_writer& out, float number)
{
  if ((out.after_number ? number_width + 1 : number_width) > out.room) begin_line(out);
  if (out.after_number) out.record += ' ';
  out.record += list_real(number);
  out.room -= out.after_number ? number_width + 1 : number_width;
  out.after_number = true;
}

std::string list_record(const std::vector<list_item>& items)
{
  list_writer out;
  for (const list_item& item : items) {
    if (item.type == list_item::kind::text) {
      place_text(out, item.text);
    } else {
      place_number(out, item.number);
    }
  }
  out.record += line_end;
  return out.record;
}

static std::string interval_field(std::optional<double> x)
{
  return x ? fixed_real(*x, fixed_width, interval_decimals) : std::string(fixed_width, '*');
}

std::string interval_record(std::string_view label, std::string_view test_code,
                            std::optional<double> e1, std::optional<double> e2,
                            std::optional<double> p1, std::optional<double> p2)
{
  std::string line = " ";
  line += label;
  line += ' ';
  line += test_code;
  line += " is (";
  line += interval_field(e1);
  line += ',';
  line += interval_field(e2);
  line += ") with CDF";
  line += interval_field(p1);
  line += " and";
  line += interval_field(p2);
  line += line_end;
  line += line_end;
  return line;
}

std::string elapsed_record(double seconds)
{
  return "Elapsed Time =" + fixed_real(seconds, fixed_width, elapsed_decimals) + line_end;
}
