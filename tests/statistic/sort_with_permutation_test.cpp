// The sort's exact tie order on hand-traced inputs, its refusal of an empty
// vector, and its invariants over many random vectors full of ties.
#include "statistic/sort_with_permutation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace wlrci::detail;

namespace {

// Positions count from 1, so once sorted, iperm[i] names the input position that rb[i] came from;
// the invariant checks subtract 1 before indexing with it.
std::vector<int32_t> identity_permutation(int32_t n) {
  std::vector<int32_t> iperm(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) iperm[static_cast<size_t>(i)] = i + 1;
  return iperm;
}

struct sorted_result {
  std::vector<double> rb;
  std::vector<int32_t> iperm;
};

// Passes one array as both ra and rb, so the sort overwrites its input. The check is an EXPECT
// because GoogleTest's ASSERT macros return without a value and would not compile in a function
// that returns a result.
sorted_result sort_in_place(const std::vector<double>& values) {
  const auto n = static_cast<int32_t>(values.size());
  sorted_result out{values, identity_permutation(n)};
  EXPECT_TRUE(sort_with_permutation(n, out.rb.data(), out.rb.data(), out.iperm.data()));
  return out;
}

// Filling rb with -1.0 instead of a copy of the input means that a call which failed to copy the
// keys across would not pass by luck.
sorted_result sort_out_of_place(const std::vector<double>& values) {
  const auto n = static_cast<int32_t>(values.size());
  std::vector<double> ra = values;
  sorted_result out{std::vector<double>(values.size(), -1.0), identity_permutation(n)};
  EXPECT_TRUE(sort_with_permutation(n, ra.data(), out.rb.data(), out.iperm.data()));
  EXPECT_EQ(ra, values) << "ra written by an out-of-place call";
  return out;
}

// The moves written out literally, on 1-based copies (entry 0 unused) so that
// the unbounded insertion shift may read position lo - 1 as described, with
// the stack of 21 entries. The worked examples have at most 16 keys; this
// transcription checks the tie order of long runs, many segments deep.
sorted_result sort_as_described(const std::vector<double>& values) {
  // Needs at least one value: an empty input would start with lo 1 and hi 0, which the lo == hi
  // test does not recognise as finished.
  const auto n = static_cast<int32_t>(values.size());
  std::vector<double> rb(values.size() + 1, 0.0);
  std::vector<int32_t> ip(values.size() + 1, 0);
  for (int32_t i = 1; i <= n; ++i) {
    rb[static_cast<size_t>(i)] = values[static_cast<size_t>(i - 1)];
    ip[static_cast<size_t>(i)] = i;
  }
  // Access goes through at(), so a scan or shift that leaves the array throws instead of reading
  // stray memory.
  auto key = [&rb](int32_t i) -> double& { return rb.at(static_cast<size_t>(i)); };
  auto perm = [&ip](int32_t i) -> int32_t& { return ip.at(static_cast<size_t>(i)); };
  // Holds the segments still to be sorted. Because the longer part is pushed and work goes on with
  // the shorter, each further level at least halves the segment in hand, so 10000 keys need no
  // more than 14 entries.
  int32_t stack_lo[21];
  int32_t stack_hi[21];
  int32_t depth = 0;
  // These variables are declared before the first label because C++ forbids a goto that jumps
  // forward past an initialised variable into its scope.
  int32_t lo = 1;
  int32_t hi = n;
  int32_t k = 0;
  int32_t l = 0;
  int32_t p = 0;
  double t = 0.0;
  int32_t t_perm = 0;
  // The split fraction changes only in step5. The first split uses 0.375 + 0.0390625 = 0.4140625;
  // after six additions it is 0.609375, over the threshold, and the next change takes it down to
  // 0.390625. It stays below 0.63, so the pivot position p is always less than hi.
  double r = 0.375;
  // Exchanges the entry at a with the pivot at p, then reloads t and t_perm from p. Callers rely
  // on t still equalling key(p) afterwards.
  auto through_pivot = [&](int32_t a) {
    key(p) = key(a);
    key(a) = t;
    t = key(p);
    perm(p) = perm(a);
    perm(a) = t_perm;
    t_perm = perm(p);
  };

step5:
  if (lo == hi) goto step7;
  if (r > 0.5898437) {
    r = r - 0.21875;
  } else {
    r = r + 0.0390625;
  }
step6:
  // Long segments arriving from step8 enter here and reuse the current fraction. Changing it for
  // them too would pick other pivots and so another tie order.
  k = lo;
  p = lo + static_cast<int32_t>(std::floor((hi - lo) * r));
  t = key(p);
  t_perm = perm(p);
  if (key(lo) > t) through_pivot(lo);
  l = hi;
  // Lowering the pivot can leave key(lo) above it, hence the second test. Keys 2, 3, 1 with pivot
  // 3 become 2, 1, 3 with pivot 1, then 1, 2, 3 with pivot 2.
  if (key(hi) < t) {
    through_pivot(hi);
    if (key(lo) > t) through_pivot(lo);
  }
scan:
  // Neither scan needs a bounds test, since key(lo) <= t <= key(hi) stops both. The comparisons
  // are strict, so keys equal to the pivot stop a scan as well; this decides how ties are ordered.
  do --l; while (key(l) > t);
  do ++k; while (key(k) < t);
  if (l >= k) {
    // Equal keys are left where they are; swapping them would keep the keys sorted but alter the
    // permutation.
    if (key(l) != key(k)) {
      std::swap(key(l), key(k));
      std::swap(perm(l), perm(k));
    }
    goto scan;
  }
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
  goto step8;
step7:
  if (depth == 0) goto done;
  --depth;
  lo = stack_lo[depth];
  hi = stack_hi[depth];
step8:
  // Segments of 12 or more keys are partitioned again and shorter ones go to the insertion sort,
  // except at lo == 1, where partitioning continues down to a single key.
  if (hi - lo >= 11) goto step6;
  if (lo == 1) goto step5;
  if (lo == hi) goto step7;
  for (int32_t q = lo + 1; q <= hi; ++q) {
    t = key(q);
    t_perm = perm(q);
    if (key(q - 1) > t) {
      int32_t c = q - 1;
      // The shift has no lower bound. It stops at lo - 1 at the latest, because that key belongs
      // to a part already split off to the left and is no larger than any key here. The first
      // segment has no such neighbour, which is why it never gets here.
      do {
        key(c + 1) = key(c);
        perm(c + 1) = perm(c);
        c = c - 1;
      } while (key(c) > t);
      key(c + 1) = t;
      perm(c + 1) = t_perm;
    }
  }
  goto step7;
done:
  // Drops the unused entry 0, so the result compares directly with the 0-based output of the sort.
  return {std::vector<double>(rb.begin() + 1, rb.end()), std::vector<int32_t>(ip.begin() + 1, ip.end())};
}

struct worked_example {
  std::vector<double> ra;
  std::vector<double> rb;
  std::vector<int32_t> iperm;
};

// Row 2 shows why ties need not keep input order. For 4, 4, 1, 4, 4 the first pivot is position 2,
// and the split leaves positions 1 to 3 and 4 to 5. In 4, 4, 1 the pivot is position 1, and the
// smaller last key is exchanged with it, giving the permutation 3, 2, 1, 4, 5.
std::vector<worked_example> worked_examples() {
  std::vector<worked_example> rows = {
      {{5, 5, 5, 5}, {5, 5, 5, 5}, {1, 2, 3, 4}},
      {{4, 4, 1, 4, 4}, {1, 4, 4, 4, 4}, {3, 2, 1, 4, 5}},
      {{3, 1, 2, 1, 3, 2, 1}, {1, 1, 1, 2, 2, 3, 3}, {7, 2, 4, 3, 6, 5, 1}},
      {{2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2},
       {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2},
       {4, 2, 12, 8, 6, 10, 5, 1, 9, 7, 11, 3, 13}},
      {{}, {}, {1, 15, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {{3, 3, 2, 2, 1, 1, 3, 3, 2, 2, 1, 1, 3, 3, 2, 2},
       {1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3},
       {5, 11, 6, 12, 4, 3, 9, 10, 15, 16, 1, 8, 13, 14, 2, 7}},
  };
  // 1, 2, ..., 14, 1 sorts to 1, 1, 2, ..., 14.
  worked_example& ascending = rows[4];
  // Fills the row left empty in the table, found by its index 4, so a row inserted ahead of it
  // must change that index.
  for (int v = 1; v <= 14; ++v) ascending.ra.push_back(v);
  ascending.ra.push_back(1);
  ascending.rb.push_back(1);
  for (int v = 1; v <= 14; ++v) ascending.rb.push_back(v);
  return rows;
}

TEST(SortWithPermutation, WorkedExamplesGiveExactTieOrder) {
  const std::vector<worked_example> rows = worked_examples();
  for (size_t row = 0; row < rows.size(); ++row) {
    SCOPED_TRACE("worked example row " + std::to_string(row + 1));
    const worked_example& example = rows[row];
    const sorted_result in_place = sort_in_place(example.ra);
    EXPECT_EQ(in_place.rb, example.rb);
    EXPECT_EQ(in_place.iperm, example.iperm);
    const sorted_result out_of_place = sort_out_of_place(example.ra);
    EXPECT_EQ(out_of_place.rb, example.rb);
    EXPECT_EQ(out_of_place.iperm, example.iperm);
    // The transcription used below for the long runs agrees here too.
    EXPECT_EQ(sort_as_described(example.ra).iperm, example.iperm);
  }
}

// The starting 7 is not a valid position for one key; its survival shows that the sort rearranges
// the permutation it is given and does not set it up, so callers must fill it first.
TEST(SortWithPermutation, SingleElementIsCopiedAndPermutationKept) {
  const double ra = 2.5;
  double rb = 0.0;
  int32_t iperm = 7;
  EXPECT_TRUE(sort_with_permutation(1, &ra, &rb, &iperm));
  EXPECT_EQ(rb, 2.5);
  EXPECT_EQ(iperm, 7);
}

// rb differs from ra, and ra is out of order, so either a copy or a sort made before the refusal
// would show.
TEST(SortWithPermutation, NonPositiveLengthIsRefusedAndTouchesNothing) {
  for (const int32_t n : {0, -3}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    const double ra[2] = {2.0, 1.0};
    double rb[2] = {-1.0, -2.0};
    int32_t iperm[2] = {1, 2};
    EXPECT_FALSE(sort_with_permutation(n, ra, rb, iperm));
    EXPECT_EQ(rb[0], -1.0);
    EXPECT_EQ(rb[1], -2.0);
    EXPECT_EQ(iperm[0], 1);
    EXPECT_EQ(iperm[1], 2);
  }
}

TEST(SortWithPermutation, LengthErrorTextFillsInN) {
  EXPECT_EQ(sort_length_error_text(0),
            "The length of vectors RA, RB and IPERM must be greater than or equal to one.  "
            "On input the length, N, is given as 0.");
  EXPECT_EQ(sort_length_error_text(-12),
            "The length of vectors RA, RB and IPERM must be greater than or equal to one.  "
            "On input the length, N, is given as -12.");
  EXPECT_STREQ(sort_routine_name, "DSVRGP");
  EXPECT_EQ(sort_length_error_code, 1);
}

// Every length from 1 to 3000, each with few or many distinct values, so that
// ties are everywhere and every segment length meets both the partition and
// the insertion sort.
TEST(SortWithPermutation, RandomTiedVectorsAreSortedConsistently) {
  // The raw engine output is reduced with % because the standard fixes the mt19937 sequence,
  // whereas distributions may differ between libraries.
  std::mt19937 engine(20240611u);
  for (int32_t n = 1; n <= 3000; ++n) {
    // From all keys equal to all keys (nearly) distinct, by turns.
    const uint32_t distinct_choices[] = {1u, 2u, 3u, 7u, static_cast<uint32_t>(n / 4 + 1),
                                         static_cast<uint32_t>(n)};
    const uint32_t distinct = distinct_choices[static_cast<size_t>(n) % 6];
    std::vector<double> values(static_cast<size_t>(n));
    // Multiples of 0.25 are exact in double, so keys can be compared for equality; the offset
    // brings in negative keys.
    for (double& v : values) v = 0.25 * static_cast<double>(engine() % distinct) - 3.0;

    const sorted_result in_place = sort_in_place(values);
    const sorted_result out_of_place = sort_out_of_place(values);
    ASSERT_EQ(in_place.rb, out_of_place.rb) << "n = " << n;
    ASSERT_EQ(in_place.iperm, out_of_place.iperm) << "n = " << n;

    std::vector<bool> seen(static_cast<size_t>(n), false);
    for (int32_t i = 0; i < n; ++i) {
      const auto at = static_cast<size_t>(i);
      if (i > 0) {
        ASSERT_LE(in_place.rb[at - 1], in_place.rb[at]) << "n = " << n << ", i = " << i;
      }
      const int32_t source = in_place.iperm[at];
      // The range checks must come before seen is indexed. With n entries in range and none
      // repeated, iperm is a full permutation.
      ASSERT_GE(source, 1) << "n = " << n;
      ASSERT_LE(source, n) << "n = " << n;
      ASSERT_FALSE(seen[static_cast<size_t>(source - 1)]) << "n = " << n << ", repeated " << source;
      seen[static_cast<size_t>(source - 1)] = true;
      ASSERT_EQ(in_place.rb[at], values[static_cast<size_t>(source - 1)]) << "n = " << n;
    }
  }
}


// Up to the program's largest n, with heavy ties: the same keys and the same
// permutation as the literal moves, so the tie order holds beyond the worked
// examples (the split fraction wraps many times, segments of every length).
TEST(SortWithPermutation, MatchesTheMovesAsDescribed) {
  std::mt19937 engine(777u);
  std::vector<int32_t> lengths;
  for (int32_t n = 1; n <= 300; ++n) lengths.push_back(n);
  for (const int32_t n : {511, 1000, 1024, 4097, 9999, 10000}) lengths.push_back(n);
  for (const int32_t n : lengths) {
    for (const uint32_t distinct : {2u, 5u, static_cast<uint32_t>(n / 3 + 1)}) {
      std::vector<double> values(static_cast<size_t>(n));
      for (double& v : values) v = static_cast<double>(engine() % distinct);
      const sorted_result expected = sort_as_described(values);
      const sorted_result actual = sort_in_place(values);
      ASSERT_EQ(actual.rb, expected.rb) << "n = " << n << ", distinct = " << distinct;
      // Any correct sort would match on the keys; this comparison is the one that pins the tie
      // order.
      ASSERT_EQ(actual.iperm, expected.iperm) << "n = " << n << ", distinct = " << distinct;
    }
  }
}

}  // namespace
