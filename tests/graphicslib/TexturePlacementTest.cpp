// Placement of pictures in texture pages: trimming, cutting into parts, exact-size textures, the
// shared-page fallback, release and slot reuse, the page report; the border trim helpers.
#include <gtest/gtest.h>

#include <vector>

#include "baselib/Log.h"
#include "tests/graphicslib/FakeRenderer.h"

namespace {

// w x h RGBA pixels, each pixel different (opaque), so that no uniform row or column exists.
std::vector<uint8_t> Noise(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 7 + y);
      p[1] = static_cast<uint8_t>(x + y * 13);
      p[2] = static_cast<uint8_t>(x ^ y);
      p[3] = 255;
    }
  return px;
}

// The low byte of rgba goes to p[0] and the top byte to p[3], the alpha channel that the
// transparent-border trimming reads.
void SetPixel(std::vector<uint8_t>& px, int w, int x, int y, uint32_t rgba) {
  uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
  p[0] = rgba & 0xFF;
  p[1] = (rgba >> 8) & 0xFF;
  p[2] = (rgba >> 16) & 0xFF;
  p[3] = rgba >> 24;
}

class TexturePlacementTest : public ::testing::Test {
 protected:
  // The page size is set globally, and some tests raise it to 4096 or lower it to 64. Resetting it
  // on both sides keeps each test starting from 2048.
  void SetUp() override { SetTexturePageSize(2048); }
  void TearDown() override { SetTexturePageSize(2048); }
  TFakeRenderer g;
};

}  // namespace

// The 100 x 50 picture yields a part and a texture of 101 x 51, one column and one row more, and a
// packer reservation one more again. The size counts four bytes per texel of the 101 x 51 texture.
TEST_F(TexturePlacementTest, OpaquePictureIsOnePartWithASpacingColumnAndRow) {
  const auto px = Noise(100, 50);
  TTextureSprite s;
  ASSERT_TRUE(g.FindSprite(100, 50, 4, s, false, px.data()));
  ASSERT_EQ(s.GetParts().size(), 1u);
  const TTexturePart& p = s.GetParts()[0];
  EXPECT_EQ(p.srcX0, 0);
  EXPECT_EQ(p.srcY0, 0);
  EXPECT_EQ(p.srcX1, 101);
  EXPECT_EQ(p.srcY1, 51);
  EXPECT_EQ(p.pageX0, 0);
  EXPECT_EQ(p.pageY0, 0);
  EXPECT_EQ(p.pageX1, 101);
  EXPECT_EQ(p.pageY1, 51);
  EXPECT_EQ(p.seams, 0);
  const TTexturePage* page = GetTexturePageList()[static_cast<size_t>(p.pageIndex)];
  ASSERT_NE(page->texture, nullptr);
  EXPECT_EQ(page->texture->width, 101);
  EXPECT_EQ(page->texture->height, 51);
  // The reservation includes the spacing column and row: the packer has used 102 x 52.
  ASSERT_EQ(page->packer.GetUsedRects().size(), 1u);
  EXPECT_EQ(page->packer.GetUsedRects()[0].width, 102);
  EXPECT_EQ(page->packer.GetUsedRects()[0].height, 52);
  EXPECT_EQ(s.GetSize(), 101 * 51 * 4);
  for (const TTexturePart& part : s.GetParts()) g.FreeTexturePart(part);
}

// With 4096-wide pages the 5001-column source is cut into parts. The second part starts at 4093,
// two columns before the first ends, so the parts overlap. Its texture is 5001 − 4093 = 908 wide.
TEST_F(TexturePlacementTest, WidePictureIsCutIntoTwoPartsWithSeams) {
  SetTexturePageSize(4096);
  const auto px = Noise(5000, 100);
  TTextureSprite s;
  ASSERT_TRUE(g.FindSprite(5000, 100, 4, s, false, px.data()));
  ASSERT_EQ(s.GetParts().size(), 2u);
  const TTexturePart& a = s.GetParts()[0];
  const TTexturePart& b = s.GetParts()[1];
  EXPECT_EQ((std::vector<int>{a.srcX0, a.srcY0, a.srcX1, a.srcY1}), (std::vector<int>{0, 0, 4095, 101}));
  EXPECT_EQ(a.seams, kSeamRight);
  EXPECT_EQ((std::vector<int>{b.srcX0, b.srcY0, b.srcX1, b.srcY1}), (std::vector<int>{4093, 0, 5001, 101}));
  EXPECT_EQ(b.seams, kSeamLeft);
  const TTexturePage* pa = GetTexturePageList()[static_cast<size_t>(a.pageIndex)];
  const TTexturePage* pb = GetTexturePageList()[static_cast<size_t>(b.pageIndex)];
  EXPECT_EQ(pa->texture->width, 4095);
  EXPECT_EQ(pa->texture->height, 101);
  EXPECT_EQ(pb->texture->width, 908);
  EXPECT_EQ(pb->texture->height, 101);
  // The drawn columns: the first part loses its last column (right seam), the second its first.
  EXPECT_EQ(a.srcX1 - 1 - 1, 4093);
  EXPECT_EQ(b.srcX0 + 1, 4094);
  // Passing a sprite with no parts must not touch any texture. The live count then returning to
  // zero shows that freeing the two parts released everything FindSprite created.
  g.ReleaseTextureSprite(new TTextureSprite);  // an empty sprite releases nothing
  for (const TTexturePart& part : s.GetParts()) g.FreeTexturePart(part);
  EXPECT_EQ(g.live, 0);
}

// The top 10 rows and left 5 columns share one opaque colour. They are dropped from the part and
// recorded as trims plus that colour, so the part's source starts at (5, 10).
TEST_F(TexturePlacementTest, UniformCornerIsTrimmedAndItsColourRecorded) {
  auto px = Noise(60, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      if (y < 10 || x < 5) SetPixel(px, 60, x, y, 0xFF336699);
  TTextureSprite s;
  ASSERT_TRUE(g.FindSprite(60, 40, 4, s, false, px.data()));
  EXPECT_EQ(s.GetTopTrim(), 10);
  EXPECT_EQ(s.GetLeftTrim(), 5);
  EXPECT_EQ(s.GetCornerColour(), 0xFF336699u);
  ASSERT_FALSE(s.GetParts().empty());
  EXPECT_EQ(s.GetParts()[0].srcX0, 5);
  EXPECT_EQ(s.GetParts()[0].srcY0, 10);
  for (const TTexturePart& part : s.GetParts()) g.FreeTexturePart(part);
}

// The opaque block covers x 3..39 and y 4..19, which is 37 x 16. The transparent margin is cut but
// not recorded as a trim, and the part ends one past the block on each axis, as in the opaque
// case.
TEST_F(TexturePlacementTest, TransparentBorderIsCutOnEverySide) {
  std::vector<uint8_t> px(static_cast<size_t>(50) * 30 * 4, 0);
  for (int y = 4; y < 20; ++y)
    for (int x = 3; x < 40; ++x) SetPixel(px, 50, x, y, 0xFF00FF00u + static_cast<uint32_t>(x));
  TTextureSprite s;
  ASSERT_TRUE(g.FindSprite(50, 30, 4, s, false, px.data()));
  EXPECT_EQ(s.GetTopTrim(), 0);  // no corner colour for a transparent border
  EXPECT_EQ(s.GetLeftTrim(), 0);
  ASSERT_EQ(s.GetParts().size(), 1u);
  const TTexturePart& p = s.GetParts()[0];
  EXPECT_EQ(p.srcX0, 3);
  EXPECT_EQ(p.srcY0, 4);
  EXPECT_EQ(p.srcX1, 3 + 37 + 1);
  EXPECT_EQ(p.srcY1, 4 + 16 + 1);
  for (const TTexturePart& part : s.GetParts()) g.FreeTexturePart(part);

  // Untrimmed keeps the picture whole.
  TTextureSprite whole;
  // With the untrimmed flag the part spans the whole 50-wide picture plus the extra column: 0 to
  // 51.
  ASSERT_TRUE(g.FindSprite(50, 30, 4, whole, true, px.data()));
  ASSERT_EQ(whole.GetParts().size(), 1u);
  EXPECT_EQ(whole.GetParts()[0].srcX0, 0);
  EXPECT_EQ(whole.GetParts()[0].srcX1, 51);
  for (const TTexturePart& part : whole.GetParts()) g.FreeTexturePart(part);
}

// Both edges are cut in every case. The "all transparent" case leaves top at the full height 6
// with height 0, while left and width stay 0 and 8.
TEST_F(TexturePlacementTest, BorderTrimCases) {
  struct Case {
    const char* name;
    int w, h;
    std::vector<TRect> opaque;  // opaque areas
    int left, top, width, height;
  };
  const std::vector<Case> cases = {
      {"all transparent", 8, 6, {}, 0, 6, 8, 0},
      {"opaque corner: only bottom and right cut", 8, 6, {{0, 0, 3, 2}}, 0, 0, 3, 2},
      {"one transparent column on the left", 8, 6, {{1, 0, 7, 4}}, 1, 0, 7, 4},
      {"centre block", 10, 10, {{2, 3, 4, 5}}, 2, 3, 4, 5},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> px(static_cast<size_t>(c.w) * c.h * 4, 0);
    for (const TRect& r : c.opaque)
      for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) SetPixel(px, c.w, x, y, 0xFF0000FFu);
    // Starting l and t at −1 shows the helper overwrites them instead of adding to them.
    int32_t l = -1, t = -1, w = c.w, h = c.h;
    TrimTransparentBorder(l, t, w, h, px.data());
    EXPECT_EQ(l, c.left) << c.name;
    EXPECT_EQ(t, c.top) << c.name;
    EXPECT_EQ(w, c.width) << c.name;
    EXPECT_EQ(h, c.height) << c.name;
  }
  // Inside an area of a larger picture, offsets are relative to the area.
  std::vector<uint8_t> big(static_cast<size_t>(20) * 20 * 4, 0);
  SetPixel(big, 20, 12, 7, 0xFFFFFFFFu);
  int32_t l = 0, t = 0, w = 8, h = 8;
  // The one opaque pixel at (12, 7) yields offsets 2, 2 and a 1 x 1 size, all measured within the
  // 8 x 8 area.
  TrimTransparentBorderInArea(l, t, w, h, 20, 5, 10, big.data());
  EXPECT_EQ(l, 2);
  EXPECT_EQ(t, 2);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
}

// Placement still succeeds with nothing to place, and the fake renderer creates no texture.
TEST_F(TexturePlacementTest, FullyTransparentPictureHasNoParts) {
  std::vector<uint8_t> px(static_cast<size_t>(16) * 16 * 4, 0);
  TTextureSprite s;
  EXPECT_TRUE(g.FindSprite(16, 16, 4, s, false, px.data()));
  EXPECT_TRUE(s.GetParts().empty());
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_EQ(g.created, 0);
}

// Releasing the first sprite drops its page's texture but keeps the page entry. The third
// placement then reuses that index instead of appending a page.
TEST_F(TexturePlacementTest, ReleaseFreesTheSlotAndTheNextPlacementReusesIt) {
  const auto px = Noise(20, 20);
  auto* first = new TTextureSprite;
  ASSERT_TRUE(g.FindSprite(20, 20, 4, *first, false, px.data()));
  auto* second = new TTextureSprite;
  ASSERT_TRUE(g.FindSprite(20, 20, 4, *second, false, px.data()));
  const int firstIndex = first->GetParts()[0].pageIndex;
  const size_t pages = GetTexturePageList().size();
  g.ReleaseSprite(first);
  EXPECT_EQ(GetTexturePageList()[static_cast<size_t>(firstIndex)]->texture, nullptr);
  TTextureSprite third;
  ASSERT_TRUE(g.FindSprite(20, 20, 4, third, false, px.data()));
  EXPECT_EQ(third.GetParts()[0].pageIndex, firstIndex);
  EXPECT_EQ(GetTexturePageList().size(), pages);
  for (const TTexturePart& part : third.GetParts()) g.FreeTexturePart(part);
  g.ReleaseSprite(second);
  EXPECT_EQ(g.live, 0);
}

// 64-wide pages force the 150-wide picture into several parts. When a later texture fails, the
// parts already placed must be freed too, leaving the sprite empty, its size 0 and the live count
// 0.
TEST_F(TexturePlacementTest, SharedFallbackAndFailedPlacementFreeEverything) {
  SetTexturePageSize(64);
  const auto px = Noise(150, 20);
  // Own textures fail from the second on; the shared fallback cannot create a page either.
  g.failTexturesFrom = 1;
  TTextureSprite s;
  EXPECT_FALSE(g.FindSprite(150, 20, 4, s, false, px.data()));
  EXPECT_TRUE(s.GetParts().empty());
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_EQ(g.live, 0);

  // With the exact-size switch off parts share page-size pages.
  g.failTexturesFrom = -1;
  // Without exact-size textures, both 10 x 10 pictures go into one 64-wide page at different
  // positions.
  g.SetExactSizeTextures(false);
  const auto small = Noise(10, 10);
  TTextureSprite a, b;
  ASSERT_TRUE(g.FindSprite(10, 10, 4, a, false, small.data()));
  ASSERT_TRUE(g.FindSprite(10, 10, 4, b, false, small.data()));
  EXPECT_EQ(a.GetParts()[0].pageIndex, b.GetParts()[0].pageIndex);
  EXPECT_TRUE(a.GetParts()[0].pageX0 != b.GetParts()[0].pageX0 || a.GetParts()[0].pageY0 != b.GetParts()[0].pageY0);
  const TTexturePage* page = GetTexturePageList()[static_cast<size_t>(a.GetParts()[0].pageIndex)];
  EXPECT_EQ(page->texture->width, 64);
  {
    TLogCapture log(kLogWarning);
    // With the preallocated flag set and no free page available, placement still succeeds but logs
    // the warning.
    g.SetPreallocatedFlag(true);
    const auto tall = Noise(150, 60);
    TTextureSprite big;
    ASSERT_TRUE(g.FindSprite(150, 60, 4, big, false, tall.data()));
    EXPECT_TRUE(log.Contains(kLogWarning, "Preallocated textures are used but no free texture was found."));
    for (const TTexturePart& part : big.GetParts()) g.FreeTexturePart(part);
  }
  for (const TTexturePart& part : a.GetParts()) g.FreeTexturePart(part);
  for (const TTexturePart& part : b.GetParts()) g.FreeTexturePart(part);
  // Restores the default so the fake renderer's later placements use exact-size textures again.
  g.SetExactSizeTextures(true);
}

// A count of 0 leaves the renderer not preallocated. Two pages of 2048 × 2048 × 4 bytes need 2 ×
// 16384 = 32768 KB, with nothing placed yet.
TEST_F(TexturePlacementTest, PreallocatedPagesAndTheTextureReport) {
  std::vector<std::wstring> lines;
  g.PreallocateTextures(0);
  EXPECT_FALSE(g.IsPreallocated());
  g.PreallocateTextures(2);
  EXPECT_TRUE(g.IsPreallocated());
  g.GetTextureInfo(lines);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], L"Total Number Of Used Textures: 2 (Unused: 0)");
  EXPECT_EQ(lines[1], L"Total Needed Texture Size: 32768 KB");
  EXPECT_EQ(lines[2], L"Total Used Texture Size: 0 KB");
  EXPECT_EQ(lines[3], L"Average Fill Ratio: 0 %");
  EXPECT_EQ(lines[4], L"");
  // Exact-size parts never land in preallocated pages.
  const auto px = Noise(8, 8);
  TTextureSprite s;
  ASSERT_TRUE(g.FindSprite(8, 8, 4, s, false, px.data()));
  // Index 2 lies past the two preallocated pages (0 and 1), so the exact-size part got a page of
  // its own.
  EXPECT_EQ(s.GetParts()[0].pageIndex, 2);
  for (const TTexturePart& part : s.GetParts()) g.FreeTexturePart(part);
}

TEST_F(TexturePlacementTest, ReservedPartForPixelsThatComeLater) {
  // A reserved part for pixels supplied later ends exactly at 32 x 16, without the extra column
  // and row that FindSprite adds.
  const TTexturePart& p = g.FindSpritePart(32, 16, 4, true);
  EXPECT_GE(p.pageIndex, 0);
  EXPECT_EQ(p.srcX1, 32);
  EXPECT_EQ(p.srcY1, 16);
  const TTexturePage* page = GetTexturePageList()[static_cast<size_t>(p.pageIndex)];
  EXPECT_EQ(page->texture->width, 32);
  const TTexturePart copy = p;
  g.FreeTexturePart(copy);
  EXPECT_EQ(g.live, 0);
  // 0 makes the very first texture creation fail, and the failed reservation returns a part with
  // page index −1.
  g.failTexturesFrom = 0;
  EXPECT_EQ(g.FindSpritePart(8, 8, 4, true).pageIndex, -1);
}
