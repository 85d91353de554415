// What the simulation studies share: their comma-separated lists of designs
// and their thread count.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// The items of "a,b,c" in order (an empty text gives none).
inline std::vector<std::string> list_items(const std::string& text) {
  std::vector<std::string> items;
  size_t at = 0;
  while (at < text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    items.push_back(text.substr(at, comma - at));
    at = comma + 1;
  }
  return items;
}

// WLRCI_STUDY_THREADS, default 5, at most the cores.
inline int study_threads() {
  const char* text = std::getenv("WLRCI_STUDY_THREADS");
  const int wanted = text != nullptr ? std::atoi(text) : 5;
  return std::max(1, std::min(wanted, static_cast<int>(std::thread::hardware_concurrency())));
}
