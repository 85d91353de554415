// The contract every face reads: the options' table (defaults equal to the
// library's options{} and the command line's, --help and the man page listing
// each option with its range, one range and the face's own words for each
// whole-number option), the failure reasons a caller decides by, and the
// version in every place that states it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "cli/command_line.h"
#include "support/process_limits.h"
#include "support/run_binary.h"
#include "wlrci.h"

namespace {

const wlrci::option_spec& option(const char* name) {
  const wlrci::option_spec* found = wlrci::option_named(name);
  if (!found) ADD_FAILURE() << "no option " << name;
  return *found;
}

TEST(Contract, DefaultsOfTheOptionsAreTheCommandLinesAndTheTables) {
  command_options cli;
  std::string message;
  const char* argv[] = {"wlrci", "data.txt"};
  ASSERT_EQ(parse_command_line(2, argv, cli, message), parse_status::run) << message;
  const wlrci::options library;
  EXPECT_EQ(library.exact, cli.exact);
  EXPECT_EQ(library.classic_arithmetic, cli.classic);
  EXPECT_EQ(library.check, cli.check);
  EXPECT_EQ(library.seed, cli.seed);
  EXPECT_EQ(library.level, cli.level);
  EXPECT_EQ(library.alternative, cli.alternative);
  EXPECT_EQ(library.rho, cli.rho);
  EXPECT_EQ(library.gamma, cli.gamma);
  EXPECT_EQ(library.threads, cli.threads);
  EXPECT_EQ(library.rules, wlrci::rule_set::command_line);

  EXPECT_STREQ(option("exact").default_value, wlrci::exact_use_name(library.exact));
  EXPECT_STREQ(option("alternative").default_value, wlrci::alternative_name(library.alternative));
  EXPECT_EQ(std::stod(option("level").default_value), library.level);
  EXPECT_EQ(std::stod(option("rho").default_value), library.rho);
  EXPECT_EQ(std::stod(option("gamma").default_value), library.gamma);
  EXPECT_EQ(std::stoull(option("seed").default_value), library.seed);
  EXPECT_STREQ(option("classic").default_value, library.classic_arithmetic ? "on" : "off");
  // Whole-number options without a default mean "not given" by 0 in the library.
  EXPECT_STREQ(option("check").default_value, "");
  EXPECT_EQ(library.check, 0);
  EXPECT_STREQ(option("threads").default_value, "");
  EXPECT_EQ(library.threads, 0);
}

// troff writes each dash of an option as \-.
std::string troff(const std::string& flag) {
  std::string out;
  for (const char c : flag) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

TEST(Contract, HelpAndManPageListEveryOptionOfTheTableWithItsRange) {
  const binary_run help = run_binary({std::nullopt, "", std::nullopt, {"--help"}, {}});
  ASSERT_EQ(help.status, 0) << help.errors;
  const std::string page = read_file(WLRCI_SOURCE_DIR "/man/wlrci.1");
  const std::string options_section = page.substr(page.find(".SH OPTIONS"));
  const std::string help_text = unfolded(help.console);
  for (const wlrci::option_spec& o : wlrci::option_table()) {
    EXPECT_NE(help_text.find(std::string(o.flag) + " "), std::string::npos) << o.flag;
    EXPECT_NE(options_section.find(troff(o.flag)), std::string::npos) << o.flag;
    // The ranges of --check and --threads (--help leaves the seed's out).
    if (o.type == wlrci::option_type::whole && o.high <= 1000000000) {
      EXPECT_NE(help_text.find(o.allowed), std::string::npos) << o.flag << " " << o.allowed;
    }
  }
}

TEST(Contract, WholeNumberOptionsHaveOneRangeInEveryFace) {
  using wlrci::face;
  const struct {
    const char* name;
    uint64_t value;
    bool command_line, other_faces;  // allowed on the command line; in R and Python
  } cases[] = {
      {"check", 0, false, true},  // R's and Python's default: none
      {"check", 1, true, true},
      {"check", 1000000000, true, true},
      {"check", 1000000001, false, false},
      {"seed", 0, true, true},
      {"seed", std::numeric_limits<uint64_t>::max(), true, true},
      {"seed", uint64_t{1} << 60, true, true},
      {"threads", 0, false, true},  // R's and Python's default: every usable CPU
      {"threads", 1024, true, true},
      {"threads", 1025, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wlrci::option_allows(face::command_line, option(c.name), c.value), c.command_line) << c.name << c.value;
    for (const face f : {face::r, face::python}) {
      EXPECT_EQ(wlrci::option_allows(f, option(c.name), c.value), c.other_faces) << c.name << c.value;
    }
  }
  EXPECT_EQ(wlrci::option_refusal(face::command_line, option("check"), "0"),
            "--check: 0 is not a number of relabellings in 1..1000000000");
  EXPECT_EQ(wlrci::option_refusal(face::r, option("check"), "2.5"),
            "'check' must be a number of relabellings in 1..1000000000 (or 0: none); not 2.5");
  EXPECT_EQ(wlrci::option_refusal(face::python, option("seed"), "-1"),
            "seed=-1: give a seed in 0..18446744073709551615");
  EXPECT_EQ(wlrci::option_refusal(face::command_line, option("exact"), "sometimes"),
            "--exact: sometimes is not one of auto, always or never");
}

TEST(Contract, EachFaceSpellsAnOptionItsOwnWay) {
  using wlrci::face;
  const struct {
    face f;
    const char *name, *value, *spelled;
  } cases[] = {
      {face::command_line, "exact", "always", "--exact always"},
      {face::r, "exact", "always", "exact = TRUE"},
      {face::python, "exact", "always", "exact=True"},
      {face::r, "exact", "auto", "exact = NA"},
      {face::python, "exact", "auto", "exact=None"},
      {face::command_line, "classic", "on", "--classic"},
      {face::python, "classic", "on", "classic=True"},
      {face::r, "alternative", "less", "alternative = \"less\""},
      {face::python, "check", "100", "check=100"},
      {face::command_line, "seed", "", "--seed"},
  };
  for (const auto& c : cases) EXPECT_EQ(wlrci::option_spelling(c.f, c.name, c.value), c.spelled);
}

// A sentence the library writes names the option as the result's face spells it.
TEST(Contract, TheSummaryNamesTheExactOptionInTheFacesWords) {
  wlrci::observations data;
  data.time = {5, 8, 3, 9, 4, 7, 2, 6};
  data.status = {1, 0, 1, 1, 1, 1, 0, 1};
  data.group = {0, 1, 1, 0, 1, 0, 1, 0};
  wlrci::options options;
  options.threads = 1;
  options.words = wlrci::face::python;
  const wlrci::result r = wlrci::analyse(data, options);
  ASSERT_TRUE(r.finished()) << r.message;
  bool named = false;
  for (const std::string& line : wlrci::summary_lines(r)) {
    EXPECT_EQ(line.find("--exact"), std::string::npos) << line;
    named = named || line.find("computed by exact=None") != std::string::npos;
  }
  EXPECT_TRUE(named);
}

wlrci::observations four_records() {
  wlrci::observations data;
  data.time = {5, 8, 3, 9};
  data.status = {1, 0, 1, 1};
  data.group = {0, 1, 1, 0};
  return data;
}

TEST(Contract, EachRefusalHasItsReason) {
  using wlrci::failure;
  const struct {
    const char* what;
    void (*change)(wlrci::observations&, wlrci::options&);
    failure reason;
  } cases[] = {
      {"a negative time", [](wlrci::observations& d, wlrci::options&) { d.time[1] = -1; }, failure::bad_time},
      {"a time NaN", [](wlrci::observations& d, wlrci::options&) { d.time[2] = std::nan(""); }, failure::bad_time},
      {"status 2", [](wlrci::observations& d, wlrci::options&) { d.status[0] = 2; }, failure::bad_status},
      {"group 0.5", [](wlrci::observations& d, wlrci::options&) { d.group[3] = 0.5; }, failure::bad_group},
      {"a negative stratum", [](wlrci::observations& d, wlrci::options&) { d.stratum = {0, 0, -1, 0}; },
       failure::bad_stratum},
      {"a short status", [](wlrci::observations& d, wlrci::options&) { d.status.pop_back(); }, failure::bad_lengths},
      {"no records", [](wlrci::observations& d, wlrci::options&) { d = {}; }, failure::bad_lengths},
      {"one group", [](wlrci::observations& d, wlrci::options&) { d.group = {1, 1, 1, 1}; }, failure::one_group},
      {"no stratum with both groups",
       [](wlrci::observations& d, wlrci::options&) {
         d.group = {0, 1, 0, 1};
         d.stratum = {0, 1, 2, 3};
       },
       failure::one_group},
      {"level 1", [](wlrci::observations&, wlrci::options& o) { o.level = 1; }, failure::bad_option},
      {"test xyz", [](wlrci::observations&, wlrci::options& o) { o.test = "xyz"; }, failure::bad_option},
      {"classic capacity",
       [](wlrci::observations& d, wlrci::options& o) {
         o.rules = wlrci::rule_set::classic;
         d.time.assign(wlrci::largest_sample + 1, 1.0);
         d.status.assign(d.time.size(), 1.0);
         d.group.assign(d.time.size(), 0.0);
         d.group[0] = 1.0;
       },
       failure::too_many_records},
  };
  for (const auto& c : cases) {
    wlrci::observations data = four_records();
    wlrci::options options;
    options.threads = 1;
    c.change(data, options);
    const wlrci::result r = wlrci::analyse(data, options);
    EXPECT_EQ(r.reason, c.reason) << c.what << ": " << wlrci::failure_name(r.reason) << " " << r.message;
    EXPECT_TRUE(wlrci::is_input_failure(r.reason)) << c.what;
    EXPECT_EQ(r.end, wlrci::outcome::bad_input) << c.what;
    EXPECT_FALSE(r.message.empty()) << c.what;
  }
  const wlrci::result fine = wlrci::analyse(four_records(), wlrci::options{});
  EXPECT_EQ(fine.reason, failure::none);
  for (const failure f : {failure::none, failure::bad_time, failure::out_of_memory, failure::no_interval}) {
    EXPECT_EQ(wlrci::failure_named(wlrci::failure_name(f)), f);
  }
  EXPECT_FALSE(wlrci::is_input_failure(failure::out_of_memory));
}

// The version is set once, in wlrci_version.h; what cannot read it (R's
// DESCRIPTION, the man page's heading) is held against it here.
TEST(Contract, EveryPlaceGivesTheHeadersVersion) {
  const std::string version = WLRCI_VERSION_STRING;
  EXPECT_EQ(std::string(wlrci::version()), version);
  EXPECT_EQ(wlrci::version_number(), WLRCI_VERSION_NUMBER);
  EXPECT_NE(read_file(WLRCI_SOURCE_DIR "/r/DESCRIPTION").find("\nVersion: " + version + "\n"), std::string::npos);
  EXPECT_NE(read_file(WLRCI_SOURCE_DIR "/man/wlrci.1").find("\"wlrci " + version + "\""), std::string::npos);
}

// Memory that cannot be had is its own reason, not bad input: 200,000
// records analysed in a child process whose address space is held to what it
// uses already and 16 MB more (one thread: the grid's workers start none).
TEST(Contract, MemoryThatCannotBeHadIsOutOfMemory) {
#ifdef WLRCI_UNDER_SANITIZER
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#else
  const pid_t child = fork();
  if (child == 0) {
    wlrci::observations data;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
      data.time.push_back(1.0 + (i * 7919) % 100003);
      data.status.push_back(i % 3 == 0 ? 0.0 : 1.0);
      data.group.push_back(i % 2);
    }
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{16} << 20);
    const rlimit held{limit, limit};
    if (setrlimit(RLIMIT_AS, &held) != 0) _exit(3);
    wlrci::options options;
    options.threads = 1;
    options.exact = wlrci::exact_use::never;
    const wlrci::result r = wlrci::analyse(data, options);
    _exit(r.reason == wlrci::failure::out_of_memory && r.end == wlrci::outcome::failed && !r.message.empty() ? 0
          : r.reason == wlrci::failure::none                                                                  ? 1
                                                                                                              : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the run finished; 2: another reason";
#endif
}

}  // namespace
