// Whole runs whose files fail them: a read-only result.txt, a directory where
// data.txt should be, a data.txt far longer than the read needs or a pipe that
// ends early, result.txt a link to data.txt, a disk that is full from the first
// byte (result.txt a link to /dev/full) or fills up in the middle of a record.
// Each ends with status 1, a two-line report on standard error and no stop
// message, and leaves result.txt with its old content (or, where it is written
// in place, with complete records of this run only).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/run_binary.h"

namespace {

// The user "nobody": root ignores file permissions, so a run that must meet them
// is made as this user when the tests run as root.
constexpr uid_t unprivileged_id = 65534;
constexpr int run_seconds_limit = 120;
// Exit statuses of the child before the program starts.
constexpr int could_not_drop_root = 125;
constexpr int could_not_start = 127;

const std::string old_result = "the result of an earlier run\r\n";

std::string golden(const std::string& name, const std::string& file) {
  return read_file(std::string(WLRCI_TEST_DATA) + "/golden/" + name + "/" + file);
}

struct fault_options {
  bool meet_permissions = false;               // as root, run as the unprivileged user
  rlim_t file_size_limit = RLIM_INFINITY;      // largest file the run may write: a disk filling up
};

// Reads both pipes to their end while the child runs; kills it past the limit.
void collect(int out_fd, int err_fd, std::string& out, std::string& err, pid_t child) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_pipes = 2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run_seconds_limit);
  while (open_pipes > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(child, SIGKILL);
      ADD_FAILURE() << "the run did not end within " << run_seconds_limit << " s";
      return;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else {
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
}

// Runs the binary in a directory the test lays out itself, with the console
// answers on standard input and both output channels on pipes (which no file
// size limit touches).
class FaultRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wlrci-fault-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
  std::string path(const std::string& name) const { return directory + "/" + name; }

  // False when the run could not be made as asked (the caller skips).
  bool run(const std::string& answers, const fault_options& options = {}) {
    const bool drop_root = options.meet_permissions && geteuid() == 0;
    std::string binary = WLRCI_BINARY;
    if (drop_root) {
      // The unprivileged user may not reach the build tree: it runs a copy.
      binary = path("wlrci-copy");
      std::filesystem::copy_file(WLRCI_BINARY, binary);
      chmod(binary.c_str(), 0755);
      if (chown(directory.c_str(), unprivileged_id, unprivileged_id) != 0) return false;
    }
    const std::string answers_file = path("answers");
    write_file(answers_file, answers);
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
      // Only system calls from here on: nothing is allocated in the child.
      const int in = open(answers_file.c_str(), O_RDONLY);
      if (in < 0 || chdir(directory.c_str()) != 0) _exit(could_not_start);
      dup2(in, 0);
      dup2(out_pipe[1], 1);
      dup2(err_pipe[1], 2);
      close(out_pipe[0]);
      close(err_pipe[0]);
      if (options.file_size_limit != RLIM_INFINITY) {
        // A write past the limit then fails with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{options.file_size_limit, options.file_size_limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(could_not_start);
      }
      if (drop_root && (setgroups(0, nullptr) != 0 || setgid(unprivileged_id) != 0 ||
                        setuid(unprivileged_id) != 0)) {
        _exit(could_not_drop_root);
      }
      execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      _exit(could_not_start);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    console.clear();
    errors.clear();
    collect(out_pipe[0], err_pipe[0], console, errors, child);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int wait_status = 0;
    rusage usage{};
    while (wait4(child, &wait_status, 0, &usage) < 0 && errno == EINTR) {
    }
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    peak_memory_kb = usage.ru_maxrss;
    return status != could_not_drop_root && status != could_not_start;
  }

  // Status 1, "wlrci: <operation>" and "wlrci: <reason>" on standard error, the
  // reason holding the given words, and no stop message on the console.
  void expect_failure(const std::string& operation, const std::string& reason_words) const {
    EXPECT_EQ(status, 1);
    const size_t first_end = errors.find('\n');
    ASSERT_NE(first_end, std::string::npos) << errors;
    EXPECT_EQ(errors.substr(0, first_end), "wlrci: " + operation) << errors;
    const std::string second = errors.substr(first_end + 1);
    EXPECT_EQ(second.rfind("wlrci: ", 0), 0u) << errors;
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 1) << errors;
    EXPECT_NE(second.find(reason_words), std::string::npos) << "the reason lacks '" << reason_words
                                                             << "': " << second;
    EXPECT_EQ(console.find("Stop - Program terminated."), std::string::npos) << console;
  }

  std::string directory, console, errors;
  int status = -1;
  long peak_memory_kb = 0;  // the child's largest resident size
};

TEST_F(FaultRun, ReadOnlyResultKeepsItsOldContent) {
  write_file(path("data.txt"), golden("real-remission-lgr", "data.txt"));
  write_file(path("result.txt"), old_result);
  chmod(path("result.txt").c_str(), 0444);
  if (!run(golden("real-remission-lgr", "answers"), {.meet_permissions = true})) {
    GTEST_SKIP() << "cannot run the binary as an unprivileged user (status " << status
                 << "), and root would write a read-only file";
  }
  expect_failure("writing result.txt", "read-only");
  EXPECT_EQ(read_file(path("result.txt")), old_result);
}

TEST_F(FaultRun, DirectoryWhereDataShouldBe) {
  std::filesystem::create_directory(path("data.txt"));
  write_file(path("result.txt"), old_result);
  ASSERT_TRUE(run("42\n21\nlgr\n"));
  EXPECT_EQ(status, 1);
  const size_t first_end = errors.find('\n');
  ASSERT_NE(first_end, std::string::npos) << errors;
  EXPECT_NE(errors.substr(0, first_end).find("data.txt"), std::string::npos) << errors;
  EXPECT_NE(errors.find("irectory", first_end), std::string::npos) << errors;
  EXPECT_EQ(console.find("Stop - Program terminated."), std::string::npos) << console;
  EXPECT_EQ(read_file(path("result.txt")), old_result);
  EXPECT_TRUE(std::filesystem::is_directory(path("data.txt")));
}

// A data file far longer than the read needs, here a gigabyte of zero bytes (a
// sparse file, no disk is used): the read stops at the first token that cannot
// be a number instead of taking the whole file into memory, which a file that
// never ends (a link to /dev/zero) would fill.
TEST_F(FaultRun, LongDataFileIsNotReadToItsEnd) {
  constexpr off_t gigabyte = off_t{1} << 30;
  {
    const int fd = open(path("data.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, gigabyte), 0);
    close(fd);
  }
  write_file(path("result.txt"), old_result);
  ASSERT_TRUE(run("42\n21\nlgr\n"));
  // The token's first 40 bytes, escaped, so that the message is not cut at a zero byte.
  std::string zeros;
  for (int i = 0; i < 40; ++i) zeros += "\\x00";
  expect_failure("reading data.txt", "record 1, time: '" + zeros + "...' is not a number");
  EXPECT_LT(peak_memory_kb, 256 * 1024) << "the run held " << peak_memory_kb << " KiB";
  EXPECT_EQ(read_file(path("result.txt")), old_result);
}

// /dev/full accepts the open and refuses every write with "no space".
TEST_F(FaultRun, DiskFullFromTheFirstRecord) {
  write_file(path("data.txt"), golden("real-remission-lgr", "data.txt"));
  std::filesystem::create_symlink("/dev/full", path("result.txt"));
  ASSERT_TRUE(run(golden("real-remission-lgr", "answers")));
  expect_failure("writing result.txt", "No space left on device");
  EXPECT_TRUE(std::filesystem::is_symlink(path("result.txt")));
}

// A result file that is not a regular file cannot be emptied, only written:
// records sent to /dev/null are accepted and the run ends as usual.
TEST_F(FaultRun, ResultLinkedToDevNullEndsNormally) {
  write_file(path("data.txt"), golden("real-remission-lgr", "data.txt"));
  std::filesystem::create_symlink("/dev/null", path("result.txt"));
  ASSERT_TRUE(run(golden("real-remission-lgr", "answers")));
  EXPECT_EQ(status, 0) << errors;
  EXPECT_EQ(errors, "");
  EXPECT_NE(console.find("Stop - Program terminated.\n"), std::string::npos) << console;
}

// The disk fills up at a given size, mostly inside a record. A result.txt that
// is replaced keeps its old content whole, with no temporary file left beside
// it; one with a second name (a hard link), which a rename would part from it,
// is written in place, and the record in progress is taken back, so the file
// is this run's output cut at a record end.
TEST_F(FaultRun, DiskFillingUpKeepsTheOldResultOrCompleteRecords) {
  // Support notices (records of 51, 49 and 3 bytes), the interval records of 105
  // bytes (line and empty line) and the elapsed line: 32267 bytes in all.
  const std::string full = golden("gen3-n15-flh", "result.txt");
  const std::string data = golden("gen3-n15-flh", "data.txt");
  const std::string answers = golden("gen3-n15-flh", "answers");
  ASSERT_EQ(full.size(), 32267u);
  const rlim_t limits[] = {1, 50, 52, 1000, 31900, 32000, 32240};
  for (const bool second_name : {false, true}) {
    for (const rlim_t limit : limits) {
      SCOPED_TRACE("file size limit " + std::to_string(limit) + (second_name ? ", a second name" : ""));
      std::filesystem::remove(path("other-name"));
      write_file(path("data.txt"), data);
      write_file(path("result.txt"), old_result);
      if (second_name) std::filesystem::create_hard_link(path("result.txt"), path("other-name"));
      ASSERT_TRUE(run(answers, {.file_size_limit = limit}));
      expect_failure("writing result.txt", "File too large");
      const std::string left = mask_elapsed(read_file(path("result.txt")));
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
      }
      std::sort(names.begin(), names.end());
      const std::vector<std::string> expected_names =
          second_name ? std::vector<std::string>{"answers", "data.txt", "other-name", "result.txt"}
                      : std::vector<std::string>{"answers", "data.txt", "result.txt"};
      EXPECT_EQ(names, expected_names);
      if (!second_name) {
        EXPECT_EQ(left, old_result);
        EXPECT_NE(errors.find("result.txt is kept as it was"), std::string::npos) << errors;
        continue;
      }
      EXPECT_EQ(read_file(path("other-name")), read_file(path("result.txt")));
      EXPECT_LE(left.size(), limit);
      EXPECT_EQ(full.compare(0, left.size(), left), 0) << "not a prefix of the complete result";
      // A record ends with CR LF and is not an interval line awaiting its empty line.
      if (!left.empty()) {
        EXPECT_EQ(left.substr(left.size() - 2), "\r\n");
        EXPECT_NE(full.compare(left.size(), 2, "\r\n"), 0) << "cut between a line and its empty line";
      }
    }
  }
}

// result.txt as a second name of data.txt, by a symbolic or a hard link: the
// report would overwrite the data, so the run is refused before the first
// question, with the data untouched.
TEST_F(FaultRun, ResultThatIsTheDataUnderAnotherNameIsRefused) {
  const std::string data = golden("real-remission-lgr", "data.txt");
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    std::filesystem::remove(path("result.txt"));
    write_file(path("data.txt"), data);
    if (symbolic) {
      std::filesystem::create_symlink("data.txt", path("result.txt"));
    } else {
      std::filesystem::create_hard_link(path("data.txt"), path("result.txt"));
    }
    ASSERT_TRUE(run(golden("real-remission-lgr", "answers")));
    expect_failure("opening result.txt", "under another name");
    EXPECT_EQ(console, "");
    EXPECT_EQ(read_file(path("data.txt")), data);
  }
}

// A replaced result.txt keeps its permissions, and one reached by a symbolic
// link is replaced where the link points, the link kept.
TEST_F(FaultRun, ReplacedResultKeepsItsModeAndItsLink) {
  write_file(path("data.txt"), golden("real-remission-lgr", "data.txt"));
  std::filesystem::create_directory(path("out"));
  write_file(path("out/kept.txt"), old_result);
  chmod(path("out/kept.txt").c_str(), 0604);
  std::filesystem::create_symlink("out/kept.txt", path("result.txt"));
  ASSERT_TRUE(run(golden("real-remission-lgr", "answers")));
  EXPECT_EQ(status, 0) << errors;
  EXPECT_TRUE(std::filesystem::is_symlink(path("result.txt")));
  EXPECT_EQ(mask_elapsed(read_file(path("out/kept.txt"))), golden("real-remission-lgr", "result.txt"));
  struct stat info {};
  ASSERT_EQ(stat(path("out/kept.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("out")), std::filesystem::directory_iterator()),
            1);
}

// data.txt as a named pipe whose writer sends too few records and closes: the
// read ends at the writer's close and the run is refused, rather than waiting
// on a pipe the run would hold open itself.
TEST_F(FaultRun, PipeThatEndsEarlyIsRefused) {
  ASSERT_EQ(mkfifo(path("data.txt").c_str(), 0600), 0);
  write_file(path("result.txt"), old_result);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // Opening for writing waits for the run to open the pipe for reading.
    const int fd = open(path("data.txt").c_str(), O_WRONLY);
    const char records[] = "1 1 0\n2 0 1\n";
    const bool sent = fd >= 0 && write(fd, records, sizeof records - 1) == sizeof records - 1;
    _exit(sent ? 0 : 1);
  }
  const bool ran = run("42\n21\nlgr\n");
  // A writer still waiting (the run never opened the pipe) is ended after a while.
  int writer_status = 0;
  for (int waited_ms = 0; waitpid(writer, &writer_status, WNOHANG) == 0; waited_ms += 10) {
    if (waited_ms == 5000) {
      kill(writer, SIGKILL);
      waitpid(writer, &writer_status, 0);
      break;
    }
    usleep(10000);
  }
  ASSERT_TRUE(ran);
  EXPECT_TRUE(WIFEXITED(writer_status) && WEXITSTATUS(writer_status) == 0);
  expect_failure("reading data.txt", "the file ends after 6 of the 126 numbers it needs");
  EXPECT_EQ(read_file(path("result.txt")), old_result);
}

}  // namespace
