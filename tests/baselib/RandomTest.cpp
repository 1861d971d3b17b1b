// The program's own random source: repeatable by seed, uniform below a bound, any bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "baselib/Random.h"

TEST(RandomTest, TheSameSeedGivesTheSameNumbers) {
  SeedRandom(42);
  std::vector<uint64_t> first;
  for (int i = 0; i < 8; ++i) first.push_back(NextRandom());
  SeedRandom(42);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(NextRandom(), first[static_cast<size_t>(i)]);
  SeedRandom(43);
  EXPECT_NE(NextRandom(), first[0]);
}

TEST(RandomTest, RandomBelowStaysBelowItsBoundAndCoversIt) {
  SeedRandom(7);
  EXPECT_EQ(RandomBelow(0), 0u);
  EXPECT_EQ(RandomBelow(1), 0u);
  for (const uint64_t bound : {uint64_t{2}, uint64_t{3}, uint64_t{10}, uint64_t{1} << 32, UINT64_MAX}) {
    for (int i = 0; i < 1000; ++i) ASSERT_LT(RandomBelow(bound), bound) << bound;
  }
  // Six faces, 60000 throws: each face near 10000 (five standard deviations is about 460).
  std::vector<int> counts(6, 0);
  for (int i = 0; i < 60000; ++i) ++counts[RandomBelow(6)];
  for (int face = 0; face < 6; ++face) {
    EXPECT_GT(counts[static_cast<size_t>(face)], 9500) << face;
    EXPECT_LT(counts[static_cast<size_t>(face)], 10500) << face;
  }
}
