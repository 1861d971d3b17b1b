/*
 * Checks TriangulatePolygon, which takes an outer polygon and pointers to hole polygons and fills
 * a vector of triangles. The tests compare the sum of absolute triangle areas with the expected
 * area. Through ExpectTrianglesCoverArea, they also compare TriangleContainsPoint on a grid with
 * the even-odd AreaContainsPoint test, skipping grid points next to an edge. Degenerate,
 * self-crossing and reversed-hole inputs are covered as well.
 */
#include "ruvarero/walking/Triangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "baselib/Log.h"
#include "tests/ruvarero/walking/WalkTestSupport.h"

namespace {

double TotalArea(const std::vector<TTriangle>& triangles) {
  double sum = 0;
  // Triangles may come in either winding, so the absolute value of each signed area is summed.
  for (const auto& t : triangles) sum += std::fabs(t.area);
  return sum;
}

bool InSomeTriangle(const std::vector<TTriangle>& triangles, const TPoint& p) {
  for (const auto& t : triangles) {
    if (TriangleContainsPoint(t, p)) return true;
  }
  return false;
}

// Every grid point strictly away from the border (no border point within a pixel in x or y)
// is in some triangle exactly when the even-odd area test says it is in the area.
void ExpectTrianglesCoverArea(const std::vector<TTriangle>& triangles, const TPolygonList& area, int step) {
  const TRect bounds = GetPolygonsBounds(area);
  int inside = 0;
  // The grid reaches one step past the bounds on each side, so points outside the area are checked
  // too.
  for (int y = bounds.y - step; y <= bounds.y + bounds.height + step; y += step) {
    for (int x = bounds.x - step; x <= bounds.x + bounds.width + step; x += step) {
      const TPoint p{x, y};
      bool nearBorder = false;
      for (const auto& polygon : area) {
        for (size_t i = 0; i < polygon.size(); ++i) {
          const TPoint& a = polygon[i];
          const TPoint& b = polygon[(i + 1) % polygon.size()];
          // Close to the edge's line within its box: leave it out (boundary rules differ).
          const double len = std::hypot(double(b.x - a.x), double(b.y - a.y));
          // This is the distance from the grid point to the edge's line: the cross product of the
          // edge with the vector to the point, divided by the edge's length.
          const double dist = std::fabs(double(b.x - a.x) * (a.y - y) - double(a.x - x) * (b.y - a.y)) / len;
          // The edge's box grows by one pixel each way, so only points near the edge itself, not
          // near its line's extension, are skipped.
          if (dist < 1.0 && SegmentBoxContainsPoint({std::min(a.x, b.x) - 1, std::min(a.y, b.y) - 1},
                                                    {std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1}, p))
            nearBorder = true;
        }
      }
      if (nearBorder) continue;
      const bool want = AreaContainsPoint(x, y, area);
      inside += want;
      ASSERT_EQ(InSomeTriangle(triangles, p), want) << "at " << x << "," << y;
    }
  }
  // At least one inside point must have been checked, so the test cannot pass with nothing
  // checked.
  EXPECT_GT(inside, 0);
}

}  // namespace

TEST(TriangulationTest, SquareWithHole) {
  const TPolygon outer = Box(0, 0, 100, 100);
  const TPolygon hole = Box(40, 40, 60, 60);
  std::vector<TTriangle> triangles;
  ASSERT_TRUE(TriangulatePolygon(outer, {&hole}, triangles));
  // The exact area is 100 × 100 − 20 × 20 = 9600.
  EXPECT_EQ(TotalArea(triangles), 100.0 * 100.0 - 20.0 * 20.0);
  EXPECT_TRUE(InSomeTriangle(triangles, {10, 10}));
  EXPECT_TRUE(InSomeTriangle(triangles, {40, 40}));  // the hole's border belongs to the floor
  EXPECT_FALSE(InSomeTriangle(triangles, {50, 50}));
  EXPECT_FALSE(InSomeTriangle(triangles, {101, 50}));
  ExpectTrianglesCoverArea(triangles, {outer, hole}, 3);
}

TEST(TriangulationTest, ConcavePolygonAndHoleOrientation) {
  const TPolygon l = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
  std::vector<TTriangle> triangles;
  ASSERT_TRUE(TriangulatePolygon(l, {}, triangles));
  // The L is the 20 × 20 square minus the missing 10 × 10 quarter, giving 300.
  EXPECT_EQ(TotalArea(triangles), 300.0);
  EXPECT_FALSE(InSomeTriangle(triangles, {15, 15}));

  // A hole given the other way round is still a hole.
  const TPolygon outer = Box(0, 0, 60, 40);
  TPolygon hole = Box(10, 10, 20, 20);
  const TPolygon reversed(hole.rbegin(), hole.rend());
  triangles.clear();
  ASSERT_TRUE(TriangulatePolygon(outer, {&reversed}, triangles));
  EXPECT_EQ(TotalArea(triangles), 60.0 * 40.0 - 100.0);
  EXPECT_FALSE(InSomeTriangle(triangles, {15, 15}));
}

TEST(TriangulationTest, JaggedAreasMatchTheAreaTest) {
  TTestRandom random(7);
  for (int round = 0; round < 25; ++round) {
    TPolygon outer;
    const int n = random.Range(6, 40);
    for (int i = 0; i < n; ++i) {
      const double angle = 6.283185307179586 * i / n;
      // Random radii from 60 to 150 at evenly spaced angles around (200,200) give a jagged outer
      // polygon.
      const int r = random.Range(60, 150);
      outer.push_back({200 + static_cast<int>(r * std::cos(angle)), 200 + static_cast<int>(r * std::sin(angle))});
    }
    TPolygonList area = {outer};
    for (int h = random.Range(0, 4); h > 0; --h) {
      const int x = random.Range(150, 230), y = random.Range(150, 230);
      // Each hole is a small random triangle near the centre.
      area.push_back({{x, y}, {x + random.Range(5, 20), y + random.Range(-5, 5)}, {x + random.Range(0, 15), y + random.Range(8, 20)}});
    }
    std::vector<const TPolygon*> holes;
    for (size_t i = 1; i < area.size(); ++i) holes.push_back(&area[i]);
    std::vector<TTriangle> triangles;
    ASSERT_TRUE(TriangulatePolygon(outer, holes, triangles));
    ExpectTrianglesCoverArea(triangles, area, 7);
  }
}

TEST(TriangulationTest, DegenerateInput) {
  std::vector<TTriangle> triangles;
  EXPECT_TRUE(TriangulatePolygon({{0, 0}, {10, 10}}, {}, triangles));                   // too short
  EXPECT_TRUE(TriangulatePolygon({{0, 0}, {5, 5}, {10, 10}, {20, 20}}, {}, triangles));  // a line
  EXPECT_TRUE(TriangulatePolygon({{3, 3}, {3, 3}, {3, 3}}, {}, triangles));              // a point
  // triangles is not cleared between the three calls, so a size of 0 shows that none of them added
  // anything.
  EXPECT_EQ(triangles.size(), 0u);

  // A bow tie crosses itself: the tessellator splits it at the crossing.
  ASSERT_TRUE(TriangulatePolygon({{0, 0}, {20, 20}, {20, 0}, {0, 20}}, {}, triangles));
  // The two lobes, (0,0),(10,10),(0,20) and (20,0),(10,10),(20,20), have area 100 each. (10,2)
  // lies in the open wedge between them.
  EXPECT_EQ(TotalArea(triangles), 200.0);
  EXPECT_TRUE(InSomeTriangle(triangles, {2, 10}));
  EXPECT_FALSE(InSomeTriangle(triangles, {10, 2}));

  // Short holes and duplicated points change nothing.
  const TPolygon stub = {{50, 50}, {51, 51}};
  triangles.clear();
  // The repeated (100,0), the two-point hole and the null hole pointer leave the full 100 × 100
  // square.
  ASSERT_TRUE(TriangulatePolygon({{0, 0}, {100, 0}, {100, 0}, {100, 100}, {0, 100}}, {&stub, nullptr}, triangles));
  EXPECT_EQ(TotalArea(triangles), 10000.0);
}
