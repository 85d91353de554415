// The options are parsed by CLI11, which reports a bad command line by throwing
// its ParseError; that one exception is caught where the parse is called and
// becomes the usage error. Everything after the parse returns statuses.
#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <tuple>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "cli/curve_plot.h"
#include "cli/output_files.h"
#include "cli/km_plot.h"
#include "cli/scripted_run.h"
#include "input/input_checks.h"
#include "input/label_text.h"
#include "input/value_codes.h"
#include "cli/table_flags.h"

namespace {

// CLI11 prints this after the list of options. It is a raw string, so its line breaks and columns
// reach the screen as typed here, and it begins with an empty line. The help text goes out through
// fputs, not as a printf format, so the percent signs need no doubling.
constexpr const char* help_footer = R"(
DATA holds three numbers per record (time, status 1 = event / 0 = censored,
group 1 = treated / 0 = control), separated by blanks, tabs, commas or line
ends; n is the number of records and n1 the number with group 1. Or DATA is a
table with a header line (CSV, quoted or not, or tab-separated), its columns
chosen by --time, --status and --group (by default those named time, status
and group, else the first three); NA, an empty field and . are missing values.
Lines starting with # are skipped in both.

Unlike the dialogue (wlrci without arguments), nothing that one approximation
meets ends the other: a shift where t_hat is 0 takes the saddlepoint formula's
limit there, a shift where a method has no value is neither a rejection nor an
acceptance by it (an end next to such shifts is "not determined", and the
summary says why; a statistic without spread rejects nothing), and the score
sum at an edge of its support takes the permutation distribution's own mid-p
value. With many small strata the saddlepoint takes the exact law of the
stratified statistic, the strata's laws convolved, where that is cheap (matched
pairs: the sign test). An end is "open" when the distribution function settles without
crossing its level (the order of the sample can change no more): no effect
however large (to: infinity) or small (from: -100 %) is rejected. Each method
gives an estimate (where its distribution function crosses 0.5) and the
p-value for no effect at shift 0. The table shows the effect as a time ratio
R = exp(-shift), treated times over control times; the CSV and JSON also as
percent, (R - 1) x 100. --result still writes what the dialogue writes
(two-sided, 95 %).

Each interval comes in three kinds. precise: its ends are change points,
shifts where a treated shifted log time meets a control log time (within a
stratum), where alone the function can change; the interval holds the shifts
strictly between them (at a change point itself the value is that of the tie).
conservative and regular: the grid points 0.001 apart outside and inside each
end. The interval is the hull of the shifts not rejected; where the function
leaves the levels and comes back, the summary lists the gaps.

--level L sets the confidence level: two-sided, a shift is rejected where the
distribution function F is below (1 - L)/2 or above (1 + L)/2. --alternative
is stated for the time ratio R = treated times / control times = exp(-shift)
= 1 + percent/100: two-sided (R != 1, p = 2 min(F, 1 - F)), less (R < 1, the
treated times shorter: p = F, and an upper bound for R where F = 1 - L) or
greater (R > 1: p = 1 - F, a lower bound for R where F = L). F is the mid-p
value for the exact method, so the two one-sided p-values sum to 1.

--exact-p conventional makes the exact method's p-value and intervals those
of the conventional exact test: the tails P(S <= s) and P(S >= s), two-sided
p = 2 min of them (capped at 1), a shift rejected where either tail is below
(1 - L)/2. Under exchangeability of the relabelled records that test never
rejects more often than its level; the mid-p test (the default) is nearer its
level on average but may exceed it. The distribution function shown (the CDF
columns, the curve, the estimate) stays the mid-p one.

--test fh is the Fleming-Harrington family: each distinct time weighted by
S(t-)^rho (1 - S(t-))^gamma, S the pooled Kaplan-Meier estimate before it
(--rho, --gamma; fh(0,0) is lgr, fh(1,0) flh, fh(rho,0) survdiff's rho). The
outputs name it fh(rho,gamma), e.g. fh(0,1).

Tied times are one risk-set step at every shift (d events among n at risk,
censorings at an event time at risk there), as R's survival counts them: each
record's score comes from the weights and the increments d/n of the distinct
times, the normal approximation uses the hypergeometric variance, and lgr's
normal p-value is survdiff's (flh's: survdiff with rho = 1). A time of 0 is
accepted and precedes every other at every shift. Each tail is computed
directly (no 1 - F), so small p-values keep their digits; the permutation
distribution's smallest step is 1 / C(n, n1), the limit of meaning for the
saddlepoint's and the exact method's. --classic instead takes the classic
program's arithmetic (ties broken one by one in the order of the records, the
hazard sum in single precision, as --result's file has it), for reproducing
published numbers; it refuses times of 0.

--exact auto (the default) computes the permutation distribution itself, the
mid-p value P(S < s) + P(S = s) / 2 over all C(n, n1) relabellings, when its
estimated cost is below about a second, says so, and leads the table with it
(where it leaves the method out, one line for the run says why, and the method
has no rows); --exact always computes it whatever the cost, --exact never
leaves it out. It is
a third method with its own intervals, estimate and p-value. The scores become integers on one
binary lattice, so equal sums are equal; the relabellings are counted by meet
in the middle (any scores; about 2^(n/2) work) or by a table of counts and sums
(integer scores such as Gehan's), once per order of the sample on the grid. It
handles every n up to 48 whatever the groups' sizes (n = 42 takes seconds, 48
about a minute a test), larger n when the smaller group is small (n = 100 with
5 treated, n = 1000 with 2), and Gehan's scores (ghn) up to about 130 records;
a test beyond that is refused (with --exact always, exit status 1) and the other
tests and methods go on. With --strata the strata's distributions are
convolved: each stratum's treated sums listed, the two halves of the strata met
in the middle, up to 2^24 sums a half.

--check N draws N random relabellings (within strata, when there are strata) at
both ends of every interval and at each estimate, and shows their mid-p value
with its standard error beside the method's; a point where they differ by more
than four standard errors is flagged, and so is an end where they lie on the
wrong side of its level by more than their standard error (a regular or open
end rejected by them, a conservative end not). The same --seed gives the same numbers,
whatever the thread count. Its cost is N relabellings of the n records at each
checked point (up to about a dozen points a test): some N x n steps, so that
--check 100000 on 100,000 records takes about 10^10 steps a point.

--km-plot FILE checks the model behind the intervals, one time ratio between
the groups' survival times: it draws each group's Kaplan-Meier curve and the
treated one again with its times divided by the time ratio 1 + estimate/100 of
--km-method's estimate (the saddlepoint's unless chosen). Where one ratio
fits, that curve lies on the control curve. With --strata each curve pools the
strata.

With several tests, --result FILE, --plot FILE and --km-plot FILE write one
file per test, STEM-CODE.EXT beside FILE (--result out.txt gives out-lgr.txt,
out-gwl.txt, ...); with one test, FILE itself. --curve writes one file with a
test column. With --by the value is part of the name, every byte but letters,
digits and . _ - + written as %XX (a/b gives a%2Fb). Each file is written
whole, through a temporary file .wlrci-XXXXXX beside it renamed into place
(an existing file in a folder that takes no new file, or with other links, is
written in place); a replaced file keeps its mode, owner and group; SIGTERM,
SIGINT, SIGHUP and SIGPIPE remove the temporary files before the run ends.
FILE - is standard output, in place of the results, for one file (--curve, or
one test without --by). Outputs are checked before the run: one that is the
data or another output, or whose folder is missing, is refused. --curve
writes the grid points where a step of the functions begins or ends. With
--by, a column named as an output column (test, shift, ...) is headed by_NAME.

A status column holding exactly 1 and 2 without --event is read as survival's
Surv() reads it (2 the event), and standard error says so; the first line
counts each group's events and censored records.

Exit status: 0 when every test finished (a stop at an edge of the support
counts as finished), 1 for bad data, a failed test or an output file that could
not be written, 2 for a usage error.

Examples:
  wlrci data.txt
  wlrci --status status --event 2 --group sex --treated 2 lung.csv
  wlrci --test lgr,twr --format csv data.txt > intervals.csv
  wlrci --test lgr,fh --rho 0 --gamma 1 data.txt
  wlrci --test lgr --exact always --check 100000 data.txt
  wlrci --classic --exact never data.txt
  wlrci --test lgr --result result.txt --curve curve.csv --plot curve.svg data.txt
  wlrci --test lgr --km-plot km.svg data.txt
  wlrci --test lgr --level 0.9 --alternative greater data.txt
  cat data.txt | wlrci --format json -
)";

// "lgr,twr" or "all": the codes in the order given, each once ("all" is the five
// fixed weights; fh is asked for by name).
bool parse_tests(const std::string& text, std::vector<std::string>& tests, std::string& message) {
  tests.clear();
  size_t at = 0;
  for (;;) {
    const size_t comma = text.find(',', at);
    const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    std::vector<std::string> chosen;
    if (item == "all") {
      chosen = wlrci::test_codes();
    } else if (item == "fh" || wlrci::is_test_code(item)) {
      chosen.push_back(item);
    } else {
      message = "--test: '" + item + "' is not a test; give lgr, gwl, ghn, twr, flh, fh or all, separated by commas";
      return false;
    }
    for (const std::string& code : chosen) {
      if (std::find(tests.begin(), tests.end(), code) == tests.end()) tests.push_back(code);
    }
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

// A whole number in first..last, written in decimal digits alone (no sign, no
// exponent); anything else, or a value beyond the range, is refused rather than
// clamped.
bool whole_number(const std::string& text, uint64_t first, uint64_t last, uint64_t& value) {
  // The digits-only check comes first because from_chars alone would stop at the first other
  // character and still report success for what came before it. Leading zeros are allowed, so
  // "007" is 7.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for 64 bits shows up as an error from from_chars, one outside first..last
  // in the comparisons. In the second case value has already been overwritten: "2000" for 1..1024
  // returns false with value at 2000, so callers use it only after true.
  return error == std::errc() && end == text.data() + text.size() && value >= first && value <= last;
}

// A number for --rho or --gamma: decimal, finite and 0 or more, the whole text.
bool exponent_number(const std::string& text, double& value) {
  // from_chars would also read "inf" and "nan"; the character set keeps them out. A plus sign
  // passes here for exponents such as 1e+2, but from_chars takes no leading plus, so "+1" is still
  // refused below.
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  value = value + 0.0;  // -0 is 0
  // Comparing end with the end of the text refuses leftovers such as the second point in "1.2.3".
  // A magnitude too large for a double, such as 1e999, is refused through the error code.
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value) && value >= 0.0;
}

// Two lines on standard error, no byte of a file name or value left to steer
// the terminal.
void report(std::string_view operation, std::string_view reason) {
  std::fprintf(stderr, "wlrci: %s\nwlrci: %s\n", terminal_text(operation).c_str(), terminal_text(reason).c_str());
}

// Writes one file, reporting a failure; false when it failed.
bool write_standard_output(std::string_view text);

bool write_output(const std::string& path, const std::string& text) {
  if (path == "-") return write_standard_output(text);
  std::string reason;
  if (write_file_whole(path, text, reason)) return true;
  report("writing " + terminal_text(path), reason);
  return false;
}

// One file a run writes: what it holds, for which data set and test.
struct planned_file {
  named_file file;
  // Both are indices, set into all the loaded data sets and test into the tests as asked for.
  // Since set counts from the start of the whole list, write_batch subtracts the position of its
  // first data set before using it.
  size_t set = 0, test = 0;  // --curve: one file for every set
};

// Every output file, named as the man page says: --result, --plot and --km-plot one
// per test and data set when there are several, --curve one.
std::vector<planned_file> planned_files(const command_options& options, const std::vector<scripted_data>& sets) {
  const bool by = options.table.by_column.has_value();
  // With --by the names are built even for a single test, because several data sets would
  // otherwise share one path.
  const bool several = options.tests.size() > 1 || by;
  std::vector<planned_file> files;
  for (size_t s = 0; s < sets.size(); ++s) {
    // A data set that could not be loaded has no results to write. Leaving it out here means that
    // write_batch looks up test outcomes only for data sets that were loaded.
    if (sets[s].failure) continue;
    for (size_t t = 0; t < options.tests.size(); ++t) {
      // With --by, the value a/b and the test lgr give the name a%2Fb-lgr, which per_test_path
      // puts into the path the user gave. Without --by the name is the test's code alone.
      const std::string name = (by ? file_name_part(sets[s].by_value) + "-" : "") + options.tests[t];
      if (!options.result_file.empty()) {
        files.push_back({{"--result", per_test_path(options.result_file, name, several)}, s, t});
      }
      if (!options.plot_file.empty()) files.push_back({{"--plot", per_test_path(options.plot_file, name, several)}, s, t});
      if (!options.km_plot_file.empty()) {
        files.push_back({{"--km-plot", per_test_path(options.km_plot_file, name, several)}, s, t});
      }
    }
  }
  // The curve holds every data set and test, so it is planned once, after the loops. Its two
  // indices are placeholders, and write_batch recognises the option before it would use them.
  if (!options.curve_file.empty()) files.push_back({{"--curve", options.curve_file}, 0, 0});
  return files;
}

// With --by, values that differ only in the case of letters name files that a
// file system which ignores case takes for one: refused, naming both.
std::optional<std::string> case_clash(const command_options& options, const std::vector<scripted_data>& sets) {
  // Values become part of a file name only for these three outputs. The curve is a single file
  // under the name given, so it cannot clash this way.
  if (!options.table.by_column ||
      (options.result_file.empty() && options.plot_file.empty() && options.km_plot_file.empty())) {
    return std::nullopt;
  }
  // Maps the lower-cased name part to the first data set that produced it. With the values "Site"
  // and "site" both keys are "site", so the second meets the first and both can be named in the
  // message.
  std::map<std::string, const scripted_data*> folded;
  for (const scripted_data& set : sets) {
    std::string key = file_name_part(set.by_value);
    // The cast to unsigned char is required: tolower is undefined for the negative values that a
    // plain char can hold.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto [at, fresh] = folded.try_emplace(key, &set);
    // Meeting the very same value again is not a difference of case, so it passes. try_emplace
    // leaves the first entry in place, and later values are compared with that one.
    if (fresh || at->second->by_value == set.by_value) continue;
    return "--by " + terminal_text(*options.table.by_column) + ": the values " + shown_value(at->second->by_value) +
           " and " + shown_value(set.by_value) +
           " differ only in the case of letters, and file names that differ so are one file where the file "
           "system ignores case; write them to separate runs, or recode the column";
  }
  return std::nullopt;
}

// "'a/b' is written a%2Fb": told once, when some value is not its own file name.
std::optional<std::string> naming_notice(const command_options& options, const std::vector<scripted_data>& sets) {
  if (!options.table.by_column ||
      (options.result_file.empty() && options.plot_file.empty() && options.km_plot_file.empty())) {
    return std::nullopt;
  }
  // One example is enough for the notice, so the first changed value is remembered and the others
  // are only counted. Data sets that failed to load are passed over, since no file is named after
  // them.
  size_t changed = 0;
  const scripted_data* first = nullptr;
  for (const scripted_data& set : sets) {
    if (set.failure || file_name_part(set.by_value) == set.by_value) continue;
    if (first == nullptr) first = &set;
    ++changed;
  }
  if (first == nullptr) return std::nullopt;
  return "--by " + terminal_text(*options.table.by_column) + ": in file names every byte of a value other than a "
         "letter, a digit, '.', '_', '-' and '+' is written as %XX (" + std::to_string(changed) +
         (changed == 1 ? " value" : " values") + "; " + shown_value(first->by_value) + " is written " +
         terminal_text(file_name_part(first->by_value)) + ")";
}

}  // namespace

parse_status parse_command_line(int argc, const char* const* argv, command_options& options,
                                std::string& message) {
  CLI::App app("wlrci: confidence intervals at any level, two- or one-sided, for the treatment\n"
               "effect in a two-sample comparison of right-censored survival times, by weighted\n"
               "log-rank tests with normal and saddlepoint approximations. Without arguments\n"
               "wlrci runs its classic dialogue.",
               "wlrci");
  std::string tests_text = "all", format_text = "table", km_method_text = "saddlepoint", threads_text, check_text,
              seed_text;
  app.add_option("DATA", options.data, "the data file, - for standard input; e.g. wlrci data.txt")
      ->required()
      ->type_name("");
  app.add_option("--test", tests_text,
                 "lgr, gwl, ghn, twr, flh, fh or all (the\n"
                 "default: the first five), separated by commas;\n"
                 "e.g. --test lgr,twr")
      ->type_name("LIST");
  std::string rho_text, gamma_text;
  app.add_option("--rho", rho_text,
                 "fh's exponent of S(t-) in its weight\n"
                 "S(t-)^rho (1 - S(t-))^gamma, 0 or more\n"
                 "(default 0); e.g. --test fh --rho 1")
      ->type_name("R");
  app.add_option("--gamma", gamma_text,
                 "fh's exponent of 1 - S(t-), 0 or more (default 0);\n"
                 "e.g. --test fh --rho 0 --gamma 1")
      ->type_name("G");
  app.add_option("--format", format_text,
                 "standard output as table (the default), csv or\n"
                 "json; e.g. --format json")
      ->type_name("FORMAT");
  app.add_option("--result", options.result_file,
                 "also write each test's result.txt as the dialogue\n"
                 "would write it; e.g. --result result.txt")
      ->type_name("FILE");
  app.add_option("--curve", options.curve_file,
                 "write the grid as CSV: shift, effect in percent,\n"
                 "the distribution functions, availability;\n"
                 "e.g. --curve curve.csv")
      ->type_name("FILE");
  app.add_option("--plot", options.plot_file,
                 "draw the distribution functions against the\n"
                 "effect, with the levels of --level and the\n"
                 "intervals, as SVG; e.g. --plot curve.svg")
      ->type_name("FILE");
  app.add_option("--km-plot", options.km_plot_file,
                 "draw the model check as SVG: each group's\n"
                 "Kaplan-Meier curve, the treated one also with its\n"
                 "times divided by the estimated time ratio;\n"
                 "e.g. --km-plot km.svg")
      ->type_name("FILE");
  app.add_option("--km-method", km_method_text,
                 "whose estimate --km-plot uses: normal, saddlepoint\n"
                 "(the default) or exact; e.g. --km-method exact")
      ->type_name("METHOD");
  app.add_option("--threads", threads_text,
                 "threads for the grid, 1..1024, at most the CPUs this\n"
                 "process may run on (default: those CPUs, or\n"
                 "WLRCI_THREADS); e.g. --threads 4")
      ->type_name("N");
  std::string exact_text = "auto", level_text, alternative_text = "two-sided";
  app.add_option("--exact", exact_text,
                 "the exact permutation distribution, counted over all\n"
                 "C(n, n1) relabellings, as a third method: auto (the\n"
                 "default: when its estimated cost is below a second),\n"
                 "always or never (see below); e.g. --exact always")
      ->type_name("WHEN");
  std::string exact_p_text = "mid";
  app.add_option("--exact-p", exact_p_text,
                 "the exact method's p-value and the test its intervals\n"
                 "invert: mid (the default: mid-p) or conventional\n"
                 "(see below); e.g. --exact-p conventional")
      ->type_name("KIND");
  app.add_flag("--classic", options.classic,
               "the classic program's arithmetic under these answers:\n"
               "tied times broken in the order of the records, the\n"
               "hazard sum in single precision (see below)")
      ->type_name("");
  app.add_option("--check", check_text,
                 "N random relabellings at both ends of every interval\n"
                 "and at each estimate, 1..1000000000; costs N\n"
                 "relabellings of the n records a point; e.g. --check 100000")
      ->type_name("N");
  app.add_option("--seed", seed_text, "the relabellings' seed (default 1); e.g. --seed 7")
      ->type_name("S");
  app.add_option("--level", level_text,
                 "the confidence level L, 0 < L < 1 (default 0.95);\n"
                 "e.g. --level 0.9")
      ->type_name("L");
  app.add_option("--alternative", alternative_text,
                 "two-sided (the default), less or greater: less is a\n"
                 "time ratio (treated / control times) below 1, greater\n"
                 "above 1 (see below); e.g. --alternative greater")
      ->type_name("SIDE");
  add_table_flags(app, options.table);
  app.set_help_flag("-h,--help", "show this help; e.g. wlrci --help");
  app.set_version_flag("--version", std::string("wlrci ") + wlrci::version(), "show the version; e.g. wlrci --version");
  app.footer(help_footer);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return parse_status::done;
  } catch (const CLI::CallForVersion& version) {
    std::printf("%s\n", version.what());
    return parse_status::done;
  } catch (const CLI::ParseError& error) {
    message = error.what();
    return parse_status::usage_error;
  }
  if (!parse_tests(tests_text, options.tests, message)) return parse_status::usage_error;
  const bool fh = std::find(options.tests.begin(), options.tests.end(), "fh") != options.tests.end();
  for (const auto& [flag, text, exponent] : {std::tuple{"--rho", &rho_text, &options.rho},
                                             std::tuple{"--gamma", &gamma_text, &options.gamma}}) {
    if (app.count(flag) == 0) continue;
    if (!fh) {
      message = std::string(flag) + ": it sets an exponent of fh's weight; give --test fh as well";
      return parse_status::usage_error;
    }
    if (!exponent_number(*text, *exponent)) {
      message = std::string(flag) + ": " + *text + " is not a finite number of 0 or more";
      return parse_status::usage_error;
    }
  }
  if (fh && !options.result_file.empty()) {
    message = "--result: the dialogue's result.txt has only the five fixed weights; fh has none";
    return parse_status::usage_error;
  }
  if (format_text == "table") {
    options.format = output_format::table;
  } else if (format_text == "csv") {
    options.format = output_format::csv;
  } else if (format_text == "json") {
    options.format = output_format::json;
  } else {
    message = "--format: '" + format_text + "' is not a format; give table, csv or json";
    return parse_status::usage_error;
  }
  if (const std::optional<wlrci::exact_use> exact = wlrci::exact_use_named(exact_text)) {
    options.exact = *exact;
  } else {
    message = "--exact: '" + exact_text + "' is not a choice; give auto, always or never";
    return parse_status::usage_error;
  }
  if (const std::optional<wlrci::exact_p_kind> kind = wlrci::exact_p_named(exact_p_text)) {
    options.exact_p = *kind;
  } else {
    message = "--exact-p: '" + exact_p_text + "' is not a choice; give mid or conventional";
    return parse_status::usage_error;
  }
  uint64_t number = 0;
  // A whole-number option's value, in the range of the library's option table.
  const auto whole_option = [&message](const char* name, const std::string& text, uint64_t& value) {
    const wlrci::option_spec& option = *wlrci::option_named(name);
    if (whole_number(text, 0, UINT64_MAX, value) && wlrci::option_allows(wlrci::face::command_line, option, value)) {
      return true;
    }
    message = wlrci::option_refusal(wlrci::face::command_line, option, text);
    return false;
  };
  if (app.count("--check") > 0) {
    if (!whole_option("check", check_text, number)) return parse_status::usage_error;
    options.check = static_cast<int64_t>(number);
  }
  if (app.count("--seed") > 0) {
    if (app.count("--check") == 0) {
      message = "--seed: it sets the seed of --check's relabellings; give --check N as well";
      return parse_status::usage_error;
    }
    if (!whole_option("seed", seed_text, options.seed)) return parse_status::usage_error;
  }
  if (app.count("--level") > 0) {
    char* end = nullptr;
    const double level = std::strtod(level_text.c_str(), &end);
    if (level_text.empty() || end != level_text.c_str() + level_text.size() || !(level > 0.0 && level < 1.0)) {
      message = "--level: " + level_text + " is not a confidence level between 0 and 1 (e.g. 0.9)";
      return parse_status::usage_error;
    }
    options.level = level;
  }
  if (const std::optional<wlrci::alternative_kind> alternative = wlrci::alternative_named(alternative_text)) {
    options.alternative = *alternative;
  } else {
    message = "--alternative: '" + alternative_text + "' is not a choice; give two-sided, less or greater";
    return parse_status::usage_error;
  }
  if (const std::optional<wlrci::method> km_method = wlrci::method_named(km_method_text)) {
    options.km_method = *km_method;
  } else {
    message = "--km-method: '" + km_method_text + "' is not a method; give normal, saddlepoint or exact";
    return parse_status::usage_error;
  }
  if (app.count("--km-method") > 0 && options.km_plot_file.empty()) {
    message = "--km-method: it chooses the estimate of --km-plot's picture; give --km-plot FILE as well";
    return parse_status::usage_error;
  }
  // With --exact auto the exact method may be left out; the picture then says so.
  if (options.km_method == wlrci::method::exact && options.exact == wlrci::exact_use::never) {
    message = "--km-method exact: the exact method's estimate needs --exact auto or always";
    return parse_status::usage_error;
  }
  if (app.count("--threads") > 0) {
    if (!whole_option("threads", threads_text, number)) return parse_status::usage_error;
    options.threads = static_cast<int>(number);
    options.threads_name = "--threads " + threads_text;
  } else {
    // Read by the library's rule, as R and Python read it.
    const wlrci::environment_threads from_environment = wlrci::threads_from_environment_value(std::getenv("WLRCI_THREADS"));
    if (!from_environment.problem.empty()) {
      message = from_environment.problem;
      return parse_status::usage_error;
    }
    options.threads = from_environment.threads;
    options.threads_name = "WLRCI_THREADS=" + std::to_string(from_environment.threads);
  }
  // An empty file name is refused; "-" is standard output, which holds one
  // output: the one file of an option, in place of the results.
  const bool by = options.table.by_column.has_value();
  for (const auto& [flag, file] : {std::pair{"--result", &options.result_file}, std::pair{"--curve", &options.curve_file},
                                   std::pair{"--plot", &options.plot_file},
                                   std::pair{"--km-plot", &options.km_plot_file}}) {
    if (app.count(flag) == 0) continue;
    if (file->empty()) {
      message = std::string(flag) + ": the file name is empty; give a file name, or - for standard output";
      return parse_status::usage_error;
    }
    if (*file != "-") continue;
    if (std::string_view(flag) != "--curve" && (options.tests.size() > 1 || by)) {
      message = std::string(flag) + " -: standard output takes one file, and " + flag + " writes one for each " +
                (by ? "data set and test (--by)" : "test (several tests)") + "; give a file name";
      return parse_status::usage_error;
    }
    if (!options.standard_output_file.empty()) {
      message = options.standard_output_file + " - and " + flag +
                " -: standard output takes one output; give one of them a file name";
      return parse_status::usage_error;
    }
    options.standard_output_file = flag;
  }
  return parse_status::run;
}

namespace {

int write_batch(const command_options& options, const run_outputs& run, const std::vector<planned_file>& files,
                size_t first, const std::string& output);
int write_by_data_set(const command_options& options, const std::vector<scripted_data>& sets,
                      const std::vector<planned_file>& files, const scripted_settings& settings, run_outputs& run);

int run_command_line(int argc, const char* const* argv) {
  command_options options;
  std::string message;
  switch (parse_command_line(argc, argv, options, message)) {
    case parse_status::done:
      return 0;
    case parse_status::usage_error:
      std::fprintf(stderr, "wlrci: %s\nwlrci: run 'wlrci --help' for the options\n", terminal_text(message).c_str());
      return 2;
    case parse_status::run:
      break;
  }

  const loaded_data loaded = load_data(options.data, options.table);
  for (const std::string& notice : loaded.notices) std::fprintf(stderr, "wlrci: %s\n", terminal_text(notice).c_str());
  if (loaded.failure) {
    report(loaded.failure->operation, loaded.failure->reason);
    return 1;
  }
  // Before anything runs: no output may be the data or another output.
  const std::vector<planned_file> files = planned_files(options, loaded.sets);
  std::vector<named_file> outputs;
  for (const planned_file& planned : files) {
    if (planned.file.path != "-") outputs.push_back(planned.file);
  }
  std::optional<std::string> clash = case_clash(options, loaded.sets);
  if (!clash) clash = file_clash({"DATA", options.data}, outputs);
  if (clash) {
    std::fprintf(stderr, "wlrci: %s\nwlrci: run 'wlrci --help' for the options\n", terminal_text(*clash).c_str());
    return 2;
  }
  // Nor is a run made whose files cannot be written (a missing folder, one
  // that takes no new file).
  for (const named_file& output : outputs) {
    if (const std::optional<std::string> problem = output_problem(output.path)) {
      report("writing " + terminal_text(output.path), *problem);
      return 1;
    }
  }
  if (const std::optional<std::string> notice = naming_notice(options, loaded.sets)) {
    std::fprintf(stderr, "wlrci: %s\n", notice->c_str());
  }
  if (options.table.by_column && wlrci::by_heading(*options.table.by_column) != *options.table.by_column) {
    const std::string by = terminal_text(*options.table.by_column);
    std::fprintf(stderr, "wlrci: --by %s: the results have a column %s of their own; the data sets' column is "
                 "headed by_%s\n", by.c_str(), by.c_str(), by.c_str());
  }
  scripted_settings settings;
  settings.threads = options.threads;
  if (const std::string capped = wlrci::threads_capped_words(options.threads); !capped.empty()) {
    std::fprintf(stderr, "wlrci: %s: %s\n", options.threads_name.c_str(), capped.c_str());
  }
  settings.progress = isatty(STDERR_FILENO) != 0 && loaded.sets.size() == 1;
  settings.classic_text = !options.result_file.empty();
  wlrci::options& analysis = settings.analysis;
  analysis.keep_curve = !options.curve_file.empty() || !options.plot_file.empty();
  analysis.exact = options.exact;
  analysis.exact_p = options.exact_p;
  analysis.classic_arithmetic = options.classic;
  analysis.check = options.check;
  analysis.seed = options.seed;
  analysis.level = options.level;
  analysis.alternative = options.alternative;
  analysis.rho = options.rho;
  analysis.gamma = options.gamma;
  run_outputs run;
  run.by_column = options.table.by_column.value_or("");
  run.source = options.data == "-" ? "standard input" : options.data;

  if (!options.table.by_column) {
    run.sets = run_data_sets(loaded.sets, options.tests, settings);
    const bool results_shown = options.standard_output_file.empty();
    return write_batch(options, run, files, 0, results_shown ? format_output(options.format, run) : std::string());
  }
  return write_by_data_set(options, loaded.sets, files, settings, run);
}

// With --by each data set's output is written as soon as it and every data
// set before it are done, and its results let go, so that memory follows a
// few data sets, not their number: its rows (CSV) or tests (JSON), its
// messages and files, and its part of the curve (one file, written in pieces
// and renamed into place at the end). The table aligns its columns over every
// row: each data set's rows and lines are set aside as text (table_builder)
// and the table written at the end. The text is the same as written at once.
int write_by_data_set(const command_options& options, const std::vector<scripted_data>& sets,
                      const std::vector<planned_file>& files, const scripted_settings& settings, run_outputs& run) {
  int status = 0;
  std::vector<planned_file> set_files;  // every file but the curve
  for (const planned_file& planned : files) {
    if (planned.file.option != "--curve") set_files.push_back(planned);
  }
  file_in_pieces curve;
  bool curve_open = false;
  const auto curve_failed = [&] {
    report("writing " + terminal_text(options.curve_file), curve.reason());
    curve_open = false;
    status = 1;
  };
  // A run of no data set gives the heading lines alone.
  if (!options.curve_file.empty()) {
    curve_open = curve.open(options.curve_file) && curve.append(curve_csv(run));
    if (!curve_open) curve_failed();
  }
  // With a file on standard output (FILE "-") the results are not written.
  const bool results_shown = options.standard_output_file.empty();
  const output_format format = options.format;
  if (!results_shown) {
  } else if (format == output_format::json) {
    run_outputs every_set = run;
    for (const scripted_data& data : sets) every_set.sets.push_back({&data, {}});
    if (!write_standard_output(json_opening(every_set))) status = 1;
  } else if (format == output_format::csv && !write_standard_output(csv_text(run))) {
    status = 1;
  }
  // Its lines after the heading.
  const auto body = [](std::string text) { return text.erase(0, text.find('\n') + 1); };
  bool any_test = false;
  table_builder table(run);
  run_data_sets_in_order(sets.data(), sets.size(), options.tests, settings, [&](set_outcome& set) {
    run_outputs one = run;
    one.sets.push_back(std::move(set));
    std::string output;
    if (!results_shown) {
    } else if (format == output_format::json) {
      output = json_tests(one, !any_test);
      any_test = any_test || !one.sets.front().outcomes.empty();
    } else if (format == output_format::csv) {
      output = body(csv_text(one));
    }
    const auto index = static_cast<size_t>(one.sets.front().data - sets.data());
    status = std::max(status, write_batch(options, one, set_files, index, output));
    if (curve_open && !curve.append(body(curve_csv(one)))) curve_failed();
    if (format == output_format::table && results_shown) table.add(one.sets.front());
  });
  if (results_shown && format == output_format::json && !write_standard_output(json_closing(any_test))) status = 1;
  if (curve_open && !curve.close()) curve_failed();
  if (results_shown && format == output_format::table && !table.write(write_standard_output)) status = 1;
  return status;
}

bool write_standard_output(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
  report("writing standard output", std::strerror(errno));
  return false;
}

// Data sets from set first on (all of them, or one with --by):
// its output on standard output, the reports of what failed, and the files of
// these data sets. Status 1 when anything failed.
int write_batch(const command_options& options, const run_outputs& run, const std::vector<planned_file>& files,
                size_t first, const std::string& output) {
  // A failure on standard output does not end the batch: the reports and the files still follow.
  int status = write_standard_output(output) ? 0 : 1;
  const bool by = !run.by_column.empty();
  for (const set_outcome& set : run.sets) {
    const std::string where =
        by ? " (" + terminal_text(run.by_column) + " " + terminal_text(set.data->by_value) + ")" : "";
    if (set.data->failure) {
      report(set.data->failure->operation + where, set.data->failure->reason);
      status = 1;
      // A data set that failed to load is reported once. Its tests are passed over and the next
      // data set goes on.
      continue;
    }
    for (const test_outcome& outcome : set.outcomes) {
      const wlrci::result& r = outcome.result;
      // Left out by --exact auto (too costly or beyond reach) is no failure.
      if (!r.methods[2].refusal.ok() && !r.methods[2].automatic) {
        // Index 2 is the exact method. Its refusal is reported apart from the check of whether the
        // test finished, because the other methods may have done so; one test can give both
        // messages.
        report("test " + r.test + where + ": the exact method was refused", r.methods[2].refusal.message);
        status = 1;
      }
      if (finished(outcome)) continue;
      // When the result has no message of its own, the first line of the test's summary serves as
      // the reason, so test_summary must return at least one line here.
      report("test " + r.test + where + " did not finish",
             r.message.empty() ? test_summary(outcome).front() : r.message);
      status = 1;
    }
  }

  for (const planned_file& planned : files) {
    const bool curve = planned.file.option == "--curve";
    // With --by the list covers every data set while run holds one, so files outside first..first
    // + size - 1 are skipped. For first = 2 and one data set, only files with set 2 pass.
    if (!curve && (planned.set < first || planned.set >= first + run.sets.size())) continue;
    // The check above guarantees that planned.set is at least first, so this unsigned subtraction
    // cannot wrap; set 2 in a batch that starts at 2 gives index 0. For the curve the element is
    // bound but not used.
    const set_outcome& set = run.sets[curve ? 0 : planned.set - first];
    const std::string& path = planned.file.path;
    std::string text;
    if (planned.file.option == "--curve") {
      // Uses the whole run, not set. It is reached only without --by, because write_by_data_set
      // takes the curve out of its list and writes it in pieces.
      text = curve_csv(run);
    } else if (planned.file.option == "--result") {
      // Filled because run_command_line sets classic_text whenever --result is given.
      text = set.outcomes[planned.test].classic_text;
    } else if (planned.file.option == "--plot") {
      text = plot_svg(*set.data, set.outcomes[planned.test]);
    } else {
      text = km_plot_svg(*set.data, set.outcomes[planned.test], options.km_method);
    }
    // One file that cannot be written does not keep the others from being tried.
    if (!write_output(path, text)) status = 1;
  }
  return status;
}

}  // namespace

// Whatever is left uncaught below (memory for the data or the outputs) ends
// the run with a message and status 1, not with an abort.
int command_line(int argc, const char* const* argv) {
  // bad_alloc derives from std::exception, so its handler must stand first. It prints a fixed
  // text, which needs no string to be built when memory has run out. With --by, what was written
  // to standard output before the exception stays there.
  try {
    return run_command_line(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("wlrci: there is not enough memory for this run\n", stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "wlrci: the run failed: %s\n", error.what());
  }
  return 1;
}
