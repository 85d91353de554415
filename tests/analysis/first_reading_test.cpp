// The method to read first follows the data: a table of samples and options
// with the interval and p-value chosen, and the line that says which and why.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "wlrci.h"

namespace {

using wlrci::method;

// Ten records with distinct times; censored: the third and eighth are censored.
wlrci::observations sample(bool censored) {
  wlrci::observations data = {{0.4, 1.1, 1.5, 2.0, 2.7, 0.3, 0.9, 1.3, 1.8, 3.5},
                              {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                              {1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                              {}};
  if (censored) data.status[2] = data.status[7] = 0.0;
  return data;
}

}  // namespace

TEST(FirstReading, FollowsCensoringAndTheMethodsComputed) {
  const struct {
    const char* name;
    bool censored;
    wlrci::exact_use exact;
    method interval, p_value;
    const char* words;  // in the line
  } cases[] = {
      {"uncensored, exact counted", false, wlrci::exact_use::always, method::exact, method::exact,
       "no censoring: relabelled records are exchangeable at the true shift, so the exact test keeps its level"},
      {"uncensored, no exact", false, wlrci::exact_use::never, method::saddlepoint, method::saddlepoint,
       "the saddlepoint approximates their law"},
      {"censored, exact counted", true, wlrci::exact_use::always, method::normal, method::exact,
       "survdiff's log-rank test, valid under independent censoring, liberal in small samples"},
      {"censored, no exact", true, wlrci::exact_use::never, method::normal, method::saddlepoint,
       "approximating the permutation test of no effect"},
  };
  for (const auto& c : cases) {
    wlrci::options opts;
    opts.test = "lgr";
    opts.exact = c.exact;
    opts.threads = 1;
    const wlrci::result r = wlrci::analyse(sample(c.censored), opts);
    EXPECT_EQ(r.first.interval, std::optional<method>(c.interval)) << c.name;
    EXPECT_EQ(r.first.p_value, std::optional<method>(c.p_value)) << c.name;
    EXPECT_EQ(r.first.line.rfind("lgr: read first: the " + std::string(wlrci::method_name(c.interval)) +
                                     " interval (",
                                 0),
              0u)
        << r.first.line;
    EXPECT_NE(r.first.line.find(c.words), std::string::npos) << c.name << ": " << r.first.line;
    EXPECT_NE(r.first.line.find(std::string("the ") + wlrci::method_name(c.p_value) + " p-value"),
              std::string::npos)
        << r.first.line;
  }
}

// A method without an interval is passed over (a result built by hand: the
// exact method with its to-sides not found), and where no method has either
// an interval or a p-value there is no line.
TEST(FirstReading, PassesOverAMethodThatHasNoInterval) {
  wlrci::result r;
  r.test = "lgr";
  r.censored = 0;
  for (const method m : {method::normal, method::saddlepoint, method::exact}) r.methods[static_cast<int>(m)].which = m;
  wlrci::method_result& exact = r.methods[static_cast<int>(method::exact)];
  exact.computed = true;
  exact.p_value = 0.2;  // an end not found: no interval
  exact.conservative.from.kind = exact.regular.from.kind = wlrci::side_kind::crossing;
  wlrci::method_result& saddle = r.methods[static_cast<int>(method::saddlepoint)];
  saddle.computed = true;
  saddle.p_value = 0.21;
  for (wlrci::interval* i : {&saddle.conservative, &saddle.regular}) {
    i->from.kind = i->to.kind = wlrci::side_kind::crossing;
  }
  const wlrci::first_reading first = wlrci::first_reading_of(r);
  EXPECT_EQ(first.interval, std::optional<method>(method::saddlepoint));
  EXPECT_EQ(first.p_value, std::optional<method>(method::exact));
  EXPECT_NE(first.line.find("the exact method having no interval"), std::string::npos) << first.line;
  r.methods[static_cast<int>(method::saddlepoint)].computed = false;
  r.methods[static_cast<int>(method::exact)].computed = false;
  EXPECT_EQ(wlrci::first_reading_of(r).line, "");
}
