// Quicksort of rb with a moving split fraction r (in 256ths: 96, then +10 up
// to the ceiling, -56 above it), finished by insertion sort on short segments;
// every move of rb is repeated on iperm. Equal keys are never exchanged with
// each other, so ties land where these moves put them, move for move.
#include "statistic/sort_with_permutation.h"

#include <cassert>
#include <utility>

namespace wlrci::detail {

namespace {

constexpr double initial_split_fraction = 0.375;      // 96/256
constexpr double split_fraction_ceiling = 0.5898437;  // just below 151/256
constexpr double split_fraction_decrement = 0.21875;  // 56/256
constexpr double split_fraction_increment = 0.0390625;  // 10/256

// Segments with hi - lo at least this are partitioned; shorter ones are
// insertion-sorted, except the one starting at position 1.
constexpr int32_t partition_threshold = 11;

// The larger part of every split waits on the stack while the smaller one is
// sorted, so d waiting segments mean the current one has at most n / 2^d
// elements: d <= floor(log2 n) <= 30 for any int32_t n. 32 entries can
// therefore never overflow; a deeper stack than needed changes no result.
constexpr int32_t stack_capacity = 32;

enum class sort_step { top, partition, pop, choose };

}  // namespace

bool sort_with_permutation(int32_t n, const double* ra, double* rb, int32_t* iperm) {
  // Element by element, so that ra == rb is a harmless self-copy.
  for (int32_t i = 0; i < n; ++i) rb[i] = ra[i];
  if (n < 1) return false;

  // Positions run 1..n below, as in the description of the moves.
  auto key = [rb](int32_t i) -> double& { return rb[i - 1]; };
  auto perm = [iperm](int32_t i) -> int32_t& { return iperm[i - 1]; };

  int32_t stack_lo[stack_capacity];
  int32_t stack_hi[stack_capacity];
  int32_t depth = 0;

  int32_t lo = 1;
  int32_t hi = n;
  double r = initial_split_fraction;

  sort_step step = sort_step::top;
  for (;;) {
    switch (step) {
      case sort_step::top:
        // The only place where the split fraction changes.
        if (lo == hi) {
          step = sort_step::pop;
          break;
        }
        if (r > split_fraction_ceiling) {
          r = r - split_fraction_decrement;
        } else {
          r = r + split_fraction_increment;
        }
        step = sort_step::partition;
        break;

      case sort_step::partition: {
        int32_t k = lo;
        // (hi - lo) * r is exact and non-negative: truncation is the floor.
        const int32_t p = lo + static_cast<int32_t>(static_cast<double>(hi - lo) * r);
        double t = key(p);
        int32_t t_perm = perm(p);

        // Exchange position a with p through the pivot: the pivot value
        // becomes the value that was at a.
        auto exchange_with_pivot = [&](int32_t a) {
          key(p) = key(a);
          key(a) = t;
          t = key(p);
          perm(p) = perm(a);
          perm(a) = t_perm;
          t_perm = perm(p);
        };

        if (key(lo) > t) exchange_with_pivot(lo);
        int32_t l = hi;
        if (key(hi) < t) {
          exchange_with_pivot(hi);
          if (key(lo) > t) exchange_with_pivot(lo);
        }
        // key(lo) <= t <= key(hi) now, and every exchange below keeps a value
        // <= t left of k and >= t right of l: both scans stop inside lo..hi.
        for (;;) {
          do {
            --l;
          } while (key(l) > t);
          do {
            ++k;
          } while (key(k) < t);
          if (l < k) break;
          if (!(key(l) == key(k))) {
            std::swap(key(l), key(k));
            std::swap(perm(l), perm(k));
          }
        }

        // Push the larger part, carry on with the smaller; on equal sizes the
        // right part waits.
        assert(depth < stack_capacity);
        if (l - lo > hi - k) {
          stack_lo[depth] = lo;
          stack_hi[depth] = l;
          lo = k;
        } else {
          stack_lo[depth] = k;
          stack_hi[depth] = hi;
          hi = l;
        }
        ++depth;
        step = sort_step::choose;
        break;
      }

      case sort_step::pop:
        if (depth == 0) return true;
        --depth;
        lo = stack_lo[depth];
        hi = stack_hi[depth];
        step = sort_step::choose;
        break;

      case sort_step::choose:
        if (hi - lo >= partition_threshold) {
          step = sort_step::partition;  // r unchanged
        } else if (lo == 1) {
          // The leading segment is partitioned down to single elements, so
          // every insertion-sorted segment has a smaller-or-equal key before it.
          step = sort_step::top;
        } else if (lo == hi) {
          step = sort_step::pop;
        } else {
          for (int32_t q = lo + 1; q <= hi; ++q) {
            const double t = key(q);
            const int32_t t_perm = perm(q);
            if (key(q - 1) > t) {
              int32_t c = q - 1;
              // The shift stops at lo - 1 at the latest, because key(lo - 1)
              // is not greater than any key of lo..hi. The test c >= lo only
              // spares reading key(lo - 1) there and so never changes a
              // result; it keeps the loop inside rb even if that ever failed.
              do {
                key(c + 1) = key(c);
                perm(c + 1) = perm(c);
                --c;
              } while (c >= lo && key(c) > t);
              key(c + 1) = t;
              perm(c + 1) = t_perm;
            }
          }
          step = sort_step::pop;
        }
        break;
    }
  }
}

std::string sort_length_error_text(int32_t n) {
  return "The length of vectors RA, RB and IPERM must be greater than or equal to one.  "
         "On input the length, N, is given as " +
         std::to_string(n) + ".";
}

}  // namespace wlrci::detail
