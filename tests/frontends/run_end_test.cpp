// The numerical library's terminal error: its message and the stop message on
// the console, and a failed run's exit status.
#include <gtest/gtest.h>

#include <cstdio>

#include "dialogue/run_end.h"
#include "support/run_binary.h"

namespace {

TEST(RunEndDeathTest, LibraryErrorShowsItsMessageThenStopsWithStatusOne) {
  const std::string path = ::testing::TempDir() + "wlrci_library_stop.txt";
  EXPECT_EXIT(
      {
        if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::_Exit(3);
        dialogue_run run;
        run.console.line_open = true;  // a prompt waiting for its answer
        library_stop(run, {4, "fac",
                           "The factorial of the argument is so large it would overflow. N = 35. "
                           "It must be less than 34."});
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(read_file(path),
            "\n *** TERMINAL ERROR 4 from fac.  The factorial of the argument is so large it would "
            "overflow. N = 35. It must be less than 34.\nStop - Program terminated.\n");
}

}  // namespace
