// "result.txt": opened unchanged; the run's first record empties it (a device or
// a pipe it links to is only written), and every record is written whole,
// straight to the file, so every record written is on disk whichever way the run
// ends. A failed write takes back the partial record.
#pragma once

#include <string>
#include <string_view>

struct result_file {
  int fd = -1;
  bool written = false;  // the run has written its first record
  long long length = 0;  // bytes of complete records in the file
};

// Opens name for reading and writing, else reading only, else writing only,
// creating a missing file empty. False with the reason when all three fail.
bool open_text_file(const char* name, int& fd, std::string& reason);

// Appends one complete record. False with the reason when the write fails.
bool result_write(result_file& file, std::string_view record, std::string& reason);
