// The CPU DXT5 compressor, checked by decoding its blocks again, and the two rectangle
// intersections the sprite drawing clips with.
#include "graphicslib/Compressor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Decodes one DXT5 block into 16 RGBA pixels (the format's published decoding rules).
void DecodeBlock(const uint8_t* b, uint8_t out[64]) {
  const int a0 = b[0], a1 = b[1];
  int alpha[8] = {a0, a1};
  if (a0 > a1) {
    for (int k = 1; k <= 6; ++k) alpha[k + 1] = ((7 - k) * a0 + k * a1) / 7;
  } else {
    for (int k = 1; k <= 4; ++k) alpha[k + 1] = ((5 - k) * a0 + k * a1) / 5;
    alpha[6] = 0;
    alpha[7] = 255;
  }
  uint64_t abits = 0;
  for (int k = 0; k < 6; ++k) abits |= static_cast<uint64_t>(b[2 + k]) << (8 * k);
  const uint16_t c0 = static_cast<uint16_t>(b[8] | (b[9] << 8)), c1 = static_cast<uint16_t>(b[10] | (b[11] << 8));
  auto expand = [](uint16_t v, int c[3]) {
    const int r = (v >> 11) & 31, g = (v >> 5) & 63, bl = v & 31;
    c[0] = (r << 3) | (r >> 2);
    c[1] = (g << 2) | (g >> 4);
    c[2] = (bl << 3) | (bl >> 2);
  };
  int pal[4][3];
  expand(c0, pal[0]);
  expand(c1, pal[1]);
  for (int c = 0; c < 3; ++c) {
    if (c0 > c1) {
      pal[2][c] = (2 * pal[0][c] + pal[1][c]) / 3;
      pal[3][c] = (pal[0][c] + 2 * pal[1][c]) / 3;
    } else {
      pal[2][c] = (pal[0][c] + pal[1][c]) / 2;
      pal[3][c] = 0;
    }
  }
  const uint32_t cbits = static_cast<uint32_t>(b[12] | (b[13] << 8) | (b[14] << 16) | (static_cast<uint32_t>(b[15]) << 24));
  for (int i = 0; i < 16; ++i) {
    const int ci = (cbits >> (2 * i)) & 3;
    for (int c = 0; c < 3; ++c) out[4 * i + c] = static_cast<uint8_t>(pal[ci][c]);
    out[4 * i + 3] = static_cast<uint8_t>(alpha[(abits >> (3 * i)) & 7]);
  }
}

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
  ASSERT_EQ(size, 64);
  for (int q = 0; q < 4; ++q) {
    uint8_t block[64];
    DecodeBlock(out + 16 * q, block);
    EXPECT_EQ(block[0], colours[q][0]) << q;
    EXPECT_EQ(block[1], colours[q][1]) << q;
    EXPECT_EQ(block[2], colours[q][2]) << q;
  }
  delete[] out;

  const auto one = Filled(4, 4, 1, 2, 3, 4);
  CompressTexture(one.data(), 4, 4, out, size);
  EXPECT_EQ(size, 16);
  delete[] out;
}

TEST(CompressorTest, SolidBlockGivesTheReferenceBytes) {
  const auto solid = Filled(4, 4, 10, 200, 30, 255);
  uint8_t block[16];
  CompressBlockDXT5(solid.data(), block);
  const uint8_t expected[16] = {0xff, 0xff, 0, 0, 0, 0, 0, 0, 0x44, 0x0e, 0x24, 0x0e, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(0, std::memcmp(block, expected, 16));
}

TEST(CompressorTest, PureRedEndPointsHaveRedInTheHighBits) {
  const auto red = Filled(4, 4, 255, 0, 0, 255);
  uint8_t block[16];
  CompressBlockDXT5(red.data(), block);
  EXPECT_EQ(block[8] | (block[9] << 8), 0xF800);
  EXPECT_EQ(block[10] | (block[11] << 8), 0xF800);
  const auto blue = Filled(4, 4, 0, 0, 255, 255);
  CompressBlockDXT5(blue.data(), block);
  EXPECT_EQ(block[8] | (block[9] << 8), 0x001F);
}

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

  for (uint8_t a : {uint8_t{255}, uint8_t{0}}) {
    auto flat = Filled(8, 8, 10, 200, 30, a);
    flat[4 * 5] = 240;  // some colour variety does not matter to alpha
    CompressTexture(flat.data(), 8, 8, out, size);
    const auto back = Decode(out, 8, 8);
    delete[] out;
    for (size_t i = 3; i < back.size(); i += 4) ASSERT_EQ(back[i], a);
  }
  // Alpha mixing 0 and 255 in one block: the end points are drawn in by a thirty-second of the
  // range (less half a step), so the extremes come back as 248 and 7.
  auto mixed = Filled(4, 4, 9, 9, 9, 0);
  for (int i = 0; i < 16; i += 2) mixed[4 * i + 3] = 255;
  uint8_t block[16], back[64];
  CompressBlockDXT5(mixed.data(), block);
  DecodeBlock(block, back);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(back[4 * i + 3], i % 2 == 0 ? 248 : 7);
}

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
