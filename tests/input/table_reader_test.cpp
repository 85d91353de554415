// The table reader on small hand-made tables: each case gives the text, the
// options and what must come out, the vectors exactly or the message word for
// word. The layout test and the value codes come first, as the reader uses them.
#include <gtest/gtest.h>

#include <functional>

#include "input/csv_rows.h"
#include "input/format_detection.h"
#include "input/label_text.h"
#include "input/table_reader.h"
#include "input/value_codes.h"

namespace {

// One text for detect_layout with the answer it must give. When complete is true the text is the
// whole file and the expected layout is bare_numbers or table; when it is false the text is a
// beginning that may still grow, and undecided becomes a proper answer.
struct layout_case {
  const char* text;
  bool complete;
  data_layout expected;
};

// The unfinished cases turn on whether more bytes could change the answer. In "4 1 1 2 1" the last
// number may still grow, so the line stays open, while the "ti" in "4 1 1 ti" can't become a
// number however it goes on, which settles the table before the line has ended.
TEST(DataLayout, FirstLineNotBlankOrCommentDecides) {
  const layout_case cases[] = {
      {"4 1 1\n1 1 0\n", true, data_layout::bare_numbers},
      {"4,1,1\r\n", true, data_layout::bare_numbers},
      {"  \n# time status group\n\n4 1D0 -1.5e+3\n", true, data_layout::bare_numbers},
      {"time,status,group\n4,1,1\n", true, data_layout::table},
      {"\"time\",\"status\"\n", true, data_layout::table},
      {"1e 1 1\n", true, data_layout::table},  // not a number the bare reader takes
      {"x,1,2,3\n", true, data_layout::table},
      {"# only a comment", true, data_layout::bare_numbers},  // the bare reader says it is empty
      {"", true, data_layout::bare_numbers},
      // unfinished pieces of a file
      {"", false, data_layout::undecided},
      {"# a comment without its line end", false, data_layout::undecided},
      {"4 1 1 2 1", false, data_layout::undecided},   // "1" may go on
      {"4 1 1 2 1e", false, data_layout::undecided},  // "1e" may become "1e5"
      {"4 1 1 ti", false, data_layout::table},
      {"4 1 1 2 1 0 3 ", false, data_layout::bare_numbers},  // enough numbers
  };
  // The 7 is how many finished numbers settle a line whose end has not been seen. "4 1 1 2 1 0 3 "
  // has seven, the last one closed by the blank after it; "4 1 1 2 1" has four closed numbers and
  // a fifth that is still open.
  for (const layout_case& c : cases) {
    EXPECT_EQ(detect_layout(c.text, c.complete, 7), c.expected) << '"' << c.text << '"';
  }
}

// Blanking puts one space in place of one comment byte and keeps the line end, so "# n = 2"
// becomes seven spaces and offsets and line numbers stay as they were. A '#' further along a line
// is left alone, as in the row that starts with 2.
TEST(DataLayout, CommentLinesBlankedInAnyPieces) {
  const std::string text = "# n = 2\n4 1 1\n#x, y\n2 0 0 # not at a line start\n#";
  const std::string expected = "       \n4 1 1\n     \n2 0 0 # not at a line start\n ";
  // Both pieces go through one blanker, in order, because what a byte means can depend on the
  // piece before it. Cut at 3, the second piece starts with " = 2", which must still be blanked;
  // cut just before the '#' in the row of 2 0 0, it starts with a '#' that must stay. The cuts at
  // 0 and at the full length add an empty piece.
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    comment_blanker blanker;
    std::string first = text.substr(0, cut), second = text.substr(cut);
    blanker.apply(first);
    blanker.apply(second);
    EXPECT_EQ(first + second, expected) << "cut at " << cut;
  }
}

TEST(ValueCodes, NumbersAndLabels) {
  // number_value answers for the whole text or not at all. One leading sign is accepted, but
  // blanks at either end, a second sign, hexadecimal, a decimal comma and an unfinished exponent
  // give no value, and a number too large for a double gives none either rather than infinity.
  EXPECT_EQ(number_value("+1.5"), 1.5);
  EXPECT_EQ(number_value("-2e3"), -2000.0);
  EXPECT_EQ(number_value("1e400"), std::nullopt);  // out of range
  for (const char* no : {"", "+", "+-1", "++1", " 1", "1 ", "0x10", "1,5", "NA", "1e"}) {
    EXPECT_EQ(number_value(no), std::nullopt) << no;
  }
  // A code that is itself a number is compared by value, so 2 also matches "2.0", "2e0" and "02".
  // A code that isn't a number, such as the label below, is compared as exact text, where case and
  // a trailing blank count.
  const code_value two = make_code("2");
  for (const char* yes : {"2", "2.0", "2e0", "02", "+2"}) EXPECT_TRUE(matches(two, yes)) << yes;
  for (const char* no : {"2.5", "two", "", "-2"}) EXPECT_FALSE(matches(two, no)) << no;
  const code_value label = make_code("Maintained");
  EXPECT_TRUE(matches(label, "Maintained"));
  EXPECT_FALSE(matches(label, "maintained"));
  EXPECT_FALSE(matches(label, "Maintained "));
  // Spellings of one number share a key, including the two signs of zero, so they count as one
  // value when values are told apart. "2x" is not a number and must not fall together with "2".
  EXPECT_EQ(value_key("2.0"), value_key("2"));
  EXPECT_EQ(value_key("-0"), value_key("0"));
  EXPECT_NE(value_key("2"), value_key("2x"));
  // The length 4 is given because the literal holds a zero byte: without it the string would end
  // after "a" and the escaping of the other bytes would go untested.
  EXPECT_EQ(shown_value(std::string("a\0b\n", 4)), "'a\\x00b\\x0A'");
}

using option_change = std::function<void(table_options&)>;

// What one data set must hold. The members from failure on have defaults, so a case can stop at
// the last count it cares about. stratum holds one index per record into stratum_labels, numbered
// as the strata appear: sex 2, 1, 2 gives 0, 1, 0.
struct expected_set {
  std::string by_value;
  std::vector<double> time, status, group;
  // For a data set that succeeds, the kept records plus the other two counts make rows_read: the
  // drop_missing case reads 5 rows, drops 3 and keeps 2. A data set that fails has empty vectors
  // but keeps its counts.
  int64_t rows_read = 0, rows_dropped = 0, rows_other_groups = 0;
  std::optional<std::string> failure = std::nullopt;  // the reason; then the vectors are empty
  std::vector<int32_t> stratum = {};
  std::vector<std::string> stratum_labels = {};
};

// One table and its outcome, which is either sets or failure, not both: the test takes a non-empty
// failure as the sign that the whole table must be refused. change edits a table_options that
// starts from its defaults, so a case names just what differs.
struct table_case {
  const char* name;
  std::string text;
  option_change change;
  std::vector<expected_set> sets;  // empty when the table fails
  std::string failure = "";        // the table's reason
};

// Cases that keep the default options need a callable here, since the test calls change without a
// check and an empty std::function would throw.
const option_change none = [](table_options&) {};

std::vector<table_case> read_cases() {
  return {
      {"quoted_header_crlf_and_quoted_numbers",
       "\"time\",\"status\",\"group\"\r\n1.5,1,1\r\n\"2\",0,\"0\"\r\n", none,
       {{"", {1.5, 2}, {1, 0}, {1, 0}, 2}}},
      {"embedded_commas_quotes_line_ends_and_comments",
       "id,time,status,group\n\"a, \"\"b\"\"\",3,1,1\n\"x\n#inside the quotes\",4,0,0\n# a comment\nz,5,1,1\n",
       none,
       {{"", {3, 4, 5}, {1, 0, 1}, {1, 0, 1}, 3}}},
      {"tabs_labels_and_anything_in_unused_columns",
       "time\tstatus\tarm\tnote\n10\t2\tA\t\"x, \"\"y\"\"\"\n20\t1\tB\t\n30\t2\tB\tNA\n",
       [](table_options& o) {
         o.group_column = "arm";
         o.event_value = "2";
         o.treated_value = "A";
       },
       {{"", {10, 20, 30}, {1, 0, 1}, {1, 0, 0}, 3}}},
      {"digits_are_positions_even_where_a_name_is_a_number",
       "x,1,2,3\n9,5,1,0\n9,6,0,1\n",
       [](table_options& o) {
         o.time_column = "2";
         o.status_column = "3";
         o.group_column = "4";
       },
       {{"", {5, 6}, {1, 0}, {0, 1}, 2}}},
      {"default_columns_are_the_first_three_without_those_names",
       "t,s,g,time2\n7,0,1,1\n8,1,0,1\n", none, {{"", {7, 8}, {0, 1}, {1, 0}, 2}}},
      {"numeric_codes_match_every_spelling",
       "time,status,group\n1,2.0,2\n2,1,1.0\n3,2e0,02\n",
       [](table_options& o) {
         o.event_value = "2";
         o.treated_value = "2";
       },
       {{"", {1, 2, 3}, {1, 0, 1}, {1, 0, 1}, 3}}},
      {"only_the_event_value_present", "time,status,group\n1,1,1\n2,1,0\n", none,
       {{"", {1, 2}, {1, 1}, {1, 0}, 2}}},
      {"further_groups_left_out_whatever_they_hold",
       "time,status,group\n1,1,A\n2,0,C\nNA,x,B\n3,1,B\n",
       [](table_options& o) {
         o.treated_value = "A";
         o.control_value = "C";
       },
       {{"", {1, 2}, {1, 0}, {1, 0}, 4, 0, 2}}},
      {"drop_missing_counts_the_rows",
       "time,status,group,age\nNA,1,1,50\n2,.,0,51\n3,1,1,NA\n4,0,0,\n5,1,,9\n",
       [](table_options& o) { o.drop_missing = true; },
       {{"", {3, 4}, {1, 0}, {1, 0}, 5, 3}}},
      {"one_data_set_per_by_value_in_order_of_appearance",
       "rep,time,status,group\nr2,1,1,1\nr1,2,1,1\nr2,3,0,0\nr1,4,0,1\nNA,5,1,1\n",
       [](table_options& o) {
         o.by_column = "rep";
         o.drop_missing = true;
       },
       {{"r2", {1, 3}, {1, 0}, {1, 0}, 2},
        {"r1", {}, {}, {}, 2, 0, 0, "no record is left in the control group (column \"group\" '0')"}}},
      {"strata_labels_in_order_of_appearance",
       "time,status,group,sex,ecog\n1,1,1,2,0\n2,0,0,1,0\n3,1,0,2,0\n",
       [](table_options& o) { o.strata_columns = {"sex", "5"}; },
       {{"", {1, 2, 3}, {1, 0, 1}, {1, 0, 0}, 3, 0, 0, std::nullopt, {0, 1, 0}, {"sex=2, ecog=0", "sex=1, ecog=0"}}}},
      // data sets that cannot be analysed
      {"missing_time_without_drop_missing", "time,status,group\n1,1,1\nNA,0,0\n", none,
       {{"", {}, {}, {}, 2, 0, 0,
         "row 2 (line 3), column \"time\": 'NA' is a missing value; --drop-missing leaves such rows out"}}},
      {"time_not_a_number", "time,status,group\n1,1,1\n\n\n1 day,0,0\n", none,
       {{"", {}, {}, {}, 2, 0, 0, "row 2 (line 5), column \"time\": '1 day' is not a number"}}},
      {"time_below_double_precision", "time,status,group\n1,1,1\n1e-400,0,0\n", none,
       {{"", {}, {}, {}, 2, 0, 0,
         "row 2 (line 3), column \"time\": '1e-400' is too small for double precision: it would be read as 0"}}},
      {"time_beyond_double_precision", "time,status,group\n+1e400,1,1\n2,0,0\n", none,
       {{"", {}, {}, {}, 2, 0, 0,
         "row 1 (line 2), column \"time\": '+1e400' is too large for double precision: it would be read as "
         "infinity"}}},
      {"time_subnormal_is_a_time", "time,status,group\n1e-310,1,1\n2,0,0\n", none,
       {{"", {1e-310, 2}, {1, 0}, {1, 0}, 2}}},
      {"time_negative", "time,status,group\n1,1,1\n-0.5,0,0\n", none,
       {{"", {}, {}, {}, 2, 0, 0, "row 2 (line 3), column \"time\": '-0.5' is not a finite time of 0 or more"}}},
      {"empty_group_after_dropping",
       "time,status,group\n1,1,1\nNA,0,0\n3,1,1\n",
       [](table_options& o) {
         o.drop_missing = true;
         o.control_value = "0";
       },
       {{"", {}, {}, {}, 3, 1, 0,
         "no record is left in the control group (column \"group\" '0') after 1 row was dropped for missing "
         "values"}}},
      // tables that cannot be read
      {"no_column_of_that_name", "\"time\",\"status\",\"sex\"\n1,1,1\n",
       [](table_options& o) { o.time_column = "futime"; }, {},
       "--time 'futime': no column has that name; the header holds 'time', 'status', 'sex'"},
      {"position_beyond_the_header", "a,b,c\n1,1,1\n", [](table_options& o) { o.group_column = "4"; }, {},
       "--group 4: the header has 3 columns, counted from 1"},
      {"blanks_do_not_separate_columns", "time status group\n1 1 1\n", none, {},
       "--status 2 (the default): the header has 1 column, counted from 1; columns are separated by commas "
       "or tabs, not blanks"},
      {"name_held_twice", "t,t,s,g\n1,1,1,1\n", [](table_options& o) { o.time_column = "t"; }, {},
       "--time 't': columns 1 and 2 have that name; give the position instead"},
      {"one_column_twice", "time,status,group\n1,1,1\n", [](table_options& o) { o.status_column = "1"; }, {},
       "the time and the status would both be column \"time\" (the time column by its name, the status column "
       "as --status places it); choose the columns with --time, --status and --group, by name or position; the "
       "header holds 'time', 'status', 'group'"},
      {"ragged_row", "time,status,group\n1,1,1\n2,1\n", none, {},
       "row 2 (line 3) has 2 fields, but the header has 3 columns"},
      {"quote_inside_a_field", "time,status,group\n1,1,1\n2,1,a\"b\n", none, {},
       "line 3: the quoting is malformed (a quote inside an unquoted field, or text after a closing quote)"},
      {"unclosed_quote", "time,status,group\n1,1,1\n2,1,\"b\n3,0,0\n", none, {},
       "the file ends inside a quoted field that starts on line 3"},
      {"third_status_value", "time,status,group\n1,1,1\n2,0,0\n3,2,0\n4,2,1\n", none, {},
       "row 3 (line 4), column \"status\": '2' is neither the event value (--event 1) nor the one other value "
       "'0' that would mean censored (values found: '1' in 1 row, '0' in 1, '2' in 2)"},
      {"third_group_without_control", "time,status,group\n1,1,A\n2,0,B\n3,1,C\n4,1,B\n",
       [](table_options& o) { o.treated_value = "A"; }, {},
       "row 3 (line 4), column \"group\": 'C' is a third group (groups found: 'A' in 1 row, 'B' in 2, 'C' in "
       "1); --control VALUE chooses the control group, and the rows of further groups are then left out"},
      {"treated_group_absent", "time,status,x\n1,1,Maintained\n2,0,Nonmaintained\n", none, {},
       "column \"x\": no row has the treated group (--treated 1); groups found: 'Maintained' in 1 row, "
       "'Nonmaintained' in 1"},
      {"control_is_the_treated_group", "time,status,group\n1,1,1\n2,0,0\n",
       [](table_options& o) { o.control_value = "1.0"; }, {}, "--control 1.0 chooses the treated group (--treated 1)"},
      {"missing_by_value", "time,status,group,rep\n1,1,1,a\n2,0,0,\n", [](table_options& o) { o.by_column = "rep"; },
       {}, "row 2 (line 3), column \"rep\": '' is a missing value; --drop-missing leaves such rows out"},
      {"every_by_value_missing", "time,status,group,rep\n1,1,1,NA\n2,0,0,.\n",
       [](table_options& o) {
         o.by_column = "rep";
         o.drop_missing = true;
       },
       {}, "column \"rep\": every row has a missing value there (2 rows dropped)"},
      {"header_only", "# made by hand\ntime,status,group\n", none, {}, "it holds a header but no rows"},
      // a name that two columns have is never taken for one of them, looked for by default or given
      {"own_name_held_twice", "id,time,status,group,time\n1,5,1,1,3\n2,6,0,0,4\n", none, {},
       "--time not given: columns 2 and 5 are both named 'time', the name it takes by default; give --time the "
       "position of the one to use"},
      {"own_name_held_twice_and_given", "id,time,status,group,time\n1,5,1,1,3\n2,6,0,0,4\n",
       [](table_options& o) { o.time_column = "time"; }, {},
       "--time 'time': columns 2 and 5 have that name; give the position instead"},
      {"own_name_held_twice_given_by_position", "id,time,status,group,time\n1,5,1,1,3\n2,6,0,0,4\n",
       [](table_options& o) { o.time_column = "5"; }, {{"", {3, 4}, {1, 0}, {1, 0}, 2}}},
      // a spreadsheet's byte order mark is no part of the first name
      {"byte_order_mark", "\xEF\xBB\xBFstatus,time,group\n1,5,1\n0,6,0\n", none, {{"", {5, 6}, {1, 0}, {1, 0}, 2}}},
      {"byte_order_mark_and_crlf", "\xEF\xBB\xBF\"time\",\"status\",\"group\"\r\n5,0,1\r\n6,1,0\r\n", none,
       {{"", {5, 6}, {0, 1}, {1, 0}, 2}}},
      // status 1 and 2 without --event: survival's coding, 2 the event
      {"status_one_two_is_survivals_coding", "time,status,group\n1,2,1\n2,1,0\n3,2.0,0\n", none,
       {{"", {1, 2, 3}, {1, 0, 1}, {1, 0, 0}, 3}}},
      {"status_one_two_with_event_one", "time,status,group\n1,2,1\n2,1,0\n3,2,0\n",
       [](table_options& o) { o.event_value = "1"; }, {{"", {1, 2, 3}, {0, 1, 0}, {1, 0, 0}, 3}}},
      // 2 alone: survival's Surv() subtracts 1 from a status whose largest value is 2
      {"status_two_alone_is_every_record_an_event", "time,status,group\n1,2,1\n2,2,0\n", none,
       {{"", {1, 2}, {1, 1}, {1, 0}, 2}}},
      {"status_two_alone_with_event_one", "time,status,group\n1,2,1\n2,2,0\n",
       [](table_options& o) { o.event_value = "1"; }, {{"", {1, 2}, {0, 0}, {1, 0}, 2}}},
      // labels that join to one text are two strata
      {"strata_apart_by_their_values",
       "time,status,group,a,b\n1,1,1,\"x, b=y\",z\n2,0,0,\"x, b=y\",z\n3,1,1,x,\"y, b=z\"\n4,1,0,x,\"y, b=z\"\n",
       [](table_options& o) { o.strata_columns = {"a", "b"}; },
       {{"", {1, 2, 3, 4}, {1, 0, 1, 1}, {1, 0, 1, 0}, 4, 0, 0, std::nullopt, {0, 0, 1, 1},
         {"a=x, b=y, b=z", "a=x, b=y, b=z"}}}},
      // a numeric strata column compares numbers, a column with any text compares text
      {"strata_numbers_in_four_spellings", "time,status,group,s\n1,1,1,1\n2,0,0,1.0\n3,1,1,01\n4,1,0,1e0\n5,1,0,2\n",
       [](table_options& o) { o.strata_columns = {"s"}; },
       {{"", {1, 2, 3, 4, 5}, {1, 0, 1, 1, 1}, {1, 0, 1, 0, 0}, 5, 0, 0, std::nullopt, {0, 0, 0, 0, 1},
         {"s=1", "s=2"}}}},
      {"strata_text_beside_numbers", "time,status,group,s\n1,1,1,1\n2,0,0,1.0\n3,1,1,A\n4,1,0,NA\n",
       [](table_options& o) {
         o.strata_columns = {"s"};
         o.drop_missing = true;
       },
       {{"", {1, 2, 3}, {1, 0, 1}, {1, 0, 1}, 4, 1, 0, std::nullopt, {0, 1, 2}, {"s=1", "s=1.0", "s=A"}}}},
      // the default group position is the status column: say what was found and how to choose
      {"defaults_meet_in_one_column", "\"inst\",\"time\",\"status\",\"sex\"\n3,306,2,1\n3,455,1,2\n", none, {},
       "the status and the group would both be column \"status\" (the status column by its name, the group "
       "column by position 3, the default, as no column is named 'group'); choose the columns with --time, "
       "--status and --group, by name or position; the header holds 'inst', 'time', 'status', 'sex'"},
      // memory follows the columns used, not the width of a line
      {"header_too_wide", std::string(widest_header + 5, ',') + "\n1,1,1\n", none, {},
       "line 1: the header has more than 100000 columns, the most read"},
      {"row_far_too_wide", "time,status,group\n" + std::string(1000000, ',') + "\n", none, {},
       "row 1 (line 2) has 1000001 fields, but the header has 3 columns"},
  };
}

// The TEST cases further down use the same suite name but run as TableReader, while the cases of
// this fixture run as Input/TableReader. The generated classes share one naming pattern, so a test
// name must not be used in both.
class TableReader : public ::testing::TestWithParam<table_case> {};

TEST_P(TableReader, GivesTheDataSetsOrTheRefusal) {
  const table_case& c = GetParam();
  table_options options;
  c.change(options);
  const table_read read = read_table(c.text, "t.csv", options);
  // A refused table must give its reason word for word and no data sets. The return keeps such a
  // case away from the comparisons below, which expect a successful read.
  if (!c.failure.empty()) {
    ASSERT_TRUE(read.failure.has_value());
    EXPECT_EQ(read.failure->reason, c.failure);
    EXPECT_TRUE(read.data_sets.empty());
    return;
  }
  // The reason after << is evaluated when the assertion fails, which is when failure holds a
  // value, so the dereference is in order on a successful read.
  ASSERT_FALSE(read.failure.has_value()) << read.failure->reason;
  // This has to stop the test, not just record a failure: the loop indexes data_sets by the number
  // of expected sets and would run past the end if fewer came back.
  ASSERT_EQ(read.data_sets.size(), c.sets.size());
  for (size_t i = 0; i < c.sets.size(); ++i) {
    const table_data_set& got = read.data_sets[i];
    const expected_set& want = c.sets[i];
    EXPECT_EQ(got.by_value, want.by_value);
    EXPECT_EQ(got.time, want.time);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.group, want.group);
    EXPECT_EQ(got.stratum, want.stratum);
    EXPECT_EQ(got.stratum_labels, want.stratum_labels);
    EXPECT_EQ(got.rows_read, want.rows_read);
    EXPECT_EQ(got.rows_dropped, want.rows_dropped);
    EXPECT_EQ(got.rows_other_groups, want.rows_other_groups);
    // Turning both sides into an optional string checks both directions at once: a data set that
    // fails unexpectedly, and one that should have failed but did not, each show up as a
    // difference.
    EXPECT_EQ(got.failure ? std::optional<std::string>(got.failure->reason) : std::nullopt, want.failure);
  }
}

// The name of each case becomes part of the test's name, so GoogleTest needs it to be unique in
// the list and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Input, TableReader, ::testing::ValuesIn(read_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

[[gnu::noinline]] table_options by_rep_options() {
  table_options options;
  options.by_column = "rep";
  return options;
}

TEST(TableReader, OperationsNameTheFileAndTheDataSet) {
  // Built by a function: GCC 12 warns of an uninitialised optional string when it
  // inlines the assignment into this body (a false positive).
  table_options options = by_rep_options();
  // The negative time spoils the data set of rep A, not the table, so the failure sits in the data
  // set and its operation names the column and value as well as the file.
  const table_read read = read_table("rep,time,status,group\nA,1,1,1\nA,-1,0,0\n", "sim.csv", options);
  ASSERT_EQ(read.data_sets.size(), 1u);
  ASSERT_TRUE(read.data_sets[0].failure.has_value());
  EXPECT_EQ(read.data_sets[0].failure->operation, "checking sim.csv, column \"rep\" 'A'");
  // No column is called futime, which fails the table before any data set exists. The operation
  // then says "reading" instead of "checking" and names the file alone, although by_column is
  // still set.
  options.time_column = "futime";
  EXPECT_EQ(read_table("rep,time,status,group\nA,1,1,1\n", "sim.csv", options).failure->operation,
            "reading sim.csv");
}

TEST(TableReader, SurvivalsCodingIsToldOnce) {
  const table_read read = read_table("time,status,group\n1,2,1\n2,1,0\n3,2,0\n", "lung.csv", {});
  ASSERT_FALSE(read.failure.has_value());
  EXPECT_EQ(read.notices, (std::vector<std::string>{
                              "lung.csv, column \"status\": the values are 1 and 2 and --event is not given, so 2 "
                              "is taken as the event and 1 as censored, as survival's Surv() codes them; --event "
                              "1 takes 1 as the event"}));
  EXPECT_EQ(read_table("time,status,group\n1,2,1\n2,2.0,0\n", "lung.csv", {}).notices,
            (std::vector<std::string>{
                "lung.csv, column \"status\": every value is 2 and --event is not given, so every record is "
                "taken as an event, as survival's Surv() reads a status whose values are 1 and 2; --event 1 takes "
                "them as censored"}));
  table_options told;
  told.event_value = "2";
  EXPECT_TRUE(read_table("time,status,group\n1,2,1\n2,1,0\n", "lung.csv", told).notices.empty());
  EXPECT_TRUE(read_table("time,status,group\n1,1,1\n2,0,0\n", "lung.csv", {}).notices.empty());
}

// Detection that is given the file in pieces decides as on the whole text, at
// every cut, a byte order mark included.
TEST(DataLayout, PiecesDecideAsTheWholeText) {
  // The first literal is split after the byte order mark because a hexadecimal escape takes in
  // every hexadecimal digit that follows, and the 4 would join \xBF. The last text is a mark cut
  // short, which must also be decided the same way in pieces.
  const char* const texts[] = {"\xEF\xBB\xBF" "4 1 1\n", "\xEF\xBB\xBFtime,status\n", "#a\n#b\n\n 4 1 1 2 1 0 3\n",
                               "#a\n  \n1e5 x\n", "# only\n#comments\n", "4 1 1 2 1 0 3", "\xEF\xBB"};
  for (const std::string text : texts) {
    const data_layout whole = detect_layout(text, true, 7);
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      // The second cut starts at the first because a file being read can only grow. Equal cuts
      // cover a call that brings no new bytes.
      for (size_t second = cut; second <= text.size(); ++second) {
        layout_scan scan;
        // Each call passes the text from its start, not just the new part, and one scan object
        // serves the whole sequence. It is asked again only while the answer is undecided, and the
        // last call, marked complete, must settle it.
        data_layout got = scan.next(text.substr(0, cut), false, 7);
        if (got == data_layout::undecided) got = scan.next(text.substr(0, second), false, 7);
        if (got == data_layout::undecided) got = scan.next(text, true, 7);
        EXPECT_EQ(got, whole) << '"' << text << "\" cut at " << cut << " and " << second;
      }
    }
  }
}

TEST(LabelText, ControlBytesAndBrokenUtf8AreEscaped) {
  EXPECT_EQ(terminal_text("plain é 名"), "plain é 名");
  EXPECT_EQ(terminal_text("a\x1b[31m\nb\x7f"), "a\\x1B[31m\\x0Ab\\x7F");
  // These two bytes are valid UTF-8, yet they encode a control character, so validity alone does
  // not let a character through. The literal is split so that the 1 is not read as part of the
  // escape \x9B.
  EXPECT_EQ(terminal_text("\xC2\x9B" "1m"), "\\xC2\\x9B1m");  // U+009B, the one-character CSI
  EXPECT_EQ(terminal_text("\xff\xC3"), "\\xFF\\xC3");         // not UTF-8, cut short
  EXPECT_EQ(terminal_text("\xED\xA0\x80"), "\\xED\\xA0\\x80");  // a surrogate
  EXPECT_TRUE(is_utf8("é名"));
  // In order: a byte that can't start a character, two overlong forms, a code point beyond
  // U+10FFFF (the bytes give U+110000), and a two-byte character without its second byte.
  for (const char* no : {"\xff", "\xC0\x80", "\xE0\x80\x80", "\xF4\x90\x80\x80", "\xC3"}) EXPECT_FALSE(is_utf8(no)) << no;
  EXPECT_EQ(hex_bytes("a\xff"), "61ff");
}

TEST(TableReader, DelimiterChoiceOverridesTheContent) {
  // As many commas as tabs in the header, yet tab-separated as asked.
  const std::string text = "time\tstatus,code,x\tgroup\n1\t1\t1\n2\t0\t0\n";
  table_options options;
  EXPECT_TRUE(read_table(text, "t", options).failure.has_value());
  // Split at tabs, the header has three columns, the middle one named "status,code,x". That isn't
  // the name "status", so the status falls back to its default position 2 and reads 1 and 0.
  options.delimiter = delimiter_choice::tab;
  const table_read read = read_table(text, "t", options);
  ASSERT_FALSE(read.failure.has_value()) << read.failure->reason;
  EXPECT_EQ(read.data_sets[0].status, (std::vector<double>{1, 0}));
}

}  // namespace
