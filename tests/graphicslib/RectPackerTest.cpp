#include "graphicslib/RectPacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "baselib/Log.h"

namespace {

std::string Text(const TRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height);
}

std::string Text(const std::vector<TRect>& list) {
  std::string s;
  for (const TRect& r : list) s += (s.empty() ? "" : " ") + Text(r);
  return s;
}

bool Overlap(const TRect& a, const TRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool Inside(const TRect& outer, const TRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// The packer's promises: used rectangles lie in the bin and never overlap each other or any free
// rectangle, and no free rectangle lies inside another.
void ExpectConsistent(const TRectPacker& p) {
  const TRect bin{0, 0, p.GetBinWidth(), p.GetBinHeight()};
  const auto& used = p.GetUsedRects();
  const auto& free = p.GetFreeRects();
  for (size_t i = 0; i < used.size(); ++i) {
    ASSERT_TRUE(Inside(bin, used[i])) << Text(used[i]);
    for (size_t j = i + 1; j < used.size(); ++j) ASSERT_FALSE(Overlap(used[i], used[j])) << Text(used[i]);
    for (const TRect& f : free) ASSERT_FALSE(Overlap(used[i], f)) << Text(used[i]) << " vs free " << Text(f);
  }
  for (size_t i = 0; i < free.size(); ++i)
    for (size_t j = 0; j < free.size(); ++j)
      if (i != j) {
        ASSERT_FALSE(Inside(free[j], free[i])) << Text(free[i]) << " inside " << Text(free[j]);
      }
}

// The free rectangles cover exactly the bin minus the used rectangles.
void ExpectFreeAreaIsBinMinusUsed(const TRectPacker& p) {
  const int w = p.GetBinWidth(), h = p.GetBinHeight();
  std::vector<uint8_t> used(static_cast<size_t>(w * h), 0), free(static_cast<size_t>(w * h), 0);
  auto mark = [&](std::vector<uint8_t>& grid, const TRect& r) {
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) grid[static_cast<size_t>(y * w + x)] = 1;
  };
  for (const TRect& r : p.GetUsedRects()) mark(used, r);
  for (const TRect& r : p.GetFreeRects()) mark(free, r);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_NE(used[static_cast<size_t>(y * w + x)], free[static_cast<size_t>(y * w + x)]) << x << "," << y;
}


// The placement and release exactly as described, step by step and without shortcuts: the packer
// must leave the same lists in the same order.
struct TLiteralPacker {
  std::vector<TRect> used, free;

  static int32_t R(const TRect& r) { return r.x + r.width; }
  static int32_t B(const TRect& r) { return r.y + r.height; }
  static bool Same(const TRect& a, const TRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  }

  static void Prune(std::vector<TRect>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      for (size_t j = i + 1; j < list.size(); ++j) {
        if (Inside(list[j], list[i])) {
          list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
          --i;
          break;
        }
        if (Inside(list[i], list[j])) {
          list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
          --j;
        }
      }
    }
  }

  void Place(const TRect& p) {
    const size_t count = free.size();
    size_t visited = 0;
    for (size_t i = 0; visited < count; ++visited) {
      const TRect f = free[i];
      if (p.x >= R(f) || R(p) <= f.x || p.y >= B(f) || B(p) <= f.y) {
        ++i;
        continue;
      }
      if (p.y > f.y) free.push_back({f.x, f.y, f.width, p.y - f.y});
      if (B(p) < B(f)) free.push_back({f.x, B(p), f.width, B(f) - B(p)});
      if (p.x > f.x) free.push_back({f.x, f.y, p.x - f.x, f.height});
      if (R(p) < R(f)) free.push_back({R(p), f.y, R(f) - R(p), f.height});
      free.erase(free.begin() + static_cast<std::ptrdiff_t>(i));
    }
    Prune(free);
    used.push_back(p);
  }

  static bool Touch(const TRect& f, const TRect& r) { return f.x <= R(r) && r.x <= R(f) && f.y <= B(r) && r.y <= B(f); }

  void Free(const TRect& r) {
    if (used.empty()) return;
    for (size_t i = 0; i < used.size(); ++i)
      if (Same(used[i], r)) {
        used.erase(used.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    if (r.width <= 0 || r.height <= 0) return;
    std::vector<TRect> work;
    for (size_t i = 0; i < free.size();) {
      if (Touch(free[i], r)) {
        work.push_back(free[i]);
        free.erase(free.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    for (bool moved = true; moved;) {
      moved = false;
      for (size_t w = 0; w < work.size(); ++w)
        for (size_t i = 0; i < free.size();) {
          if (Touch(free[i], work[w])) {
            work.push_back(free[i]);
            free.erase(free.begin() + static_cast<std::ptrdiff_t>(i));
            moved = true;
          } else {
            ++i;
          }
        }
    }
    work.push_back(r);
    for (bool changed = true; changed;) {
      changed = false;
      for (TRect& a : work)
        for (const TRect& b : work) {
          if (&a == &b) continue;
          TRect g = a;
          if (a.x >= b.x && R(a) <= R(b)) {
            if (B(b) == a.y)
              g = {a.x, b.y, a.width, B(a) - b.y};
            else if (B(a) == b.y)
              g = {a.x, a.y, a.width, B(b) - a.y};
          } else if (a.y >= b.y && B(a) <= B(b)) {
            if (R(b) == a.x)
              g = {b.x, a.y, R(a) - b.x, a.height};
            else if (R(a) == b.x)
              g = {a.x, a.y, R(b) - a.x, a.height};
          }
          if (!Same(g, a)) {
            a = g;
            changed = true;
          }
        }
    }
    Prune(work);
    free.insert(free.end(), work.begin(), work.end());
  }
};

}  // namespace

// Reaches the packer's internals that tests tune.
class TRectPackerTestAccess {
 public:
  // Past this many rectangle slots the packer keeps neighbours in lists instead of bit rows.
  static void SetMaxRowNodes(TRectPacker& packer, size_t nodes) { packer.m_maxRowNodes = nodes; }
};

namespace {

// The packer and the step-by-step algorithm side by side; every operation is applied to both and
// the lists compared after it.
struct TSideBySide {
  TRectPacker packer;
  TLiteralPacker literal;
  std::vector<TRect> live;

  TSideBySide(int32_t w, int32_t h, bool rotation) : packer(w, h, rotation) {
    literal.free.push_back(TRect{0, 0, w, h});
  }

  void Place(const TRect& r) {
    packer.PlaceRect(r);
    literal.Place(r);
  }
  void Free(const TRect& r) {
    packer.FreeRect(r);
    literal.Free(r);
  }
  // Inserts by the rule; a found place is remembered for a later release.
  void Insert(int32_t w, int32_t h, int rule) {
    const TRect r = packer.Insert(w, h, rule);
    if (r.height == 0) return;
    literal.Place(r);
    live.push_back(r);
  }
  void FreeLive(size_t i) {
    Free(live[i]);
    live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
  }
  void Clear() {
    packer.Clear();
    literal.free.clear();
    literal.used.clear();
    live.clear();
  }
  ::testing::AssertionResult Same() const {
    if (Text(packer.GetFreeRects()) != Text(literal.free))
      return ::testing::AssertionFailure() << "free " << Text(packer.GetFreeRects()) << "\nstep by step "
                                           << Text(literal.free);
    if (Text(packer.GetUsedRects()) != Text(literal.used))
      return ::testing::AssertionFailure() << "used " << Text(packer.GetUsedRects()) << "\nstep by step "
                                           << Text(literal.used);
    return ::testing::AssertionSuccess();
  }
};

}  // namespace

TEST(RectPackerTest, InitHoldsTheWholeBin) {
  TRectPacker p(256, 128, false);
  EXPECT_EQ(Text(p.GetFreeRects()), "0,0,256,128");
  EXPECT_TRUE(p.GetUsedRects().empty());
  EXPECT_EQ(Text(p.LargestFreeRect()), "0,0,256,128");
  p.Clear();
  EXPECT_TRUE(p.GetFreeRects().empty());
  EXPECT_EQ(Text(p.LargestFreeRect()), "0,0,0,0");
}

TEST(RectPackerTest, PlaceRectSplitsInOrderAboveBelowLeftRight) {
  TRectPacker p(100, 100, false);
  p.PlaceRect(TRect{20, 30, 10, 10});
  // Above, below, left, right of the placed rectangle, appended in that order.
  EXPECT_EQ(Text(p.GetFreeRects()), "0,0,100,30 0,40,100,60 0,0,20,100 30,0,70,100");
  EXPECT_EQ(Text(p.GetUsedRects()), "20,30,10,10");
  ExpectConsistent(p);
}

TEST(RectPackerTest, PlacingAtTheCornerPrunesContainedPieces) {
  TRectPacker p(100, 100, false);
  p.PlaceRect(TRect{0, 0, 10, 10});
  EXPECT_EQ(Text(p.GetFreeRects()), "0,10,100,90 10,0,90,100");
  p.PlaceRect(TRect{10, 0, 10, 10});
  // (0,10,100,90) is untouched and stays first; the split of (10,0,90,100) gives below and right.
  EXPECT_EQ(Text(p.GetFreeRects()), "0,10,100,90 20,0,80,100");
  ExpectConsistent(p);
}

TEST(RectPackerTest, BottomLeftFillsTheTopRowLeftToRight) {
  TRectPacker p(512, 512, false);
  for (int i = 0; i < 51; ++i) {
    const TRect r = p.Insert(10, 10, TRectPacker::eBottomLeft);
    ASSERT_EQ(Text(r), Text(TRect{10 * i, 0, 10, 10})) << i;
  }
  // The row is full up to 510; the next one starts the second row.
  EXPECT_EQ(Text(p.Insert(10, 10, TRectPacker::eBottomLeft)), "0,10,10,10");
  ExpectConsistent(p);
}

TEST(RectPackerTest, RulesChooseTheirBestFreeRectangle) {
  // Free rectangles after placing a 60 x 100 column at the left of a 100 x 100 bin and a 40 x 70 block
  // at its top right: only (60,70,40,30) is free.
  TRectPacker p(100, 100, false);
  p.PlaceRect(TRect{0, 0, 60, 100});
  p.PlaceRect(TRect{60, 0, 40, 70});
  EXPECT_EQ(Text(p.GetFreeRects()), "60,70,40,30");
  int32_t s1 = 0, s2 = 0;
  EXPECT_EQ(Text(p.FindBestShortSideFit(40, 30, s1, s2)), "60,70,40,30");
  EXPECT_EQ(s1, 0);
  EXPECT_EQ(s2, 0);
  EXPECT_EQ(Text(p.FindBestShortSideFit(41, 10, s1, s2)), "0,0,0,0");
  EXPECT_EQ(s1, std::numeric_limits<int32_t>::max());

  // Two candidates of different shape in a fresh packer with an L-shaped free area.
  TRectPacker q(100, 100, false);
  q.PlaceRect(TRect{0, 0, 70, 80});
  ASSERT_EQ(Text(q.GetFreeRects()), "0,80,100,20 70,0,30,100");
  // A 25 x 15 piece: short side fit leftovers (75,5) vs (5,85): min 5 vs 5, max 75 vs 85 -> the first.
  EXPECT_EQ(Text(q.FindBestShortSideFit(25, 15, s1, s2)), "0,80,25,15");
  EXPECT_EQ(s1, 5);
  EXPECT_EQ(s2, 75);
  // Long side fit: max 75 vs 85 -> the first.
  EXPECT_EQ(Text(q.FindBestLongSideFit(25, 15, s1, s2)), "0,80,25,15");
  EXPECT_EQ(s1, 5);
  EXPECT_EQ(s2, 75);
  // A 28 x 18 piece: leftovers (72,2) vs (2,82): short ties at 2, long 72 < 82 -> first; area 2000 vs 3000.
  EXPECT_EQ(Text(q.FindBestAreaFit(28, 18, s1, s2)), "0,80,28,18");
  EXPECT_EQ(s1, 2000 - 28 * 18);
  EXPECT_EQ(s2, 2);
  // Bottom-left: top side 80 + 15 vs 0 + 15 -> the second free rectangle.
  EXPECT_EQ(Text(q.FindBottomLeft(25, 15, s1, s2)), "70,0,25,15");
  EXPECT_EQ(s1, 15);
  EXPECT_EQ(s2, 70);
  // Contact point: at (0,80) the piece touches the left edge (15) and the used block (25) = 40;
  // at (70,0) the top edge (25) and the used block (15) = 40: a tie keeps the first.
  EXPECT_EQ(Text(q.FindContactPoint(25, 15, s1)), "0,80,25,15");
  EXPECT_EQ(s1, 40);
  // A 30 x 20 piece fills (70,0..) width exactly: contact 20 (right edge) + 30 (top) + 20 (used) = 70,
  // at (0,80) 20 (left) + 30 (bottom) + 30 (used) = 80.
  EXPECT_EQ(Text(q.FindContactPoint(30, 20, s1)), "0,80,30,20");
  EXPECT_EQ(s1, 80);
  // ScoreRect negates the contact score and numbers the rules 0 to 4.
  EXPECT_EQ(Text(q.ScoreRect(30, 20, TRectPacker::eContactPoint, s1, s2)), "0,80,30,20");
  EXPECT_EQ(s1, -80);
  q.ScoreRect(25, 15, TRectPacker::eBestLongSideFit, s1, s2);
  EXPECT_EQ(s1, 75);  // the long side first
  EXPECT_EQ(s2, 5);
  q.ScoreRect(200, 15, TRectPacker::eBottomLeft, s1, s2);
  EXPECT_EQ(s1, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(s2, std::numeric_limits<int32_t>::max());
}

TEST(RectPackerTest, RotationTurnsAPieceThatOnlyFitsTurned) {
  TRectPacker p(50, 100, true);
  int32_t s1 = 0, s2 = 0;
  const TRect r = p.FindBestShortSideFit(80, 40, s1, s2);
  EXPECT_EQ(Text(r), "0,0,40,80");
  TRectPacker upright(50, 100, false);
  EXPECT_EQ(Text(upright.FindBestShortSideFit(80, 40, s1, s2)), "0,0,0,0");
}

TEST(RectPackerTest, FreeRectMergesBackToTheWholeBin) {
  TRectPacker p(100, 100, false);
  p.PlaceRect(TRect{0, 0, 10, 10});
  p.FreeRect(TRect{0, 0, 10, 10});
  EXPECT_TRUE(p.GetUsedRects().empty());
  EXPECT_EQ(Text(p.LargestFreeRect()), "0,0,100,100");
  EXPECT_EQ(Text(p.GetFreeRects()), "0,0,100,100");

  // Several placements released in another order come back whole too.
  TRectPacker q(64, 64, false);
  std::vector<TRect> placed;
  for (int i = 0; i < 12; ++i) placed.push_back(q.Insert(16, 12, TRectPacker::eBottomLeft));
  for (int i : {5, 0, 11, 3, 7, 1, 9, 2, 10, 4, 8, 6}) {
    q.FreeRect(placed[static_cast<size_t>(i)]);
    ExpectConsistent(q);
  }
  EXPECT_EQ(Text(q.GetFreeRects()), "0,0,64,64");
}

TEST(RectPackerTest, FreeRectWithNothingUsedOrUnknownRectangle) {
  TRectPacker p(100, 100, false);
  p.FreeRect(TRect{0, 0, 10, 10});  // nothing used: nothing happens
  EXPECT_EQ(Text(p.GetFreeRects()), "0,0,100,100");

  // After Clear every release is a no-op.
  p.PlaceRect(TRect{0, 0, 10, 10});
  p.Clear();
  p.FreeRect(TRect{0, 0, 10, 10});
  EXPECT_TRUE(p.GetFreeRects().empty());

  // An empty rectangle frees nothing and cannot stall the merge.
  TRectPacker q(100, 100, false);
  q.PlaceRect(TRect{0, 0, 50, 50});
  const std::string before = Text(q.GetFreeRects());
  q.FreeRect(TRect{50, 0, 0, 50});
  EXPECT_EQ(Text(q.GetFreeRects()), before);
  EXPECT_EQ(q.GetUsedRects().size(), 1u);
}

TEST(RectPackerTest, InsertBatchPlacesBestScoredFirstAndReportsPlacements) {
  TRectPacker p(100, 100, false);
  std::vector<TRect> sizes = {{0, 0, 30, 30}, {0, 0, 100, 40}, {0, 0, 200, 10}, {0, 0, 50, 60}};
  std::vector<TRect> placed = {{1, 2, 3, 4}};
  p.InsertBatch(sizes, placed, TRectPacker::eBestShortSideFit);
  // 100 x 40 fits the width exactly (short side 0) and goes first; 200 x 10 never fits and stays.
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(Text(placed[0]), "0,0,100,40");
  EXPECT_EQ(Text(sizes), "0,0,200,10");
  EXPECT_EQ(p.GetUsedRects().size(), 3u);
  ExpectConsistent(p);
  EXPECT_FLOAT_EQ(p.Occupancy(), (100 * 40 + 30 * 30 + 50 * 60) / 10000.0f);
}

TEST(RectPackerTest, RandomPlacementsAndReleasesKeepTheInvariants) {
  for (int rule = 0; rule <= 4; ++rule) {
    SCOPED_TRACE(rule);
    TRectPacker p(256, 256, rule == 2);
    std::mt19937 rng(1234 + rule);
    std::uniform_int_distribution<int> side(4, 48);
    std::vector<TRect> live;
    for (int step = 0; step < 240; ++step) {
      if (!live.empty() && (rng() % 3 == 0)) {
        const size_t i = rng() % live.size();
        p.FreeRect(live[i]);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        const TRect r = p.Insert(side(rng), side(rng), rule);
        if (r.height != 0) live.push_back(r);
      }
      ExpectConsistent(p);
      if (step % 20 == 0) ExpectFreeAreaIsBinMinusUsed(p);
      if (HasFatalFailure()) return;
    }
    // Everything given back: the whole bin is free again (though the merge, which only joins
    // rectangles meeting along a whole side, may leave it in several overlapping pieces).
    for (const TRect& r : live) p.FreeRect(r);
    EXPECT_TRUE(p.GetUsedRects().empty());
    ExpectFreeAreaIsBinMinusUsed(p);
    EXPECT_EQ(p.Occupancy(), 0.0f);
  }
}

TEST(RectPackerTest, StandAloneRectangleTests) {
  const TRect a{0, 0, 10, 10};
  EXPECT_TRUE(RectContains(a, TRect{2, 2, 8, 8}));
  EXPECT_FALSE(RectContains(a, TRect{2, 2, 9, 8}));
  EXPECT_TRUE(RectsWithinDistance(a, TRect{10, 0, 5, 5}, 0));   // touching
  EXPECT_FALSE(RectsWithinDistance(a, TRect{12, 0, 5, 5}, 1));
  EXPECT_TRUE(RectsWithinDistance(a, TRect{12, 11, 5, 5}, 2));
  EXPECT_TRUE(RectCanExtend(TRect{0, 10, 10, 5}, a));   // directly below, same columns
  EXPECT_FALSE(RectCanExtend(TRect{0, 11, 10, 5}, a));  // a gap
  EXPECT_TRUE(RectCanExtend(TRect{10, 2, 5, 5}, a));    // right of a, within its rows
  struct {
    uint32_t in, out;
  } pow2[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {1000, 1024}, {4096, 4096}, {0x80000000u, 0x80000000u}, {0x80000001u, 0}};
  for (auto c : pow2) EXPECT_EQ(NextPowerOfTwo(c.in), c.out) << c.in;
}

TEST(RectPackerTest, CombineRectsStrictReportsItsErrors) {
  TRect out{};
  EXPECT_TRUE(CombineRectsStrict(TRect{0, 0, 10, 10}, TRect{5, 5, 10, 10}, 0, true, out));
  EXPECT_EQ(Text(out), "5,5,5,5");
  TLogCapture cap;
  EXPECT_FALSE(CombineRectsStrict(TRect{0, 0, 10, 10}, TRect{20, 0, 10, 10}, 5, false, out));
  EXPECT_TRUE(cap.Contains(kLogError, "combined(a,b): a and b don't satisfy adjacency requirements"));
  EXPECT_EQ(Text(out), "5,5,5,5");  // unchanged on failure
}

TEST(RectPackerTest, SameListsAsTheStepByStepAlgorithm) {
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const int rule = round % 5;
    const int32_t binW = 200 + 37 * round, binH = 180 + 23 * round;
    TRectPacker packer(binW, binH, round == 3);
    TLiteralPacker literal;
    literal.free.push_back(TRect{0, 0, binW, binH});
    std::mt19937 rng(99 + round);
    std::uniform_int_distribution<int> side(3, 40);
    std::vector<TRect> live;
    for (int step = 0; step < 300; ++step) {
      const bool release = !live.empty() && (rng() % 5 < 2 || step > 220);
      if (release) {
        const size_t i = rng() % live.size();
        packer.FreeRect(live[i]);
        literal.Free(live[i]);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        const TRect r = packer.Insert(side(rng), side(rng), rule);
        if (r.height != 0) {
          literal.Place(r);
          live.push_back(r);
        }
      }
      ASSERT_EQ(Text(packer.GetFreeRects()), Text(literal.free)) << "step " << step;
      ASSERT_EQ(Text(packer.GetUsedRects()), Text(literal.used)) << "step " << step;
    }
    // Releasing something never placed, or twice, also follows the same steps.
    for (const TRect& odd : {TRect{5, 5, 30, 30}, TRect{-10, -10, 25, 25}, TRect{binW - 5, 0, 20, 20}}) {
      if (packer.GetUsedRects().empty()) {
        packer.PlaceRect(TRect{0, 0, 8, 8});
        literal.Place(TRect{0, 0, 8, 8});
      }
      packer.FreeRect(odd);
      literal.Free(odd);
      ASSERT_EQ(Text(packer.GetFreeRects()), Text(literal.free));
    }
  }
}

TEST(RectPackerTest, SameListsAsTheStepByStepAlgorithmOnACrowdedPage) {
  // Enough small pictures that the free list grows past a few hundred rectangles.
  TRectPacker packer(640, 640, false);
  TLiteralPacker literal;
  literal.free.push_back(TRect{0, 0, 640, 640});
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> side(4, 20);
  std::vector<TRect> live;
  size_t freeListAtReleases = 0;
  for (int step = 0; step < 900; ++step) {
    const bool release = !live.empty() && (step > 700 || (step > 500 && rng() % 3 == 0));
    if (release) {
      freeListAtReleases = std::max(freeListAtReleases, packer.GetFreeRects().size());
      const size_t i = rng() % live.size();
      packer.FreeRect(live[i]);
      literal.Free(live[i]);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      const TRect r = packer.Insert(side(rng), side(rng), TRectPacker::eBestLongSideFit);
      if (r.height != 0) {
        literal.Place(r);
        live.push_back(r);
      }
    }
    if (release || step % 25 == 0) {
      ASSERT_EQ(Text(packer.GetFreeRects()), Text(literal.free)) << "step " << step;
    }
  }
  ASSERT_EQ(Text(packer.GetFreeRects()), Text(literal.free));
  EXPECT_GT(freeListAtReleases, 300u);
}

TEST(RectPackerTest, SameListsAsTheStepByStepAlgorithmAfterFillingAPage) {
  // Pictures placed by long side fit into one page, then all released in another order (the way a
  // page is filled and emptied); late releases gather nearly the whole free list.
  TSideBySide both(1024, 1024, false);
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> side(8, 64);
  for (int i = 0; i < 260; ++i) {
    both.Insert(side(rng), side(rng), TRectPacker::eBestLongSideFit);
    ASSERT_TRUE(both.Same()) << "placement " << i;
  }
  std::shuffle(both.live.begin(), both.live.end(), std::mt19937(7));
  while (!both.live.empty()) {
    both.FreeLive(both.live.size() - 1);
    ASSERT_TRUE(both.Same()) << both.live.size() << " left";
  }
}

TEST(RectPackerTest, SameListsAsTheStepByStepAlgorithmInOddBinsAndWithOddRectangles) {
  // Bins of no area or with a negative side, sizes of zero or below, rectangles that were never
  // placed or lie outside the bin, and Clear in between.
  struct {
    int32_t w, h;
  } bins[] = {{0, 0}, {0, 50}, {50, 0}, {-20, 40}, {40, -20}, {-5, -5}, {1, 1}, {3, 200}, {120, 90}};
  for (const auto& bin : bins) {
    for (uint32_t seed = 0; seed < 4; ++seed) {
      SCOPED_TRACE(std::to_string(bin.w) + "x" + std::to_string(bin.h) + " seed " + std::to_string(seed));
      TSideBySide both(bin.w, bin.h, seed % 2 == 1);
      std::mt19937 rng(1000 + seed);
      std::uniform_int_distribution<int> side(-3, 14);
      std::uniform_int_distribution<int> coord(-10, std::abs(bin.w) + std::abs(bin.h) + 10);
      for (int step = 0; step < 160; ++step) {
        const uint32_t r = rng() % 100;
        if (r < 8) {
          both.Place(TRect{coord(rng), coord(rng), side(rng), side(rng)});
        } else if (r < 16) {
          both.Free(TRect{coord(rng), coord(rng), side(rng), side(rng)});
        } else if (r == 99) {
          both.Clear();
        } else if (!both.live.empty() && r < 50) {
          both.FreeLive(rng() % both.live.size());
        } else {
          both.Insert(side(rng), side(rng), static_cast<int>(rng() % 5));
        }
        ASSERT_TRUE(both.Same()) << "step " << step;
      }
    }
  }
}

TEST(RectPackerTest, PlaceRectAfterTheFreeListChangedSinceTheSearch) {
  // A place found, then the list changed before the place is used (or another one placed): the
  // placement must not rely on where the search found it.
  TSideBySide both(200, 200, false);
  for (int i = 0; i < 12; ++i) both.Insert(30 + i, 20 + i, TRectPacker::eBestShortSideFit);
  ASSERT_TRUE(both.Same());
  int32_t s1 = 0, s2 = 0;
  const TRect found = both.packer.FindBestAreaFit(25, 25, s1, s2);
  ASSERT_NE(found.height, 0);
  both.FreeLive(3);
  both.FreeLive(0);
  ASSERT_TRUE(both.Same());
  both.Place(found);
  ASSERT_TRUE(both.Same());
  const TRect other = both.packer.FindBottomLeft(10, 10, s1, s2);
  ASSERT_NE(other.height, 0);
  both.Place(TRect{other.x + 60, other.y + 7, 12, 9});  // not where the search found room
  ASSERT_TRUE(both.Same());
  both.Place(other);
  ASSERT_TRUE(both.Same());
}

TEST(RectPackerTest, SameListsAsTheStepByStepAlgorithmWhenNeighbourRowsGiveWayToLists) {
  // With a low limit the packer drops its bit rows for neighbour lists part way through.
  for (size_t limit : {size_t{0}, size_t{256}}) {
    SCOPED_TRACE(limit);
    TSideBySide both(400, 400, false);
    TRectPackerTestAccess::SetMaxRowNodes(both.packer, limit);
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> side(4, 18);
    size_t mostFree = 0;
    for (int step = 0; step < 560; ++step) {
      if (!both.live.empty() && (step > 420 || (step > 320 && rng() % 3 == 0)))
        both.FreeLive(rng() % both.live.size());
      else
        both.Insert(side(rng), side(rng), TRectPacker::eBestLongSideFit);
      mostFree = std::max(mostFree, both.packer.GetFreeRects().size());
      ASSERT_TRUE(both.Same()) << "step " << step;
    }
    EXPECT_GT(mostFree, 300u);
  }
}
