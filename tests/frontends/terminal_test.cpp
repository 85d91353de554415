// On a terminal the user's Enter ends each prompt's line, so the program adds no
// line end of its own; the same dialogue piped gets the line ends written.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/run_binary.h"

namespace {

// Adds what the terminal shows to shown until it ends with wanted (or 20 s pass,
// or the program is gone), so that each answer is typed after its prompt.
void read_until(int fd, std::string& shown, const std::string& wanted) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(shown.size() >= wanted.size() &&
           shown.compare(shown.size() - wanted.size(), wanted.size(), wanted) == 0)) {
    if (std::chrono::steady_clock::now() > give_up) return;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return;
    shown.append(buffer, static_cast<size_t>(got));
  }
}

TEST(Terminal, TheUsersEnterEndsEachPromptLine) {
  char pattern[] = "/tmp/wlrci-terminal-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string directory = pattern;
  write_file(directory + "/data.txt", "1 1 1\n2 1 0\n3 1 0\n4 1 1\n");

  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    execl(WLRCI_BINARY, WLRCI_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::pair<const char*, const char*> steps[] = {
      {"points", "4\n"}, {"group", "2\n"}, {"flh", "xx\n"}, {"name", "lgr\n"}};
  std::string shown;
  for (const auto& [prompt_end, answer] : steps) {
    read_until(terminal, shown, prompt_end);
    const ssize_t length = static_cast<ssize_t>(std::char_traits<char>::length(answer));
    ASSERT_EQ(write(terminal, answer, static_cast<size_t>(length)), length);
  }
  read_until(terminal, shown, "Stop - Program terminated.\r\n");
  int status = 0;
  waitpid(child, &status, 0);
  close(terminal);
  std::filesystem::remove_all(directory);

  // The terminal echoes each answer with its Enter as CR LF.
  EXPECT_EQ(shown,
            " Enter the total # of points4\r\n"
            " Enter # of points in the treatment group2\r\n"
            " Enter the test name :  lgr, gwl, ghn, twr, or flhxx\r\n"
            " Please inter a correct test namelgr\r\n"
            "Stop - Program terminated.\r\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
