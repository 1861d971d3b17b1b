/*
 * Checks the MD5 helpers and TMemoryBuffer::Scramble, then the quad string transforms. The MD5
 * helpers return hex text in memory the caller releases with std::free. Scramble XORs bytes from
 * an offset with the first 16 hex characters of the digest of the password's UTF-8 bytes, carrying
 * its key position between calls.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "baselib/MD5.h"
#include "baselib/MemoryBuffer.h"
#include "tests/support/TestUtil.h"

namespace {

// Free before Append so the buffer holds exactly the given bytes.
void Fill(TMemoryBuffer& b, const std::vector<uint8_t>& bytes) {
  b.Free();
  b.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

std::vector<uint8_t> Bytes(const TMemoryBuffer& b) {
  return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetSize());
}

}  // namespace

TEST(MD5, KnownDigests) {
  struct Case {
    std::string in;
    const char* want;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    char* text = GetMD5String(reinterpret_cast<const uint8_t*>(c.in.data()), static_cast<int32_t>(c.in.size()));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), c.want);
    std::free(text);
  }
}

TEST(MD5, DigestTextAndFiles) {
  uint8_t zero[16] = {0};
  // An all-zero digest gives 32 '0' characters, and a first byte 0x0A prints as lowercase 0a with
  // its leading zero.
  char* t = MD5DigestToString(zero);
  EXPECT_EQ(std::string(t), std::string(32, '0'));
  std::free(t);
  uint8_t d[16] = {0x0A};
  t = MD5DigestToString(d);
  EXPECT_EQ(std::string(t).substr(0, 2), "0a");
  std::free(t);

  TTempDir dir;
  const std::string path = dir.File("abc.txt");
  // More than one 1,024-byte piece.
  std::vector<uint8_t> content(3000, 'a');
  ASSERT_TRUE(WriteAllBytes(path, content));
  // The file digest must equal the digest of the same bytes in memory; a missing file gives null.
  t = GetFileMD5String(path.c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::string(t), MD5Hex(content.data(), content.size()));
  std::free(t);
  EXPECT_EQ(GetFileMD5String(dir.File("missing").c_str()), nullptr);
}

TEST(Scrambler, KeyIsTheFirstSixteenHexCharactersOfTheDigest) {
  TMemoryBuffer b;
  Fill(b, std::vector<uint8_t>(16, 0));
  // The key for abc is the start of the digest of abc in the table above.
  ASSERT_TRUE(b.Scramble(L"abc", nullptr, 0));
  // XOR with zero bytes reveals the key: "900150983cd24fb0".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetData()), 16), "900150983cd24fb0");
}

TEST(Scrambler, NonAsciiPasswordIsKeyedByItsUtf8Bytes) {
  TMemoryBuffer b;
  Fill(b, std::vector<uint8_t>(16, 0));
  b.Scramble(L"\u00e4", nullptr, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetData()), 16), MD5Hex("\xc3\xa4", 2).substr(0, 16));
}

TEST(Scrambler, EmptyPasswordAndEmptyBufferChangeNothing) {
  TMemoryBuffer b;
  const auto data = RandomBytes(40, 3);
  Fill(b, data);
  int32_t pos = 5;
  // An empty password succeeds without touching the bytes or the position, and so does an empty
  // buffer.
  EXPECT_TRUE(b.Scramble(L"", &pos, 0));
  EXPECT_EQ(Bytes(b), data);
  EXPECT_EQ(pos, 5);

  TMemoryBuffer empty;
  pos = 7;
  EXPECT_TRUE(empty.Scramble(L"pw", &pos, 0));
  EXPECT_EQ(pos, 7);
}

TEST(Scrambler, TwiceRestoresAndPiecesEqualOneCall) {
  const auto data = RandomBytes(40, 11);
  TMemoryBuffer whole;
  Fill(whole, data);
  whole.Scramble(L"secret", nullptr, 0);
  EXPECT_NE(Bytes(whole), data);

  TMemoryBuffer first, second;
  Fill(first, std::vector<uint8_t>(data.begin(), data.begin() + 10));
  Fill(second, std::vector<uint8_t>(data.begin() + 10, data.end()));
  // The position carries the key offset across calls: 10 bytes leave 10, then 30 more give (10 +
  // 30) mod 16 = 8, so the two pieces match one call on all 40 bytes.
  int32_t pos = 0;
  first.Scramble(L"secret", &pos, 0);
  EXPECT_EQ(pos, 10);
  second.Scramble(L"secret", &pos, 0);
  EXPECT_EQ(pos, 8);
  std::vector<uint8_t> joined = Bytes(first);
  const auto tail = Bytes(second);
  joined.insert(joined.end(), tail.begin(), tail.end());
  EXPECT_EQ(joined, Bytes(whole));

  // XOR with the same key stream restores the original.
  whole.Scramble(L"secret", nullptr, 0);
  EXPECT_EQ(Bytes(whole), data);
}

TEST(Scrambler, FullTurnLeavesPositionSixteenAndContinuesWithKeyCharacterZero) {
  TMemoryBuffer a;
  Fill(a, std::vector<uint8_t>(16, 0));
  int32_t pos = 0;
  // A full 16-byte turn leaves the position at 16 rather than 0, yet the next byte still uses key
  // character 0, the leading 9, and leaves the position at 1.
  a.Scramble(L"abc", &pos, 0);
  EXPECT_EQ(pos, 16);
  TMemoryBuffer b;
  Fill(b, std::vector<uint8_t>(1, 0));
  b.Scramble(L"abc", &pos, 0);
  EXPECT_EQ(b.GetData()[0], '9');
  EXPECT_EQ(pos, 1);
}

TEST(Scrambler, OffsetLeavesTheHeadAlone) {
  const auto data = RandomBytes(20, 5);
  TMemoryBuffer b;
  Fill(b, data);
  // Offset 4 leaves bytes 0 to 3 as they were and starts scrambling at byte 4.
  b.Scramble(L"k", nullptr, 4);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 4, b.GetData()));
  EXPECT_NE(b.GetData()[4] ^ data[4], 0);
}

TEST(StringTransforms, PermuteAndSwapQuads) {
  char nine[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', 0};
  // Worked results: the nine characters become 321075468, and the seven-letter string becomes
  // cdabfge with -1 returned. A null pointer gives 0, and MixStringBytes returns a pointer to the
  // terminating null.
  PermuteStringQuads(nine, 9);
  EXPECT_EQ(std::string(nine), "321075468");
  char seven[] = "abcdefg";
  EXPECT_EQ(SwapStringQuads(seven), -1);
  EXPECT_EQ(std::string(seven), "cdabfge");
  EXPECT_EQ(SwapStringQuads(nullptr), 0);
  char mixed[] = "ab";
  char* end = MixStringBytes(mixed);
  EXPECT_EQ(end, mixed + 2);
  char empty[] = "";
  EXPECT_EQ(MixStringBytes(empty), empty);
}
