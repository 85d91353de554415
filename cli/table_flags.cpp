/*
 * Registers the table options with a CLI11 parser; no value is read until the caller runs that
 * parser. Some options are bound straight to fields of table_options, the others store their value
 * through a callback. Both kinds keep references to the caller's object, which must therefore
 * outlive the parse. Only the delimiter's value is checked here; column names and group or event
 * values are stored as given.
 */
#include "cli/table_flags.h"

#include <CLI/CLI.hpp>

void add_table_flags(CLI::App& app, table_options& options) {
  const char* group = "Tables with a header (CSV or tab-separated)";
  app.add_option("--time", options.time_column,
                 "the time column, by name or 1-based position\n"
                 "(default: the column named time, else 1);\n"
                 "e.g. --time futime")
      ->type_name("COL")
      ->group(group);
  app.add_option("--status", options.status_column,
                 "the status column (default: the column named\n"
                 "status, else 2); e.g. --status 3")
      ->type_name("COL")
      ->group(group);
  app.add_option("--group", options.group_column,
                 "the group column (default: the column named\n"
                 "group, else 3); e.g. --group sex")
      ->type_name("COL")
      ->group(group);
  // The callback runs only when the flag is given, so without it event_value keeps what it held
  // before the parse.
  app.add_option_function<std::string>(
         "--event", [&options](const std::string& value) { options.event_value = value; },
         "the status value of an event (default 1, or 2 when\n"
         "the values are 1 and 2); the one other value is\n"
         "censored; e.g. --event 2")
      ->type_name("VALUE")
      ->group(group);
  app.add_option("--treated", options.treated_value,
                 "the group value of group 1, a number or a label\n"
                 "(default 1); e.g. --treated Maintained")
      ->type_name("VALUE")
      ->group(group);
  app.add_option_function<std::string>(
         "--control", [&options](const std::string& value) { options.control_value = value; },
         "the group value of group 0; needed with more than\n"
         "two groups, whose further rows are left out;\n"
         "e.g. --control placebo")
      ->type_name("VALUE")
      ->group(group);
  app.add_flag("--drop-missing", options.drop_missing,
               "leave out rows with NA, an empty field or . in a\n"
               "used column, and say how many (default: refuse)")
      ->group(group);
  // The check runs before the callback, and its emptied description keeps the list of allowed
  // words from being repeated in the help text.
  app.add_option_function<std::string>(
         "--delimiter",
         [&options](const std::string& value) {
           // After the check only "auto" can reach the last branch. A word added to the list below
           // needs its own branch here, or it would act as automatic.
           options.delimiter = value == "comma" ? delimiter_choice::comma
                               : value == "tab" ? delimiter_choice::tab
                                                : delimiter_choice::automatic;
         },
         "auto (the default: a tab when the header has more\n"
         "tabs than commas), comma or tab; e.g. --delimiter tab")
      ->type_name("DELIM")
      ->check(CLI::IsMember({"auto", "comma", "tab"}).description(""))
      ->group(group);
  app.add_option_function<std::string>(
         "--by", [&options](const std::string& value) { options.by_column = value; },
         "one analysis per value of COL, in order of first\n"
         "appearance, side by side; e.g. --by replicate")
      ->type_name("COL")
      ->group(group);
  // The delimiter splits one argument into several columns: "--strata centre,sex" stores centre
  // and sex as two entries.
  app.add_option("--strata", options.strata_columns,
                 "stratum columns, separated by commas: a stratified\n"
                 "analysis over their combinations; e.g. --strata centre")
      ->type_name("COLS")
      ->delimiter(',')
      ->group(group);
}
