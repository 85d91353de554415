// The tests' fixed generator (splitmix64), so that their random samples are the
// same on every machine and compiler.
#pragma once

#include <cstdint>

struct generator {
  uint64_t state;
  // Uniform on (0, 1): the top 53 bits of the next splitmix64 value, centred in
  // their interval.
  double uniform() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z = z ^ (z >> 31);
    return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
  }
};
