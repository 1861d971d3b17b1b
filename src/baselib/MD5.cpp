/*
 * Computes MD5 digests and their lowercase hex text, and holds the in-place 8-bit string
 * transforms of the base library. TMD5 takes input with Update in pieces of any size, which are
 * cut into 64-byte blocks for Transform. Final then pads the input, adds the bit count and writes
 * out the state as the digest. The C-string helpers all run one TMD5 and hand its digest to
 * MD5DigestToString. The string transforms share no state with the digest code; ScrambleString
 * runs MixStringBytes first, then PermuteStringQuads.
 */
#include "baselib/MD5.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Per-step additive constants, indexed by the step number i (0..63) in Transform.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Rotation amounts per step: four values per round, repeated four times. Each value is between 4
// and 23.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// Every caller passes c from kShift, so c is never 0 and x >> (32 - c) never shifts by the full
// width.
inline uint32_t Rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

// Any fixed value serves: nothing stores data transformed with it.
constexpr unsigned kMixKey = 0x5A;

}  // namespace

// Fixed starting state; m_bits and m_used start at zero from their initializers.
TMD5::TMD5() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

// Reads the block as 16 little-endian words and runs 64 steps in four rounds of 16, then adds the
// result to m_state.
void TMD5::Transform(const uint8_t block[64]) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = static_cast<uint32_t>(block[i * 4]) | (static_cast<uint32_t>(block[i * 4 + 1]) << 8) |
           (static_cast<uint32_t>(block[i * 4 + 2]) << 16) | (static_cast<uint32_t>(block[i * 4 + 3]) << 24);
  uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Each round has its own mixing function f and word order g; for example, i = 17 gives g = 86
    // % 16 = 6 and i = 49 gives g = 343 % 16 = 7.
    if (i < 16) { f = (b & c) | (~b & d); g = i; }
    else if (i < 32) { f = (d & b) | (~d & c); g = (5 * i + 1) % 16; }
    else if (i < 48) { f = b ^ c ^ d; g = (3 * i + 5) % 16; }
    else { f = c ^ (b | ~d); g = (7 * i) % 16; }
    const uint32_t tmp = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = tmp;
  }
  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
}

// m_bits counts every input byte. Bytes collect in m_buffer, and each time it fills to 64 they are
// transformed and m_used goes back to 0.
void TMD5::Update(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  m_bits += static_cast<uint64_t>(size) * 8;
  while (size > 0) {
    const size_t take = std::min(size, 64 - m_used);
    std::memcpy(m_buffer + m_used, p, take);
    m_used += take;
    p += take;
    size -= take;
    if (m_used == 64) {
      Transform(m_buffer);
      m_used = 0;
    }
  }
}

void TMD5::Final(uint8_t digest[16]) {
  // The length is taken before padding, because the padding goes through Update and also adds to
  // m_bits.
  const uint64_t bits = m_bits;
  const uint8_t pad = 0x80;
  Update(&pad, 1);
  const uint8_t zero = 0;
  while (m_used != 56) Update(&zero, 1);
  uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (8 * i));
  Update(len, 8);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) digest[i * 4 + k] = static_cast<uint8_t>(m_state[i] >> (8 * k));
}

// snprintf with size 3 writes two hex digits and a NUL, which the next byte overwrites; the result
// is 32 characters long.
char* MD5DigestToString(const uint8_t digest[16]) {
  char text[256] = {0};
  for (int i = 0; i < 16; ++i) std::snprintf(text + i * 2, 3, "%02x", digest[i]);
  return strdup(text);
}

// A null pointer or a count of 0 or less gives the digest of empty input.
char* GetMD5String(const uint8_t* data, int32_t count) {
  TMD5 md5;
  if (data && count > 0) md5.Update(data, static_cast<size_t>(count));
  uint8_t digest[16];
  md5.Final(digest);
  return MD5DigestToString(digest);
}

std::string MD5Hex(const void* data, size_t size) {
  TMD5 md5;
  if (data && size > 0) md5.Update(data, size);
  uint8_t digest[16];
  md5.Final(digest);
  char* text = MD5DigestToString(digest);
  std::string out = text ? text : "";
  std::free(text);
  return out;
}

char* GetFileMD5String(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  TMD5 md5;
  uint8_t buf[1024];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) md5.Update(buf, n);
  std::fclose(f);
  uint8_t digest[16];
  md5.Final(digest);
  return MD5DigestToString(digest);
}

// Each byte becomes itself plus the original next byte plus kMixKey, modulo 256. The last byte
// adds the terminating NUL. For "AB": 65 + 66 + 90 = 221 and 66 + 0 + 90 = 156. Returns a pointer
// to the terminator; null or empty text comes back as it is.
char* MixStringBytes(char* text) {
  if (!text || !*text) return text;
  const size_t len = std::strlen(text);
  for (size_t i = 0; i < len; ++i) {
    const auto next = static_cast<unsigned char>(text[i + 1]);  // not yet changed
    text[i] = static_cast<char>((static_cast<unsigned char>(text[i]) + next + kMixKey) & 0xFF);
  }
  return text + len;
}

// Whole groups of four are rearranged by three patterns in turn: "abcd" becomes "dcba", then
// "dbac", then "cdab". A tail of three is rotated ("abc" becomes "cab"), a tail of two is swapped,
// and a single byte is left alone.
void PermuteStringQuads(char* b, size_t length) {
  int phase = 0;
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    const char b0 = b[i], b1 = b[i + 1], b2 = b[i + 2], b3 = b[i + 3];
    if (phase == 0) { b[i] = b3; b[i + 1] = b2; b[i + 2] = b1; b[i + 3] = b0; }
    else if (phase == 1) { b[i] = b3; b[i + 1] = b1; b[i + 2] = b0; b[i + 3] = b2; }
    else { b[i] = b2; b[i + 1] = b3; b[i + 2] = b0; b[i + 3] = b1; }
    phase = (phase + 1) % 3;
  }
  const size_t rest = length - i;
  if (rest == 3) {
    const char b0 = b[i], b1 = b[i + 1], b2 = b[i + 2];
    b[i] = b2; b[i + 1] = b0; b[i + 2] = b1;
  } else if (rest == 2) {
    std::swap(b[i], b[i + 1]);
  }
}

void ScrambleString(char* text) {
  // The length is taken before mixing, since a mixed byte can become 0 and strlen afterwards would
  // stop there.
  const size_t len = std::strlen(text);
  MixStringBytes(text);
  PermuteStringQuads(text, len);
}

// Each full group "abcd" becomes "cdab", a tail of three "abc" becomes "bca", and a tail of two is
// swapped. Null text counts as length 0.
int SwapStringQuads(char* text) {
  const size_t len = text ? std::strlen(text) : 0;
  size_t groups = 0;
  size_t i = 0;
  for (; i < len; i += 4, ++groups) {
    const size_t rest = len - i;
    if (rest >= 4) {
      std::swap(text[i], text[i + 2]);
      std::swap(text[i + 1], text[i + 3]);
    } else if (rest == 3) {
      const char b0 = text[i], b1 = text[i + 1], b2 = text[i + 2];
      text[i] = b1; text[i + 1] = b2; text[i + 2] = b0;
    } else if (rest == 2) {
      std::swap(text[i], text[i + 1]);
    }
  }
  // Partial groups count as well, so length 8 returns 0 and length 6 returns 6 - 8 = -2.
  return static_cast<int>(len) - static_cast<int>(4 * groups);
}
