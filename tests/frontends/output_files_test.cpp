// Runs of the built wlrci whose output files once littered a folder or were
// written where they should not be: a signal or a closed pipe in the middle of
// a run, a missing folder, a long file name, a replaced file's mode and links,
// "-" and an empty name, a --by column named as an output column, and the
// curve's size over many small data sets.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/text_spool.h"
#include "support/run_binary.h"
#include "wlrci.h"

namespace {

const std::string small = "time,status,group\n5,1,1\n8,0,0\n3,1,1\n9,1,0\n";
const std::string help_line = "wlrci: run 'wlrci --help' for the options\n";

binary_run scripted(std::vector<std::string> arguments, const std::string& data) {
  arguments.push_back("data.txt");
  return run_binary({data, "", std::nullopt, arguments, {}});
}

// The files of a folder, less the harness's own.
std::set<std::string> files_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename());
  for (const char* harness : {"stdin.txt", "stdout.txt", "stderr.txt"}) names.erase(harness);
  return names;
}

// sets data sets of per_set records each, column g naming the set: times from
// a fixed sequence, every third censored, groups alternating.
std::string many_sets(int sets, int per_set) {
  std::string table = "g,time,status,group\n";
  for (int s = 0; s < sets; ++s) {
    for (int i = 0; i < per_set; ++i) {
      table += std::to_string(s) + "," + std::to_string(1 + (s * 13 + i * 7) % 37) + "," +
               std::to_string((s + i) % 3 == 0 ? 0 : 1) + "," + std::to_string(i % 2) + "\n";
    }
  }
  return table;
}

// A run of the built program in its own fresh folder, with the signals it may
// meet at their defaults (the test's own process may ignore some) and its
// standard output where out_fd says.
struct child_run {
  std::string folder;
  pid_t pid = -1;
  child_run(const std::string& data, const std::vector<std::string>& arguments, int out_fd) {
    char pattern[] = "/tmp/wlrci-signal-XXXXXX";
    folder = mkdtemp(pattern);
    write_file(folder + "/data.txt", data);
    pid = fork();
    if (pid == 0) {
      for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) std::signal(s, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (chdir(folder.c_str()) != 0) _exit(126);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(out_fd >= 0 ? out_fd : null, 1);
      dup2(null, 2);
      std::vector<char*> argv = {const_cast<char*>(WLRCI_BINARY)};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(WLRCI_BINARY, argv.data());
      _exit(127);
    }
  }
  ~child_run() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::filesystem::remove_all(folder);
  }
  // The wait status once it ended.
  int wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
  bool has_temporary() const {
    for (const std::string& name : files_in(folder)) {
      if (name.rfind(".wlrci-", 0) == 0) return true;
    }
    return false;
  }
};

// A run long enough to be stopped in the middle: the curve of many data sets,
// written in pieces into its temporary file from the start.
const std::vector<std::string> long_run = {"--by", "g", "--format", "csv", "--threads", "2", "--curve", "c.csv",
                                           "data.txt"};

class StoppedRun : public ::testing::TestWithParam<int> {};

TEST_P(StoppedRun, LeavesNoTemporaryAndEndsByTheSignal) {
  const int signal_number = GetParam();
  child_run run(many_sets(20000, 12), long_run, -1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!run.has_temporary() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(run.has_temporary()) << "the run made no temporary file";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well into the run
  kill(run.pid, signal_number);
  const int status = run.wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), signal_number);
  EXPECT_EQ(files_in(run.folder), (std::set<std::string>{"data.txt"}));
}

INSTANTIATE_TEST_SUITE_P(OutputFiles, StoppedRun, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "SIGTERM"
                                              : info.param == SIGINT ? "SIGINT"
                                                                     : "SIGHUP");
                         });

// wlrci ... | head -1: the reader goes after one line; the next write ends the
// run by SIGPIPE, and its temporary file goes with it.
TEST(OutputFiles, AClosedPipeLeavesNoTemporary) {
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);  // the child keeps only the end it is given
  child_run run(many_sets(20000, 12), long_run, pipe_ends[1]);
  close(pipe_ends[1]);
  char first = 0;
  ASSERT_EQ(read(pipe_ends[0], &first, 1), 1);
  EXPECT_EQ(first, 'g');  // the CSV's heading
  close(pipe_ends[0]);
  const int status = run.wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
  EXPECT_EQ(files_in(run.folder), (std::set<std::string>{"data.txt"}));
}

// Files that cannot be written are found before the run: nothing is computed
// or shown, and the reason is the one a write would give.
TEST(OutputFiles, AnOutputThatCannotBeWrittenIsRefusedBeforeTheRun) {
  const struct {
    std::vector<std::string> options;
    std::string errors;
  } cases[] = {
      {{"--curve", "no/such/grid.csv"},
       "wlrci: writing no/such/grid.csv\nwlrci: cannot make a file in the folder no/such: No such file or "
       "directory\n"},
      {{"--plot", "data.txt/p.svg"},
       "wlrci: writing data.txt/p.svg\nwlrci: cannot make a file in the folder data.txt: Not a directory\n"},
      {{"--result", "."}, "wlrci: writing .\nwlrci: it is a folder\n"},
      // With --by each data set's file is checked before the first runs.
      {{"--by", "arm", "--result", "gone/r.txt"},
       "wlrci: writing gone/r-a-lgr.txt\nwlrci: cannot make a file in the folder gone: No such file or "
       "directory\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options = {"--test", "lgr"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const binary_run run = scripted(options, "arm," + small.substr(0, small.find('\n') + 1) + "a,5,1,1\na,8,0,0\n");
    EXPECT_EQ(run.status, 1) << c.options.back();
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(files_in(run.directory), (std::set<std::string>{"data.txt"}));
  }
}

// The temporary name is short and fixed, so that a name near the file
// system's limit (255 bytes) is written.
TEST(OutputFiles, ANameNearTheLimitIsWritten) {
  const std::string name = std::string(246, 'a') + ".csv";
  const binary_run run = scripted({"--test", "lgr", "--curve", name}, small);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(files_in(run.directory), (std::set<std::string>{"data.txt", name}));
  EXPECT_EQ(read_file(run.directory + "/" + name).rfind("test,shift,", 0), 0u);
}

// A replaced file keeps its permission bits (and, where the run may give them,
// its owner and group), whether renamed into place or, with a second link,
// written in place, so that both names show the new text.
TEST(OutputFiles, AReplacedFileKeepsItsModeOwnerAndLinks) {
  const binary_run fresh = scripted({"--test", "lgr", "--curve", "c.csv"}, small);
  ASSERT_EQ(fresh.status, 0) << fresh.errors;
  const std::string curve = read_file(fresh.directory + "/c.csv");
  const std::string file = fresh.directory + "/c.csv", other = fresh.directory + "/other.csv";
  const bool root = geteuid() == 0;  // then the owner and group can be another user's
  for (const bool linked : {false, true}) {
    write_file(file, "old\n");
    ASSERT_EQ(chmod(file.c_str(), 0604), 0);
    if (root) {
      ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
    if (linked) {
      ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    }
    const std::string repeat = "cd " + fresh.directory + " && " + WLRCI_BINARY +
                               " --test lgr --curve c.csv data.txt > /dev/null";
    ASSERT_EQ(std::system(repeat.c_str()), 0);
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0604u) << linked;
    EXPECT_EQ(status.st_nlink, linked ? 2u : 1u);
    if (root) {
      EXPECT_EQ(status.st_uid, 65534u) << linked;
      EXPECT_EQ(status.st_gid, 65534u) << linked;
    }
    EXPECT_EQ(read_file(file), curve);
    std::set<std::string> expected = {"data.txt", "c.csv"};
    if (linked) {
      EXPECT_EQ(read_file(other), curve);
      expected.insert("other.csv");
    }
    EXPECT_EQ(files_in(fresh.directory), expected);
  }
}

// "-" is standard output for an option that writes one file, in place of the
// results; an empty name, "-" for several files and two "-" are refused.
TEST(OutputFiles, DashIsStandardOutputForOneFileAndAnEmptyNameIsRefused) {
  const binary_run curve = scripted({"--test", "lgr", "--curve", "c.csv"}, small);
  ASSERT_EQ(curve.status, 0) << curve.errors;
  const binary_run dash = scripted({"--test", "lgr", "--curve", "-"}, small);
  EXPECT_EQ(dash.status, 0) << dash.errors;
  EXPECT_EQ(dash.console, read_file(curve.directory + "/c.csv"));
  EXPECT_EQ(files_in(dash.directory), (std::set<std::string>{"data.txt"}));
  const binary_run plot = scripted({"--test", "lgr", "--plot", "-"}, small);
  EXPECT_EQ(plot.status, 0) << plot.errors;
  EXPECT_NE(plot.console.find("<svg"), std::string::npos) << plot.console.substr(0, 80);

  const struct {
    std::vector<std::string> options;
    std::string errors;
  } refused[] = {
      {{"--test", "lgr", "--plot", ""},
       "wlrci: --plot: the file name is empty; give a file name, or - for standard output\n"},
      {{"--test", "lgr,gwl", "--plot", "-"},
       "wlrci: --plot -: standard output takes one file, and --plot writes one for each test (several tests); "
       "give a file name\n"},
      {{"--test", "lgr", "--by", "time", "--result", "-"},
       "wlrci: --result -: standard output takes one file, and --result writes one for each data set and test "
       "(--by); give a file name\n"},
      {{"--test", "lgr", "--curve", "-", "--km-plot", "-"},
       "wlrci: --curve - and --km-plot -: standard output takes one output; give one of them a file name\n"},
  };
  for (const auto& c : refused) {
    const binary_run run = scripted(c.options, small);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, c.errors + help_line);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(files_in(run.directory), (std::set<std::string>{"data.txt"}));
  }
}

// A --by column named as a column of the output is headed by_NAME there, and
// standard error says so.
TEST(OutputFiles, AByColumnNamedAsAnOutputColumnIsPrefixed) {
  const std::string table = "test,time,status,group\nq,5,1,1\nq,8,0,0\nq,3,1,1\nq,9,1,0\n";
  const binary_run csv = scripted({"--by", "test", "--test", "lgr", "--format", "csv", "--curve", "c.csv"}, table);
  ASSERT_EQ(csv.status, 0) << csv.errors;
  EXPECT_EQ(csv.console.rfind("by_test,test,approximation,interval,", 0), 0u) << csv.console.substr(0, 80);
  EXPECT_EQ(read_file(csv.directory + "/c.csv").rfind("by_test,test,shift,", 0), 0u);
  EXPECT_EQ(csv.errors,
            "wlrci: --by test: the results have a column test of their own; the data sets' column is headed "
            "by_test\n");
  const binary_run shown = scripted({"--by", "test", "--test", "lgr"}, table);
  EXPECT_NE(shown.console.find("\nby_test  test  method"), std::string::npos) << shown.console;
  // A name no output column has stays as it is.
  const binary_run plain = scripted({"--by", "arm", "--test", "lgr", "--format", "csv"},
                                    "arm,time,status,group\nq,5,1,1\nq,8,0,0\nq,3,1,1\nq,9,1,0\n");
  EXPECT_EQ(plain.console.rfind("arm,test,", 0), 0u);
  EXPECT_EQ(plain.errors, "");
}

TEST(OutputColumns, EveryOutputColumnNameIsPrefixedAndNoneBeginsWithBy) {
  std::vector<std::string> names;
  for (const wlrci::column& c : wlrci::result_columns()) names.push_back(c.name);
  for (const wlrci::curve_column& c : wlrci::curve_columns()) names.push_back(c.name);
  for (const std::string& name : names) {
    EXPECT_NE(name.rfind("by_", 0), 0u) << name;
    EXPECT_EQ(wlrci::by_heading(name), "by_" + name);
  }
  // The table's own headings are taken too.
  EXPECT_EQ(wlrci::by_heading("method"), "by_method");
  for (const char* free : {"arm", "by_test", "Test", "centre"}) EXPECT_EQ(wlrci::by_heading(free), free) << free;
}

// The CSV rows of one test of the curve file: shift as written and the rest of
// the row.
std::vector<std::pair<std::string, std::string>> curve_rows(const std::string& file, bool by) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (size_t at = file.find('\n') + 1; at < file.size();) {
    const size_t end = file.find('\n', at);
    std::string line = file.substr(at, end - at);
    if (by) line.erase(0, line.find(',') + 1);
    line.erase(0, line.find(',') + 1);  // the test
    const size_t comma = line.find(',');
    rows.emplace_back(line.substr(0, comma), line.substr(comma + 1));
    at = end + 1;
  }
  return rows;
}

std::string printed(double x) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", x);
  return buffer;
}

// The curve is written at the ends of its steps: every grid point the library
// evaluates has the values of the row written at it or of the last one before
// it, and the file of many small data sets grows with their change points, not
// with the grid.
TEST(OutputFiles, TheCurveHoldsEveryStepOfTheGridAndGrowsWithTheChangePoints) {
  const std::string data = "time,status,group\n4,1,1\n9,1,0\n6,0,1\n13,1,0\n2,1,1\n7,1,0\n11,1,1\n3,0,0\n";
  const binary_run run = scripted({"--test", "gwl", "--curve", "c.csv"}, data);
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto rows = curve_rows(read_file(run.directory + "/c.csv"), false);
  wlrci::options options;
  options.test = "gwl";
  options.rules = wlrci::rule_set::command_line;
  options.keep_curve = true;
  options.exact = wlrci::exact_use::automatic;
  wlrci::observations records{{4, 9, 6, 13, 2, 7, 11, 3}, {1, 1, 0, 1, 1, 1, 1, 0}, {1, 0, 1, 0, 1, 0, 1, 0}, {}};
  const wlrci::result full = wlrci::analyse(records, options);
  ASSERT_GT(full.curve.size(), 100u);
  ASSERT_LT(rows.size(), full.curve.size() / 10);
  size_t next = 0;
  for (const wlrci::curve_point& point : full.curve) {
    const auto field = [&](int m) { return point.cdf[m].available() ? printed(point.cdf[m].cdf) : std::string(); };
    const std::string values = printed(point.percent) + "," + field(0) + "," + field(1) + "," + field(2) + "," +
                               wlrci::availability_name(point);
    if (next < rows.size() && rows[next].first == printed(point.shift)) {
      EXPECT_EQ(rows[next].second, values) << "shift " << point.shift;
      ++next;
    } else {
      ASSERT_GT(next, 0u);
      // The row before holds this point's values (its own percent aside).
      const std::string& before = rows[next - 1].second;
      EXPECT_EQ(before.substr(before.find(',')), values.substr(values.find(','))) << "shift " << point.shift;
    }
  }
  EXPECT_EQ(next, rows.size());

  // 10 data sets of 20 records (10 in each group), every test: a step begins
  // or ends at most at each of the 10 x 10 change points and at a grid point
  // on one, so at most 4 x 100 + 2 rows a test and data set.
  const binary_run by = scripted({"--by", "g", "--exact", "never", "--curve", "c.csv"}, many_sets(10, 20));
  ASSERT_EQ(by.status, 0) << by.errors;
  const auto by_rows = curve_rows(read_file(by.directory + "/c.csv"), true);
  EXPECT_LE(by_rows.size(), 10u * 5u * (4u * 100u + 2u));
}

// The table's rows set aside in a temporary file come back in order, lines
// across the file's reading blocks and the part still in memory included.
TEST(OutputFiles, SpooledLinesComeBackInOrder) {
  text_spool spool;
  std::string line = std::string(1000, 'x');
  const size_t count = text_spool::kept_in_memory / 1000 + 5000;
  for (size_t k = 0; k < count; ++k) spool.append(std::to_string(k) + line + "\n");
  size_t seen = 0;
  bool in_order = true;
  ASSERT_TRUE(spool.for_each_line([&](std::string_view got) {
    in_order = in_order && got == std::to_string(seen) + line;
    ++seen;
    return true;
  }));
  EXPECT_TRUE(in_order);
  EXPECT_EQ(seen, count);
}

// Data larger than the largest read (1 GiB) is refused before it is read: a
// sparse file takes no room on the disk.
TEST(OutputFiles, DataBeyondTheLargestReadIsRefusedUnread) {
  binary_run run = scripted({"--test", "lgr"}, "");
  ASSERT_EQ(truncate((run.directory + "/data.txt").c_str(), (off_t{1} << 30) + 1), 0);
  const std::string again = "cd " + run.directory + " && " + WLRCI_BINARY + " data.txt > out.txt 2> err.txt";
  EXPECT_EQ(WEXITSTATUS(std::system(again.c_str())), 1);
  EXPECT_EQ(read_file(run.directory + "/err.txt"),
            "wlrci: reading data.txt\nwlrci: it is larger than 1024 MiB, the largest data read\n");
}

}  // namespace
