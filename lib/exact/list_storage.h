// Helpers shared by the two meet-in-the-middle counters: binomial coefficients
// with saturation for the size limits, and per-thread storage for the lists.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "exact/exact_scores.h"

namespace wlrci::detail {

namespace exact_lists {

inline constexpr int64_t saturated = int64_t{1} << 62;

// a + b for counts in 0..saturated, held at `saturated` (no overflow).
inline int64_t add_saturated(int64_t a, int64_t b) { return a >= saturated - b ? saturated : a + b; }

// C(h, k), or `saturated` when it is larger.
inline int64_t binomial_saturated(int32_t h, int32_t k) {
  if (k < 0 || k > h) return 0;
  k = std::min(k, h - k);  // the products below then increase to C(h, k)
  wide_count c = 1;
  for (int32_t i = 0; i < k; ++i) {
    c = c * static_cast<wide_count>(h - i) / static_cast<wide_count>(i + 1);
    if (c >= static_cast<wide_count>(saturated)) return saturated;
  }
  return static_cast<int64_t>(c);
}

// Storage for one half's lists, kept by each thread between calls: a fresh
// allocation of tens of megabytes costs the kernel a page fault and a cleared page
// for every 4 kB, about a third of a call at n = 42. Up to scratch_keep_bytes stays.
struct scratch {
  std::unique_ptr<std::byte[]> bytes;
  size_t capacity = 0;
  template <class T>
  T* reserve(size_t count) {
    if (capacity < count * sizeof(T)) {
      bytes.reset();
      bytes = std::make_unique_for_overwrite<std::byte[]>(count * sizeof(T));
      capacity = count * sizeof(T);
    }
    return reinterpret_cast<T*>(bytes.get());
  }
  void trim() {
    if (capacity > scratch_keep_bytes) {
      bytes.reset();
      capacity = 0;
    }
  }
  static constexpr size_t scratch_keep_bytes = size_t{32} << 20;
};

}  // namespace exact_lists

}  // namespace wlrci::detail
