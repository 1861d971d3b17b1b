// Rect, Vec2 and TextBufferCache: containment with edges inside, extending by points, and the
// cache's ownership of its GPU buffer.
#include <gtest/gtest.h>

#include <vector>

#include "guilib/Rect.h"
#include "tests/guilib/GuiTestSupport.h"

namespace {

// Checks each field separately so a failure shows which one differs.
void ExpectRect(const Rect& r, float x, float y, float w, float h) {
  EXPECT_FLOAT_EQ(r.x, x);
  EXPECT_FLOAT_EQ(r.y, y);
  EXPECT_FLOAT_EQ(r.w, w);
  EXPECT_FLOAT_EQ(r.h, h);
}

}  // namespace

TEST(RectTest, ContainsCountsEveryEdgeAsInside) {
  struct Case {
    Rect r;
    float px, py;
    bool inside;
  };
  // A negative width or height leaves no point inside, not even one on the rectangle's own x or y
  // edge.
  const Case cases[] =
      {
          {Rect(0, 0, 10, 10), 10, 10, true},     {Rect(0, 0, 10, 10), 0, 0, true},
          {Rect(0, 0, 10, 10), 10.01f, 5, false}, {Rect(0, 0, 10, 10), 5, -0.5f, false},
          {Rect(10, 0, 10, 10), 10, 5, true},  // the edge shared with the first rectangle
          {Rect(5, 5, -2, 3), 4, 6, false},       {Rect(5, 5, -2, 3), 5, 6, false},
          {Rect(5, 5, 3, -1), 6, 5, false},
      };
  for (const Case& c : cases)
    EXPECT_EQ(c.r.Contains(c.px, c.py), c.inside)
        << c.r.x << "," << c.r.y << "," << c.r.w << "," << c.r.h << " point " << c.px << "," << c.py;
}

// A point left of x moves x to it and widens the rectangle so that the right edge stays put: from
// (10,10,5,5), the point at x 8 gives x 8 and width 7.
TEST(RectTest, ExtendToMovesOnlyTheEdgesThePointLiesBeyond) {
  Rect a(10, 10, 5, 5);
  a.ExtendTo(8, 12);
  ExpectRect(a, 8, 10, 7, 5);  // the right edge stays at 15

  Rect b(10, 10, 5, 5);
  b.ExtendTo(15, 15);
  ExpectRect(b, 10, 10, 5, 5);

  Rect c(3, 4, 0, 0);
  c.ExtendTo(3, 4);
  ExpectRect(c, 3, 4, 0, 0);

  Rect d(10, 10, 5, 5);
  // The point (20,2) moves the right edge to 20 and the top to 2: width 20 - 10 = 10 and height 15
  // - 2 = 13.
  d.ExtendTo(20, 2);
  ExpectRect(d, 10, 2, 10, 13);
}

TEST(RectTest, ExtendingFromOnePointGivesTheSmallestBoundsInAnyOrder) {
  const std::vector<std::pair<int, int>> points = {{4, 9}, {-3, 2}, {7, -5}, {0, 0}, {6, 11}};
  std::vector<std::pair<int, int>> order = points;
  for (int turn = 0; turn < 5; ++turn) {
    // Starting as a zero-sized rectangle at the first point, the points span x from -3 to 7 and y
    // from -5 to 11, which gives 10 by 16.
    Rect r(static_cast<float>(order[0].first), static_cast<float>(order[0].second), 0, 0);
    for (auto& p : order) r.ExtendTo(p.first, p.second);
    ExpectRect(r, -3, -5, 10, 16);
    // Rotating and swapping two entries gives a different order each turn, and the bounds must not
    // depend on the order.
    std::rotate(order.begin(), order.begin() + 1, order.end());
    std::swap(order[1], order[3]);
  }
}

TEST(RectTest, TranslatedKeepsTheSize) {
  ExpectRect(Rect(1, 2, 3, 4).Translated(-10.5f, 7), -9.5f, 9, 3, 4);
  Vec2 v(1.5f, -2);
  EXPECT_FLOAT_EQ(v.x, 1.5f);
  EXPECT_FLOAT_EQ(v.y, -2);
}

TEST(TextBufferCacheTest, StartsEmptyAndFreesItsBufferWhenDestroyed) {
  ScopedRecordingRenderer gpu;
  FakeFont font(&gpu.renderer);
  {
    TextBufferCache cache;
    // A buffer of -1 marks a cache with no buffer, and a vertex count of 0 means no geometry is
    // stored.
    EXPECT_EQ(cache.buffer, -1);
    EXPECT_EQ(cache.vertexCount, 0);
    font.DrawString(0, 0, "hello", 100, &cache);
    // The fake font takes the renderer's next buffer number, 1, and stores 6 vertices per byte: 6
    // x 5 = 30.
    EXPECT_EQ(cache.buffer, 1);
    EXPECT_EQ(cache.vertexCount, 30);
    // Stored geometry is drawn again even for another text, until the owner resets the count.
    font.DrawString(0, 0, "other", 100, &cache);
    cache.vertexCount = 0;
    // With the count reset, the text is built again, but the buffer is kept because it is no
    // longer -1.
    font.DrawString(0, 0, "hi", 100, &cache);
    EXPECT_EQ(cache.buffer, 1) << "the buffer is reused";
    EXPECT_EQ(font.drawn, (std::vector<std::string>{"built hello", "cached 30", "built hi"}));
    EXPECT_TRUE(gpu.renderer.deletedBuffers.empty());
  }
  // Destroying the cache frees its buffer through the installed renderer.
  EXPECT_EQ(gpu.renderer.deletedBuffers, std::vector<int>{1});
}

TEST(TextBufferCacheTest, AnUnusedCacheFreesNothingAndAMovedBufferIsFreedOnce) {
  ScopedRecordingRenderer gpu;
  { TextBufferCache unused; }
  EXPECT_TRUE(gpu.renderer.deletedBuffers.empty());
  {
    std::vector<TextBufferCache> lines(1);
    lines[0].buffer = 7;
    lines[0].vertexCount = 12;
    lines.resize(40);  // moves the records around
    TextBufferCache taken = std::move(lines[0]);
    // Moving out leaves the source at -1, so it frees nothing later.
    EXPECT_EQ(lines[0].buffer, -1);
    EXPECT_EQ(taken.buffer, 7);
    TextBufferCache other;
    other.buffer = 9;
    other = std::move(taken);  // frees 9, takes 7
    EXPECT_EQ(gpu.renderer.deletedBuffers, std::vector<int>{9});
    EXPECT_EQ(other.vertexCount, 12);
  }
  // Only `other` still holds a buffer when the scope ends, so 7 is freed once; the moved-from
  // records free nothing.
  EXPECT_EQ(gpu.renderer.deletedBuffers, (std::vector<int>{9, 7}));
}
