// How many threads a run takes, and the one reading of a thread count written
// as text (--threads, WLRCI_THREADS) that every face shares.
#include <charconv>
#include <string>

#include "workspace/worker_threads.h"
#include "wlrci.h"

namespace wlrci {

int usable_cpus() { return detail::usable_cpus(); }

int threads_used(int64_t requested) {
  const int cpus = detail::usable_cpus();
  return requested <= 0 || requested > cpus ? cpus : static_cast<int>(requested);
}

std::optional<int> thread_count_named(std::string_view text) {
  // Digits alone: no sign, blank, exponent or suffix (from_chars takes a leading '-').
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  const option_spec& threads = *option_named("threads");
  if (error != std::errc() || value < static_cast<int64_t>(threads.low) || value > static_cast<int64_t>(threads.high)) {
    return std::nullopt;
  }
  return value;
}

environment_threads threads_from_environment_value(const char* value) {
  environment_threads out;
  // Empty is unset, as a shell's WLRCI_THREADS= leaves it.
  if (value == nullptr || *value == '\0') return out;
  if (const std::optional<int> count = thread_count_named(value)) {
    out.threads = *count;
  } else {
    out.problem = "WLRCI_THREADS=" + std::string(value) + " is not a thread count; give a whole number " +
                  option_named("threads")->allowed + " or unset it";
  }
  return out;
}

std::string threads_capped_words(int64_t requested) {
  const int cpus = detail::usable_cpus();
  if (requested <= cpus) return "";
  return "capped at " + std::to_string(cpus) + (cpus == 1 ? " thread" : " threads") +
         ", the CPUs this process may run on";
}

}  // namespace wlrci
