// The files a run writes (--result, --curve, --plot): their names, a check that
// no two of them and none of them and the data are one file, and writing each
// whole or not at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A --by value as part of a file name: letters, digits and . _ - + are kept,
// every other byte is written as %XX (two upper-case hexadecimal digits), '%'
// included. Different values give different names, and none names another
// folder: "a/b" gives "a%2Fb", "a_b" stays "a_b", "é" gives "%C3%A9".
std::string file_name_part(std::string_view value);

// The file of one test's output: file itself when only one test runs, otherwise
// STEM-CODE.EXT beside it (result.txt gives result-lgr.txt, result-gwl.txt, ...).
std::string per_test_path(const std::string& file, std::string_view test_code, bool several);

// A file named on the command line or made from such a name.
struct named_file {
  std::string option;  // "--result", or "DATA" for the data file
  std::string path;    // "-" for the data on standard input
};

// Why two of the files are one (an output is the data, or two outputs share
// a file), naming both; nothing when every output is a file of its own. Files
// that exist are compared by device and inode, so that two names of one file
// (a link, "./x" and "x") are found; files still to be written by the path
// they resolve to.
std::optional<std::string> file_clash(const named_file& data, const std::vector<named_file>& outputs);

// Whether path can be written, found before a run so that a missing or closed
// folder does not waste it: nothing when it can (a new file in a folder that
// takes one, or an existing file that can be replaced or written in place),
// else the reason, in the words a failed write would give. "-" (standard
// output) can always be written.
std::optional<std::string> output_problem(const std::string& path);

// Writes text to a new file beside path, then renames it to path: a reader or
// a second run sees the old file or the new one whole, never a mixture or a
// part, and a failed write leaves path as it was. "-" is standard output.
// See file_in_pieces for the file's name, mode, owner and links. False, with
// the reason (naming the folder where no file could be made in it), on failure.
bool write_file_whole(const std::string& path, std::string_view text, std::string& reason);

// A file written in pieces as write_file_whole writes it.
// - The new file is .wlrci-XXXXXX beside the target (X random), a name that
//   fits wherever the target's fits. While it exists its name is kept where a
//   handler of SIGTERM, SIGINT, SIGHUP and SIGPIPE finds it: the handler
//   removes it, then ends the process by the signal's default action, so that
//   the exit status is the signal's. A signal that was ignored when the first
//   file was opened stays ignored.
// - A new file gets the mode any new file gets (0666 less the umask); a
//   replaced one keeps its permission bits, owner and group.
// - A file with more than one link, or whose owner or group this process
//   cannot give the new file, is written in place once the whole text is in
//   the new file: its links, owner and group are kept, but a write that fails
//   then (a full disk) leaves it incomplete, and the reason says so.
// - A device or a pipe (/dev/stdout, a FIFO), "-" (standard output) and an
//   existing file in a folder that takes no new file (no write permission
//   there, a read-only mount) are written in place as the text comes.
// A failure is kept: later calls do nothing, and reason() says why. Left
// unclosed, the new file is removed.
class file_in_pieces {
 public:
  file_in_pieces() = default;
  file_in_pieces(const file_in_pieces&) = delete;
  file_in_pieces& operator=(const file_in_pieces&) = delete;
  ~file_in_pieces();
  bool open(const std::string& path);
  bool append(std::string_view text);
  bool close();
  const std::string& reason() const { return reason_; }

 private:
  bool give_up();  // the reason from errno, the new file removed; false
  void drop_temporary();  // the new file removed and forgotten
  bool copy_into_target();  // the new file's text written over the target's
  int fd_ = -1;
  int slot_ = -1;             // the new file's place among the names the handler removes
  bool copy_back_ = false;    // the target is written in place from the new file
  std::string target_, temporary_, reason_;
};
