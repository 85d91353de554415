// Whole runs that must be refused: bad answers, a missing or unreadable
// data.txt, data the statistic cannot use, and files that cannot be opened.
// Each refusal ends with status 1 and two lines on standard error (the failing
// operation, then what was wrong), shows no stop message, and leaves an old
// result.txt byte for byte as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "support/run_binary.h"

namespace {

const std::string prompt_n = " Enter the total # of points\n";
const std::string prompt_n1 = " Enter # of points in the treatment group\n";
const std::string prompt_code = " Enter the test name :  lgr, gwl, ghn, twr, or flh\n";
const std::string re_entry = " Please inter a correct test name\n";
const std::string old_result = "old\r\n";

std::string remission_data() { return read_file(WLRCI_SOURCE_DIR "/examples/remission/data.txt"); }

// The remission data with its first `lines` lines only.
std::string first_lines(int lines) {
  const std::string data = remission_data();
  size_t end = 0;
  for (int i = 0; i < lines; ++i) end = data.find('\n', end) + 1;
  return data.substr(0, end);
}

// Four records, two treated; each refusal below changes one field.
const char* const small_data = "5 1 0\n8 0 1\n3 1 1\n9 1 0\n";

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Two lines on standard error, each "wlrci: ...", the first naming the
// operation and the second the reason.
void expect_refusal(int status, const std::string& errors, const std::string& operation,
                    const std::string& reason, const std::string& what) {
  EXPECT_EQ(status, 1) << what;
  EXPECT_EQ(errors.empty() ? ' ' : errors.back(), '\n') << what;
  const std::vector<std::string> lines = split_lines(errors);
  ASSERT_EQ(lines.size(), 2u) << what << "\n" << errors;
  EXPECT_EQ(lines[0], "wlrci: " + operation) << what;
  EXPECT_EQ(lines[1].rfind("wlrci: ", 0), 0u) << what << ": " << lines[1];
  EXPECT_NE(lines[1].find(reason), std::string::npos)
      << what << ": reason '" << lines[1] << "' lacks '" << reason << "'";
}

struct refusal_case {
  const char* what;
  std::optional<std::string> data;  // nothing: no data.txt
  std::string answers;
  std::string console;  // the console shows the prompts up to the refusal
  std::string operation;
  std::string reason;
};

TEST(InputRefusal, EachRefusalNamesWhatIsWrongAndKeepsTheOldResult) {
  const std::string remission = remission_data();
  ASSERT_EQ(first_lines(5).substr(first_lines(4).size()), "3 1 0\n");
  const std::string record5_bad =
      first_lines(4) + "3x 1 0\n" + remission.substr(first_lines(5).size());
  const std::string n_read = "reading the total # of points from the console";
  const std::string n1_read = "reading the # of points in the treatment group from the console";
  const std::string code_read = "reading the test name from the console";
  const std::string n_check = "checking the total # of points";
  const std::string n1_check = "checking the # of points in the treatment group";
  const std::string ended = "the console input ended before an answer was given";
  const std::string data_read = "reading data.txt";
  const std::string data_check = "checking data.txt";
  const std::string two_prompts = prompt_n + prompt_n1;

  const refusal_case cases[] = {
      {"n = 0", remission, "0\n21\nlgr\n", prompt_n, n_check, "the answer 0 is outside 1..10000"},
      {"n negative", remission, "-42\n21\nlgr\n", prompt_n, n_check,
       "the answer -42 is outside 1..10000"},
      {"n = 10001", remission, "10001\n21\nlgr\n", prompt_n, n_check,
       "the answer 10001 is outside 1..10000"},
      {"n not a number", remission, "forty-two\n21\nlgr\n", prompt_n, n_read,
       "the answer 'forty-two' is not a whole number"},
      {"n a decimal", remission, "42.5\n21\nlgr\n", prompt_n, n_read,
       "the answer '42.5' is not a whole number"},
      {"n beyond 32 bits", remission, "4294967338\n21\nlgr\n", prompt_n, n_read,
       "the answer '4294967338' is not a whole number"},
      {"n1 = 0", remission, "42\n0\nlgr\n", two_prompts, n1_check,
       "the answer 0 is outside 1..41"},
      {"n1 = n", remission, "42\n42\nlgr\n", two_prompts, n1_check,
       "the answer 42 is outside 1..41"},
      {"n1 above n", remission, "42\n43\nlgr\n", two_prompts, n1_check,
       "the answer 43 is outside 1..41"},
      {"n1 not a number", remission, "42\nhalf\nlgr\n", two_prompts, n1_read,
       "the answer 'half' is not a whole number"},
      {"no console input", remission, "", prompt_n, n_read, ended},
      {"only blank lines before n", remission, "\n \n", prompt_n, n_read, ended},
      {"input ends before n1", remission, "42\n", two_prompts, n1_read, ended},
      {"input ends before the code", remission, "42\n21\n", two_prompts + prompt_code, code_read,
       ended},
      {"input ends after a wrong code", remission, "42\n21\nLGR\n",
       two_prompts + prompt_code + re_entry, code_read, ended},
      {"no data.txt", std::nullopt, "42\n21\nlgr\n", "", "opening data.txt", "No such file or directory"},
      {"empty data.txt", "", "42\n21\nlgr\n", two_prompts, data_read,
       "the file ends after 0 of the 126 numbers it needs (record 1, time is missing)"},
      {"41 of 42 records", first_lines(41), "42\n21\nlgr\n", two_prompts, data_read,
       "the file ends after 123 of the 126 numbers it needs (record 42, time is missing)"},
      {"a record cut short", "5 1 0\n8 0 1\n3 1 1\n9 1\n", "4\n2\nlgr\n", two_prompts, data_read,
       "the file ends after 11 of the 12 numbers it needs (record 4, group is missing)"},
      {"a token that is not a number", record5_bad, "42\n21\nlgr\n", two_prompts, data_read,
       "record 5, time: '3x' is not a number"},
      {"a word for the status", "5 1 0\n8 censored 1\n3 1 1\n9 1 0\n", "4\n2\nlgr\n", two_prompts,
       data_read, "record 2, status: 'censored' is not a number"},
      {"time 0", "5 1 0\n8 0 1\n0 1 1\n9 1 0\n", "4\n2\nlgr\n", two_prompts, data_check,
       "record 3: time 0 is not a positive finite number"},
      {"time negative", "5 1 0\n8 0 1\n-2.5 1 1\n9 1 0\n", "4\n2\nlgr\n", two_prompts,
       data_check, "record 3: time -2.5 is not a positive finite number"},
      {"time beyond the largest double", "5 1 0\n8 0 1\n3 1 1\n1e999 1 0\n", "4\n2\nlgr\n",
       two_prompts, data_read,
       "record 4, time: '1e999' is too large for double precision: it would be read as infinity"},
      {"time below the smallest double", "1e-400 1 0\n8 0 1\n3 1 1\n9 1 0\n", "4\n2\nlgr\n",
       two_prompts, data_read, "record 1, time: '1e-400' is too small for double precision: it would be read as 0"},
      {"status 2", "5 1 0\n8 2 1\n3 1 1\n9 1 0\n", "4\n2\nlgr\n", two_prompts, data_check,
       "record 2: status 2 is neither 0 nor 1"},
      {"status 0.5", "5 1 0\n8 0.5 1\n3 1 1\n9 1 0\n", "4\n2\nlgr\n", two_prompts, data_check,
       "record 2: status 0.5 is neither 0 nor 1"},
      {"group -1", "5 1 0\n8 0 1\n3 1 1\n9 1 -1\n", "4\n2\nlgr\n", two_prompts, data_check,
       "record 4: group -1 is neither 0 nor 1"},
      {"group 2", "5 1 2\n8 0 1\n3 1 1\n9 1 0\n", "4\n2\nlgr\n", two_prompts, data_check,
       "record 1: group 2 is neither 0 nor 1"},
      {"fewer treated than n1", small_data, "4\n3\nlgr\n", two_prompts, data_check,
       "2 records have group 1, but the treatment group was given as 3"},
      {"more treated than n1", small_data, "4\n1\nlgr\n", two_prompts, data_check,
       "2 records have group 1, but the treatment group was given as 1"},
      {"remission with n1 = 20", remission, "42\n20\nlgr\n", two_prompts, data_check,
       "21 records have group 1, but the treatment group was given as 20"},
  };
  for (const refusal_case& c : cases) {
    const binary_run run = run_binary({c.data, c.answers, old_result, {}, {}});
    expect_refusal(run.status, run.errors, c.operation, c.reason, c.what);
    EXPECT_EQ(run.console, c.console) << c.what;
    EXPECT_EQ(run.result, old_result) << c.what;
  }
}

// A refusal creates no file: neither a result.txt nor a missing data.txt.
TEST(InputRefusal, CreatesNoFile) {
  const std::optional<std::string> data[] = {"5 1 0\n8 0 1\n0 1 1\n9 1 0\n", std::nullopt};
  for (const std::optional<std::string>& d : data) {
    const binary_run run = run_binary({d, "4\n2\nlgr\n", std::nullopt, {}, {}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.result, std::nullopt);
    EXPECT_EQ(std::filesystem::exists(run.directory + "/data.txt"), d.has_value());
  }
}

// Runs the binary in a directory prepared by the test, where data.txt or
// result.txt may be something other than a file.
class UnusableFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wlrci-refusal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
  void run(const std::string& answers) {
    write_file(directory + "/answers", answers);
    const std::string command = "cd '" + directory + "' && exec '" WLRCI_BINARY
                                "' <answers >console 2>errors";
    const int wait_status = std::system(command.c_str());
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    console = read_file(directory + "/console");
    errors = read_file(directory + "/errors");
  }
  std::string directory, console, errors;
  int status = -1;
};

// Opening a directory for reading alone succeeds, so the run must look at what
// it opened: a directory is refused before the first question is asked.
TEST_F(UnusableFile, ResultThatIsADirectory) {
  write_file(directory + "/data.txt", remission_data());
  std::filesystem::create_directory(directory + "/result.txt");
  write_file(directory + "/result.txt/kept", old_result);
  run("42\n21\nlgr\n");
  expect_refusal(status, errors, "opening result.txt", "directory", "result.txt a directory");
  EXPECT_EQ(console, "");
  EXPECT_TRUE(std::filesystem::is_directory(directory + "/result.txt"));
  EXPECT_EQ(read_file(directory + "/result.txt/kept"), old_result);
}

TEST_F(UnusableFile, DataThatIsADirectory) {
  std::filesystem::create_directory(directory + "/data.txt");
  write_file(directory + "/result.txt", old_result);
  run("42\n21\nlgr\n");
  expect_refusal(status, errors, "opening data.txt", "directory", "data.txt a directory");
  EXPECT_EQ(console, "");
  EXPECT_EQ(read_file(directory + "/result.txt"), old_result);
}

}  // namespace
