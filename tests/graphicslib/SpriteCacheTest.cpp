// The sprite cache: budget clamping, eviction from the oldest unused sprite on, the newest entry
// that is never examined, adding under a key twice, clearing, and the console report.
#include "graphicslib/SpriteCache.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "baselib/Log.h"
#include "tests/graphicslib/FakeRenderer.h"

namespace {

// One mebibyte in bytes; every limit and sprite size below is a multiple of it, and the report
// lines divide bytes by 1024.
constexpr int32_t kMiB = 1048576;

// Compares pointer values against the global sprite list only, so a sprite that eviction or
// release has already destroyed can be checked without dereferencing it.
bool Alive(const TTextureSprite* s) {
  const auto& list = GetTextureSpriteList();
  return std::find(list.begin(), list.end(), s) != list.end();
}

class SpriteCacheTest : public ::testing::Test {
 protected:
  // A sprite of the size with the caller's use dropped once it is cached (held by the cache alone).
  TTextureSprite* AddUnused(const std::wstring& key, int32_t bytes) {
    auto* s = new TTextureSprite;
    s->SetSize(bytes);
    cache().Add(key, s);
    // Add takes its own use (see AddingUnderAnExistingKeyChangesNothing, where the count goes from
    // 1 to 2), so after this Release the cache holds the only use and the sprite counts as unused.
    s->Release();
    return s;
  }
  TSpriteCache& cache() { return g.GetSpriteCache(); }
  TFakeRenderer g;
};

}  // namespace

// Before any resize the fake renderer's cache starts at 40 MiB upper and 30 MiB lower. In every
// case the lower limit is nine tenths of the clamped megabytes, truncated: 21 MB gives 18 MB, not
// 18.9.
TEST_F(SpriteCacheTest, CacheSizeIsClampedWithAWarning) {
  struct Case {
    int megabytes;
    int64_t upper, lower;
    const char* warning;
  };
  const Case cases[] = {
      {10, 20 * kMiB, 18 * kMiB, "Invalid cache size. Cache size set to minimum size of 20 MB."},
      {600, 500 * kMiB, 450 * kMiB, "Invalid cache size. Cache size set to maximum size of 500 MB."},
      {100, 100 * kMiB, 90 * kMiB, nullptr},
      {21, 21 * kMiB, 18 * kMiB, nullptr},
  };
  EXPECT_EQ(cache().GetUpperLimit(), 40 * kMiB);
  EXPECT_EQ(cache().GetLowerLimit(), 30 * kMiB);
  for (const Case& c : cases) {
    // A fresh capture per case, so a warning from the clamped cases cannot make a later unclamped
    // case fail its zero-warning check.
    TLogCapture log(kLogWarning);
    g.SetSpriteCacheSize(c.megabytes);
    EXPECT_EQ(cache().GetUpperLimit(), c.upper) << c.megabytes;
    EXPECT_EQ(cache().GetLowerLimit(), c.lower) << c.megabytes;
    if (c.warning) EXPECT_TRUE(log.Contains(kLogWarning, c.warning)) << log.Dump();
    else EXPECT_EQ(log.Count(kLogWarning), 0u) << log.Dump();
  }
}

// Five 10 MiB unused sprites make 50 MiB, over the 40 MiB upper limit. Eviction removes s1, then
// s2, and stops at 30 MiB, the lower limit, not merely below the upper one.
TEST_F(SpriteCacheTest, OldestUnusedSpritesAreEvictedDownToTheLowerLimit) {
  TTextureSprite* s[5];
  for (int i = 0; i < 5; ++i) s[i] = AddUnused(L"s" + std::to_wstring(i + 1), 10 * kMiB);
  EXPECT_EQ(cache().GetUnusedSize(), 50 * kMiB);
  EXPECT_TRUE(g.UpdateSpriteCache());
  EXPECT_FALSE(Alive(s[0]));
  EXPECT_FALSE(Alive(s[1]));
  EXPECT_TRUE(Alive(s[2]));
  EXPECT_EQ(cache().GetUnusedSize(), 30 * kMiB);
  EXPECT_EQ(g.GetCachedSpriteCount(), 3);
  EXPECT_EQ(g.FindCachedSprite(L"s1"), nullptr);
  EXPECT_FALSE(g.UpdateSpriteCache());  // within budget now
}

// s1 is the oldest but has a second use, so it moves from the unused to the used total (50 + 10
// MiB). Eviction passes over it and takes s2 and s3 instead.
TEST_F(SpriteCacheTest, SpritesInUseAreSkipped) {
  TTextureSprite* s[6];
  for (int i = 0; i < 6; ++i) s[i] = AddUnused(L"s" + std::to_wstring(i + 1), 10 * kMiB);
  s[0]->AddRef();  // shown by a picture
  EXPECT_EQ(cache().GetUnusedSize(), 50 * kMiB);
  EXPECT_EQ(cache().GetUsedSize(), 10 * kMiB);
  EXPECT_TRUE(g.UpdateSpriteCache());
  EXPECT_TRUE(Alive(s[0]));
  EXPECT_FALSE(Alive(s[1]));
  EXPECT_FALSE(Alive(s[2]));
  EXPECT_TRUE(Alive(s[3]));
  EXPECT_EQ(cache().GetUnusedSize(), 30 * kMiB);
  s[0]->Release();
}

// The three 1 MiB sprites are in use, and only the 41 MiB newest entry is unused. That is over the
// 40 MiB limit, so the update reports work, yet all four sprites remain.
TEST_F(SpriteCacheTest, TheNewestEntryIsNeverExamined) {
  TTextureSprite* used[3];
  for (int i = 0; i < 3; ++i) {
    used[i] = AddUnused(L"u" + std::to_wstring(i), kMiB);
    used[i]->AddRef();
  }
  TTextureSprite* big = AddUnused(L"big", 41 * kMiB);
  EXPECT_TRUE(g.UpdateSpriteCache());
  EXPECT_TRUE(Alive(big));
  EXPECT_EQ(g.GetCachedSpriteCount(), 4);
  for (TTextureSprite* s : used) s->Release();
}

// The first Add returns the 100 bytes it accounted and takes a use. The second Add under the same
// key returns 0, takes no use and keeps the first sprite under the key.
TEST_F(SpriteCacheTest, AddingUnderAnExistingKeyChangesNothing) {
  auto* first = new TTextureSprite;
  first->SetSize(100);
  EXPECT_EQ(g.AddCachedSprite(L"k", first), 100);
  EXPECT_EQ(first->GetUseCount(), 2);
  auto* second = new TTextureSprite;
  EXPECT_EQ(g.AddCachedSprite(L"k", second), 0);
  EXPECT_EQ(second->GetUseCount(), 1);
  EXPECT_EQ(g.FindCachedSprite(L"k"), first);
  EXPECT_EQ(first->GetUseCount(), 2);  // Find adds no use
  // second's only use is the test's own, so this release ends it. first keeps just the cache's
  // use, so the first remove destroys it and the second remove finds no key.
  g.ReleaseSprite(second);
  first->Release();
  EXPECT_TRUE(g.RemoveCachedSprite(L"k"));
  EXPECT_FALSE(Alive(first));
  EXPECT_FALSE(g.RemoveCachedSprite(L"k"));
}

// Free is the 40 MiB upper limit minus unused bytes, in KB. Filled: c (10 KB) + a (2 KB) = 12 KB
// unused, so 40960 − 12 = 40948 KB free. Unused sprites are listed newest first, and b, which has
// an extra use, is listed under used.
TEST_F(SpriteCacheTest, ReportOfAnEmptyAndAFilledCache) {
  std::vector<std::wstring> lines;
  g.GetSpriteCacheInfo(lines);
  const std::vector<std::wstring> empty = {L"Total number of sprites in cache: 0",
                                           L"",
                                           L"Sprites which are not used anymore but still in cache:",
                                           L"Used: 0 KB, Free: 40960 KB",
                                           L"",
                                           L"Sprites which are currently used:"};
  EXPECT_EQ(lines, empty);

  AddUnused(L"a.png_0_2_0_0", 2048);
  TTextureSprite* shown = AddUnused(L"b.png_0_2_0_0", 4096);
  shown->AddRef();
  AddUnused(L"c.png_0_2_0_0", 10240);
  lines.clear();
  g.GetSpriteCacheInfo(lines);
  const std::vector<std::wstring> filled = {L"Total number of sprites in cache: 3",
                                            L"",
                                            L"Sprites which are not used anymore but still in cache:",
                                            L"Used: 12 KB, Free: 40948 KB",
                                            L"c.png_0_2_0_0 (10 KB)",
                                            L"a.png_0_2_0_0 (2 KB)",
                                            L"",
                                            L"Sprites which are currently used:",
                                            L"b.png_0_2_0_0 (4 KB)"};
  EXPECT_EQ(lines, filled);
  // After dropping the extra use, clearing destroys b even though it was last reported as used.
  shown->Release();
  g.ClearSpriteCache();
  EXPECT_EQ(g.GetCachedSpriteCount(), 0);
  EXPECT_FALSE(Alive(shown));
}

// The free room is rounded down to whole kilobytes, also when the unused sprites are over the
// limit: 1 byte over is -1 KB, 1025 bytes over are -2 KB.
TEST_F(SpriteCacheTest, FreeRoomIsRoundedDownToKilobytes) {
  struct Case {
    int32_t unused;
    const wchar_t* line;
  };
  const int32_t limit = 40 * kMiB;
  // Used truncates while Free rounds toward minus infinity. For limit − 2049, used is 40957.99 KB,
  // shown as 40957, and 2049 bytes remain, giving 2 KB free.
  const Case cases[] = {
      {limit - 2049, L"Used: 40957 KB, Free: 2 KB"},  {limit - 1, L"Used: 40959 KB, Free: 0 KB"},
      {limit, L"Used: 40960 KB, Free: 0 KB"},         {limit + 1, L"Used: 40960 KB, Free: -1 KB"},
      {limit + 1023, L"Used: 40960 KB, Free: -1 KB"}, {limit + 1024, L"Used: 40961 KB, Free: -1 KB"},
      {limit + 1025, L"Used: 40961 KB, Free: -2 KB"}, {limit + 5000, L"Used: 40964 KB, Free: -5 KB"},
  };
  for (const Case& c : cases) {
    AddUnused(L"p.png_0_2_0_0", c.unused);
    std::vector<std::wstring> lines;
    g.GetSpriteCacheInfo(lines);
    ASSERT_GE(lines.size(), 4u) << c.unused;
    EXPECT_EQ(lines[3], c.line) << c.unused << " bytes unused";
    // Clearing after each case keeps exactly one sprite in the cache, so lines[3] reflects only
    // that case's size.
    g.ClearSpriteCache();
  }
}
