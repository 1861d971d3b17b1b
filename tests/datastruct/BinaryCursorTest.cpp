/*
 * Tests TBinaryCursor, a bounds-checked little-endian reader over a byte buffer. Values are read
 * in order, and a read that would pass the end fails, sets the failed flag and leaves the position
 * unchanged. Fits checks count times size without overflowing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "datastruct/BinaryCursor.h"
#include "tests/support/TestUtil.h"

TEST(BinaryCursor, ReadsLittleEndianValues) {
  const std::vector<uint8_t> bytes = BytesFromHex("01 02 03 04 ff fe 00 00 c0 3f b5 4a 05 06");
  TBinaryCursor in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  uint32_t u = 0;
  int16_t s = 0;
  float f = 0;
  uint32_t marker = 0;
  ASSERT_TRUE(in.ReadUInt32(u));
  // The lowest byte comes first, so 01 02 03 04 reads as 0x04030201.
  EXPECT_EQ(u, 0x04030201u);
  ASSERT_TRUE(in.ReadInt16(s));
  EXPECT_EQ(s, -257);
  ASSERT_TRUE(in.ReadFloat(f));
  EXPECT_EQ(f, 1.5f);
  ASSERT_TRUE(in.ReadUInt32(marker));
  EXPECT_EQ(marker, 0x06054AB5u);
  EXPECT_TRUE(in.IsAtEnd());
  EXPECT_FALSE(in.IsFailed());
}

TEST(BinaryCursor, ReadsPastTheEndFailWithoutMoving) {
  const std::vector<uint8_t> bytes = BytesFromHex("aa bb cc");
  TBinaryCursor in(bytes.data(), 3);
  uint32_t u = 0;
  EXPECT_FALSE(in.ReadUInt32(u));
  EXPECT_TRUE(in.IsFailed());
  EXPECT_EQ(in.GetPosition(), 0u);
  uint16_t h = 0;
  // After the failed four-byte read, smaller reads still work from position 0.
  EXPECT_TRUE(in.ReadUInt16(h));
  EXPECT_EQ(h, 0xbbaa);
  EXPECT_EQ(in.Take(2), nullptr);
  EXPECT_FALSE(in.Skip(2));
  EXPECT_TRUE(in.Skip(1));
  uint8_t b = 0;
  EXPECT_FALSE(in.ReadUInt8(b));
  // A null buffer gives size 0, whatever size is passed.
  TBinaryCursor empty(nullptr, 100);
  EXPECT_EQ(empty.GetSize(), 0u);
  EXPECT_FALSE(empty.ReadUInt8(b));
}

TEST(BinaryCursor, FitsChecksCountsWithoutOverflow) {
  const std::vector<uint8_t> bytes(40);
  TBinaryCursor in(bytes.data(), 40);
  EXPECT_TRUE(in.Fits(10, 4));
  EXPECT_FALSE(in.Fits(11, 4));
  // 0xFFFFFFFF * 16 would wrap in 32 bits, and Fits still refuses it.
  EXPECT_FALSE(in.Fits(0xFFFFFFFFu, 16));
  EXPECT_TRUE(in.Fits(0, 16));
}
