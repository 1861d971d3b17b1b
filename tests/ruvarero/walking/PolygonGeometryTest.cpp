/*
 * Checks the polygon helpers the walking code relies on. These cover flat point lists with
 * DIVIDING_POINT separators and their polygon lists, whole-degree direction angles, segment
 * crossing, and two containment tests with different boundary rules. Further tests cover whether a
 * segment stays within an area with holes, plus triangles, bounds, editing hit tests and
 * saturating truncation. Areas are even-odd, so a polygon lying inside the first one acts as a
 * hole. The last test compares IsSegmentInsideArea on random grid-aligned areas against
 * ReferenceSegmentInside, which examines every edge.
 */
#include "ruvarero/walking/PolygonGeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/ruvarero/walking/WalkTestSupport.h"

namespace {

// S marks where one polygon ends and the next begins in a flat list.
const TPoint S = DIVIDING_POINT;

const TPolygon kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const TPolygon kOuter = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
const TPolygon kHole = {{40, 40}, {60, 40}, {60, 60}, {40, 60}};
// An L: the reflex corner at (10,10).
const TPolygon kL = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};

std::vector<size_t> Sizes(const TPolygonList& list) {
  std::vector<size_t> sizes;
  for (const auto& p : list) sizes.push_back(p.size());
  return sizes;
}

}  // namespace

TEST(PolygonGeometryTest, SplitPolygonsAtTheDividingPoint) {
  struct Case {
    std::string name;
    std::vector<TPoint> points;
    bool ok;
    std::vector<size_t> sizes;
  };
  // SplitPolygons drops separators at either end and the empty runs left by doubled ones. It keeps
  // polygons of fewer than three points but returns false for them, and it returns true for empty
  // input.
  const std::vector<Case> cases = {
      {"empty", {}, true, {}},
      {"one triangle", {{0, 0}, {1, 0}, {0, 1}}, true, {3}},
      {"separator first, last and twice", {S, {0, 0}, {1, 0}, {0, 1}, S, S, {5, 5}, {6, 5}, {5, 6}, S}, true, {3, 3}},
      {"two points then three", {{0, 0}, {1, 1}, S, {0, 0}, {1, 0}, {0, 1}}, false, {2, 3}},
      {"last has one point", {{0, 0}, {1, 0}, {0, 1}, S, {7, 7}}, false, {3, 1}},
      {"only separators", {S, S}, true, {}},
  };
  for (const Case& c : cases) {
    TPolygonList list = {{{9, 9}}};  // emptied first
    EXPECT_EQ(SplitPolygons(c.points, list), c.ok) << c.name;
    EXPECT_EQ(Sizes(list), c.sizes) << c.name;
  }
  TPolygonList list;
  SplitPolygons({{1, 2}, {3, 4}, {5, 6}, S, {7, 8}, {9, 10}, {11, 12}}, list);
  ASSERT_EQ(list.size(), 2u);
  // Points keep their order within each polygon.
  EXPECT_EQ(list[1][2], (TPoint{11, 12}));
}

TEST(PolygonGeometryTest, JoinPolygonsAndJoinedIndex) {
  const TPolygonList list = {{}, {{1, 1}, {2, 1}, {1, 2}}, {}, {{5, 5}, {6, 5}, {5, 6}, {6, 6}}};
  std::vector<TPoint> joined = {{7, 7}};
  // Empty polygons are skipped, one S goes between the remaining ones with none at either end, and
  // the earlier contents of the output are replaced.
  JoinPolygons(list, joined);
  const std::vector<TPoint> expected = {{1, 1}, {2, 1}, {1, 2}, S, {5, 5}, {6, 5}, {5, 6}, {6, 6}};
  EXPECT_EQ(joined, expected);
  EXPECT_GE(joined.capacity(), 20u);

  TPolygonList again;
  EXPECT_TRUE(SplitPolygons(joined, again));
  EXPECT_EQ(Sizes(again), (std::vector<size_t>{3, 4}));

  // GetJoinedIndex counts separators: polygon 1 starts after three points and one S, at index 4,
  // so its vertex 3 sits at 7.
  EXPECT_EQ(GetJoinedIndex(again, 0, 2), 2);
  EXPECT_EQ(GetJoinedIndex(again, 1, 0), 4);
  EXPECT_EQ(joined[GetJoinedIndex(again, 1, 3)], (TPoint{6, 6}));
}

TEST(PolygonGeometryTest, DirectionAngles) {
  struct Case {
    float dx, dy;
    int degrees;
  };
  // Every expected value follows one rule. The angle from the x axis, with y pointing down, is
  // truncated to whole degrees and then placed in its quadrant, so it rounds toward the horizontal
  // axis. (-1,-100) is 90.6 and gives 91, while (1,100) is 270.6 and gives 271. Heading east with
  // dy 0 gives 360, a slight upward dy gives 0, and (0,0) gives 270.
  const std::vector<Case> cases = {
      {1, 0, 360},     {1, -0.001f, 0}, {0, 0, 270},   {-1, 0, 180},  {0, -1, 90},  {0, 1, 270},
      {1, -1, 45},     {-1, -1, 135},   {-1, 1, 225},  {1, 1, 315},   {3, -4, 53},  {-3, -4, 127},
      {-3, 4, 233},    {3, 4, 307},     {100, -1, 0},  {-100, 1, 180}, {-100, -1, 180}, {1, -100, 89},
      {-1, -100, 91},  {-1, 100, 269},  {1, 100, 271},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetDirectionAngle(c.dx, c.dy), c.degrees) << "(" << c.dx << ", " << c.dy << ")";
  }
}

TEST(PolygonGeometryTest, SegmentsIntersect) {
  struct Case {
    std::string name;
    TPoint a, b, c, d;
    bool crosses;
  };
  // Touching counts as crossing: an end lying on the other segment, or a shared end point,
  // crosses. Collinear overlapping segments do not cross. Differences of the INT_MIN/INT_MAX
  // coordinates do not fit in an int, so those cases test the extremes. Every case is checked in
  // both argument orders.
  const std::vector<Case> cases = {
      {"cross", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
      {"disjoint", {0, 0}, {10, 0}, {0, 5}, {10, 5}, false},
      {"apart on one line", {0, 0}, {10, 0}, {20, 0}, {30, 0}, false},
      {"collinear overlap", {0, 0}, {10, 0}, {5, 0}, {15, 0}, false},
      {"end on the other", {0, 0}, {10, 0}, {5, 0}, {5, 10}, true},
      {"shared end point", {0, 0}, {10, 0}, {10, 0}, {10, 10}, true},
      {"would cross beyond the end", {0, 0}, {10, 0}, {11, -5}, {11, 5}, false},
      {"huge coordinates cross", {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, true},
      {"huge coordinates apart", {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN + 1}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MAX - 1}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SegmentsIntersect(c.a, c.b, c.c, c.d), c.crosses) << c.name;
    EXPECT_EQ(SegmentsIntersect(c.c, c.d, c.a, c.b), c.crosses) << c.name << " (swapped)";
  }
}

TEST(PolygonGeometryTest, SegmentAgainstPolygons) {
  const TPolygonList area = {kOuter, kHole};
  EXPECT_TRUE(SegmentCrossesPolygons({10, 50}, {90, 50}, area));   // through the hole
  EXPECT_FALSE(SegmentCrossesPolygons({10, 10}, {90, 10}, area));  // above it
  EXPECT_TRUE(SegmentCrossesPolygons({50, 50}, {150, 50}, area));  // out of the area
  EXPECT_FALSE(SegmentCrossesPolygons({10, 10}, {90, 10}, {}));
  // Touching a vertex blocks the crossing test.
  EXPECT_TRUE(SegmentCrossesPolygon({5, 15}, {15, 5}, kL));
  // A segment that starts inside crosses once, and one that passes all the way through crosses
  // twice.
  EXPECT_EQ(CountPolygonCrossings({50, 50}, {150, 50}, kOuter), 1);
  EXPECT_EQ(CountPolygonCrossings({-10, 50}, {150, 50}, kOuter), 2);
  EXPECT_EQ(CountPolygonCrossings({-10, 5}, {150, 5}, {{0, 0}, {10, 10}}), 0);  // too few points to count
  EXPECT_TRUE(SegmentCrossesPolygon({-10, 5}, {150, 5}, {{0, 0}, {10, 10}}));   // but its two edges still block
}

TEST(PolygonGeometryTest, ScanlineContainment) {
  struct Case {
    std::string name;
    TPoint p;
    bool inside;
  };
  // The scanline test treats every boundary point as outside, so all four sides and the corner
  // read outside.
  const std::vector<Case> square = {
      {"centre", {5, 5}, true},       {"left boundary", {0, 5}, false}, {"right boundary", {10, 5}, false},
      {"top boundary", {5, 0}, false}, {"bottom boundary", {5, 10}, false}, {"corner", {0, 0}, false},
      {"just inside left", {1, 5}, true}, {"outside", {11, 5}, false}, {"above", {5, -1}, false},
  };
  for (const Case& c : square) EXPECT_EQ(PolygonContainsPoint(c.p, kSquare), c.inside) << c.name;

  // A notch from below whose tip (10,10) lies on the scanline: both neighbours are below it, so the
  // tip counts twice and the points beside it stay inside.
  const TPolygon notch = {{0, 0}, {20, 0}, {20, 20}, {10, 10}, {0, 20}};
  EXPECT_TRUE(PolygonContainsPoint({5, 10}, notch));
  EXPECT_TRUE(PolygonContainsPoint({15, 10}, notch));
  EXPECT_FALSE(PolygonContainsPoint({10, 10}, notch));
  EXPECT_FALSE(PolygonContainsPoint({10, 15}, notch));  // inside the notch
  // A spike pointing up from the floor of a room, tip on the scanline.
  const TPolygon spike = {{0, 0}, {20, 0}, {20, 20}, {12, 20}, {10, 5}, {8, 20}, {0, 20}};
  EXPECT_TRUE(PolygonContainsPoint({3, 5}, spike));
  EXPECT_TRUE(PolygonContainsPoint({17, 5}, spike));

  EXPECT_FALSE(PolygonContainsPoint({1, 1}, {{0, 0}, {10, 10}}));  // fewer than 3 points
  EXPECT_FALSE(PolygonContainsPoint({1, 1}, {}));

  const TPolygonList area = {kOuter, kHole};
  EXPECT_TRUE(PolygonsContainPoint({10, 10}, area));
  EXPECT_FALSE(PolygonsContainPoint({50, 50}, area));  // in the hole
  EXPECT_FALSE(PolygonsContainPoint({150, 50}, area));
  EXPECT_TRUE(PolygonsContainPoint({10, 10}, {kOuter, {{1, 1}, {2, 2}}}));  // short sub-polygons do not count
}

TEST(PolygonGeometryTest, RayContainment) {
  struct Case {
    std::string name;
    TPoint p;
    bool inside;
  };
  // The ray test counts the left boundary as inside and the right boundary as outside, unlike the
  // scanline test.
  const std::vector<Case> square = {
      {"centre", {5, 5}, true},     {"left boundary", {0, 5}, true}, {"right boundary", {10, 5}, false},
      {"outside left", {-1, 5}, false}, {"outside right", {11, 5}, false}, {"below", {5, 11}, false},
  };
  for (const Case& c : square) EXPECT_EQ(PolygonContainsPointRay(c.p.x, c.p.y, kSquare), c.inside) << c.name;

  const TPolygonList area = {kOuter, kHole};
  EXPECT_TRUE(AreaContainsPoint(10, 10, area));
  // (70,50) shares the hole's rows but lies beside the hole, so it is on the floor.
  EXPECT_TRUE(AreaContainsPoint(70, 50, area));
  EXPECT_FALSE(AreaContainsPoint(50, 50, area));  // in the hole
  EXPECT_FALSE(AreaContainsPoint(150, 50, area));
  EXPECT_FALSE(AreaContainsPoint(10, 10, {}));
  EXPECT_TRUE(PolygonContainsPointRay(50, 50, kOuter));  // the polygon alone knows no hole
}

TEST(PolygonGeometryTest, SegmentInsideArea) {
  const TPolygonList area = {kOuter, kHole};
  struct Case {
    std::string name;
    double ax, ay, bx, by;
    bool inside;
  };
  // Edges count as inside. A segment lying on a hole edge, in either direction, or covering that
  // edge completely stays inside. A segment running along only part of an edge and past its end is
  // refused. A diagonal that only touches a hole corner stays inside, and a zero-length segment
  // takes the answer of its point.
  const std::vector<Case> cases = {
      {"open floor", 10, 10, 90, 10, true},
      {"through the hole", 10, 50, 90, 50, false},
      {"into the hole", 10, 50, 50, 50, false},
      {"out of the area", 50, 20, 150, 20, false},
      {"wholly outside", 150, 20, 180, 20, false},
      {"the very edge of the hole", 40, 40, 60, 40, true},
      {"the same edge backwards", 60, 40, 40, 40, true},
      {"along a hole edge, beyond its end", 20, 40, 50, 40, false},
      {"along a hole edge, covering it", 20, 40, 80, 40, true},
      {"corner to corner of the hole, outside it", 40, 40, 60, 60, false},
      {"diagonal past a hole corner", 30, 50, 50, 30, true},
      {"zero length on the floor", 10, 10, 10, 10, true},
      {"zero length in the hole", 50, 50, 50, 50, false},
      {"zero length outside", 150, 150, 150, 150, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSegmentInsideArea(c.ax, c.ay, c.bx, c.by, area), c.inside) << c.name;

  // Through the reflex corner of an L without crossing: blocked for the crossing test, inside here.
  const TPolygonList l = {kL};
  EXPECT_TRUE(SegmentCrossesPolygons({5, 15}, {15, 5}, l));
  EXPECT_TRUE(IsSegmentInsideArea(5, 15, 15, 5, l));
  EXPECT_FALSE(IsSegmentInsideArea(5, 15, 15, 15, l));  // across the missing quarter
}

TEST(PolygonGeometryTest, TriangleContainment) {
  const TTriangle t = MakeTriangle({0, 0}, {10, 0}, {0, 10});
  // The signed area is positive for this winding and negative for the reverse, but containment
  // gives the same answer either way.
  EXPECT_EQ(t.area, 50.0);
  EXPECT_EQ(TriangleArea(t), 50.0);
  const TTriangle r = MakeTriangle({0, 0}, {0, 10}, {10, 0});
  EXPECT_EQ(r.area, -50.0);
  struct Case {
    TPoint p;
    bool inside;
  };
  // Vertices and edge points such as (5,5) on the hypotenuse count as inside.
  const std::vector<Case> cases = {{{1, 1}, true},  {{5, 5}, true},   {{0, 0}, true}, {{10, 0}, true},
                                   {{6, 6}, false}, {{-1, 0}, false}, {{0, 11}, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(TriangleContainsPoint(t, c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_EQ(TriangleContainsPoint(r, c.p), c.inside) << c.p.x << "," << c.p.y << " (other winding)";
  }
  // A point on an edge is inside even where 1 - s - t would round below zero.
  const TTriangle a = MakeTriangle({195, 85}, {180, 189}, {180, 113});
  EXPECT_TRUE(TriangleContainsPoint(a, {180, 174}));
  // Collinear corners give area 0, and such a triangle contains nothing, not even a point lying on
  // it.
  const TTriangle flat = MakeTriangle({0, 0}, {5, 5}, {10, 10});
  EXPECT_EQ(flat.area, 0.0);
  EXPECT_FALSE(TriangleContainsPoint(flat, {5, 5}));
}

TEST(PolygonGeometryTest, Bounds) {
  // Empty polygons are skipped, and width and height count both end pixels. x runs from -1 to 10,
  // so width = 10 - (-1) + 1 = 12; y runs from -2 to 3, giving 6.
  const TRect r = GetPolygonsBounds({{}, {{5, -2}, {10, 3}}, {{-1, 0}}});
  EXPECT_EQ(r.x, -1);
  EXPECT_EQ(r.y, -2);
  EXPECT_EQ(r.width, 12);
  EXPECT_EQ(r.height, 6);
  const TRect none = GetPolygonsBounds({{}, {}});
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.height, 0);
  const TRect one = GetPolygonBounds(kSquare);
  EXPECT_EQ(one.width, 11);
  EXPECT_EQ(one.height, 11);
}

TEST(PolygonGeometryTest, EditingHelpers) {
  // The sign tells which way the third point turns from the first two, and collinear points give
  // 0.
  EXPECT_EQ(GetOrientation({0, 0}, {10, 0}, {10, 10}), 1);
  EXPECT_EQ(GetOrientation({0, 0}, {10, 0}, {10, -10}), -1);
  EXPECT_EQ(GetOrientation({0, 0}, {10, 0}, {20, 0}), 0);

  EXPECT_EQ(ProjectPointOnLine({0, 0}, {10, 0}, {4, 7}), (TPoint{4, 0}));
  // The foot of the perpendicular from (10,0) onto the line through (0,0) and (10,10) is (5,5).
  EXPECT_EQ(ProjectPointOnLine({0, 0}, {10, 10}, {10, 0}), (TPoint{5, 5}));
  EXPECT_EQ(ProjectPointOnLine({3, 3}, {3, 3}, {10, 0}), (TPoint{3, 3}));  // no line: the point itself

  // The box spans its two corners given in either order and includes its border, so (0,10) is
  // inside it.
  EXPECT_TRUE(SegmentBoxContainsPoint({10, 10}, {0, 0}, {0, 10}));
  EXPECT_FALSE(SegmentBoxContainsPoint({10, 10}, {0, 0}, {11, 5}));
  EXPECT_EQ(DotProduct({1.5, 2}, {2, -3}), -3.0);
  EXPECT_EQ(ToDoublePoint({-3, 4}), (TDoublePoint{-3.0, 4.0}));

  EXPECT_EQ(FindVertexAt({12, 8}, kSquare), 2);  // within the 5 x 5 box of (10,10)
  // (13,8) is 3 off in x, outside the box.
  EXPECT_EQ(FindVertexAt({13, 8}, kSquare), -1);
  int polygon = -1, vertex = -1;
  // (41,59) lies next to the hole's vertex 3 at (40,60).
  EXPECT_TRUE(FindPolygonsVertexAt({41, 59}, {kOuter, kHole}, polygon, vertex));
  EXPECT_EQ(polygon, 1);
  EXPECT_EQ(vertex, 3);
  EXPECT_FALSE(FindPolygonsVertexAt({50, 50}, {kOuter, kHole}, polygon, vertex));

  EXPECT_EQ(GetPolygonsVertex({kOuter, kHole}, 1, 2), (TPoint{60, 60}));
  // Any polygon or vertex index out of range gives (-1,-1).
  EXPECT_EQ(GetPolygonsVertex({kOuter, kHole}, 2, 0), (TPoint{-1, -1}));
  EXPECT_EQ(GetPolygonsVertex({kOuter, kHole}, 0, 4), (TPoint{-1, -1}));
  EXPECT_EQ(GetPolygonsVertex({kOuter, kHole}, -1, 0), (TPoint{-1, -1}));

  int insert = -1;
  TPoint foot;
  // insert is the index a new vertex on the hit edge would take, the one after the edge's start,
  // and foot is the nearest point on that edge. (50,1) lies by edge 0 to 1, so insert is 1 and
  // foot is (50,0).
  EXPECT_TRUE(FindEdgeAt({50, 1}, kOuter, insert, foot));
  EXPECT_EQ(insert, 1);
  EXPECT_EQ(foot, (TPoint{50, 0}));
  EXPECT_TRUE(FindEdgeAt({99, 30}, kOuter, insert, foot));
  EXPECT_EQ(insert, 2);
  EXPECT_EQ(foot, (TPoint{100, 30}));
  // At distance 2 the edge is no longer hit, though distance 1 was.
  EXPECT_FALSE(FindEdgeAt({50, 2}, kOuter, insert, foot));
  EXPECT_FALSE(FindEdgeAt({5, 5}, {{0, 0}, {0, 0}, {0, 0}}, insert, foot));  // edges without length
  EXPECT_TRUE(FindPolygonsEdgeAt({50, 41}, {kOuter, kHole}, polygon, insert, foot));
  EXPECT_EQ(polygon, 1);
  EXPECT_EQ(insert, 1);
  EXPECT_EQ(foot, (TPoint{50, 40}));

  const std::vector<TRect> rects = {{0, 0, 10, 10}, {5, 5, 10, 10}};
  // (7,7) lies in both rectangles and the first is returned. (10,2) is past the first rectangle,
  // which covers x 0 to 9 with width 10, and above the second.
  EXPECT_EQ(FindRectAt({7, 7}, rects), 0);
  EXPECT_EQ(FindRectAt({12, 12}, rects), 1);
  EXPECT_EQ(FindRectAt({10, 2}, rects), -1);
}

TEST(PolygonGeometryTest, TruncToIntSaturates) {
  // Truncation goes toward zero, out-of-range values clamp to the int limits and NaN gives 0.
  EXPECT_EQ(TruncToInt(-2.7), -2);
  EXPECT_EQ(TruncToInt(2.7), 2);
  EXPECT_EQ(TruncToInt(1e300), INT_MAX);
  EXPECT_EQ(TruncToInt(-1e300), INT_MIN);
  EXPECT_EQ(TruncToInt(std::numeric_limits<double>::quiet_NaN()), 0);
}

namespace {

// The inside-area test exactly as written, every edge examined (the library skips far edges).
bool ReferenceSegmentInside(double ax, double ay, double bx, double by, const TPolygonList& polygons) {
  // The segment's direction becomes a unit vector. The only caller skips equal end points, so len
  // is never zero here.
  const double dx = bx - ax, dy = by - ay;
  const double len = std::sqrt(dx * dx + dy * dy);
  const double ux = dx / len, uy = dy / len;
  for (const TPolygon& polygon : polygons) {
    for (size_t i = 0; i < polygon.size(); ++i) {
      const TPoint& p = polygon[i];
      const TPoint& q = polygon[(i + 1) % polygon.size()];
      const double px = p.x - ax, py = p.y - ay, qx = q.x - ax, qy = q.y - ay;
      // An edge identical to the segment, in either direction, makes the segment inside at once.
      if ((px == 0 && py == 0 && qx == dx && qy == dy) || (qx == 0 && qy == 0 && px == dx && py == dy)) return true;
      // Each edge end gets an along coordinate a and an across coordinate c in the segment's
      // frame, where the sign of c tells the side.
      const double aP = px * ux + py * uy, cP = py * ux - px * uy;
      const double aQ = qx * ux + qy * uy, cQ = qy * ux - qx * uy;
      // An edge whose ends lie strictly on opposite sides meets the segment's line at t along it,
      // and it blocks when t is within 0 to len. An end lying exactly on the line is not strictly
      // opposite, so touching a vertex does not block.
      if ((cP < 0 && cQ > 0) || (cP > 0 && cQ < 0)) {
        const double t = aP + (aQ - aP) * (0 - cP) / (cQ - cP);
        if (t >= 0 && t <= len) return false;
      }
      // A collinear edge that overlaps the segment without lying wholly within it blocks. An
      // example is a segment running past a hole edge's end.
      if (cP == 0 && cQ == 0 && (aP >= 0 || aQ >= 0) && (aP <= len || aQ <= len) &&
          !(aP >= 0 && aP <= len && aQ >= 0 && aQ <= len))
        return false;
    }
  }
  // When no edge blocks, the containment of the midpoint, truncated to int, decides.
  return AreaContainsPoint(static_cast<int>((ax + bx) / 2), static_cast<int>((ay + by) / 2), polygons);
}

}  // namespace

TEST(PolygonGeometryTest, SegmentInsideAreaMatchesTheFullEdgeScan) {
  // A fixed seed gives the same areas on every run, so a failure can be replayed.
  TTestRandom random(20240611);
  int inside = 0, checked = 0;
  for (int round = 0; round < 300; ++round) {
    // A jagged outer polygon around (200,200) and a few small holes, on a coarse grid so that
    // segments often run through vertices and along edges.
    TPolygonList area;
    TPolygon outer;
    const int n = random.Range(5, 14);
    for (int i = 0; i < n; ++i) {
      const double angle = 6.283185307179586 * i / n;
      const int r = random.Range(8, 20) * 10;
      // Integer division by 10 and then multiplication by 10 snaps each offset to the 10-pixel
      // grid.
      outer.push_back({200 + static_cast<int>(r * std::cos(angle)) / 10 * 10, 200 + static_cast<int>(r * std::sin(angle)) / 10 * 10});
    }
    area.push_back(outer);
    for (int h = random.Range(0, 3); h > 0; --h) {
      const int x = random.Range(14, 26) * 10, y = random.Range(14, 26) * 10;
      area.push_back(Box(x, y, x + random.Range(1, 3) * 10, y + random.Range(1, 3) * 10));
    }
    std::vector<TPoint> vertices;
    for (const auto& p : area) vertices.insert(vertices.end(), p.begin(), p.end());
    for (int k = 0; k < 60; ++k) {
      // Each end is either an area vertex or a grid point, so segments often start or end on
      // vertices.
      TPoint a = random.Range(0, 1) ? vertices[random.Next() % vertices.size()] : TPoint{random.Range(0, 40) * 10, random.Range(0, 40) * 10};
      TPoint b = random.Range(0, 1) ? vertices[random.Next() % vertices.size()] : TPoint{random.Range(0, 40) * 10, random.Range(0, 40) * 10};
      // Equal ends are skipped because the reference divides by the segment's length.
      if (a == b) continue;
      const bool want = ReferenceSegmentInside(a.x, a.y, b.x, b.y, area);
      ASSERT_EQ(IsSegmentInsideArea(a.x, a.y, b.x, b.y, area), want)
          << "round " << round << " segment " << a.x << "," << a.y << " - " << b.x << "," << b.y;
      inside += want;
      ++checked;
    }
  }
  // The cases must exercise both answers.
  EXPECT_GT(inside, checked / 10);
  EXPECT_LT(inside, checked - checked / 10);
}
