/*
 * Checks the report's records character by character, down to their CR LF ends. List records are
 * built from text and number items, turned into one string by list_record and cut up by
 * physical_lines for comparison with a table of expected lines; interval and elapsed-time records
 * are compared whole. The fixed messages come first, then the places where a line breaks and how
 * numbers sit beside their neighbours.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/report_lines.h"

// GCC 12 reports a false -Wrestrict overlap inside std::string concatenation of
// a literal and a string (its bug 105329); nothing here overlaps.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace {

// The physical lines of a record, each checked to end in CR LF.
std::vector<std::string> physical_lines(const std::string& record)
{
  // Each CR LF closes one entry, so an empty line comes back as an empty string and an empty
  // record as no entries.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < record.size()) {
    const std::size_t end = record.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "record does not end in CR LF";
    // EXPECT_NE records the failure but runs on. Without this break, end + 2 would wrap round to 1
    // and the loop could repeat forever.
    if (end == std::string::npos) break;
    lines.push_back(record.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The expected lines leave out CR LF, which physical_lines strips, but keep the blank that opens
// every physical line.
struct list_case {
  std::vector<list_item> items;
  std::vector<std::string> expected;
  const char* what;
};

TEST(ListRecordText, WritesTheCatalogueLinesExactly)
{
  // A full line is 80 characters: the opening blank and 79 of text. A long message is cut there
  // even inside a word, so "than" becomes "tha" and "n", and the blank before the "n" belongs to
  // the new line, not to the message.
  const list_case cases[] = {
      {{list_text(lower_support_stop_text)},
       {" you hit the lower bound of the support, the smallest  probability is larger tha",
        " n .025. The program will be closed."},
       "lower support stop message"},
      {{list_text(upper_support_stop_text)},
       {" you hit the upper bound of the support, the largest   probability is less than ",
        " .975. The program will be closed."},
       "upper support stop message"},
      {{list_text(lower_support_hit_text), list_text("lgr")},
       {" you hit the lower bound of the support using lgr"},
       "lower support hit"},
      {{list_text(upper_support_hit_text), list_text("flh")},
       {" you hit the upper bound of the support using flh"},
       "upper support hit"},
      {{list_text(mid_p_text), list_number(0.5f)},
       {" Mid P-value = .5/(n chose n1) =   5.000000E-01"},
       "mid-p value of one half"},
      {{list_text(mid_p_text), list_number(static_cast<float>(0.5 / 6435))},
       {" Mid P-value = .5/(n chose n1) =   7.770008E-05"},
       "mid-p value of 15 choose 7"},
      {{list_text(refusal_text)}, {" you can not use Saddlepoint Approx. t_hat=0"}, "refusal"},
      {{}, {" "}, "blank line"},
  };
  for (const list_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(physical_lines(list_record(c.items)), c.expected);
  }
}

TEST(ListRecordText, CatalogueLineLengths)
{
  const auto lengths = [](const std::vector<list_item>& items) {
    std::vector<std::size_t> sizes;
    for (const std::string& line : physical_lines(list_record(items))) sizes.push_back(line.size());
    return sizes;
  };
  // The lower message has 114 characters: 1 + 79 fill the first line and 1 + 35 make the second.
  EXPECT_EQ(lengths({list_text(lower_support_stop_text)}), (std::vector<std::size_t>{80, 36}));
  EXPECT_EQ(lengths({list_text(upper_support_stop_text)}), (std::vector<std::size_t>{80, 34}));
  EXPECT_EQ(lengths({list_text(mid_p_text), list_number(0.5f)}), (std::vector<std::size_t>{47}));
  EXPECT_EQ(list_record({}), " \r\n");
}

TEST(ListRecordText, SplitsAtTheRoomLeft)
{
  const std::string a78(78, 'a');
  const std::string b79(79, 'b');
  const std::string c200(200, 'c');
  // A text fills the 79 characters of room before it is split. After 78 letters, "xy" leaves "x"
  // on the line and carries "y" over; 200 letters give 79 + 79 + 42. A line that is exactly full
  // stays open until more text comes, so no line holding just a blank follows it.
  const list_case cases[] = {
      {{list_text(b79)}, {" " + b79}, "exactly the room: no empty continuation line"},
      {{list_text(std::string(78, 'b'))}, {" " + std::string(78, 'b')}, "one shorter than the room"},
      {{list_text(a78), list_text("x")}, {" " + a78 + "x"}, "second text fills the last character"},
      {{list_text(a78), list_text("xy")}, {" " + a78 + "x", " y"}, "second text split after one"},
      {{list_text(b79), list_text("y")}, {" " + b79, " y"}, "a full line is ended by the next item"},
      {{list_text(b79 + b79)}, {" " + b79, " " + b79}, "two full lines, nothing after"},
      {{list_text(c200)},
       {" " + std::string(79, 'c'), " " + std::string(79, 'c'), " " + std::string(42, 'c')},
       "three lines"},
      {{list_text("ab"), list_text(""), list_text("cd")}, {" abcd"}, "texts back to back"},
  };
  for (const list_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(physical_lines(list_record(c.items)), c.expected);
  }
}

TEST(ListRecordText, PlacesNumbers)
{
  // A number takes 15 characters and, unlike a text, moves whole: after the blank and 70 letters
  // it would end at column 86, past 80, so it starts a new line. The separating blank appears only
  // between two numbers.
  const list_case cases[] = {
      {{list_number(0.5f), list_number(1.5f)},
       {"    5.000000E-01        1.500000"},
       "one separating blank after a number"},
      {{list_text(std::string(70, 't')), list_number(0.5f)},
       {" " + std::string(70, 't'), "    5.000000E-01"},
       "a number that does not fit starts a new line"},
      {{list_number(1.5f), list_text("x"), list_number(1.5f)},
       {"        1.500000x       1.500000"},
       "no blank after a text"},
  };
  for (const list_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(physical_lines(list_record(c.items)), c.expected);
  }
}

// An end point or CDF value without a value is expected as twelve asterisks, the same as a number
// too wide for its field.
struct interval_case {
  std::string_view label;
  std::optional<double> e1, e2, p1, p2;
  std::string expected;
};

TEST(IntervalRecordText, WritesTheLineAndAnEmptyLine)
{
  // Numbers take 12 characters with 5 decimals. In the last row 1234567.00000 would need 13, hence
  // the asterisks. These lines run past 80 characters and are not split.
  const interval_case cases[] = {
      {normal_conservative_label, 99.9705712, 775.828396, 0.020211, 0.979084,
       " Normal conservative C.I. for lgr is (    99.97057,   775.82840) with CDF      .02021 and      .97908"},
      {normal_regular_label, 100.170644, 774.953012, 0.025764, 0.963229,
       " Normal regular C.I. for lgr is (   100.17064,   774.95301) with CDF      .02576 and      .96323"},
      {saddle_conservative_label, std::nullopt, -11.041476, 0.024952, std::nullopt,
       " Saddle conservative C.I. for  lgr is (************,   -11.04148) with CDF      .02495 and************"},
      {saddle_regular_label, 100.170644, 2099.906604, 0.025471, 0.963668,
       " Saddle regular C.I. for  lgr is (   100.17064,  2099.90660) with CDF      .02547 and      .96367"},
      {normal_conservative_label, -99.99, 1234567.0, 0.0000049, 0.9999951,
       " Normal conservative C.I. for lgr is (   -99.99000,************) with CDF      .00000 and     1.00000"},
  };
  for (const interval_case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(interval_record(c.label, "lgr", c.e1, c.e2, c.p1, c.p2), c.expected + "\r\n\r\n");
  }
  // The saddlepoint lines have two blanks before the test name, which makes them one character
  // longer.
  EXPECT_EQ(cases[0].expected.size(), 101u);
  EXPECT_EQ(cases[2].expected.size(), 102u);
}

TEST(ElapsedRecordText, WritesSecondsWithThreeDecimals)
{
  // This record has no opening blank. The last value rounds to 100000000.000, 13 characters for a
  // field of 12.
  EXPECT_EQ(elapsed_record(0.5), "Elapsed Time =        .500\r\n");
  EXPECT_EQ(elapsed_record(0.0), "Elapsed Time =        .000\r\n");
  EXPECT_EQ(elapsed_record(1234.5678), "Elapsed Time =    1234.568\r\n");
  EXPECT_EQ(elapsed_record(99999999.9995), "Elapsed Time =************\r\n");
}

}  // namespace
