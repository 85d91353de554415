#include "dialogue/result_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool open_text_file(const char* name, int& fd, std::string& reason) {
  const int modes[] = {O_RDWR | O_CREAT, O_RDONLY, O_WRONLY | O_CREAT};
  int first_error = 0;
  for (int mode : modes) {
    fd = open(name, mode | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // A directory opens for reading but can be neither read as text nor written.
      struct stat info;
      if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        fd = -1;
        reason = "it is a directory, not a text file";
        return false;
      }
      return true;
    }
    if (first_error == 0) first_error = errno;
  }
  reason = std::strerror(first_error);
  return false;
}

// Only a regular file can be emptied and cut back; a device or a pipe that
// result.txt links to (/dev/null, a terminal) is written as it is.
static bool is_regular_file(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool result_write(result_file& file, std::string_view record, std::string& reason) {
  if (!file.written) {
    // Emptying a file opened for reading only would fail with a reason that
    // does not tell the user what is wrong.
    const int access = fcntl(file.fd, F_GETFL);
    if (access >= 0 && (access & O_ACCMODE) == O_RDONLY) {
      reason = "the file is read-only: it could be opened for reading but not for writing";
      return false;
    }
    if (is_regular_file(file.fd) &&
        (ftruncate(file.fd, 0) != 0 || lseek(file.fd, 0, SEEK_SET) != 0)) {
      reason = std::strerror(errno);
      return false;
    }
    file.written = true;
    file.length = 0;
  }
  size_t done = 0;
  while (done < record.size()) {
    const ssize_t got = write(file.fd, record.data() + done, record.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      reason = got < 0 ? std::strerror(errno) : "nothing was written";
      // Leave only complete records behind.
      if (is_regular_file(file.fd) && ftruncate(file.fd, static_cast<off_t>(file.length)) == 0) {
        lseek(file.fd, static_cast<off_t>(file.length), SEEK_SET);
      }
      return false;
    }
    done += static_cast<size_t>(got);
  }
  file.length += static_cast<long long>(record.size());
  return true;
}
