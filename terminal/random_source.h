// SPDX-License-Identifier: MIT
// The random source of a real terminal's platform: SplitMix64, eight bytes
// of state, so that seeding it again (the title does so for each burst of
// colour) costs a store rather than a table of 624 words, and a draw a few
// multiplications. A uniform random bit generator, for the standard
// distributions.
#pragma once

#include <cstdint>

namespace pf {

class RandomSource {
 public:
  using result_type = uint64_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return UINT64_MAX; }

  void seed(uint64_t seed) { state_ = seed; }
  result_type operator()() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

 private:
  uint64_t state_ = 0;
};

}  // namespace pf
