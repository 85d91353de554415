#include "dialogue/result_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens name for reading and writing, else reading only, else writing only,
// never creating it. A directory is refused: it can be neither read as text nor
// written.
bool open_existing(const char* name, int& fd, std::string& reason) {
  const int modes[] = {O_RDWR, O_RDONLY, O_WRONLY};
  int first_error = 0;
  for (int mode : modes) {
    fd = open(name, mode | O_CLOEXEC);
    if (fd >= 0) {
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
bool is_regular_file(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary file's name while it exists, for the signal handler, which may
// only make async-signal-safe calls: a run interrupted by a signal removes it
// and ends as the signal would have ended it.
char pending_temporary[PATH_MAX + 32];
volatile std::sig_atomic_t temporary_pending = 0;
constexpr int cleared_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void remove_temporary_and_reraise(int signal_number) {
  if (temporary_pending) unlink(pending_temporary);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void forget_temporary(result_file& file) {
  temporary_pending = 0;
  file.temporary.clear();
}

// The temporary file beside the target, with the old file's owner (where the
// user may give it) and permissions, or those a new file gets.
bool create_temporary(result_file& file) {
  std::string name = folder_of(file.target) + "/.wlrci-XXXXXX";
  if (name.size() >= PATH_MAX) return false;
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  std::memcpy(pending_temporary, name.c_str(), name.size() + 1);
  temporary_pending = 1;
  for (const int s : cleared_signals) {
    if (std::signal(s, SIG_IGN) != SIG_IGN) std::signal(s, remove_temporary_and_reraise);
  }
  file.fd = fd;
  file.temporary = name;
  struct stat old;
  if (file.existed && stat(file.target.c_str(), &old) == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Another owner is kept only where the user may set it; the file is theirs then.
  }
  if (fchmod(fd, file.mode) != 0) {
    // mkstemp's 0600 stays: no wider than asked.
  }
  return true;
}

}  // namespace

bool open_data_file(const char* name, int& fd, bool& deferred, std::string& reason) {
  deferred = false;
  struct stat info;
  if (stat(name, &info) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (S_ISFIFO(info.st_mode)) {
    deferred = true;
    fd = -1;
    return true;
  }
  return open_existing(name, fd, reason);
}

bool open_data_pipe(const char* name, int& fd, std::string& reason) {
  for (;;) {
    fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) return true;
    if (errno != EINTR) break;
  }
  reason = std::strerror(errno);
  return false;
}

bool open_result_file(const char* name, result_file& file, std::string& reason) {
  file = result_file{};
  const mode_t mask = umask(0);
  umask(mask);
  file.mode = 0666 & ~mask;
  file.target = name;
  struct stat info;
  if (stat(name, &info) != 0) {
    if (errno != ENOENT) {
      reason = std::strerror(errno);
      return false;
    }
    // Missing: created by the first record, in a folder that must take it.
    if (faccessat(AT_FDCWD, folder_of(file.target).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      reason = std::strerror(errno);
      return false;
    }
    return true;
  }
  if (!open_existing(name, file.fd, reason)) return false;
  file.existed = true;
  file.mode = info.st_mode & 07777;
  if (char* resolved = realpath(name, nullptr)) {
    file.target = resolved;
    std::free(resolved);
  }
  return true;
}

bool same_file(const char* data_name, const char* result_name) {
  struct stat data, result;
  return stat(data_name, &data) == 0 && stat(result_name, &result) == 0 && !S_ISCHR(data.st_mode) &&
         data.st_dev == result.st_dev && data.st_ino == result.st_ino;
}

bool result_write(result_file& file, std::string_view record, std::string& reason) {
  if (!file.written) {
    const int access = file.fd >= 0 ? fcntl(file.fd, F_GETFL) : -1;
    // Emptying a file opened for reading only would fail with a reason that
    // does not tell the user what is wrong, and replacing it would overrule
    // the permissions that protect it.
    if (access >= 0 && (access & O_ACCMODE) == O_RDONLY) {
      reason = "the file is read-only: it could be opened for reading but not for writing";
      return false;
    }
    struct stat info;
    const bool replaceable =
        file.fd < 0 || (fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1);
    const int old_fd = file.fd;
    if (replaceable && create_temporary(file)) {
      if (old_fd >= 0) close(old_fd);
    } else if (old_fd < 0) {
      reason = std::strerror(errno);
      return false;
    } else {
      file.in_place = true;
      if (is_regular_file(file.fd) && (ftruncate(file.fd, 0) != 0 || lseek(file.fd, 0, SEEK_SET) != 0)) {
        reason = std::strerror(errno);
        return false;
      }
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
      if (!file.in_place) {
        result_discard(file);
        reason += "; result.txt is kept as it was";
        return false;
      }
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

bool result_finish(result_file& file, std::string& reason) {
  if (file.temporary.empty()) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    return true;
  }
  // A disk that fills up may say so only when the data reach it.
  if (fsync(file.fd) != 0 || close(file.fd) != 0) {
    reason = std::string(std::strerror(errno)) + "; result.txt is kept as it was";
    file.fd = -1;
    result_discard(file);
    return false;
  }
  file.fd = -1;
  if (rename(file.temporary.c_str(), file.target.c_str()) != 0) {
    reason = std::string(std::strerror(errno)) + "; result.txt is kept as it was";
    result_discard(file);
    return false;
  }
  forget_temporary(file);
  return true;
}

void result_discard(result_file& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (!file.temporary.empty()) unlink(file.temporary.c_str());
  forget_temporary(file);
}
