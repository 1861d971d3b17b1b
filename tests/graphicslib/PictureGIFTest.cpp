#include "graphicslib/PictureGIF.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "graphicslib/PictureReader.h"
#include "tests/graphicslib/PictureTestUtil.h"

namespace {

typedef std::vector<std::array<uint8_t, 3>> TColors;

// Standard GIF LZW: codes least significant bit first, the code size grows when the next free code
// passes the current limit, the table stops at 4096 entries (with clearWhenFull, a clear code
// starts it again).
std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& indices, int minCodeSize, bool clearWhenFull) {
  const int clear = 1 << minCodeSize, end = clear + 1;
  int codeSize = minCodeSize + 1, next = clear + 2;
  std::map<std::pair<int, int>, int> dict;
  std::vector<uint8_t> bytes;
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](int code) {
    acc |= static_cast<uint32_t>(code) << bits;
    bits += codeSize;
    while (bits >= 8) {
      bytes.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  put(clear);
  int prefix = indices.empty() ? -1 : indices[0];
  for (size_t i = 1; i < indices.size(); ++i) {
    const int k = indices[i];
    auto it = dict.find({prefix, k});
    if (it != dict.end()) {
      prefix = it->second;
      continue;
    }
    put(prefix);
    if (next < 4096) {
      dict[{prefix, k}] = next++;
      if (next > (1 << codeSize) && codeSize < 12) ++codeSize;
    } else if (clearWhenFull) {
      put(clear);
      dict.clear();
      next = clear + 2;
      codeSize = minCodeSize + 1;
    }
    prefix = k;
  }
  if (prefix >= 0) put(prefix);
  put(end);
  if (bits > 0) bytes.push_back(static_cast<uint8_t>(acc));
  return bytes;
}

void AppendTable(std::vector<uint8_t>& f, const TColors& colors) {
  for (const auto& c : colors) f.insert(f.end(), c.begin(), c.end());
}

int TableBits(const TColors& colors) {
  int n = 0;
  while ((2 << n) < static_cast<int>(colors.size())) ++n;
  return n;
}

struct TGifSpec {
  int width = 0, height = 0;
  TColors global, local;
  std::vector<std::vector<uint8_t>> extensions;  // whole blocks, "!" included
  bool interlaced = false;
  std::vector<uint8_t> indices;  // display order, top row first
  int minCodeSize = 8;
  bool clearWhenFull = false;
  std::vector<uint8_t> rawData;  // replaces the encoded data when set (sub-blocks not added)
};

std::vector<uint8_t> MakeGif(const TGifSpec& s) {
  std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a'};
  f.insert(f.end(), {static_cast<uint8_t>(s.width), static_cast<uint8_t>(s.width >> 8), static_cast<uint8_t>(s.height),
                     static_cast<uint8_t>(s.height >> 8)});
  f.push_back(s.global.empty() ? 0 : static_cast<uint8_t>(0x80 | TableBits(s.global)));
  f.insert(f.end(), {0, 0});
  AppendTable(f, s.global);
  for (const auto& e : s.extensions) f.insert(f.end(), e.begin(), e.end());
  f.insert(f.end(), {',', 0, 0, 0, 0, static_cast<uint8_t>(s.width), static_cast<uint8_t>(s.width >> 8),
                     static_cast<uint8_t>(s.height), static_cast<uint8_t>(s.height >> 8)});
  uint8_t packed = s.interlaced ? 0x40 : 0;
  if (!s.local.empty()) packed |= static_cast<uint8_t>(0x80 | TableBits(s.local));
  f.push_back(packed);
  AppendTable(f, s.local);
  f.push_back(static_cast<uint8_t>(s.minCodeSize));
  if (!s.rawData.empty()) {
    f.insert(f.end(), s.rawData.begin(), s.rawData.end());
    return f;
  }
  std::vector<uint8_t> order = s.indices;
  if (s.interlaced) {
    order.clear();
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
      for (int y = start[p]; y < s.height; y += step[p])
        order.insert(order.end(), s.indices.begin() + y * s.width, s.indices.begin() + (y + 1) * s.width);
  }
  const std::vector<uint8_t> data = LzwEncode(order, s.minCodeSize, s.clearWhenFull);
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    f.push_back(static_cast<uint8_t>(n));
    f.insert(f.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
  }
  f.push_back(0);
  f.push_back(';');
  return f;
}

TColors Ramp(int n, int seed) {
  TColors c;
  for (int i = 0; i < n; ++i)
    c.push_back({static_cast<uint8_t>(i * 7 + seed), static_cast<uint8_t>(255 - i * 3), static_cast<uint8_t>(i * 13 + seed * 5)});
  return c;
}

// The colours the indices stand for, as RGBA with the given alpha.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& indices, const TColors& table) {
  std::vector<uint8_t> out;
  for (uint8_t i : indices) out.insert(out.end(), {table[i][0], table[i][1], table[i][2], 255});
  return out;
}

bool DecodeGif(const std::vector<uint8_t>& file, TTestPicture& picture, int32_t* w = nullptr, int32_t* h = nullptr) {
  TPictureGIF gif;
  TPictureReader in(file.data(), file.size());
  int32_t width = 0, height = 0;
  if (!gif.ReadHeader(in, width, height)) return false;
  if (w) *w = width;
  if (h) *h = height;
  EXPECT_TRUE(gif.ReadImage(in, picture.target));
  return true;
}

std::vector<uint8_t> Pattern(int width, int height, int colors) {
  std::vector<uint8_t> v;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) v.push_back(static_cast<uint8_t>(((x / 3) * 7 + (y / 2) * 11 + (x * y) % 5) % colors));
  return v;
}

}  // namespace

TEST(PictureGIFTest, FixtureMatchesFfmpeg) {
  const std::vector<uint8_t> file = ReadAllBytes(PictureFixture("gif_256.gif"));
  TTestPicture picture(29, 21);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(DecodeGif(file, picture, &w, &h));
  EXPECT_EQ(w, 29);
  EXPECT_EQ(h, 21);
  EXPECT_EQ(HexOf(picture.Rgba()), HexOf(ReferenceRgba("gif_256.gif")));
}

// Code sizes up to 12 bits, a full table kept without a clear code, and a table cleared when full.
TEST(PictureGIFTest, LzwRoundTrip) {
  for (bool clearWhenFull : {false, true}) {
    SCOPED_TRACE(clearWhenFull);
    TGifSpec s;
    s.width = 300;
    s.height = 200;
    s.global = Ramp(256, 1);
    s.indices = Pattern(s.width, s.height, 200);
    s.clearWhenFull = clearWhenFull;
    TTestPicture picture(300, 200);
    ASSERT_TRUE(DecodeGif(MakeGif(s), picture));
    EXPECT_EQ(HexOf(picture.Rgba()), HexOf(Expected(s.indices, s.global)));
  }
}

TEST(PictureGIFTest, LocalColorTableOf16) {
  TGifSpec s;
  s.width = 8;
  s.height = 4;
  s.global = Ramp(2, 9);
  s.local = Ramp(16, 3);
  s.minCodeSize = 4;
  s.indices = Pattern(8, 4, 16);
  TTestPicture picture(8, 4);
  ASSERT_TRUE(DecodeGif(MakeGif(s), picture));
  EXPECT_EQ(HexOf(picture.Rgba()), HexOf(Expected(s.indices, s.local)));
}

// A global table ending with the byte 44 (',') and extensions holding ',' bytes: the blocks are
// walked, so the image separator is the one after them.
TEST(PictureGIFTest, SeparatorBytesInsideBlocksAreNotTheImage) {
  TGifSpec s;
  s.width = 6;
  s.height = 5;
  s.global = Ramp(4, 2);
  s.global[3] = {10, 20, 44};
  s.extensions.push_back({'!', 0xFE, 5, ',', ',', 'a', ',', 'b', 0});  // comment
  s.extensions.push_back({'!', 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 44, 44, 0});
  s.extensions.push_back({'!', 0xF9, 4, 0, 0, 0, 0, 0});  // graphic control
  s.minCodeSize = 2;
  s.indices = Pattern(6, 5, 4);
  TTestPicture picture(6, 5);
  int32_t w = 0, h = 0;
  ASSERT_TRUE(DecodeGif(MakeGif(s), picture, &w, &h));
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(HexOf(picture.Rgba()), HexOf(Expected(s.indices, s.global)));
}

TEST(PictureGIFTest, InterlacedDecodesLikePlain) {
  for (int height : {1, 2, 3, 5, 8, 9, 17}) {
    SCOPED_TRACE(height);
    TGifSpec s;
    s.width = 7;
    s.height = height;
    s.global = Ramp(32, 4);
    s.minCodeSize = 5;
    s.indices = Pattern(7, height, 32);
    TTestPicture plain(7, height), interlaced(7, height);
    ASSERT_TRUE(DecodeGif(MakeGif(s), plain));
    s.interlaced = true;
    ASSERT_TRUE(DecodeGif(MakeGif(s), interlaced));
    EXPECT_EQ(HexOf(interlaced.Rgba()), HexOf(plain.Rgba()));
    EXPECT_EQ(HexOf(plain.Rgba()), HexOf(Expected(s.indices, s.global)));
  }
}

// A transparent index in a graphic control block is not applied; colour-key mode makes a colour
// transparent.
TEST(PictureGIFTest, TransparencyOnlyByColorKey) {
  TGifSpec s;
  s.width = 4;
  s.height = 1;
  s.global = {{1, 2, 3}, {200, 100, 50}};
  s.extensions.push_back({'!', 0xF9, 4, 1, 0, 0, 1, 0});  // index 1 transparent
  s.minCodeSize = 2;
  s.indices = {0, 1, 1, 0};
  const std::vector<uint8_t> file = MakeGif(s);
  TTestPicture opaque(4, 1);
  ASSERT_TRUE(DecodeGif(file, opaque));
  EXPECT_EQ(HexOf(opaque.Rgba()), HexOf(Expected(s.indices, s.global)));
  TTestPicture keyed(4, 1);
  keyed.target.transparency = 1;
  keyed.target.keyColor = 200u | (100u << 8) | (50u << 16);
  ASSERT_TRUE(DecodeGif(file, keyed));
  EXPECT_EQ(HexOf(keyed.At(1, 0)), HexOf(std::vector<uint8_t>{200, 100, 50, 0}));
  EXPECT_EQ(HexOf(keyed.At(0, 0)), HexOf(std::vector<uint8_t>{1, 2, 3, 255}));
}

// Data that ends early keeps the rows decoded so far; a stream of clear codes without end stops at
// the end of the data.
TEST(PictureGIFTest, TruncatedDataAndEndlessClearCodes) {
  TGifSpec s;
  s.width = 20;
  s.height = 10;
  s.global = Ramp(256, 6);
  s.indices = Pattern(20, 10, 256);
  std::vector<uint8_t> file = MakeGif(s);
  const std::vector<uint8_t> full = Expected(s.indices, s.global);
  for (size_t cut : {size_t(40), size_t(20)}) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> shortFile(file.begin(), file.end() - static_cast<long>(cut));
    TTestPicture picture(20, 10, 4, 0xCD);
    ASSERT_TRUE(DecodeGif(shortFile, picture));
    const std::vector<uint8_t> got = picture.Rgba();
    EXPECT_EQ(HexOf(std::vector<uint8_t>(got.begin(), got.begin() + 80)), HexOf(std::vector<uint8_t>(full.begin(), full.begin() + 80)));
    EXPECT_EQ(HexOf(std::vector<uint8_t>(got.end() - 4, got.end())), "cdcdcdcd");
  }
  // Only clear codes (9 bits each, min code size 8): 100 full sub-blocks and no terminator.
  TGifSpec clears = s;
  for (int b = 0, n = 0; b < 100; ++b) {
    clears.rawData.push_back(255);
    for (int i = 0; i < 255; ++i, ++n) {
      // 8 clear codes (256, 9 bits each, least significant bit first) fill 9 bytes.
      static const uint8_t k[9] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
      clears.rawData.push_back(k[n % 9]);
    }
  }
  TTestPicture picture(20, 10, 4, 0xCD);
  ASSERT_TRUE(DecodeGif(MakeGif(clears), picture));
  EXPECT_EQ(HexOf(picture.Rgba()), HexOf(std::vector<uint8_t>(800, 0xCD)));
}

// A first code that lies past the table (a damaged file) stands for index 0, and the root code 0
// becomes the previous code, so the entries after it are built on index 0: with minimum code size
// 2 (clear 4, end 5, first free 6), the codes 7, 2, 6 give the indices 0, 2 and then entry 6,
// "0 2".
TEST(PictureGIFTest, AFirstCodePastTheTableStandsForIndexZero) {
  // Codes of the given bit widths, least significant bit first, as one data sub-block.
  auto pack = [](const std::vector<std::pair<int, int>>& codes) {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int bits = 0;
    for (const auto& [code, width] : codes) {
      acc |= static_cast<uint32_t>(code) << bits;
      for (bits += width; bits >= 8; bits -= 8, acc >>= 8) bytes.push_back(static_cast<uint8_t>(acc));
    }
    if (bits > 0) bytes.push_back(static_cast<uint8_t>(acc));
    bytes.insert(bytes.begin(), static_cast<uint8_t>(bytes.size()));
    bytes.insert(bytes.end(), {0, ';'});
    return bytes;
  };
  struct TCase {
    const char* what;
    std::vector<std::pair<int, int>> codes;  // code, bit width (4 once entry 7 fills the 3-bit table)
  };
  const TCase cases[] = {
      {"after a clear code", {{4, 3}, {7, 3}, {2, 3}, {6, 3}, {5, 4}}},
      {"at the start of the data", {{7, 3}, {2, 3}, {6, 3}, {5, 4}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TGifSpec s;
    s.width = 4;
    s.height = 1;
    s.global = Ramp(4, 1);
    s.minCodeSize = 2;
    s.rawData = pack(c.codes);
    TTestPicture picture(4, 1, 4, 0xCD);
    ASSERT_TRUE(DecodeGif(MakeGif(s), picture));
    EXPECT_EQ(HexOf(picture.Rgba()), HexOf(Expected({0, 2, 0, 2}, s.global)));
  }
}

TEST(PictureGIFTest, RefusedHeaders) {
  TGifSpec s;
  s.width = 2;
  s.height = 2;
  s.global = Ramp(4, 1);
  s.minCodeSize = 2;
  s.indices = {0, 1, 2, 3};
  const std::vector<uint8_t> good = MakeGif(s);
  TTestPicture picture(2, 2);
  ASSERT_TRUE(DecodeGif(good, picture));

  std::vector<uint8_t> noSignature = good;
  noSignature[0] = 'g';
  TGifSpec small = s;
  small.minCodeSize = 1;
  TGifSpec large = s;
  large.minCodeSize = 10;
  std::vector<uint8_t> trailerFirst(good.begin(), good.begin() + 13 + 12);
  trailerFirst.push_back(';');
  struct TCase {
    const char* what;
    std::vector<uint8_t> file;
  };
  const TCase cases[] = {
      {"no signature", noSignature},
      {"code size 1", MakeGif(small)},
      {"code size 10", MakeGif(large)},
      {"trailer before the image", trailerFirst},
      {"cut in the colour table", std::vector<uint8_t>(good.begin(), good.begin() + 16)},
      {"cut in an extension", [] {
         std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, '!', 0xFE, 10, 'x'};
         return f;
       }()},
      {"empty", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TPictureGIF gif;
    TPictureReader in(c.file.data(), c.file.size());
    int32_t w, h;
    EXPECT_FALSE(gif.ReadHeader(in, w, h));
  }
}
