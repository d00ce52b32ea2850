// SPDX-License-Identifier: MIT
#include "terminal/random_source.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace pf {
namespace {

// Draws of 0..n-1 as the game makes them: every value comes, each about
// as often as the others, whatever the seed (the clock's nanoseconds).
TEST(RandomSource, DrawsEveryValueAboutEquallyOften) {
  struct Case {
    int n;
    uint64_t seed;
  };
  for (const Case& c : {Case{2, 0}, Case{4, 1}, Case{10, 1735961234567890123ULL}, Case{80, 42},
                        Case{1000, 0xFFFFFFFFFFFFFFFFULL}}) {
    RandomSource random;
    random.seed(c.seed);
    std::vector<int> seen(static_cast<size_t>(c.n));
    const int perValue = 400;
    for (int i = 0; i < perValue * c.n; ++i)
      ++seen[static_cast<size_t>(std::uniform_int_distribution<int>(0, c.n - 1)(random))];
    for (int v = 0; v < c.n; ++v) {
      EXPECT_GT(seen[static_cast<size_t>(v)], perValue * 3 / 4) << "n " << c.n << ", value " << v;
      EXPECT_LT(seen[static_cast<size_t>(v)], perValue * 5 / 4) << "n " << c.n << ", value " << v;
    }
  }
}

// Seeding again starts the same sequence again; seeds a nanosecond apart
// give unrelated ones.
TEST(RandomSource, ASeedGivesItsOwnSequence) {
  RandomSource a, b;
  a.seed(1000);
  b.seed(1000);
  std::vector<uint64_t> first;
  for (int i = 0; i < 8; ++i) first.push_back(a());
  for (uint64_t value : first) EXPECT_EQ(b(), value);
  a.seed(1000);
  EXPECT_EQ(a(), first[0]);
  b.seed(1001);
  int sameBits = 0;
  for (int i = 0; i < 8; ++i)
    sameBits += __builtin_popcountll(~(b() ^ first[static_cast<size_t>(i)]));
  EXPECT_GT(sameBits, 8 * 64 / 4);
  EXPECT_LT(sameBits, 8 * 64 * 3 / 4);
}

}  // namespace
}  // namespace pf
