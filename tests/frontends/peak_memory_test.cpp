// Peak memory of whole runs of the built wlrci, as the kernel counts it for the
// child (its largest resident set), against generous bounds far below what the
// same runs took when memory grew with the number of strata, data sets or the
// width of a line; and runs under a limit on memory end with a message, not an
// abort. The sanitizers' shadow memory makes both meaningless, so they are
// skipped there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/process_limits.h"
#include "support/run_binary.h"

namespace {

struct measured_run {
  int status = -1;     // exit status, or -1 when a signal ended it
  long peak_kib = 0;   // largest resident set
  std::string errors;  // standard error
};

// Runs wlrci with arguments in directory, with at most memory_limit bytes of
// address space when it is not 0.
measured_run measure(const std::string& directory, const std::vector<std::string>& arguments,
                     rlim_t memory_limit = 0) {
  const std::string errors_file = directory + "/errors.txt";
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    const int errors = open(errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    if (memory_limit > 0) {
      const rlimit limit{memory_limit, memory_limit};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv = {const_cast<char*>(WLRCI_BINARY)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(WLRCI_BINARY, argv.data());
    _exit(127);
  }
  measured_run out;
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  out.peak_kib = usage.ru_maxrss;
  out.errors = read_file(errors_file);
  return out;
}

class PeakMemory : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef WLRCI_UNDER_SANITIZER
    GTEST_SKIP() << "peak memory is not measured under the sanitizers";
#endif
    char pattern[] = "/tmp/wlrci-memory-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
  }
  void TearDown() override {
    if (!directory.empty()) std::filesystem::remove_all(directory);
  }
  std::string directory;
};

constexpr long mib = 1024;  // KiB

// 5,000 strata of 2 records: each stratum's work area holds its own two
// scores (it held 10,000: 2.4 GB on 4 threads).
std::string many_small_strata() {
  std::string table = "time,status,group,centre\n";
  for (int c = 0; c < 5000; ++c) {
    table += std::to_string(1 + (c * 37) % 97) + ".5,1,1," + std::to_string(c) + "\n" +
             std::to_string(1 + (c * 53) % 89) + ".25,1,0," + std::to_string(c) + "\n";
  }
  return table;
}

TEST_F(PeakMemory, ManyStrataTakeWorkAreasOfTheirOwnSize) {
  write_file(directory + "/strata.csv", many_small_strata());
  const measured_run run = measure(directory, {"--test", "lgr", "--threads", "4", "--strata", "centre", "strata.csv"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_LT(run.peak_kib, 300 * mib);
}

// 20,000 data sets of 2 records: the grid's edge notices are counted and let go
// (they were kept to the end: 1.4 GB).
TEST_F(PeakMemory, ManyDataSetsDoNotKeepEveryNotice) {
  std::string table = "set,time,status,group\n";
  for (int s = 0; s < 20000; ++s) {
    table += std::to_string(s) + "," + std::to_string(1 + s % 7) + ".5,1,1\n" + std::to_string(s) + "," +
             std::to_string(1 + s % 5) + ".25,0,0\n";
  }
  write_file(directory + "/sets.csv", table);
  const measured_run run = measure(directory, {"--test", "lgr", "--threads", "4", "--by", "set", "sets.csv"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_LT(run.peak_kib, 600 * mib);
}

// A 60 MiB row of commas: the fields past the used columns are counted, not
// kept (2.1 GB before the row was refused).
TEST_F(PeakMemory, AWideRowIsCountedNotKept) {
  write_file(directory + "/wide.csv", "time,status,group\n1,1,1\n" + std::string(size_t{60} << 20, ',') + "\n");
  const measured_run run = measure(directory, {"--test", "lgr", "wide.csv"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "wlrci: reading wide.csv\nwlrci: row 2 (line 3) has 62914561 fields, but the header has 3 "
                        "columns\n");
  EXPECT_LT(run.peak_kib, 500 * mib);
}

// Under a limit on memory: the strata that once ended in an uncaught
// std::bad_alloc (status 134) now run, and an exact count that cannot have its
// memory is refused with a message and status 1, the approximations shown.
TEST_F(PeakMemory, ALimitOnMemoryEndsNoRunInAnAbort) {
  write_file(directory + "/strata.csv", many_small_strata());
  const measured_run strata =
      measure(directory, {"--test", "lgr", "--threads", "4", "--strata", "centre", "strata.csv"}, rlim_t{1} << 30);
  EXPECT_EQ(strata.status, 0) << strata.errors;

  // 26, 6 and 6 records: C(26, 13) = 10,400,600 sums of 16 bytes in one half.
  std::string table = "time,status,group,centre\n";
  const struct {
    const char* name;
    int size;
  } centres[] = {{"a", 26}, {"b", 6}, {"c", 6}};
  int k = 0;
  for (const auto& c : centres) {
    for (int i = 0; i < c.size; ++i, ++k) {
      table += std::to_string(1 + (k * 41) % 101) + "." + std::to_string(k % 10) + "," +
               std::to_string(k % 5 == 0 ? 0 : 1) + "," + std::to_string(i % 2) + "," + c.name + "\n";
    }
  }
  write_file(directory + "/unbalanced.csv", table);
  const measured_run exact = measure(
      directory, {"--test", "lgr", "--threads", "2", "--exact", "always", "--strata", "centre", "unbalanced.csv"},
      rlim_t{250} << 20);
  EXPECT_EQ(exact.status, 1);
  EXPECT_EQ(exact.errors, "wlrci: test lgr: the exact method was refused\nwlrci: the exact count needs more memory "
                          "than the system gives\n");
}

// 100,000 records under 200 MB of address space: a thread whose stack or
// workspace the system will not give ends the run with a message and status 1
// (it once ended in SIGABRT with threads still running), whatever the count
// asked for; a count the memory allows finishes.
TEST_F(PeakMemory, ThreadsUnderALimitOnMemoryEndInAMessage) {
  std::string data;
  for (int i = 0; i < 100000; ++i) {
    data += std::to_string(1 + (i * 7919) % 100003) + "." + std::to_string(i % 7) + " " + (i % 3 ? "1" : "0") +
            " " + std::to_string(i % 2) + "\n";
  }
  write_file(directory + "/large.txt", data);
  for (const char* threads : {"6", "1024"}) {
    SCOPED_TRACE(threads);
    const measured_run run =
        measure(directory, {"--test", "lgr", "--threads", threads, "large.txt"}, rlim_t{200} << 20);
    ASSERT_NE(run.status, -1) << run.errors;
    if (run.status == 0) continue;
    EXPECT_EQ(run.status, 1);
    const bool memory = run.errors.find("wlrci: test lgr did not finish\nwlrci: there is not enough memory for "
                                        "this test\n") != std::string::npos;
    const bool thread = run.errors.find("fewer threads may do\n") != std::string::npos &&
                        run.errors.find("wlrci: the system would not start thread ") != std::string::npos;
    EXPECT_TRUE(memory || thread) << run.errors;
  }
}

}  // namespace
