// Runs the built wlrci in a fresh temporary directory with a data.txt, piped
// console answers and optionally an old result.txt, and collects what it left.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct binary_run {
  int status = -1;           // exit status, or -1 if it did not exit normally
  std::string console;       // standard output
  std::string errors;        // standard error
  std::optional<std::string> result;  // result.txt afterwards, if it exists
  std::string directory;     // kept until the binary_run is destroyed
  ~binary_run();
  binary_run() = default;
  binary_run(binary_run&&) noexcept;
  binary_run& operator=(binary_run&&) = delete;
  binary_run(const binary_run&) = delete;
};

struct binary_setup {
  std::optional<std::string> data;        // data.txt, if any
  std::string answers;                    // standard input
  std::optional<std::string> old_result;  // result.txt before the run
  std::vector<std::string> arguments;     // command-line arguments
  std::vector<std::string> environment;   // extra NAME=VALUE entries
};

binary_run run_binary(const binary_setup& setup);

// result.txt with the elapsed-time number replaced by ".000".
std::string mask_elapsed(const std::string& result);

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// Joins lines with CR LF after each.
std::string crlf_lines(const std::vector<std::string>& lines);

// The table output's lines for people as one line each, where they were folded
// to 80 columns (a line going on, indented by two blanks, joined to the one
// before it by a blank).
std::string unfolded(const std::string& text);
