#include "graphicslib/PictureMEM.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "baselib/Log.h"

namespace {

// A picture of the size with memory of its own, every pixel set by fn(x, y) -> 0xAABBGGRR.
template <typename Fn>
void Fill(TPictureMEM& pic, Fn fn) {
  for (int32_t y = 0; y < pic.GetBufferHeight(); ++y) {
    uint8_t* p = pic.GetRow(y);
    for (int32_t x = 0; x < pic.GetBufferWidth(); ++x) {
      const uint32_t c = fn(x, y);
      p = pic.WritePixel(p, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24);
    }
  }
}

// The pixel at (x, y) through the row rule as 0xAABBGGRR (alpha 0 with three bytes per pixel).
uint32_t Rgba(const TPictureMEM& pic, int32_t x, int32_t y) {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  pic.ReadPixel(pic.GetRow(y) + x * pic.GetBytesPerPixel(), r, g, b, a);
  return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{a} << 24);
}

void Make(TPictureMEM& pic, int32_t w, int32_t h, bool alpha, const char* path = "pics/test.png") {
  pic.SetPath(path);
  pic.SetSize(w, h);
  ASSERT_TRUE(pic.InitMemory(alpha));
}

class TFixedLayout : public TPixelLayoutSource {
 public:
  TFixedLayout(uint8_t rgb, uint8_t bottomUp) : m_rgb(rgb), m_bottomUp(bottomUp) {}
  void GetPixelLayout(uint8_t& rgbOrder, uint8_t& bottomUp) const override {
    rgbOrder = m_rgb;
    bottomUp = m_bottomUp;
  }

 private:
  uint8_t m_rgb, m_bottomUp;
};

}  // namespace

TEST(PictureMEMTest, DefaultsAndSpritePart) {
  TSprite sprite;
  sprite.SetPath("bg/room.png");
  sprite.SetSize(64, 32);
  TPictureMEM pic(sprite);
  EXPECT_EQ(pic.GetPixels(), nullptr);
  EXPECT_EQ(pic.GetBytesPerPixel(), 0);
  EXPECT_EQ(pic.GetPitch(), 0);
  EXPECT_EQ(pic.IsBottomUp(), 0);
  EXPECT_EQ(pic.IsRGBOrder(), 1);
  EXPECT_EQ(pic.GetDataSize(), 0);
  EXPECT_EQ(pic.GetRow(0), nullptr);
  EXPECT_STREQ(pic.GetPath().c_str(), "bg/room.png");
  EXPECT_EQ(pic.GetWidth(), 0);  // a copy of a sprite never carries its size
}

TEST(PictureMEMTest, SizeLimitsAreCheckedIn64Bits) {
  struct Case {
    int32_t w, h;
    bool alpha;
    bool accepted;
  } cases[] = {
      {100000, 1, true, true},
      {100001, 1, true, false},
      {1, 100001, false, false},
      {-1, 5, false, false},
      {5, -1, true, false},
      // 100000 x 100000 x 4 is 40 GB: beyond what 32 bits hold, so refused rather than wrapped.
      {100000, 100000, true, false},
      {100000, 6000, true, false},
      {0, 0, true, true},
  };
  for (const Case& c : cases) {
    TLogCapture cap;
    TPictureMEM pic;
    pic.SetPath("big/pic.png");
    pic.SetSize(c.w, c.h);
    EXPECT_EQ(pic.InitMemory(c.alpha), c.accepted) << c.w << "x" << c.h;
    EXPECT_EQ(cap.Contains(kLogWarning, "Image size of big/pic.png is invalid"), !c.accepted) << c.w << "x" << c.h;
    if (c.accepted) {
      EXPECT_NE(pic.GetPixels(), nullptr);
      EXPECT_EQ(pic.GetPitch(), c.w * (c.alpha ? 4 : 3));
      EXPECT_EQ(pic.GetDataSize(), pic.GetPitch() * c.h);
    } else {
      EXPECT_EQ(pic.GetPixels(), nullptr);
      EXPECT_EQ(pic.GetBytesPerPixel(), 0);
    }
  }
}

TEST(PictureMEMTest, MemoryBlockFitRule) {
  std::vector<uint8_t> bytes(4096 * 1024);
  TMemoryBlock block{bytes.data(), static_cast<int32_t>(bytes.size())};

  TPictureMEM fits;
  fits.SetMemoryBlock(&block);
  fits.SetPath("anim/frame1.png");
  fits.SetSize(1024, 1024);
  ASSERT_TRUE(fits.InitMemory(true));  // exactly 4096 KB
  EXPECT_EQ(fits.GetPixels(), bytes.data());

  TLogCapture cap;
  TPictureMEM tooBig;
  tooBig.SetMemoryBlock(&block);
  tooBig.SetPath("anim/frame2.png");
  tooBig.SetSize(1024, 1025);
  EXPECT_FALSE(tooBig.InitMemory(true));
  EXPECT_EQ(tooBig.GetPixels(), nullptr);
  EXPECT_TRUE(cap.Contains(kLogError,
                           "Could not reserve memory (4100 KB) for image 'anim/frame2.png'. Largest available memory "
                           "block is 4096 KB. Please increase the memory size in the project settings (fields "
                           "GamePreloadedPicBufferSize/GamePicBufferSize for max. image size of a preloaded "
                           "animation or any other image respectively)."))
      << cap.Dump();
  // Without alpha the same size needs 3075 KB and fits.
  EXPECT_TRUE(tooBig.InitMemory(false));
}

TEST(PictureMEMTest, FreePixelsOfABlockOnlyForgetsThem) {
  std::vector<uint8_t> bytes(64 * 64 * 4, 0xAB);
  TMemoryBlock block{bytes.data(), static_cast<int32_t>(bytes.size())};
  {
    TPictureMEM pic;
    pic.SetMemoryBlock(&block);
    Make(pic, 64, 64, true);
    pic.FreePixels();
    EXPECT_EQ(pic.GetPixels(), nullptr);
    EXPECT_EQ(pic.GetBytesPerPixel(), 0);
    EXPECT_EQ(pic.GetPitch(), 0);
    EXPECT_EQ(pic.GetBufferWidth(), 64);  // buffer size stays
    EXPECT_EQ(pic.GetBufferHeight(), 64);
    ASSERT_TRUE(pic.InitMemory(true));
    // Taking the block away afterwards must not make the picture free the block's bytes.
    pic.SetMemoryBlock(nullptr);
  }
  EXPECT_EQ(bytes[0], 0xAB);  // the block is intact (ASan would report a bad free otherwise)
}

TEST(PictureMEMTest, RowRuleAndPixelLayout) {
  TPictureMEM pic;
  Make(pic, 3, 4, false);
  EXPECT_EQ(pic.GetRow(0), pic.GetPixels());
  EXPECT_EQ(pic.GetRow(3), pic.GetPixels() + 3 * 9);
  EXPECT_EQ(pic.GetRow(4), nullptr);
  EXPECT_EQ(pic.GetRow(-1), nullptr);

  // A renderer that takes bottom-up BGR pictures: new pictures adopt its layout.
  TFixedLayout layout(0, 1);
  SetPixelLayoutSource(&layout);
  TPictureMEM flipped;
  Make(flipped, 3, 4, false);
  SetPixelLayoutSource(nullptr);
  EXPECT_EQ(flipped.IsRGBOrder(), 0);
  EXPECT_EQ(flipped.IsBottomUp(), 1);
  EXPECT_EQ(flipped.GetRow(0), flipped.GetPixels() + 3 * 9);
  EXPECT_EQ(flipped.GetRow(3), flipped.GetPixels());
  uint8_t* p = flipped.WritePixel(flipped.GetRow(0), 10, 20, 30, 40);
  EXPECT_EQ(p, flipped.GetRow(0) + 3);
  EXPECT_EQ(flipped.GetRow(0)[0], 30);  // blue first
  EXPECT_EQ(flipped.GetRow(0)[2], 10);
  EXPECT_EQ(flipped.GetPixel(TPoint{0, 0}, 1.0f), 0x1E140Au);
}

TEST(PictureMEMTest, WriteAndReadPixel) {
  TPictureMEM rgba;
  Make(rgba, 2, 1, true);
  uint8_t* next = rgba.WritePixel(rgba.GetPixels(), 1, 2, 3, 4);
  EXPECT_EQ(next, rgba.GetPixels() + 4);
  EXPECT_EQ(std::memcmp(rgba.GetPixels(), "\x01\x02\x03\x04", 4), 0);
  EXPECT_EQ(rgba.WritePixel(nullptr, 1, 2, 3, 4), nullptr);
  uint8_t r = 0, g = 0, b = 0, a = 0;
  EXPECT_EQ(rgba.ReadPixel(rgba.GetPixels(), r, g, b, a), rgba.GetPixels() + 4);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 2);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(a, 4);

  TPictureMEM rgb;
  Make(rgb, 2, 1, false);
  EXPECT_EQ(rgb.WritePixel(rgb.GetPixels(), 5, 6, 7, 8), rgb.GetPixels() + 3);
  a = 99;
  rgb.ReadPixel(rgb.GetPixels(), r, g, b, a);
  EXPECT_EQ(r, 5);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(a, 99);  // no alpha byte: the out-value is left alone
}

TEST(PictureMEMTest, GetPixelWithFactor) {
  TPictureMEM pic;
  Make(pic, 4, 3, false);
  // The pixel at (2, 1): red 0xC8 = 200, green 0x64 = 100, blue 0x33 = 51.
  Fill(pic, [](int32_t x, int32_t y) { return (x == 2 && y == 1) ? 0x3364C8u : 0x010203u; });
  struct Case {
    float factor;
    uint32_t expected;
  } cases[] = {
      {0.5f, 0x193264u},  // 100, 50, 25 (25.5 truncated)
      {1.0f, 0x3364C8u},
      {2.5f, 0x3364C8u},
      {0.0f, 0x000000u},
      {-1.0f, 0x000000u},
  };
  for (const Case& c : cases) EXPECT_EQ(pic.GetPixel(TPoint{2, 1}, c.factor), c.expected) << c.factor;
  EXPECT_EQ(pic.GetPixel(TPoint{4, 1}, 1.0f), 0u);
  EXPECT_EQ(pic.GetPixel(TPoint{0, -1}, 1.0f), 0u);
  TPictureMEM empty;
  EXPECT_EQ(empty.GetPixel(TPoint{0, 0}, 1.0f), 0u);
}

TEST(PictureMEMTest, GetAlphaAtCountsFromTheStartOfMemory) {
  TPictureMEM pic;
  pic.SetPath("a.png");
  pic.SetSize(2, 2);
  auto* bytes = new uint8_t[16]{0, 0, 0, 10, 0, 0, 0, 11, 0, 0, 0, 12, 0, 0, 0, 13};
  pic.SetPixels(bytes, 2, 2, true, 1, 1);  // bottom-up, yet GetAlphaAt reads memory rows
  EXPECT_EQ(pic.GetAlphaAt(TPoint{1, 0}), 11);
  EXPECT_EQ(pic.GetAlphaAt(TPoint{0, 1}), 12);
  EXPECT_EQ(pic.GetAlphaAt(TPoint{2, 0}), 0);
  EXPECT_EQ(Rgba(pic, 0, 0) >> 24, 12u);  // the row rule puts memory row 1 first

  TPictureMEM rgb;
  Make(rgb, 2, 2, false);
  EXPECT_EQ(rgb.GetAlphaAt(TPoint{0, 0}), 0);
}

TEST(PictureMEMTest, SetPixelsAdoptsTheBuffer) {
  TPictureMEM pic;
  pic.SetTransparency(eTransparencyColorKey, 0x00FF00);
  Make(pic, 8, 8, true);  // owned memory, replaced (and freed) below
  auto* bytes = new uint8_t[5 * 2 * 3]();
  pic.SetPixels(bytes, 5, 2, false, 0, 1);
  EXPECT_EQ(pic.GetWidth(), 5);
  EXPECT_EQ(pic.GetHeight(), 2);
  EXPECT_EQ(pic.GetBufferWidth(), 5);
  EXPECT_EQ(pic.GetBytesPerPixel(), 3);
  EXPECT_EQ(pic.GetPitch(), 15);
  EXPECT_EQ(pic.GetTransparency(), eTransparencyNone);
  EXPECT_EQ(pic.GetTransparencyColor(), 0x00FF00u);  // the key colour stays
  EXPECT_EQ(pic.IsRGBOrder(), 0);
  EXPECT_EQ(pic.IsBottomUp(), 1);
  EXPECT_EQ(pic.GetPixels(), bytes);
  auto* more = new uint8_t[4]();
  pic.SetPixels(more, 1, 1, true, 1, 0);
  EXPECT_EQ(pic.GetTransparency(), eTransparencyAlpha);
  EXPECT_EQ(pic.GetPitch(), 4);
  // Both buffers are owned: the first was freed on replacement, the second goes with the picture.
}

TEST(PictureMEMTest, HitMaskOfFiveByFive) {
  TPictureMEM pic;
  Make(pic, 5, 5, true);
  // Opaque everywhere except the pixel (4, 4), which the second mask row samples at column 4.
  Fill(pic, [](int32_t x, int32_t y) { return (x == 4 && y == 4) ? 0x10FFFFFFu : 0xFF000000u; });
  uint8_t* mask = nullptr;
  int32_t rowBytes = 0;
  ASSERT_TRUE(pic.BuildHitMask(0, eTransparencyAlpha, mask, rowBytes));
  std::unique_ptr<uint8_t[]> owned(mask);
  EXPECT_EQ(rowBytes, 1);
  EXPECT_EQ(mask[0], 0x00);
  EXPECT_EQ(mask[1], 0x02);  // block column 1 of mask row 1
}

TEST(PictureMEMTest, HitMaskSamplesBlockCornersInBothModes) {
  TPictureMEM pic;
  Make(pic, 40, 9, true);  // 10 block columns -> 2 bytes a row, 3 mask rows
  // Column 4k is transparent for k = 0, 3 and 9; row 8 (mask row 2) entirely.
  Fill(pic, [](int32_t x, int32_t y) {
    const bool clear = y == 8 || x == 0 || x == 12 || x == 36;
    return clear ? 0x00FF00FFu : 0xFF123456u;
  });
  uint8_t* mask = nullptr;
  int32_t rowBytes = 0;
  ASSERT_TRUE(pic.BuildHitMask(0, eTransparencyAlpha, mask, rowBytes));
  std::unique_ptr<uint8_t[]> ownedAlpha(mask);
  ASSERT_EQ(rowBytes, 2);
  EXPECT_EQ(mask[0], 0x09);  // bits 0 and 3
  EXPECT_EQ(mask[1], 0x02);  // bit 9 -> byte 1, bit 1; bits beyond block 9 stay 0
  EXPECT_EQ(mask[4], 0xFF);
  EXPECT_EQ(mask[5], 0x03);

  // Colour key: the key is compared on red, green and blue (0x00BBGGRR), alpha plays no part.
  ASSERT_TRUE(pic.BuildHitMask(0xFF00FF, eTransparencyColorKey, mask, rowBytes));
  std::unique_ptr<uint8_t[]> ownedKey(mask);
  EXPECT_EQ(mask[0], 0x09);
  EXPECT_EQ(mask[2], 0x09);

  // Mode none: nothing is transparent.
  ASSERT_TRUE(pic.BuildHitMask(0xFF00FF, eTransparencyNone, mask, rowBytes));
  std::unique_ptr<uint8_t[]> ownedNone(mask);
  EXPECT_EQ(mask[0], 0);
  EXPECT_EQ(mask[5], 0);

  // Alpha mode without an alpha channel, and no pixels: no mask.
  TPictureMEM rgb;
  Make(rgb, 8, 8, false);
  EXPECT_FALSE(rgb.BuildHitMask(0, eTransparencyAlpha, mask, rowBytes));
  EXPECT_EQ(mask, nullptr);
  TPictureMEM none;
  EXPECT_FALSE(none.BuildHitMask(0, eTransparencyColorKey, mask, rowBytes));
}

TEST(PictureMEMTest, ResizeImageScalesWithTheSourceLayout) {
  TPictureMEM src;
  src.SetTransparency(eTransparencyAlpha, 0);
  Make(src, 16, 8, true);
  Fill(src, [](int32_t, int32_t) { return 0xC0336699u; });
  TPictureMEM dst;
  ASSERT_TRUE(dst.ResizeImage(src, TPoint{33, 5}, 0));
  EXPECT_EQ(dst.GetWidth(), 33);
  EXPECT_EQ(dst.GetHeight(), 5);
  EXPECT_EQ(dst.GetBytesPerPixel(), 4);
  EXPECT_EQ(dst.GetPitch(), 132);
  EXPECT_EQ(dst.GetTransparency(), eTransparencyAlpha);
  EXPECT_EQ(dst.GetFlags() & TSprite::kFlagAlpha, TSprite::kFlagAlpha);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 33; ++x) {
      const uint32_t c = Rgba(dst, x, y);
      EXPECT_NEAR(static_cast<int>(c & 0xFF), 0x99, 1);
      EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 0x66, 1);
      EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 0x33, 1);
      EXPECT_NEAR(static_cast<int>(c >> 24), 0xC0, 1);
    }

  // A three-byte picture, top half black and bottom half white, halved: rows stay in memory order.
  TPictureMEM rgb;
  Make(rgb, 8, 8, false);
  Fill(rgb, [](int32_t, int32_t y) { return y < 4 ? 0x000000u : 0xFFFFFFu; });
  TPictureMEM half;
  ASSERT_TRUE(half.ResizeImage(rgb, TPoint{4, 4}, 1));
  EXPECT_EQ(half.GetBytesPerPixel(), 3);
  EXPECT_EQ(half.GetFlags() & TSprite::kFlagAlpha, 0);
  EXPECT_EQ(half.IsBottomUp(), 1);
  // Memory row 0 is dark; with the bottom-up flag set it is the picture's last row.
  EXPECT_LT(half.GetPixels()[0], 40);
  EXPECT_LT(Rgba(half, 0, 3) & 0xFF, 40u);
  EXPECT_GT(Rgba(half, 0, 0) & 0xFF, 215u);
}

TEST(PictureMEMTest, ResizeImageFailures) {
  TLogCapture cap;
  TPictureMEM none;
  none.SetSize(10, 10);  // a size but no pixels
  TPictureMEM dst;
  EXPECT_FALSE(dst.ResizeImage(none, TPoint{5, 5}, 0));

  TPictureMEM src;
  Make(src, 4, 4, true);
  EXPECT_FALSE(dst.ResizeImage(src, TPoint{0, 0}, 0));
  EXPECT_TRUE(cap.Contains(kLogError, "Cannot initialize the conversion context"));
  EXPECT_FALSE(dst.ResizeImage(src, TPoint{100001, 2}, 0));
  EXPECT_TRUE(cap.Contains(kLogWarning, "is invalid"));
}

TEST(PictureMEMTest, MirrorHorizontally) {
  TPictureMEM pic;
  Make(pic, 3, 2, false);
  Fill(pic, [](int32_t x, int32_t y) { return static_cast<uint32_t>(10 * y + x + 1); });
  pic.MirrorHorizontally();
  EXPECT_EQ(Rgba(pic, 0, 0), 3u);
  EXPECT_EQ(Rgba(pic, 1, 0), 2u);
  EXPECT_EQ(Rgba(pic, 2, 0), 1u);
  EXPECT_EQ(Rgba(pic, 0, 1), 13u);
}

TEST(PictureMEMTest, CopyRectClipsAndConverts) {
  TPictureMEM src;
  src.SetTransparency(eTransparencyAlpha, 0);
  Make(src, 4, 4, true);
  Fill(src, [](int32_t x, int32_t y) { return 0x80000000u | static_cast<uint32_t>(16 * y + x); });

  // Same layout: rows are copied; a negative origin is cut off; the edge of either picture clips.
  TPictureMEM dst;
  Make(dst, 3, 3, true);
  Fill(dst, [](int32_t, int32_t) { return 0xEEEEEEEEu; });
  dst.CopyRect(src, TRect{-1, 1, 3, 10}, TPoint{1, 0});
  EXPECT_EQ(Rgba(dst, 0, 0), 0xEEEEEEEEu);
  EXPECT_EQ(Rgba(dst, 1, 0), 0x80000000u | 16u);  // source (0, 1)
  EXPECT_EQ(Rgba(dst, 2, 0), 0x80000000u | 17u);
  EXPECT_EQ(Rgba(dst, 2, 2), 0x80000000u | 49u);  // source (1, 3)

  // (0,0,0,0) and (-1,-1,0,0) mean the whole source; a three-byte BGR target converts.
  TFixedLayout bgr(0, 0);
  SetPixelLayoutSource(&bgr);
  TPictureMEM other;
  Make(other, 4, 4, false);
  SetPixelLayoutSource(nullptr);
  other.CopyRect(src, TRect{-1, -1, 0, 0}, TPoint{0, 0});
  EXPECT_EQ(other.GetPixel(TPoint{3, 2}, 1.0f), 35u);
  EXPECT_EQ(other.GetRow(2)[3 * 3 + 2], 35);  // red stored last

  // A colour-key target: the key colour becomes alpha 0, every other pixel 255.
  TPictureMEM keyed;
  keyed.SetColorKey(0x000012);  // the source pixel (2, 1): red 18
  Make(keyed, 4, 4, true);
  keyed.CopyRect(src, TRect{0, 0, 0, 0}, TPoint{0, 0});
  EXPECT_EQ(Rgba(keyed, 2, 1) >> 24, 0u);  // 16 + 2 = 0x12
  EXPECT_EQ(Rgba(keyed, 1, 1) >> 24, 255u);

  // A three-byte source into four bytes: alpha 255.
  TPictureMEM four;
  Make(four, 4, 4, true);
  four.CopyRect(other, TRect{}, TPoint{0, 0});
  EXPECT_EQ(Rgba(four, 3, 2), 0xFF000000u | 35u);

  // Nothing happens without pixels or outside.
  TPictureMEM empty;
  empty.CopyRect(src, TRect{}, TPoint{0, 0});
  dst.CopyRect(src, TRect{}, TPoint{5, 5});
  dst.CopyRect(src, TRect{}, TPoint{-10, 0});
}

TEST(PictureMEMTest, CreateCopyAndCreateFilled) {
  TPictureMEM src;
  src.SetTransparency(eTransparencyAlpha, 0);
  Make(src, 4, 4, true);
  Fill(src, [](int32_t x, int32_t y) { return 0xFF000000u | static_cast<uint32_t>(16 * y + x); });

  TPictureMEM copy;
  copy.SetTransparency(eTransparencyColorKey, 0x000021);
  copy.SetSize(2, 2);
  ASSERT_TRUE(copy.CreateCopy(src, TRect{1, 2, 2, 2}));
  EXPECT_EQ(copy.GetBytesPerPixel(), 4);
  EXPECT_EQ(copy.GetFlags() & TSprite::kFlagAlpha, TSprite::kFlagAlpha);
  EXPECT_EQ(Rgba(copy, 0, 0), 0x21u);  // the key colour: alpha 0
  EXPECT_EQ(Rgba(copy, 1, 1), 0xFF000032u);

  TPictureMEM filled;
  ASSERT_TRUE(filled.CreateFilled(src, TRect{0, 0, 2, 1}, TPoint{3, 2}, TPoint{1, 1}, 0x0A0B0C));
  EXPECT_EQ(filled.GetWidth(), 3);
  EXPECT_EQ(filled.GetBytesPerPixel(), 3);  // the source's alpha bit is not set, nor is it colour-keyed
  EXPECT_EQ(Rgba(filled, 0, 0), 0x0A0B0Cu);
  EXPECT_EQ(Rgba(filled, 1, 1), 0u);  // source (0, 0)
  EXPECT_EQ(Rgba(filled, 2, 1), 1u);
}

TEST(PictureMEMTest, CopiesTakeTheSpriteNotThePixels) {
  TPictureMEM a;
  Make(a, 4, 4, true, "x/y.png");
  TPictureMEM b(a);
  EXPECT_EQ(b.GetPixels(), nullptr);
  EXPECT_STREQ(b.GetPath().c_str(), "x/y.png");
  TPictureMEM c;
  Make(c, 2, 2, false);
  c = a;
  EXPECT_NE(c.GetPixels(), a.GetPixels());
  EXPECT_EQ(c.GetWidth(), 2);  // assignment keeps the size
}

TEST(PictureMEMTest, CubicBSplineWeight) {
  struct {
    double x, expected;
  } cases[] = {{0.0, 2.0 / 3.0}, {1.0, 1.0 / 6.0}, {-1.0, 1.0 / 6.0}, {2.0, 0.0}, {-2.0, 0.0}, {0.5, 2.875 / 6.0}};
  for (auto c : cases) EXPECT_NEAR(CubicBSplineWeight(c.x), c.expected, 1e-12) << c.x;
}
