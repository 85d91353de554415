// Whole runs of the console dialogue on the remission trial (42 patients, 21
// treated): the transcript around wrong test names, the forms an answer may
// take, the layouts of data.txt, and the replacement of an old result.txt.
// Every accepted run must give the lgr result computed independently.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_binary.h"

namespace {

const std::string prompts =
    " Enter the total # of points\n"
    " Enter # of points in the treatment group\n"
    " Enter the test name :  lgr, gwl, ghn, twr, or flh\n";
const std::string re_entry = " Please inter a correct test name\n";
const std::string stop_message = "Stop - Program terminated.\n";

std::string remission_data() { return read_file(WLRCI_SOURCE_DIR "/examples/remission/data.txt"); }
std::string remission_lgr() {
  return read_file(WLRCI_TEST_DATA "/golden/real-remission-lgr/result.txt");
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A run that must succeed with the lgr interval of the remission trial.
void expect_lgr_run(const binary_run& run, const std::string& what) {
  EXPECT_EQ(run.status, 0) << what;
  EXPECT_EQ(run.errors, "") << what;
  ASSERT_TRUE(run.result.has_value()) << what;
  EXPECT_EQ(mask_elapsed(*run.result), remission_lgr()) << what;
}

TEST(Dialogue, WrongTestNameThenRightOneShowsOneMessage) {
  const binary_run run = run_binary({remission_data(), "42\n21\nxyz\nlgr\n", std::nullopt, {}, {}});
  // Each line end is written when the next console line begins, so every
  // prompt and the message end up on a line of their own.
  EXPECT_EQ(run.console,
            " Enter the total # of points\n"
            " Enter # of points in the treatment group\n"
            " Enter the test name :  lgr, gwl, ghn, twr, or flh\n"
            " Please inter a correct test name\n"
            "Stop - Program terminated.\n");
  expect_lgr_run(run, "xyz then lgr");
}

// ghn on this trial ends quietly at the saddlepoint's refusal: nothing more is
// written to the console, so the message's line stays open.
TEST(Dialogue, QuietEndLeavesTheLastConsoleLineOpen) {
  const binary_run run = run_binary({remission_data(), "42\n21\nxyz\nghn\n", "old\r\n", {}, {}});
  EXPECT_EQ(run.console, prompts + " Please inter a correct test name");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.result, read_file(WLRCI_TEST_DATA "/golden/real-remission-ghn/result.txt"));
}

struct code_answers_case {
  const char* answers;  // the answer lines given to the test-name prompt
  int messages;         // re-entry messages expected before the accepted code
};

TEST(Dialogue, TestNameAnswerForms) {
  const code_answers_case cases[] = {
      {"lgr\n", 0},
      {"lgr, something\n", 0},
      {"lgr something\n", 0},
      {"'lgr'\n", 0},
      {"\"lgr\"\n", 0},
      {"  lgr\n", 0},
      {"lgrx\n", 0},
      {"lgr\r\n", 0},
      {"LGR\nlgr\n", 1},
      {"lg\nlgr\n", 1},
      {"'lg'\nlgr\n", 1},
      {"abc\nLGR\nlg\nLgr\nlgr\n", 4},
  };
  for (const code_answers_case& c : cases) {
    const std::string answers = std::string("42\n21\n") + c.answers;
    const binary_run run = run_binary({remission_data(), answers, std::nullopt, {}, {}});
    EXPECT_EQ(run.console, prompts + repeated(re_entry, c.messages) + stop_message) << c.answers;
    expect_lgr_run(run, c.answers);
  }
}

TEST(Dialogue, NumberAnswerForms) {
  const char* const cases[] = {
      "42 patients\n21 treated\nlgr\n",
      "42,21\n21\nlgr\n",
      "  +42\n\t21 \nlgr\n",
      "42\r\n21\r\nlgr\r\n",
      "\n42\n\n21\n\nlgr\n",
  };
  for (const char* answers : cases) {
    const binary_run run = run_binary({remission_data(), answers, std::nullopt, {}, {}});
    EXPECT_EQ(run.console, prompts + stop_message) << answers;
    expect_lgr_run(run, answers);
  }
}

TEST(Dialogue, DataLayoutsReadTheSame) {
  const std::string per_line = remission_data();
  ASSERT_EQ(per_line.substr(0, 6), "1 1 0\n");
  const struct {
    std::string data;
    const char* what;
  } layouts[] = {
      {per_line, "one observation per line"},
      {replace_all(per_line, "\n", " "), "all on one line"},
      {replace_all(per_line, " ", "\n"), "one number per line"},
      {replace_all(per_line, "\n", "\r\n"), "CR LF line ends"},
      {replace_all(replace_all(per_line, " ", ",\t"), "\n", ",\n"), "commas and tabs"},
      {replace_all(per_line, " 1", " 1.0E+00"), "exponent forms"},
  };
  for (const auto& layout : layouts) {
    expect_lgr_run(run_binary({layout.data, "42\n21\nlgr\n", std::nullopt, {}, {}}), layout.what);
  }
}

TEST(Dialogue, NumbersBeyondTheLastNeededAreIgnored) {
  const std::string extra[] = {
      "99 1 1\n5 0 0\n",
      "99 1 1 5 0 0 not numbers at all\n",
      "end of the trial\n",
  };
  for (const std::string& tail : extra) {
    expect_lgr_run(run_binary({remission_data() + tail, "42\n21\nlgr\n", std::nullopt, {}, {}}),
                   tail);
  }
  // The rest of the line that holds the last needed number is ignored too.
  std::string data = remission_data();
  data.insert(data.size() - 1, " 7 7 7 x");
  expect_lgr_run(run_binary({data, "42\n21\nlgr\n", std::nullopt, {}, {}}), "last line extended");
}

TEST(Dialogue, OldResultIsReplacedCompletely) {
  const std::string old_results[] = {
      "old\r\n",
      std::string(20000, 'x') + "\r\n",
      read_file(WLRCI_TEST_DATA "/golden/real-remission-flh/result.txt"),
  };
  for (const std::string& old : old_results) {
    const binary_run run = run_binary({remission_data(), "42\n21\nlgr\n", old, {}, {}});
    expect_lgr_run(run, old.substr(0, 20));
  }
}

}  // namespace
