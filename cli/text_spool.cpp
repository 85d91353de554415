#include "cli/text_spool.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void failed(const char* what) {
  throw std::runtime_error(std::string("the table's temporary file (") + what + "): " + std::strerror(errno));
}

}  // namespace

text_spool::~text_spool() {
  if (file_ != nullptr) std::fclose(file_);
}

void text_spool::append(std::string_view lines) {
  memory_.append(lines);
  if (memory_.size() < kept_in_memory) return;
  if (file_ == nullptr) {
    file_ = std::tmpfile();
    if (file_ == nullptr) failed("made");
  }
  if (std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) failed("written");
  spilled_ = true;
  std::string().swap(memory_);
}

bool text_spool::for_each_line(const std::function<bool(std::string_view)>& each) {
  const auto lines_of = [&each](std::string_view text) {
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      if (!each(text.substr(at, end - at))) return false;
      at = end + 1;
    }
    return true;
  };
  if (spilled_) {
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) failed("read");
    std::string block(size_t{1} << 20, '\0'), carried;
    for (;;) {
      const size_t got = std::fread(block.data(), 1, block.size(), file_);
      if (got == 0) break;
      carried.append(block, 0, got);
      const size_t last = carried.rfind('\n');
      if (last == std::string::npos) continue;
      if (!lines_of(std::string_view(carried).substr(0, last + 1))) return false;
      carried.erase(0, last + 1);
    }
    if (std::ferror(file_)) failed("read");
  }
  return lines_of(memory_);
}
