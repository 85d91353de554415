#include "cli/output_files.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include <fcntl.h>
#include <signal.h>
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

namespace {

// The names of the new files that exist now, for the signal handler. A slot is
// free, being filled, or live; the handler reads only live slots and calls only
// unlink, sigaction and raise, which are safe in a handler. Two slots are in
// use at most (the streamed curve and one other file); a name that finds no
// slot, or is longer than a slot, is written unguarded.
constexpr int slot_free = 0, slot_filling = 1, slot_live = 2;
constexpr size_t temporary_slots = 16;
constexpr size_t longest_guarded_name = 4096;  // PATH_MAX on Linux
struct temporary_slot {
  std::atomic<int> state{slot_free};
  char path[longest_guarded_name] = {};
};
temporary_slot temporaries[temporary_slots];
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' state");

constexpr int cleaned_signals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

extern "C" void remove_temporaries(int signal_number) {
  const int saved = errno;
  for (temporary_slot& slot : temporaries) {
    if (slot.state.load() == slot_live) unlink(slot.path);
  }
  // The default action, taken when the handler returns (the signal is blocked
  // in its handler): the process ends as the signal ends it.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  raise(signal_number);
  errno = saved;
}

void install_handlers() {
  for (const int signal_number : cleaned_signals) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = remove_temporaries;
    sigfillset(&handler.sa_mask);  // no second signal runs the handler over the first
    sigaction(signal_number, &handler, nullptr);
  }
}

int guard(const std::string& path) {
  static std::once_flag installed;
  std::call_once(installed, install_handlers);
  if (path.size() >= longest_guarded_name) return -1;
  for (size_t k = 0; k < temporary_slots; ++k) {
    int expected = slot_free;
    if (!temporaries[k].state.compare_exchange_strong(expected, slot_filling)) continue;
    std::memcpy(temporaries[k].path, path.c_str(), path.size() + 1);
    temporaries[k].state.store(slot_live);
    return static_cast<int>(k);
  }
  return -1;
}

void unguard(int slot) {
  if (slot >= 0) temporaries[slot].state.store(slot_free);
}

// The file path names, through a symbolic link: the link is kept and the file
// it names written.
std::string link_target(const std::string& path) {
  std::error_code error;
  const std::filesystem::path target(path);
  if (std::filesystem::is_symlink(target, error)) {
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
    if (!error) return resolved.string();
  }
  return path;
}

std::string folder_of(const std::string& target) {
  const std::string folder = std::filesystem::path(target).parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}

// ".wlrci-" and six random letters and digits (about 36 bits: a name taken by
// another run's file is tried again).
std::string fresh_name() {
  static const char symbols[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  uint64_t bits = (static_cast<uint64_t>(device()) << 32) ^ device();
  std::string name = ".wlrci-";
  for (int k = 0; k < 6; ++k, bits /= 62) name += symbols[bits % 62];
  return name;
}

bool may(const std::string& path, int how) { return faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0; }

}  // namespace

std::optional<std::string> output_problem(const std::string& path) {
  if (path == "-") return std::nullopt;
  const std::string target = link_target(path);
  const std::string folder = folder_of(target);
  struct stat existing {};
  if (stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return "it is a folder";
    if (!S_ISREG(existing.st_mode) || !may(folder, W_OK | X_OK)) {
      if (may(target, W_OK)) return std::nullopt;
      return std::string(S_ISREG(existing.st_mode) ? "the folder " + folder + " takes no new file and " : "") +
             "the file cannot be written in place (" + std::strerror(errno) + ")";
    }
    return std::nullopt;
  }
  if (errno != ENOENT && errno != ENOTDIR) return std::string(std::strerror(errno));
  struct stat place {};
  if (stat(folder.c_str(), &place) != 0) {
    return "cannot make a file in the folder " + folder + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(place.st_mode)) return "cannot make a file in the folder " + folder + ": " + std::strerror(ENOTDIR);
  if (!may(folder, W_OK | X_OK)) return "cannot make a file in the folder " + folder + ": " + std::strerror(errno);
  return std::nullopt;
}

bool file_in_pieces::open(const std::string& path) {
  target_ = path == "-" ? path : link_target(path);
  temporary_.clear();
  copy_back_ = false;
  const auto in_place = [this] {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) reason_ = std::strerror(errno);
    return fd_ >= 0;
  };
  if (path == "-") {
    fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) reason_ = std::strerror(errno);
    return fd_ >= 0;
  }
  // A device or a pipe (/dev/stdout, a FIFO) is written as it is: there is no
  // file to replace.
  struct stat existing {};
  const bool exists = stat(target_.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) return in_place();
  const std::string folder = folder_of(target_);
  // A short name of fixed length, so that it fits wherever the target's name
  // fits. It is guarded before the file is made: a signal between the two
  // finds no file, which is harmless.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = (std::filesystem::path(folder) / fresh_name()).string();
    slot_ = guard(temporary_);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
    unguard(slot_);
    slot_ = -1;
  }
  if (fd_ < 0) {
    const int why = errno;
    unguard(slot_);
    slot_ = -1;
    temporary_.clear();
    // A folder that takes no new file (no write permission, a read-only
    // mount) may hold a file that can be written: the file is written in
    // place, no longer all or nothing.
    if ((why == EACCES || why == EPERM || why == EROFS) && exists && S_ISREG(existing.st_mode)) {
      if (in_place()) return true;
      reason_ = "the folder " + folder + " takes no new file (" + std::strerror(why) +
                ") and the file cannot be written in place (" + reason_ + ")";
      return false;
    }
    reason_ = "cannot make a file in the folder " + folder + ": " + std::strerror(why);
    return false;
  }
  if (!exists) return true;  // made 0666 less the umask, as any new file
  // A replaced file keeps its permission bits, owner and group; where this
  // process cannot give them to a new file, or the file has other links, the
  // file itself is written once the text is whole.
  if (fchmod(fd_, existing.st_mode & 0777) != 0) return give_up();
  const bool owned = existing.st_uid == geteuid() && existing.st_gid == getegid();
  if (!owned && fchown(fd_, existing.st_uid, existing.st_gid) != 0) copy_back_ = true;
  if (existing.st_nlink > 1) copy_back_ = true;
  return true;
}

bool file_in_pieces::append(std::string_view text) {
  if (fd_ < 0) return false;
  return write_all(fd_, text) || give_up();
}

bool file_in_pieces::copy_into_target() {
  const int from = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) {
    reason_ = std::strerror(errno);
    return false;
  }
  const int to = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (to < 0) {
    reason_ = std::strerror(errno);
    ::close(from);
    return false;
  }
  bool copied = true;
  std::string buffer(size_t{1} << 16, '\0');
  for (;;) {
    const ssize_t n = read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      copied = n == 0;
      break;
    }
    if (!write_all(to, std::string_view(buffer.data(), static_cast<size_t>(n)))) {
      copied = false;
      break;
    }
  }
  if (!copied) {
    reason_ = std::string(std::strerror(errno)) + "; the file, written in place to keep its links, owner and group, "
              "is incomplete";
  }
  ::close(from);
  if (::close(to) != 0 && copied) {
    reason_ = std::string(std::strerror(errno)) + "; the file, written in place to keep its links, owner and group, "
              "may be incomplete";
    copied = false;
  }
  return copied;
}

bool file_in_pieces::close() {
  if (fd_ < 0) return false;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    reason_ = std::strerror(errno);
    drop_temporary();
    return false;
  }
  if (temporary_.empty()) return true;
  bool placed = true;
  if (copy_back_) {
    placed = copy_into_target();
  } else if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    reason_ = std::strerror(errno);
    placed = false;
  } else {
    temporary_.clear();  // it is the target now
  }
  drop_temporary();
  return placed;
}

void file_in_pieces::drop_temporary() {
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  unguard(slot_);
  slot_ = -1;
}

file_in_pieces::~file_in_pieces() {
  if (fd_ >= 0) ::close(fd_);
  drop_temporary();
}

bool file_in_pieces::give_up() {
  reason_ = std::strerror(errno);
  ::close(fd_);
  fd_ = -1;
  drop_temporary();
  return false;
}

bool write_file_whole(const std::string& path, std::string_view text, std::string& reason) {
  file_in_pieces file;
  const bool written = file.open(path) && file.append(text) && file.close();
  if (!written) reason = file.reason();
  return written;
}
