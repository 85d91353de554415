// Sorts 64-bit keys into non-decreasing order and applies every move to a
// companion vector of 32-bit integers. Ties keep exactly the positions this
// quicksort gives; the shifted-sample ranks depend on them.
#pragma once

#include <cstdint>
#include <string>

namespace wlrci::detail {

// The numerical library knows this sort as "DSVRGP"; its only error is a
// TERMINAL error with this code, reported by the caller.
inline constexpr const char* sort_routine_name = "DSVRGP";
inline constexpr int sort_length_error_code = 1;

// Copies ra[0..n-1] into rb (ra may be rb: sort in place; otherwise ra is
// only read) and sorts rb, moving iperm's entries with rb's values. With
// iperm = 1..n on entry, iperm[i] is afterwards the 1-based position in ra of
// the value that ended at rb[i].
//
// Returns false, touching nothing, when n < 1. The sort does not print or stop
// the run itself: the caller reports the library's TERMINAL error
// sort_length_error_code from sort_routine_name with
// sort_length_error_text(n). Returns true otherwise.
//
// Allocates nothing; serves every n that fits an int32_t.
bool sort_with_permutation(int32_t n, const double* ra, double* rb, int32_t* iperm);

// "The length of vectors RA, RB and IPERM must be greater than or equal to
// one.  On input the length, N, is given as <n>."
std::string sort_length_error_text(int32_t n);

}  // namespace wlrci::detail
