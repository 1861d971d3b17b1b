#include "graphicslib/FloatRadixSorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "baselib/Log.h"

namespace {

// The keys in the sorter's order (stride in words, the key first in each record).
std::vector<float> Ordered(const FloatRadixSorter& s, const std::vector<float>& records) {
  std::vector<float> out;
  for (uint32_t i = 0; i < s.GetCount(); ++i) out.push_back(records[static_cast<size_t>(s.GetOrder()[i])]);
  return out;
}

std::vector<float> SortedCopy(std::vector<float> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

TEST(FloatRadixSorterTest, WorkedExamples) {
  struct Case {
    std::vector<float> keys;
    std::vector<float> expected;
  } cases[] = {
      {{-2, 3, -1, 0}, {-2, -1, 0, 3}},
      {{-5, -1, -3}, {-5, -3, -1}},
      // All negative with the same top byte: the last pass is skipped and the order reversed.
      {{-1.5f, -1.25f, -1.75f}, {-1.75f, -1.5f, -1.25f}},
      {{1e-30f, -1e30f, 7.5f, -0.0f, 0.0f, 2.0f, -7.5f, 1e30f}, {-1e30f, -7.5f, -0.0f, 0.0f, 1e-30f, 2.0f, 7.5f, 1e30f}},
  };
  for (const Case& c : cases) {
    FloatRadixSorter s;
    const auto n = static_cast<uint32_t>(c.keys.size());
    EXPECT_TRUE(s.Prepare(n, n, 1));
    EXPECT_TRUE(s.Sort(c.keys.data(), n));
    EXPECT_EQ(Ordered(s, c.keys), c.expected);
  }
}

TEST(FloatRadixSorterTest, OrderedOrEqualKeysAnswerUnchanged) {
  FloatRadixSorter s;
  const std::vector<float> equal = {4, 4, 4, 4, 4};
  s.Prepare(5, 5, 1);
  EXPECT_FALSE(s.Sort(equal.data(), 5));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.GetOrder()[i], i);

  // A second sort of unchanged keys finds the order of the first and changes nothing.
  const std::vector<float> keys = {3, -1, 2, 8, -6, 0};
  s.Prepare(6, 6, 1);
  EXPECT_TRUE(s.Sort(keys.data(), 6));
  const std::vector<int32_t> first(s.GetOrder(), s.GetOrder() + 6);
  EXPECT_FALSE(s.Sort(keys.data(), 6));
  EXPECT_EQ(std::vector<int32_t>(s.GetOrder(), s.GetOrder() + 6), first);

  // A slightly changed set starts from the previous order and is sorted again.
  std::vector<float> moved = keys;
  moved[3] = -10;  // the largest key becomes the smallest
  EXPECT_TRUE(s.Sort(moved.data(), 6));
  EXPECT_EQ(Ordered(s, moved), SortedCopy(moved));
}

TEST(FloatRadixSorterTest, ChangeOfCountResetsTheOrder) {
  FloatRadixSorter s;
  std::vector<float> keys = {5, 4, 3, 2, 1, 0};
  s.Prepare(6, 6, 1);
  EXPECT_TRUE(s.Sort(keys.data(), 6));
  EXPECT_EQ(s.GetOrder()[0], 5);
  // Four keys that are in order in memory: the order is reset to the identity, which is sorted.
  std::vector<float> four = {1, 2, 3, 4};
  EXPECT_FALSE(s.Sort(four.data(), 4));
  EXPECT_EQ(s.GetCount(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.GetOrder()[i], i);
}

TEST(FloatRadixSorterTest, StrideSkipsTheOtherWordsOfARecord) {
  // Records of four words (x, y, z, w) ordered by z: the key pointer is the first record's z.
  std::vector<float> records = {0, 0, 9, 0, 1, 1, -3, 1, 2, 2, 4, 2, 3, 3, -8, 3};
  FloatRadixSorter s;
  s.Prepare(4, 4, 4);
  EXPECT_EQ(s.GetOrder()[3], 12);  // word offsets
  EXPECT_TRUE(s.Sort(records.data() + 2, 4));
  const std::vector<int32_t> order(s.GetOrder(), s.GetOrder() + 4);
  EXPECT_EQ(order, (std::vector<int32_t>{12, 4, 8, 0}));
}

TEST(FloatRadixSorterTest, PrepareKeepsOrResetsTheOrder) {
  FloatRadixSorter s;
  EXPECT_FALSE(s.Prepare(0, 0, 1));
  EXPECT_EQ(s.GetOrder(), nullptr);
  EXPECT_TRUE(s.Prepare(8, 8, 1));
  std::vector<float> keys = {8, 7, 6, 5, 4, 3, 2, 1};
  s.Sort(keys.data(), 8);
  EXPECT_EQ(s.GetOrder()[0], 7);
  EXPECT_FALSE(s.Prepare(8, 8, 1));  // same count: the previous order stays
  EXPECT_EQ(s.GetOrder()[0], 7);
  EXPECT_FALSE(s.Prepare(4, 8, 1));  // smaller capacity, same count
  EXPECT_EQ(s.GetOrder()[0], 7);
  EXPECT_TRUE(s.Prepare(8, 6, 1));  // another count: identity
  EXPECT_EQ(s.GetOrder()[0], 0);
  EXPECT_EQ(s.GetCount(), 6u);
  EXPECT_TRUE(s.Prepare(4, 6, 2));  // a new stride keeps the larger capacity
  EXPECT_EQ(s.GetCapacity(), 8u);
  EXPECT_EQ(s.GetOrder()[5], 10);
  EXPECT_TRUE(s.Prepare(100, 100, 2));
  EXPECT_EQ(s.GetCapacity(), 100u);
}

TEST(FloatRadixSorterTest, RefusesWhatDoesNotFitItsLists) {
  TLogCapture cap;
  FloatRadixSorter none;
  std::vector<float> keys = {3, 2, 1};
  EXPECT_FALSE(none.Sort(keys.data(), 3));  // no lists: nothing sorted, nothing written

  FloatRadixSorter s;
  s.Prepare(2, 2, 1);
  EXPECT_FALSE(s.Sort(keys.data(), 3));
  EXPECT_TRUE(cap.Contains(kLogError, "Cannot sort 3 records with room for 2"));

  // A count above the capacity is cut to the capacity.
  s.Prepare(2, 5, 1);
  EXPECT_LE(s.GetCount(), 2u);

  // Lists beyond the 32-bit byte range are refused.
  FloatRadixSorter huge;
  huge.Reallocate(0x40000001u, 1, 1);
  EXPECT_EQ(huge.GetOrder(), nullptr);
  EXPECT_EQ(huge.GetCapacity(), 0u);
}

TEST(FloatRadixSorterTest, MatchesStdSortOnRandomKeys) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    const uint32_t n = 2 + rng() % 3000;
    std::vector<float> keys(n);
    std::uniform_real_distribution<float> wide(-1e6f, 1e6f), narrow(0.5f, 0.75f);
    for (float& k : keys) k = (round % 3 == 0) ? narrow(rng) : (round % 3 == 1 ? -narrow(rng) : wide(rng));
    FloatRadixSorter s;
    s.Prepare(n, n, 1);
    s.Sort(keys.data(), n);
    EXPECT_EQ(Ordered(s, keys), SortedCopy(keys)) << round;
    // Every record appears once.
    std::vector<int32_t> order(s.GetOrder(), s.GetOrder() + n);
    std::sort(order.begin(), order.end());
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(order[i], static_cast<int32_t>(i));
  }
}
