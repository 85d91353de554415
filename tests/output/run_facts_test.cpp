// The fact tables and the folding of lines for people: the facts JSON writes
// are those of its test records, fh's exponents are facts of fh alone, the
// method facts read each method's own record, and folded lines keep every word
// within 80 columns.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/run_binary.h"
#include "wlrci.h"

namespace {

wlrci::observations remission() {
  wlrci::observations data;
  // The leukaemia remission trial (group 1: 6-MP, group 0: placebo).
  data.time = {6, 6, 6, 6, 7, 9, 10, 10, 11, 13, 16, 17, 19, 20, 22, 23, 25, 32, 32, 34, 35,
               1, 1, 2, 2, 3, 4, 4, 5, 5, 8, 8, 8, 8, 11, 11, 12, 12, 15, 17, 22, 23};
  data.status = {1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0,
                 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  data.group.assign(21, 1.0);
  data.group.resize(42, 0.0);
  return data;
}

const wlrci::run_fact& fact(const std::string& name) {
  for (const wlrci::run_fact& f : wlrci::run_facts()) {
    if (name == f.name) return f;
  }
  throw std::out_of_range(name);
}

TEST(RunFacts, NamesAreUniqueAndFhsExponentsAreFactsOfFhAlone) {
  std::set<std::string> names, json_keys;
  for (const wlrci::run_fact& f : wlrci::run_facts()) {
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    if (f.places != 0) {
      EXPECT_TRUE(json_keys.insert(f.json_key ? f.json_key : f.name).second) << f.name;
    }
  }
  std::set<std::string> method_names;
  for (const wlrci::method_fact& f : wlrci::method_facts()) EXPECT_TRUE(method_names.insert(f.name).second) << f.name;

  wlrci::options options;
  options.threads = 2;
  options.exact = wlrci::exact_use::never;
  const wlrci::result lgr = wlrci::analyse(remission(), options);
  options.test = "fh";
  options.rho = 0.5;
  options.gamma = 2.0;
  const wlrci::result fh = wlrci::analyse(remission(), options);
  EXPECT_TRUE(fact("rho").get(lgr).missing);
  EXPECT_FALSE(fact("rho").json_shown(lgr));
  EXPECT_EQ(fact("rho").get(fh).number, 0.5);
  EXPECT_EQ(fact("gamma").get(fh).number, 2.0);
  EXPECT_EQ(fact("test").get(fh).text, "fh(0.5,2)");
  EXPECT_EQ(fact("n").get(fh).number, 42.0);
  EXPECT_EQ(fact("n1").get(fh).number, 21.0);
  EXPECT_EQ(fact("summary_lines").get(fh).lines, wlrci::summary_lines(fh));
  EXPECT_EQ(fact("alternative").get(fh).text, "two-sided");
}

// Each method fact row is its method's: the p-values and counts of the record.
TEST(RunFacts, MethodFactsReadEachReportedMethod) {
  wlrci::options options;
  options.threads = 2;
  options.exact = wlrci::exact_use::always;
  const wlrci::result r = wlrci::analyse(remission(), options);
  const auto methods = wlrci::reported_methods(r);
  ASSERT_EQ(methods.size(), 3u);
  for (const wlrci::method_fact& f : wlrci::method_facts()) {
    for (const wlrci::method_result* m : methods) {
      const wlrci::fact_value v = f.get(r, *m);
      const std::string name = f.name;
      if (name == "approximation") {
        EXPECT_EQ(v.text, wlrci::method_name(m->which));
      }
      if (name == "p_value") {
        EXPECT_EQ(v.number, *m->p_value);
      }
      if (name == "exact_tail_shifts") {
        EXPECT_EQ(v.number, static_cast<double>(m->exact_tail_shifts));
      }
      if (name == "computed") {
        EXPECT_EQ(v.number, 1.0);
      }
    }
  }
}

// JSON's test records hold exactly the facts the table places there (where
// shown), beside the intervals, methods and elapsed time, and fh's exponents
// for fh.
TEST(RunFacts, JsonTestRecordsHoldTheTablesFacts) {
  const binary_run run = run_binary({"6 1 1\n6 1 1\n7 0 1\n10 1 1\n1 1 0\n2 1 0\n3 0 0\n8 1 0\n", "", std::nullopt,
                                     {"--format", "json", "--test", "lgr,fh", "--rho", "1", "--gamma", "0.5",
                                      "data.txt"},
                                     {}});
  ASSERT_EQ(run.status, 0) << run.errors;
  const nlohmann::json document = nlohmann::json::parse(run.console);
  for (const nlohmann::json& test : document["tests"]) {
    std::set<std::string> keys;
    for (const auto& [key, value] : test.items()) keys.insert(key);
    std::set<std::string> expected = {"intervals", "methods", "elapsed_seconds"};
    for (const wlrci::run_fact& f : wlrci::run_facts()) {
      if (f.places == 0) continue;
      const std::string key = f.json_key ? f.json_key : f.name;
      expected.insert(key.substr(0, key.find('/')));
    }
    // Shown only for strata, notices, a failure, a message, degenerate data or
    // the conventional exact p-value: none here.
    for (const char* absent :
         {"strata", "strata_without_both_groups", "mid_p", "reason", "message", "degenerate", "exact_p"}) {
      expected.erase(absent);
    }
    if (test["test"] == "lgr") {
      expected.erase("rho");
      expected.erase("gamma");
    }
    EXPECT_EQ(keys, expected) << test["test"];
  }
  EXPECT_EQ(document["tests"][1]["test"], "fh(1,0.5)");
  EXPECT_EQ(document["tests"][1]["rho"], 1.0);
  EXPECT_EQ(document["tests"][1]["gamma"], 0.5);
  EXPECT_EQ(document["tests"][1]["bracket"].size(), 2u);
}

// Folded at the last blank that keeps a line within the width, the rest
// indented by two blanks; a word wider than the width stands alone.
TEST(FoldedLines, EveryLineWithinTheWidthAtWordBoundaries) {
  const std::string word70(70, 'x');
  struct fold_case {
    std::string line;
    size_t width;
    std::vector<std::string> folded;
  };
  const fold_case cases[] = {
      {"short line", 80, {"short line"}},
      {std::string(80, 'a'), 80, {std::string(80, 'a')}},
      {"one two three four", 9, {"one two", "  three", "  four"}},
      {"one two three", 7, {"one two", "  three"}},
      {word70 + " " + word70, 80, {word70, "  " + word70}},
      {std::string(90, 'b') + " c", 80, {std::string(90, 'b'), "  c"}},
      {"a " + std::string(90, 'b'), 80, {"a", "  " + std::string(90, 'b')}},
      // UTF-8: a letter of two bytes is one column.
      {"\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9", 5, {"\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9"}},
  };
  for (const fold_case& c : cases) EXPECT_EQ(wlrci::folded_lines(c.line, c.width), c.folded) << c.line;

  // Every summary line of a run, folded, within 80 columns and unfolding to itself.
  wlrci::options options;
  options.threads = 2;
  options.test = "ghn";
  const wlrci::result r = wlrci::analyse(remission(), options);
  for (const std::string& line : wlrci::summary_lines(r)) {
    std::string joined;
    for (const std::string& part : wlrci::folded_lines(line)) {
      EXPECT_LE(part.size(), 80u) << part;
      joined += (joined.empty() ? "" : "\n") + part;
    }
    EXPECT_EQ(unfolded(joined), line);
  }
}

}  // namespace
