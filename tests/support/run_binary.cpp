/*
 * Runs the wlrci binary as a child process in its own temporary directory and gathers its exit
 * status, console text, errors and result.txt into a binary_run. Inputs are written as files
 * before the fork, the child redirects its standard streams to files there, and the parent reads
 * them back only after waiting. The binary_run owns the directory, so it disappears with that
 * object. The text helpers put output into a form that tests can compare.
 */
#include "support/run_binary.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

binary_run::~binary_run() {
  // Empty means that no directory was made or that a move handed it on. Removing entries needs
  // owner write and search permission, so these are added first; the error_code overloads report
  // failures without throwing from a destructor.
  if (!directory.empty()) {
    std::error_code ignored;
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(directory, ignored);
  }
}

binary_run::binary_run(binary_run&& other) noexcept
    : status(other.status),
      console(std::move(other.console)),
      errors(std::move(other.errors)),
      result(std::move(other.result)),
      directory(std::move(other.directory)) {
  // A moved-from string may keep its text, and then both destructors would remove the same
  // directory.
  other.directory.clear();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string mask_elapsed(const std::string& result) {
  // Digits before the point are optional, so "Elapsed Time = 1.25" and "Elapsed Time = .25" both
  // become the same fixed text, padding included.
  static const std::regex elapsed("Elapsed Time = *[0-9]*\\.[0-9]+");
  return std::regex_replace(result, elapsed, "Elapsed Time =        .000");
}

binary_run run_binary(const binary_setup& setup) {
  binary_run out;
  char pattern[] = "/tmp/wlrci-test-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return out;
  out.directory = made;
  if (setup.data) write_file(out.directory + "/data.txt", *setup.data);
  if (setup.old_result) write_file(out.directory + "/result.txt", *setup.old_result);
  write_file(out.directory + "/stdin.txt", setup.answers);

  const pid_t child = fork();
  if (child == 0) {
    // The working directory changes first, so the relative names below, and WLRCI_BINARY if
    // relative, resolve inside it. Status 126 marks a failed setup and 127 a failed execve; _exit
    // leaves the stdio buffers copied from the parent unflushed.
    if (chdir(out.directory.c_str()) != 0) _exit(126);
    const int in = open("stdin.txt", O_RDONLY);
    const int console = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errors = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || console < 0 || errors < 0) _exit(126);
    dup2(in, 0);
    dup2(console, 1);
    dup2(errors, 2);
    // putenv keeps the pointer, not a copy; setup outlives the execve, and the parent's
    // environment is unaffected.
    for (const std::string& entry : setup.environment) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(WLRCI_BINARY));
    for (const std::string& argument : setup.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execve(WLRCI_BINARY, argv.data(), environ);
    _exit(127);
  }
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  out.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  out.console = read_file(out.directory + "/stdout.txt");
  out.errors = read_file(out.directory + "/stderr.txt");
  // An old result.txt that the program left alone is read too; an empty file gives an empty
  // string, not nullopt.
  if (std::filesystem::exists(out.directory + "/result.txt")) {
    out.result = read_file(out.directory + "/result.txt");
  }
  return out;
}

std::string unfolded(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size(); ++at) {
    // "a\n  b" becomes "a b": the blank replaces three characters, two skipped here and one by the
    // loop. Deeper indents and blank-only lines keep their break.
    if (text.compare(at, 3, "\n  ") == 0 && at + 3 < text.size() && text[at + 3] != ' ' && text[at + 3] != '\n') {
      out += ' ';
      at += 2;
    } else {
      out += text[at];
    }
  }
  return out;
}
