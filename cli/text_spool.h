// Text set aside to be written later, when it is more than memory should hold:
// the table of a run over many data sets, whose columns are aligned only once
// every row is known.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// Lines kept in memory up to kept_in_memory bytes, the rest in an unnamed
// temporary file (tmpfile(3): it has no name in any folder, so nothing is left
// behind however the process ends). A failure to write it throws
// std::runtime_error with the reason.
class text_spool {
 public:
  static constexpr size_t kept_in_memory = size_t{8} << 20;
  text_spool() = default;
  text_spool(const text_spool&) = delete;
  text_spool& operator=(const text_spool&) = delete;
  ~text_spool();
  // One or more whole lines, each ended by '\n'.
  void append(std::string_view lines);
  bool empty() const { return memory_.empty() && !spilled_; }
  // Every line in the order appended, without its '\n'; stops at the first
  // false from each.
  bool for_each_line(const std::function<bool(std::string_view)>& each);

 private:
  std::FILE* file_ = nullptr;
  bool spilled_ = false;
  std::string memory_;
};
