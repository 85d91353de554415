// The benchmarks' fixed generator (splitmix64), so that their data are the same
// everywhere.
#pragma once

#include <cstdint>

inline uint64_t next_random(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Uniform on (0, 1): the top 53 bits, centred in their interval.
inline double uniform(uint64_t& state) {
  return (static_cast<double>(next_random(state) >> 11) + 0.5) / 9007199254740992.0;
}
