/*
 * Exercises TMemoryBuffer's growth in 4 MiB steps, its big-endian and string appends, and zlib
 * compression both in place and into another buffer. It also covers Reset, Reserve and
 * EnsureCapacity, and TMemoryFile's allocation and its error when the buffer is read before
 * Allocate.
 */
#include "baselib/MemoryBuffer.h"

#include <gtest/gtest.h>

#include "baselib/Log.h"
#include "baselib/MemoryFile.h"
#include "tests/support/TestUtil.h"

namespace {
std::string Hex(const TMemoryBuffer& b) { return HexOf(b.GetData(), b.GetSize()); }
}  // namespace

TEST(MemoryBuffer, FirstAppendAllocatesFourMebibytes) {
  TMemoryBuffer b;
  b.AppendByte(uint8_t{7});
  EXPECT_EQ(b.GetSize(), 1u);
  // 4194304 is 4 * 1024 * 1024, allocated even for a one-byte append.
  EXPECT_EQ(b.GetCapacity(), 4194304u);
}

TEST(MemoryBuffer, BigEndianAppendsAndCountedStrings) {
  TMemoryBuffer b;
  // Integers go out big-endian: 0x1234 as 1234, 1 as 00000001, -2 as fffffffe, and byte -1 as ff.
  b.AppendUInt16(uint16_t{0x1234}).AppendUInt32(1u).AppendInt32(-2).AppendByte(-1);
  EXPECT_EQ(Hex(b), "123400000001fffffffeff");
  b.Clear();
  // A counted string carries a two-byte big-endian count of its UTF-8 bytes, so the one-character
  // string below gets count 0002; AppendString writes no count.
  b.AppendCountedString(L"abc");
  EXPECT_EQ(Hex(b), "0003616263");
  b.Clear();
  b.AppendCountedString(L"\u00e4");
  EXPECT_EQ(Hex(b), "0002c3a4");
  b.Clear();
  b.AppendString("xy").AppendString(std::wstring(L"\u20ac"));
  EXPECT_EQ(Hex(b), "7879e282ac");
}

TEST(MemoryBuffer, GrowsInFourMebibyteStepsKeepingContent) {
  TMemoryBuffer b;
  const auto chunk = RandomBytes(3 * 1024 * 1024, 1);
  b.Append(chunk.data(), static_cast<uint32_t>(chunk.size()));
  // A 3 MiB append to an empty buffer grows it to the needed size plus one 4 MiB step.
  EXPECT_EQ(b.GetCapacity(), chunk.size() + 4194304u);
  b.Append(chunk.data(), static_cast<uint32_t>(chunk.size()));
  EXPECT_EQ(b.GetSize(), 2 * chunk.size());
  EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), b.GetData() + chunk.size()));
}

TEST(MemoryBuffer, CompressRoundTripAndEmptyInput) {
  TMemoryBuffer b;
  const auto data = RandomBytes(100000, 9);
  b.Append(data.data(), static_cast<uint32_t>(data.size()));
  ASSERT_TRUE(b.Compress());
  ASSERT_TRUE(b.Uncompress(static_cast<uint32_t>(data.size())));
  EXPECT_EQ(std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetSize()), data);

  TMemoryBuffer empty;
  // Even empty input compresses to a non-empty zlib stream that uncompresses back to zero bytes.
  ASSERT_TRUE(empty.Compress());
  EXPECT_GT(empty.GetSize(), 0u);
  EXPECT_EQ(empty.GetData()[0], 0x78);  // a zlib header
  ASSERT_TRUE(empty.Uncompress(0));
  EXPECT_EQ(empty.GetSize(), 0u);
}

TEST(MemoryBuffer, UncompressTooSmallFailsAndKeepsTheCompressedBytes) {
  TMemoryBuffer b;
  b.AppendString("hello hello hello hello");
  ASSERT_TRUE(b.Compress());
  const std::string compressed = Hex(b);
  TLogCapture cap;
  // Uncompress needs the exact original size: 23 bytes of text into 22 fail, log an error and
  // leave the compressed bytes in place.
  EXPECT_FALSE(b.Uncompress(22));  // one byte too small
  EXPECT_TRUE(cap.Contains(kLogError, "TMemoryBuffer::Deompress failed (srclen: "));
  EXPECT_EQ(Hex(b), compressed);

  TMemoryBuffer target;
  // The overload with a target writes there and leaves this buffer compressed.
  EXPECT_TRUE(b.Uncompress(target, 23));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.GetData()), target.GetSize()), "hello hello hello hello");
  EXPECT_EQ(Hex(b), compressed);
}

TEST(MemoryBuffer, CorruptStreamFails) {
  TMemoryBuffer b;
  const auto junk = RandomBytes(64, 2);
  b.Append(junk.data(), 64);
  TLogCapture cap;
  EXPECT_FALSE(b.Uncompress(1000));
  EXPECT_EQ(cap.Count(kLogError), 1u);
}

TEST(MemoryBuffer, ResetAndReserve) {
  TMemoryBuffer b;
  b.AppendByte(1);
  const uint8_t* storage = b.GetData();
  // Reset empties the buffer without freeing it: storage and the 4 MiB capacity stay, and the hint
  // of 100 does not shrink them.
  b.Reset(100);
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.GetData(), storage);
  EXPECT_EQ(b.GetCapacity(), 4194304u);
  b.AppendByte(5);
  // Reserve drops the content and sets the capacity exactly, while EnsureCapacity below keeps the
  // content.
  b.Reserve(5000000);
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.GetCapacity(), 5000000u);
  b.AppendByte(9);
  b.EnsureCapacity(6000000);
  EXPECT_EQ(b.GetSize(), 1u);
  EXPECT_EQ(b.GetData()[0], 9);
}

TEST(MemoryFile, AllocateAndMissingBuffer) {
  TMemoryFile f;
  {
    TLogCapture cap;
    EXPECT_EQ(f.GetBuffer(), nullptr);
    EXPECT_TRUE(cap.Contains(kLogError, "Accessing buffer of memory file but buffer does not exist"));
  }
  ASSERT_TRUE(f.Allocate(10));
  EXPECT_EQ(f.GetLength(), 10);
  uint8_t* first = f.GetBuffer();
  // A smaller Allocate reuses the earlier storage and changes only the length.
  ASSERT_TRUE(f.Allocate(4));  // keeps the larger storage
  EXPECT_EQ(f.GetBuffer(), first);
  EXPECT_EQ(f.GetLength(), 4);
  f.Free();
  EXPECT_EQ(f.GetLength(), 0);
}
