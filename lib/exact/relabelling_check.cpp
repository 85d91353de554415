// Random relabellings: each is a partial Fisher-Yates shuffle of the record
// indices that keeps the first m = min(n1, n - n1) (the smaller group; for
// n1 > n/2 the treated sum is the total minus theirs), summed on the exact
// integers of exact_scores so that equal sums compare equal. Generators are
// splitmix64 streams; bounded draws use Lemire's multiply-and-reject, unbiased.
// Cost about N * m steps. In a stratified sample the records come stratum by
// stratum, and each stratum's treated are drawn among its own records. The estimate is a sum of integer counts over blocks,
// the same in any order, so the thread count cannot change it.
#include "exact/relabelling_check.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "exact/exact_scores.h"

namespace wlrci::detail {

namespace {

uint64_t mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

constexpr uint64_t golden_gamma = 0x9E3779B97F4A7C15ULL;  // splitmix64's increment

struct splitmix64 {
  uint64_t state;
  uint64_t next() { return mix(state += golden_gamma); }
  // Uniform on 0..bound-1.
  uint64_t below(uint64_t bound) {
    wide_count product = static_cast<wide_count>(next()) * bound;
    auto low = static_cast<uint64_t>(product);
    if (low < bound) {
      const uint64_t threshold = (0 - bound) % bound;
      while (low < threshold) {
        product = static_cast<wide_count>(next()) * bound;
        low = static_cast<uint64_t>(product);
      }
    }
    return static_cast<uint64_t>(product >> 64);
  }
};

uint64_t block_seed(uint64_t seed, uint64_t point_id, uint64_t block) {
  return mix(mix(mix(seed + golden_gamma) + point_id) + block);
}

struct tally {
  int64_t less = 0, equal = 0;
};

// One stratum of the relabelling: records first..first + size - 1, of which m =
// min(treated, size - treated) are drawn (the complement's sum when the treated
// are the larger part of the stratum).
template <class T>
struct block_of_records {
  int32_t first, size, m;
  bool complement;
  T total;
};

// The values in T (64-bit when every sum stays below 2^62 in size: half the
// memory to gather from).
template <class T>
struct sample {
  std::vector<T> value;
  std::vector<block_of_records<T>> strata;
  T s;
  T tolerance;  // equal_sum_tolerance: sums within it of s count as equal
};

template <class T>
tally run_block(const sample<T>& x, uint64_t seed, int64_t count, std::vector<int32_t>& index) {
  splitmix64 random{seed};
  std::iota(index.begin(), index.end(), 0);
  const T* v = x.value.data();
  tally t;
  for (int64_t r = 0; r < count; ++r) {
    T sum = 0;
    for (const block_of_records<T>& b : x.strata) {
      T part = 0;
      int32_t* at = index.data() + b.first;
      for (int32_t i = 0; i < b.m; ++i) {
        const auto j = i + static_cast<int32_t>(random.below(static_cast<uint64_t>(b.size - i)));
        std::swap(at[i], at[j]);
        part += v[at[i]];
      }
      sum += b.complement ? b.total - part : part;
    }
    t.less += sum < x.s - x.tolerance;
    t.equal += sum >= x.s - x.tolerance && sum <= x.s + x.tolerance;
  }
  return t;
}

// Blocks taken in turn by the threads; each block's tally lands in its own slot.
template <class T>
std::vector<tally> run_blocks(const sample<T>& x, int64_t relabellings, uint64_t seed,
                              uint64_t point_id, int threads) {
  const int64_t blocks = (relabellings + relabelling_block - 1) / relabelling_block;
  std::vector<tally> per_block(static_cast<size_t>(blocks));
  std::atomic<int64_t> next{0};
  // A failure in a helper (memory) is rethrown here, not left to end the process.
  std::mutex failure_lock;
  std::exception_ptr failure;
  auto work = [&] {
    try {
      std::vector<int32_t> index(x.value.size());
      for (int64_t b; (b = next.fetch_add(1)) < blocks;) {
        const int64_t count = std::min(relabelling_block, relabellings - b * relabelling_block);
        per_block[static_cast<size_t>(b)] =
            run_block(x, block_seed(seed, point_id, static_cast<uint64_t>(b)), count, index);
      }
    } catch (...) {
      next = blocks;
      const std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
    }
  };
  const int64_t helpers = std::min<int64_t>(std::max(threads, 1), blocks) - 1;
  std::vector<std::thread> pool;
  for (int64_t t = 0; t < helpers; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
  return per_block;
}

template <class T>
sample<T> sample_of(const exact_scores& scores, const double* treated, const std::vector<int32_t>& sizes,
                    wide_int s, bool rounding_tolerance) {
  sample<T> x;
  x.value.assign(scores.value.begin(), scores.value.end());
  x.s = static_cast<T>(s);
  x.tolerance = static_cast<T>(rounding_tolerance ? equal_sum_tolerance(scores) : 0);
  int32_t first = 0;
  for (const int32_t size : sizes) {
    int32_t treated_here = 0;
    T total = 0;
    for (int32_t i = first; i < first + size; ++i) {
      treated_here += treated[i] == 1.0;
      total += x.value[static_cast<size_t>(i)];
    }
    x.strata.push_back({first, size, std::min(treated_here, size - treated_here), treated_here > size - treated_here,
                        total});
    first += size;
  }
  return x;
}

}  // namespace

relabelling_tally relabelling_check(const double* score, const double* treated, int32_t n, int32_t n1,
                              int64_t relabellings, uint64_t seed, uint64_t point_id,
                              int threads, bool rounding_tolerance) {
  return relabelling_check(score, treated, n, n1, {n}, relabellings, seed, point_id, threads, rounding_tolerance);
}

relabelling_tally relabelling_check(const double* score, const double* treated, int32_t n, int32_t n1,
                              const std::vector<int32_t>& strata, int64_t relabellings, uint64_t seed,
                              uint64_t point_id, int threads, bool rounding_tolerance) {
  relabelling_tally out;
  out.refusal = relabellings < 1 ? wlrci::status{wlrci::failure::bad_input, "the number of relabellings must be positive"}
                                 : strata_check(strata, n);
  if (!out.refusal.ok()) return out;
  exact_scores scores;
  out.refusal = counted_scores(score, treated, n, n1, scores);
  if (!out.refusal.ok()) return out;

  wide_int spread = 0;
  for (const wide_int v : scores.value) spread += v < 0 ? -v : v;
  const wide_int s = treated_sum(scores, treated);
  std::vector<tally> per_block;
  if (spread < (wide_int{1} << 62)) {
    per_block = run_blocks(sample_of<int64_t>(scores, treated, strata, s, rounding_tolerance), relabellings, seed, point_id, threads);
  } else {
    per_block = run_blocks(sample_of<wide_int>(scores, treated, strata, s, rounding_tolerance), relabellings, seed, point_id, threads);
  }

  for (const tally& t : per_block) {
    out.less += t.less;
    out.equal += t.equal;
  }
  out.done = true;
  out.relabellings = relabellings;
  const auto draws = static_cast<double>(relabellings);
  out.cdf = (static_cast<double>(out.less) + static_cast<double>(out.equal) / 2.0) / draws;
  out.se = std::sqrt(out.cdf * (1.0 - out.cdf) / draws);
  out.lattice = scores.lattice;
  out.lattice_step = scores.lattice_step;
  return out;
}

}  // namespace wlrci::detail
