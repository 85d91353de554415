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

// Writes text over the file at path as it stands (its contents replaced, its
// inode, mode and owner kept): for a device or a pipe, and for a file in a
// folder that takes no new file.
bool write_in_place(const std::string& path, std::string_view text, std::string& reason) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  const bool written = write_all(fd, text);
  if (!written) reason = std::strerror(errno);
  if (close(fd) != 0 && written) {
    reason = std::strerror(errno);
    return false;
  }
  return written;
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

bool write_file_whole(const std::string& path, std::string_view text, std::string& reason) {
  // A link is written through: the file it names is replaced, the link kept.
  std::error_code error;
  std::filesystem::path target(path);
  if (std::filesystem::is_symlink(target, error)) {
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
    if (!error) target = resolved;
  }
  // A device or a pipe (/dev/stdout, a FIFO) is written as it is: there is no
  // file to replace.
  struct stat existing {};
  if (stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
    return write_in_place(target.string(), text, reason);
  }
  const std::filesystem::path folder = target.parent_path();
  std::string hidden(1, '.');
  hidden.append(target.filename().string()).append(".wlrci-XXXXXX");
  std::string temporary = (folder / hidden).string();
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    const int why = errno;
    const std::string shown = folder.empty() ? std::string(".") : folder.string();
    // A folder that takes no new file (no write permission, a read-only
    // mount) may hold a file that can be written: the file is written in
    // place, no longer all or nothing.
    if ((why == EACCES || why == EPERM || why == EROFS) && stat(target.c_str(), &existing) == 0 &&
        S_ISREG(existing.st_mode)) {
      if (write_in_place(target.string(), text, reason)) return true;
      reason = "the folder " + shown + " takes no new file (" + std::strerror(why) +
               ") and the file cannot be written in place (" + reason + ")";
      return false;
    }
    reason = "cannot make a file in the folder " + shown + ": " + std::strerror(why);
    return false;
  }
  const auto give_up = [&] {
    reason = std::strerror(errno);
    close(fd);
    unlink(temporary.c_str());
    return false;
  };
  // mkstemp makes the file 0600; a file the run writes gets 0666 less the umask.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0666 & ~mask) != 0) return give_up();
  if (!write_all(fd, text)) return give_up();
  if (close(fd) != 0) {
    reason = std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    reason = std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}
