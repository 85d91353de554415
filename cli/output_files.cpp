#include "cli/output_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a file is: device and inode when it exists, otherwise the absolute path
// with every existing folder's links resolved.
struct file_identity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;
  bool operator<(const file_identity& other) const {
    if (exists != other.exists) return exists < other.exists;
    if (exists) return device != other.device ? device < other.device : inode < other.inode;
    return path < other.path;
  }
};

file_identity identify(const std::string& path) {
  file_identity id;
  struct stat status {};
  const int found = path == "-" ? fstat(STDIN_FILENO, &status) : stat(path.c_str(), &status);
  if (found == 0) {
    id.exists = true;
    id.device = status.st_dev;
    id.inode = status.st_ino;
    return id;
  }
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  id.path = error ? path : resolved.lexically_normal().string();
  return id;
}

std::string described(const named_file& file) {
  return file.option == "DATA" ? "the data file" : "a file " + file.option + " writes";
}

// Every byte of text to fd; false (errno set) when a write fails.
bool write_all(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string file_name_part(std::string_view value) {
  static const char hex[] = "0123456789ABCDEF";
  std::string part;
  for (const char c : value) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-' || c == '+';
    if (plain) {
      part += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      part += '%';
      part += hex[byte >> 4];
      part += hex[byte & 0xf];
    }
  }
  return part;
}

std::string per_test_path(const std::string& file, std::string_view test_code, bool several) {
  if (!several) return file;
  const std::filesystem::path path(file);
  std::string name = path.stem().string() + "-" + std::string(test_code) + path.extension().string();
  return (path.parent_path() / name).string();
}

std::optional<std::string> file_clash(const named_file& data, const std::vector<named_file>& outputs) {
  std::map<file_identity, const named_file*> seen;
  // Standard input that is no file (a pipe, a terminal) cannot be an output.
  struct stat input {};
  if (data.path != "-" || (fstat(STDIN_FILENO, &input) == 0 && S_ISREG(input.st_mode))) {
    seen.emplace(identify(data.path), &data);
  }
  for (const named_file& output : outputs) {
    const auto [at, fresh] = seen.try_emplace(identify(output.path), &output);
    if (fresh) continue;
    const named_file& first = *at->second;
    const std::string other = first.option == "DATA" ? (first.path == "-" ? "standard input" : first.path) : first.path;
    return output.option + " " + output.path + ": it is " + described(first) +
           (other == output.path ? "" : " (" + other + ")") + "; give each output a file of its own";
  }
  return std::nullopt;
}

bool file_in_pieces::open(const std::string& path) {
  // A link is written through: the file it names is replaced, the link kept.
  std::error_code error;
  std::filesystem::path target(path);
  if (std::filesystem::is_symlink(target, error)) {
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
    if (!error) target = resolved;
  }
  target_ = target.string();
  temporary_.clear();
  const auto in_place = [this] {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) reason_ = std::strerror(errno);
    return fd_ >= 0;
  };
  // A device or a pipe (/dev/stdout, a FIFO) is written as it is: there is no
  // file to replace.
  struct stat existing {};
  if (stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
    return in_place();
  }
  const std::filesystem::path folder = target.parent_path();
  std::string hidden(1, '.');
  hidden.append(target.filename().string()).append(".wlrci-XXXXXX");
  temporary_ = (folder / hidden).string();
  fd_ = mkstemp(temporary_.data());
  if (fd_ < 0) {
    const int why = errno;
    temporary_.clear();
    const std::string shown = folder.empty() ? std::string(".") : folder.string();
    // A folder that takes no new file (no write permission, a read-only
    // mount) may hold a file that can be written: the file is written in
    // place, no longer all or nothing.
    if ((why == EACCES || why == EPERM || why == EROFS) && stat(target.c_str(), &existing) == 0 &&
        S_ISREG(existing.st_mode)) {
      if (in_place()) return true;
      reason_ = "the folder " + shown + " takes no new file (" + std::strerror(why) +
                ") and the file cannot be written in place (" + reason_ + ")";
      return false;
    }
    reason_ = "cannot make a file in the folder " + shown + ": " + std::strerror(why);
    return false;
  }
  // mkstemp makes the file 0600; a file the run writes gets 0666 less the umask.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd_, 0666 & ~mask) != 0) return give_up();
  return true;
}

bool file_in_pieces::append(std::string_view text) {
  if (fd_ < 0) return false;
  return write_all(fd_, text) || give_up();
}

bool file_in_pieces::close() {
  if (fd_ < 0) return false;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    reason_ = std::strerror(errno);
    if (!temporary_.empty()) unlink(temporary_.c_str());
    return false;
  }
  if (!temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    reason_ = std::strerror(errno);
    unlink(temporary_.c_str());
    return false;
  }
  return true;
}

file_in_pieces::~file_in_pieces() {
  if (fd_ >= 0) {
    ::close(fd_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
  }
}

bool file_in_pieces::give_up() {
  reason_ = std::strerror(errno);
  ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  return false;
}

bool write_file_whole(const std::string& path, std::string_view text, std::string& reason) {
  file_in_pieces file;
  const bool written = file.open(path) && file.append(text) && file.close();
  if (!written) reason = file.reason();
  return written;
}
