// "data.txt" and "result.txt". result.txt is replaced, not rewritten: the run's
// records go to a temporary file beside it, renamed over it when the run ends,
// so a disk that fills up, a failed write or an interrupted run leaves the old
// result.txt as it was. A result.txt that cannot be replaced is written in
// place as before, emptied by the run's first record: a device or a pipe it
// links to (/dev/null, a terminal), a file with several names (a rename would
// part them), and a file whose folder takes no new file. Every record is
// written whole; a failed write in place takes back the partial record.
#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

struct result_file {
  int fd = -1;            // the file the records go to (result.txt or the temporary file)
  bool existed = false;   // result.txt was there when the run began
  bool in_place = false;  // the records go to result.txt itself
  bool written = false;   // the run has written its first record
  long long length = 0;   // bytes of complete records in the file
  mode_t mode = 0;        // the old result.txt's permissions, which the new one keeps
  std::string target;     // what the temporary file replaces: result.txt, its links followed
  std::string temporary;  // the temporary file's name while it exists
};

// data.txt, opened without creating it; a missing one is refused. A pipe (FIFO)
// is not opened here: opened for reading only when the data are read, so the
// read ends when its writer closes (deferred is then true and fd -1).
bool open_data_file(const char* name, int& fd, bool& deferred, std::string& reason);
// Opens a pipe found by open_data_file for reading only, waiting for a writer.
bool open_data_pipe(const char* name, int& fd, std::string& reason);

// result.txt, opened unchanged for reading and writing, else reading only, else
// writing only; a missing one is not created (the first record creates it).
// False with the reason when it exists but cannot be opened, or when it is
// missing and its folder takes no new file.
bool open_result_file(const char* name, result_file& file, std::string& reason);

// True when data.txt and result.txt are one file (a symbolic or a hard link):
// the report would overwrite the data. A character device (/dev/null) is no file.
bool same_file(const char* data_name, const char* result_name);

// Appends one complete record. False with the reason when the write fails;
// the temporary file is then removed and result.txt keeps its old content.
bool result_write(result_file& file, std::string_view record, std::string& reason);
// Puts the run's records in place (the temporary file flushed to disk, then
// renamed over result.txt) and closes the file. False with the reason when that
// fails; the old result.txt is then kept.
bool result_finish(result_file& file, std::string& reason);
// Removes the temporary file and closes the file: the old result.txt stays.
void result_discard(result_file& file);
