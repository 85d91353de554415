#include "search/grid_scan.h"

#include <algorithm>

namespace wlrci::detail {

namespace {

std::vector<int64_t> stride_points(int64_t first, int64_t last, int64_t stride) {
  std::vector<int64_t> out;
  // last is added even off the stride: 0 to 10 by 4 gives 0, 4, 8, 10.
  for (int64_t k = first; k < last; k += stride) out.push_back(k);
  out.push_back(last);
  return out;
}

// The smallest power of two that spans points with at most steps steps.
int64_t stride_for(int64_t points, int64_t steps) {
  // For 20001 points and 96 steps, 20000 / 128 = 156 is too many and 20000 / 256 = 78 fits: stride
  // 256.
  int64_t stride = 1;
  while ((points - 1) / stride > steps) stride *= 2;
  return stride;
}

struct scanned {
  std::vector<int64_t> index;  // ascending
  std::vector<int32_t> signature;
};

void add_points(const std::vector<int64_t>& wanted, const signature_source& signatures_of, scanned& scan) {
  std::vector<int64_t> fresh;
  for (const int64_t k : wanted) {
    if (!std::binary_search(scan.index.begin(), scan.index.end(), k)) fresh.push_back(k);
  }
  std::sort(fresh.begin(), fresh.end());
  fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
  if (fresh.empty()) return;
  const std::vector<int32_t> values = signatures_of(fresh);
  scanned merged;
  merged.index.reserve(scan.index.size() + fresh.size());
  merged.signature.reserve(merged.index.capacity());
  size_t a = 0, b = 0;
  while (a < scan.index.size() || b < fresh.size()) {
    // fresh holds no index already scanned, so the merge stays strictly ascending, as the binary
    // search above needs.
    if (b == fresh.size() || (a < scan.index.size() && scan.index[a] < fresh[b])) {
      merged.index.push_back(scan.index[a]);
      merged.signature.push_back(scan.signature[a++]);
    } else {
      merged.index.push_back(fresh[b]);
      merged.signature.push_back(values[b++]);
    }
  }
  scan = std::move(merged);
}

}  // namespace

std::vector<int64_t> scan_grid(int64_t count, int64_t first_steps, int64_t dense_points,
                               const signature_source& signatures_of) {
  scanned scan;
  const int64_t last = count - 1;
  const int64_t stride = stride_for(count, first_steps);
  add_points(stride_points(0, last, stride), signatures_of, scan);
  int64_t low = -1, high = -1;
  for (size_t i = 0; i + 1 < scan.index.size(); ++i) {
    if (scan.signature[i] == scan.signature[i + 1]) continue;
    if (low < 0) low = scan.index[i];
    high = scan.index[i + 1];
  }
  if (low >= 0) {
    // One coarse stride more on each side: a change between 512 and 768 at stride 256 gives 256 to
    // 1024.
    low = std::max<int64_t>(0, low - stride);
    high = std::min(last, high + stride);
    add_points(stride_points(low, high, stride_for(high - low + 1, dense_points)), signatures_of, scan);
  }
  for (;;) {
    std::vector<int64_t> between;
    for (size_t i = 0; i + 1 < scan.index.size(); ++i) {
      // Such gaps are filled whole, so the next pass finds none and returns.
      if (scan.index[i + 1] - scan.index[i] < 2 || scan.signature[i] == scan.signature[i + 1]) continue;
      for (int64_t k = scan.index[i] + 1; k < scan.index[i + 1]; ++k) between.push_back(k);
    }
    if (between.empty()) return scan.index;
    add_points(between, signatures_of, scan);
  }
}

}  // namespace wlrci::detail
