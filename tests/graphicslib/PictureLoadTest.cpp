// The loading side of pictures on a renderer without GL: the sprite cache by cache key, failed
// files tried once, release by use count, placement rectangles for the paint control, the click
// mask of mirrored pictures and reserved render textures.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "graphicslib/PaintControl.h"
#include "graphicslib/PictureIO.h"
#include "tests/graphicslib/FakeRenderer.h"
#include "tests/support/TestUtil.h"

namespace {

// A w x h PNG; columns from transparentFrom on have alpha 0.
std::string WritePng(const TTempDir& dir, const std::string& name, int w, int h, int transparentFrom = 1 << 30) {
  TPictureIO p;
  p.SetSize(w, h);
  EXPECT_TRUE(p.InitMemory(true));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = p.GetRow(y);
    for (int x = 0; x < w; ++x) {
      row[4 * x] = static_cast<uint8_t>(x * 3);
      row[4 * x + 1] = static_cast<uint8_t>(y * 5);
      row[4 * x + 2] = static_cast<uint8_t>(x ^ y);
      row[4 * x + 3] = x >= transparentFrom ? 0 : 255;
    }
  }
  p.SetHasAlpha(true);
  const std::string path = dir.File(name);
  EXPECT_TRUE(p.WriteFile(path, false));
  return path;
}

TSprite SpriteOf(const std::string& path, int mode = eTransparencyAlpha) {
  TSprite s;
  s.SetPath(TUtf8String(path.c_str()));
  s.SetTransparency(mode, 0);
  return s;
}

class PictureLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_control.ResetArea(1280, 720);
    m_control.MakeCurrent();
  }
  TFakeRenderer g;
  TPaintControl m_control;
  TTempDir dir;
};

}  // namespace

TEST_F(PictureLoadTest, ASecondPictureOfTheSameFileTakesTheCachedTexture) {
  const std::string path = WritePng(dir, "a.png", 32, 16);
  TPictureIO first(SpriteOf(path), false);
  ASSERT_TRUE(first.EnsureLoaded(false));
  EXPECT_EQ(first.GetPixels(), nullptr);  // dropped after the upload
  EXPECT_EQ(g.uploads, 1);
  std::filesystem::remove(path);  // the second picture must not need the file
  TPictureIO second(SpriteOf(path), false);
  ASSERT_TRUE(second.EnsureLoaded(false));
  EXPECT_EQ(second.GetTextureSprite(), first.GetTextureSprite());
  EXPECT_EQ(second.GetWidth(), 32);
  EXPECT_EQ(g.uploads, 1);
  // A different mode is another key: not shared.
  TPictureIO keyed(SpriteOf(path, eTransparencyColorKey), false);
  EXPECT_FALSE(keyed.EnsureLoaded(false));
  // The texture lives while a picture or the cache holds it.
  TTextureSprite* s = first.GetTextureSprite();
  EXPECT_EQ(s->GetUseCount(), 3);
  second.Release();
  first.Clear();
  EXPECT_EQ(s->GetUseCount(), 1);
  EXPECT_EQ(first.GetPreloadState(), ePreloadIdle);
  g.ClearSpriteCache();
  EXPECT_EQ(g.live, 0);
}

TEST_F(PictureLoadTest, AFailedFileIsTriedOnceUntilCleared) {
  const std::string path = dir.File("late.png");
  TPictureIO p(SpriteOf(path), false);
  p.SetPosition(TPoint{5, 6}, 0);
  EXPECT_FALSE(p.EnsureLoaded(false));
  EXPECT_TRUE(p.IsFailed());
  WritePng(dir, "late.png", 8, 8);
  EXPECT_FALSE(p.EnsureLoaded(false));  // not tried again
  p.Draw(1.0f, 0xFFFFFFFF);
  EXPECT_EQ(g.draws, 0);
  EXPECT_EQ(p.GetDrawRect().width, 0);  // drawing nothing leaves the last rectangle alone
  p.Clear();
  EXPECT_TRUE(p.EnsureLoaded(false));
  p.Draw(1.0f, 0xFFFFFFFF);
  EXPECT_EQ(g.draws, 1);
  EXPECT_EQ(p.GetDrawRect().x, 5);
  EXPECT_EQ(p.GetDrawRect().width, 8);
  // A new sprite value clears the failed state too.
  TPictureIO q(SpriteOf(dir.File("missing.png")), false);
  EXPECT_FALSE(q.EnsureLoaded(false));
  q = SpriteOf(path);
  EXPECT_TRUE(q.EnsureLoaded(false));
}

TEST_F(PictureLoadTest, DrawRectanglesFollowScrollFactorAndScale) {
  const std::string path = WritePng(dir, "r.png", 200, 100);
  TPictureIO p(SpriteOf(path), false);
  ASSERT_TRUE(p.EnsureLoaded(false));
  m_control.SetScrollPosition(TPoint{300, 40});
  p.SetPosition(TPoint{10, 20}, 50.0f);
  TRect source;
  TRectF dest;
  p.GetDrawRects(source, dest);
  EXPECT_EQ(dest.x, -290.0f);
  EXPECT_EQ(dest.y, -20.0f);
  EXPECT_EQ(dest.width, 100.0f);
  EXPECT_EQ(dest.height, 50.0f);
  EXPECT_EQ(source.width, 200);
  EXPECT_EQ(p.GetDrawRect().x, 10);
  EXPECT_EQ(p.GetDrawRect().width, 100);
  EXPECT_EQ(p.GetDrawRect().height, 50);
  p.SetScrollFactor(-100, -100);  // factor 0: fixed on the screen
  p.GetDrawRects(source, dest);
  EXPECT_EQ(dest.x, 10.0f);
  EXPECT_EQ(p.GetDrawRect().x, 310);
  p.SetScrollFactor(100, 0);  // factor 200: twice as fast
  p.GetDrawRects(source, dest);
  EXPECT_EQ(dest.x, -590.0f);
  // The control's own position moves the picture.
  m_control.SetPosition(TPoint{7, 0});
  m_control.SetScrollPosition(TPoint{0, 0});
  p.GetDrawRects(source, dest);
  EXPECT_EQ(dest.x, 17.0f);
}

TEST_F(PictureLoadTest, MirroredClickTestsReadTheMirroredColumn) {
  // 64 wide, the last four columns transparent.
  const std::string path = WritePng(dir, "mask.png", 64, 8, 60);
  TPictureIO p(SpriteOf(path), true);
  ASSERT_TRUE(p.EnsureLoaded(false));
  ASSERT_NE(p.GetTextureSprite()->GetHitMask(), nullptr);
  EXPECT_FALSE(p.IsTransparentAt(TPoint{0, 0}));
  EXPECT_TRUE(p.IsTransparentAt(TPoint{63, 0}));
  TSprite mirrored = SpriteOf(path);
  mirrored.SetMirrored();
  p.TSprite::Assign(mirrored);
  EXPECT_TRUE(p.IsTransparentAt(TPoint{0, 0}));  // reads column 63
  EXPECT_FALSE(p.IsTransparentAt(TPoint{63, 0}));
  // No mask without the build flag.
  TPictureIO plain(SpriteOf(WritePng(dir, "plain.png", 64, 8, 60)), false);
  ASSERT_TRUE(plain.EnsureLoaded(false));
  EXPECT_FALSE(plain.IsTransparentAt(TPoint{63, 0}));
}

TEST_F(PictureLoadTest, RenderTexturesAndPicturesFromMemory) {
  TPictureIO target;
  const int id = target.CreateRenderTexture(64, 32, 4, true);
  EXPECT_GE(id, 0);
  EXPECT_EQ(target.GetHeight(), 32);
  EXPECT_EQ(target.GetTextureSprite()->GetParts().size(), 1u);
  std::vector<uint8_t> rgb(static_cast<size_t>(8) * 4 * 3, 77);
  rgb[0] = 1;
  TPictureIO fromMemory;
  fromMemory.SetPath(TUtf8String("memory"));
  EXPECT_TRUE(fromMemory.CreateFromPixels(rgb.data(), 8, 4, 3));
  EXPECT_NE(fromMemory.GetTextureSprite(), nullptr);
  EXPECT_EQ(fromMemory.GetPixels(), nullptr);  // the caller's buffer is forgotten, not freed
  EXPECT_EQ(rgb[1], 77);
  EXPECT_GT(fromMemory.GetTextureSpriteSize(), 0);
}
