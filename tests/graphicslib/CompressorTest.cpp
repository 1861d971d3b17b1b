// The CPU DXT5 compressor, checked against NVIDIA Texture Tools called on its own and by decoding
// its blocks again, and the two rectangle intersections the sprite drawing clips with.
#include "graphicslib/Compressor.h"

#include <gtest/gtest.h>
#include <nvtt/nvtt.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "baselib/Log.h"

namespace {

// Decodes one DXT5 block into 16 RGBA pixels (the format's published decoding rules: the colour
// block of a DXT5 block always has four colours, whichever end point is larger).
void DecodeBlock(const uint8_t* b, uint8_t out[64]) {
  // With a0 above a1, six values are interpolated in sevenths; otherwise four are interpolated in
  // fifths, plus fixed 0 and 255. For a0 = 70 and a1 = 0, alpha[2] is 6 * 70 / 7 = 60 and alpha[7]
  // is 10.
  const int a0 = b[0], a1 = b[1];
  int alpha[8] = {a0, a1};
  if (a0 > a1) {
    for (int k = 1; k <= 6; ++k) alpha[k + 1] = ((7 - k) * a0 + k * a1) / 7;
  } else {
    for (int k = 1; k <= 4; ++k) alpha[k + 1] = ((5 - k) * a0 + k * a1) / 5;
    alpha[6] = 0;
    alpha[7] = 255;
  }
  // Six bytes hold sixteen 3-bit alpha indices, little-endian, with pixel i at bit 3i.
  uint64_t abits = 0;
  for (int k = 0; k < 6; ++k) abits |= static_cast<uint64_t>(b[2 + k]) << (8 * k);
  // The two colour end points are little-endian RGB565 words.
  const uint16_t c0 = static_cast<uint16_t>(b[8] | (b[9] << 8)), c1 = static_cast<uint16_t>(b[10] | (b[11] << 8));
  // Widens the 5- and 6-bit fields by repeating their top bits below, so 31 becomes 248 | 7 = 255
  // and 0 stays 0.
  auto expand = [](uint16_t v, int c[3]) {
    const int r = (v >> 11) & 31, g = (v >> 5) & 63, bl = v & 31;
    c[0] = (r << 3) | (r >> 2);
    c[1] = (g << 2) | (g >> 4);
    c[2] = (bl << 3) | (bl >> 2);
  };
  int pal[4][3];
  expand(c0, pal[0]);
  expand(c1, pal[1]);
  // The middle colours lie a third and two thirds of the way from c0 to c1, rounded down.
  for (int c = 0; c < 3; ++c) {
    pal[2][c] = (2 * pal[0][c] + pal[1][c]) / 3;
    pal[3][c] = (pal[0][c] + 2 * pal[1][c]) / 3;
  }
  // Sixteen 2-bit colour indices, pixel i at bit 2i, with pixels row by row within the block.
  const uint32_t cbits = static_cast<uint32_t>(b[12] | (b[13] << 8) | (b[14] << 16) | (static_cast<uint32_t>(b[15]) << 24));
  for (int i = 0; i < 16; ++i) {
    const int ci = (cbits >> (2 * i)) & 3;
    for (int c = 0; c < 3; ++c) out[4 * i + c] = static_cast<uint8_t>(pal[ci][c]);
    out[4 * i + 3] = static_cast<uint8_t>(alpha[(abits >> (3 * i)) & 7]);
  }
}

// Blocks are stored row by row, 16 bytes each. In an 8 x 8 picture the block at bx 1, by 0 starts
// at byte 16 and fills columns 4 to 7 of rows 0 to 3. Only whole blocks are decoded, so w and h
// are taken as multiples of 4.
std::vector<uint8_t> Decode(const uint8_t* blocks, int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  uint8_t block[64];
  for (int by = 0; by < h / 4; ++by)
    for (int bx = 0; bx < w / 4; ++bx) {
      DecodeBlock(blocks + 16 * static_cast<size_t>(by * (w / 4) + bx), block);
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
          for (int k = 0; k < 4; ++k)
            px[((static_cast<size_t>(by) * 4 + r) * w + bx * 4 + c) * 4 + k] = block[(r * 4 + c) * 4 + k];
    }
  return px;
}

std::vector<uint8_t> Filled(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  }
  return px;
}

}  // namespace

// Quadrant q is (y / 4) * 2 + x / 4, so top left is 0 and bottom right is 3. The block at byte 16
// * q must decode to quadrant q's colour. Only the first pixel's colour channels are compared;
// these pure colours survive RGB565 exactly.
TEST(CompressorTest, BlocksRunLeftToRightFromTheFirstRows) {
  // Four 4 x 4 quadrants of different colours in an 8 x 8 picture.
  const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  std::vector<uint8_t> px(8 * 8 * 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int q = (y / 4) * 2 + x / 4;
      uint8_t* p = &px[(y * 8 + x) * 4];
      p[0] = colours[q][0];
      p[1] = colours[q][1];
      p[2] = colours[q][2];
      p[3] = 255;
    }
  uint8_t* out = nullptr;
  int size = 0;
  CompressTexture(px.data(), 8, 8, out, size);
  // Four blocks of 16 bytes.
  ASSERT_EQ(size, 64);
  for (int q = 0; q < 4; ++q) {
    uint8_t block[64];
    DecodeBlock(out + 16 * q, block);
    EXPECT_EQ(block[0], colours[q][0]) << q;
    EXPECT_EQ(block[1], colours[q][1]) << q;
    EXPECT_EQ(block[2], colours[q][2]) << q;
  }
  // The caller owns the output buffer and frees it with delete[], as every test here does.
  delete[] out;

  // A single 4 x 4 block gives 16 bytes.
  const auto one = Filled(4, 4, 1, 2, 3, 4);
  CompressTexture(one.data(), 4, 4, out, size);
  EXPECT_EQ(size, 16);
  delete[] out;
}

// Copies the compressed blocks into a vector and frees the buffer, so tests can compare results as
// values.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& px, int w, int h) {
  uint8_t* out = nullptr;
  int size = 0;
  CompressTexture(px.data(), w, h, out, size);
  std::vector<uint8_t> blocks(out, out + size);
  delete[] out;
  return blocks;
}

// Smooth colours with noise and an alpha ramp: blocks where the end points and the alpha
// refinement matter.
std::vector<uint8_t> Noisy(int w, int h, uint32_t seed) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      // The top five bits of the state minus 16 give noise from -16 to 15. It is added to the
      // ramps and then clamped to 0..255.
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 27) - 16;
      p[0] = static_cast<uint8_t>(std::clamp(x * 5 + noise, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(y * 4 - noise, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(200 - x * 3 + 2 * noise, 0, 255));
      p[3] = static_cast<uint8_t>(std::clamp((x + y) * 3 + noise, 0, 255));
    }
  return px;
}

// The library driven on its own: the whole picture in one call, collected as it writes. It takes
// the pixels' first byte for blue, so in its end points red and blue have changed places; they
// are put back field by field.
std::vector<uint8_t> LibraryBlocks(const std::vector<uint8_t>& rgba, int w, int h) {
  // Keeps every byte the library writes, in order. beginImage does nothing, since the header is
  // switched off below.
  struct TCollect : nvtt::OutputHandler {
    std::vector<uint8_t> bytes;
    void beginImage(int, int, int, int, int, int) override {}
    bool writeData(const void* data, int size) override {
      bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
      return true;
    }
  } collect;
  nvtt::InputOptions input;
  input.setTextureLayout(nvtt::TextureType_2D, w, h);
  input.setMipmapData(rgba.data(), w, h);
  // Only the given picture is compressed, with no smaller levels.
  input.setMipmapGeneration(false);
  nvtt::CompressionOptions options;
  options.setFormat(nvtt::Format_DXT5);
  options.setQuality(nvtt::Quality_Fastest);
  nvtt::OutputOptions output;
  output.setOutputHandler(&collect);
  output.setOutputHeader(false);
  EXPECT_TRUE(nvtt::Compressor().process(input, options, output));
  // Only whole 16-byte blocks are touched. In each end point word the top and bottom 5-bit fields
  // swap and the 6-bit middle stays, so 0x001F becomes 0xF800.
  for (size_t block = 0; block + 16 <= collect.bytes.size(); block += 16)
    for (size_t at : {block + 8, block + 10}) {
      const int word = collect.bytes[at] | (collect.bytes[at + 1] << 8);
      const int first = word & 31, middle = (word >> 5) & 63, last = word >> 11;
      const int turned = (first << 11) | (middle << 5) | last;
      collect.bytes[at] = static_cast<uint8_t>(turned & 0xFF);
      collect.bytes[at + 1] = static_cast<uint8_t>(turned >> 8);
    }
  return collect.bytes;
}

// The output must be one byte per pixel, 16 bytes per 4 x 4 block. Each byte must then equal the
// library's, the sizes including a non-square 12 x 40.
TEST(CompressorTest, EveryBlockIsTheLibrarysCompression) {
  struct TCase {
    int w, h;
    uint32_t seed;
  };
  for (const TCase& c : {TCase{4, 4, 1}, TCase{8, 8, 2}, TCase{64, 48, 3}, TCase{12, 40, 4}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const auto px = Noisy(c.w, c.h, c.seed);
    const auto blocks = Compress(px, c.w, c.h);
    ASSERT_EQ(blocks.size(), static_cast<size_t>(c.w) * c.h);
    EXPECT_EQ(blocks, LibraryBlocks(px, c.w, c.h));
  }
}

// A block of one pure colour must hold that colour's RGB565 value in both end points; magenta
// fills both 5-bit fields, 0xF81F.
TEST(CompressorTest, PureColoursHaveTheirEndPointsInPlace) {
  struct TCase {
    uint8_t r, g, b;
    int word;
  };
  for (const TCase& c : {TCase{255, 0, 0, 0xF800}, TCase{0, 0, 255, 0x001F}, TCase{0, 255, 0, 0x07E0},
                         TCase{255, 0, 255, 0xF81F}}) {
    const auto blocks = Compress(Filled(4, 4, c.r, c.g, c.b, 255), 4, 4);
    ASSERT_EQ(blocks.size(), 16u);
    EXPECT_EQ(blocks[8] | (blocks[9] << 8), c.word) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(blocks[10] | (blocks[11] << 8), c.word) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

// The largest difference per channel between the picture and its decoded blocks: up to 6 for
// colour, up to 2 for alpha.
TEST(CompressorTest, GradientDecodesCloseAndUniformAlphaExactly) {
  const int n = 256;
  std::vector<uint8_t> px(static_cast<size_t>(n) * n * 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * n + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(255 - (x + y) / 2);
      p[3] = static_cast<uint8_t>((x + y) / 2);
    }
  uint8_t* out = nullptr;
  int size = 0;
  CompressTexture(px.data(), n, n, out, size);
  ASSERT_EQ(size, n * n);
  const auto decoded = Decode(out, n, n);
  delete[] out;
  int maxColour = 0, maxAlpha = 0;
  for (size_t i = 0; i < px.size(); ++i) {
    const int d = std::abs(int(px[i]) - int(decoded[i]));
    if (i % 4 == 3) maxAlpha = std::max(maxAlpha, d);
    else maxColour = std::max(maxColour, d);
  }
  EXPECT_LE(maxColour, 6);
  EXPECT_LE(maxAlpha, 2);

  // Uniform alpha of 255 or 0 must decode exactly in every pixel.
  for (uint8_t a : {uint8_t{255}, uint8_t{0}}) {
    auto flat = Filled(8, 8, 10, 200, 30, a);
    // Byte 20 is pixel 5's red.
    flat[4 * 5] = 240;  // some colour variety does not matter to alpha
    CompressTexture(flat.data(), 8, 8, out, size);
    const auto back = Decode(out, 8, 8);
    delete[] out;
    for (size_t i = 3; i < back.size(); i += 4) ASSERT_EQ(back[i], a);
  }
}

// Four threads compressing the same picture at once must each get the single-thread result.
TEST(CompressorTest, SeveralThreadsGetTheSameBlocks) {
  const auto px = Noisy(128, 64, 9);
  const auto alone = Compress(px, 128, 64);
  std::vector<std::vector<uint8_t>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&px, &r] { r = Compress(px, 128, 64); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, alone);
}

// One compression must log exactly one record, at message level, from CompressTexture, giving the
// milliseconds before "ms compressing".
TEST(CompressorTest, TheTimeTakenIsLoggedAtTheMessageLevel) {
  TLogCapture log;
  Compress(Noisy(16, 16, 5), 16, 16);
  ASSERT_EQ(log.Records().size(), 1u) << log.Dump();
  EXPECT_EQ(log.Records()[0].level, kLogMessage);
  EXPECT_TRUE(std::regex_match(log.Records()[0].message, std::regex("[0-9]+ms compressing"))) << log.Dump();
  EXPECT_EQ(log.Records()[0].function, "CompressTexture");
}

// Rectangles as x, y, width and height. Touching edges are no overlap. On false, out is still
// written: at the larger x and y with zero size, as the -7 start values show. The last case clips
// a rectangle to the smaller one.
TEST(CompressorTest, IntersectRectsCases) {
  struct Case {
    TRect a, b;
    bool result;
    TRect out;
  };
  const Case cases[] = {
      {{2, 3, 4, 5}, {0, 0, 10, 10}, true, {2, 3, 4, 5}},        // a inside b
      {{0, 0, 10, 10}, {5, 5, 10, 10}, true, {5, 5, 5, 5}},      // overlap
      {{0, 0, 10, 10}, {10, 0, 5, 5}, false, {10, 0, 0, 0}},     // touching: a.x + a.width = b.x
      {{0, 0, 10, 10}, {0, 10, 5, 5}, false, {0, 10, 0, 0}},     // touching below
      {{0, 0, 4, 4}, {20, 20, 4, 4}, false, {20, 20, 0, 0}},     // apart
      {{0, 0, 5001, 101}, {0, 0, 5000, 100}, true, {0, 0, 5000, 100}},
  };
  for (const Case& c : cases) {
    TRect out{-7, -7, -7, -7};
    EXPECT_EQ(IntersectRects(out, c.a, c.b), c.result);
    EXPECT_EQ(out.x, c.out.x);
    EXPECT_EQ(out.y, c.out.y);
    EXPECT_EQ(out.width, c.out.width);
    EXPECT_EQ(out.height, c.out.height);
  }
}

// Bounds as left, top, right and bottom. Equal edges (a.right = b.left, or a.bottom = b.top) are
// no overlap, and out must then read 0, 0, -1, -1.
TEST(CompressorTest, IntersectBoundsCases) {
  struct Case {
    TBounds a, b;
    bool result;
    TBounds out;
  };
  const Case cases[] = {
      {{2, 2, 5, 5}, {0, 0, 10, 10}, true, {2, 2, 5, 5}},     // a inside b
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {0, 0, -1, -1}},  // touching: a.right = b.left
      {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {0, 10, 10, 20}, false, {0, 0, -1, -1}},
  };
  for (const Case& c : cases) {
    TBounds out;
    EXPECT_EQ(IntersectBounds(out, c.a, c.b), c.result);
    EXPECT_EQ(out.left, c.out.left);
    EXPECT_EQ(out.top, c.out.top);
    EXPECT_EQ(out.right, c.out.right);
    EXPECT_EQ(out.bottom, c.out.bottom);
  }
}
