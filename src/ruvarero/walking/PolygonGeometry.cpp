// Polygon geometry. Built with -ffp-contract=off: every float and double expression rounds
// exactly as written, so results do not depend on the compiler fusing multiply-adds.
#include "ruvarero/walking/PolygonGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

using int128 = __int128;

// Degrees per radian as the direction computation has always used it.
constexpr double kDegreesPerRadian = 57.29577950560105;

// (r - p) x (q - p) in the order the crossing test uses: (r.x - p.x)(q.y - p.y) - (r.y - p.y)(q.x - p.x).
int CrossSign(const TPoint& p, const TPoint& q, const TPoint& r) {
  // Differences are taken in 64 bits and the products in 128 bits, so any int coordinates give an
  // exact sign with no overflow.
  const int128 v = static_cast<int128>(static_cast<int64_t>(r.x) - p.x) * (static_cast<int64_t>(q.y) - p.y) -
                   static_cast<int128>(static_cast<int64_t>(r.y) - p.y) * (static_cast<int64_t>(q.x) - p.x);
  return (v > 0) - (v < 0);
}

// One edge toggles the even-odd ray result from (x, y) towards (-10000, y).
bool RayToggles(int x, int y, const TPoint& p, const TPoint& q) {
  // The half-open straddle makes a vertex on the ray's line toggle once when its neighbours lie on
  // opposite sides, and zero or two times when both lie on one side.
  const bool straddles = (p.y < y && q.y >= y) || (q.y < y && p.y >= y);
  // An edge with both ends right of the point cannot meet the leftward ray; only the others reach
  // the exact crossing test.
  if (!straddles || !(x >= p.x || x >= q.x)) return false;
  return SegmentsIntersect(p, q, TPoint{x, y}, TPoint{-10000, y});
}

}  // namespace

int TruncToInt(double value) {
  // NaN gives 0 and values beyond the int range saturate, where a plain cast would be undefined;
  // inside the range the cast truncates toward zero, so -2.7 gives -2.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

TTriangle MakeTriangle(const TDoublePoint& a, const TDoublePoint& b, const TDoublePoint& c) {
  TTriangle t;
  t.p[0] = a;
  t.p[1] = b;
  t.p[2] = c;
  // The area is computed once here; TriangleContainsPoint reads it and treats 0 as an empty
  // triangle.
  t.area = TriangleArea(t);
  return t;
}

bool SplitPolygons(const std::vector<TPoint>& points, TPolygonList& polygons) {
  polygons.clear();
  // Each DIVIDING_POINT closes the current polygon, so repeated separators or one at either end
  // create no empty polygon.
  bool open = false;
  for (const TPoint& p : points) {
    if (p == DIVIDING_POINT) {
      open = false;
      continue;
    }
    if (!open) {
      polygons.emplace_back();
      open = true;
    }
    polygons.back().push_back(p);
  }
  bool ok = true;
  for (const TPolygon& polygon : polygons) {
    // Polygons of one or two points make the result false but stay in the list.
    if (polygon.size() == 1 || polygon.size() == 2) ok = false;
  }
  return ok;
}

void JoinPolygons(const TPolygonList& polygons, std::vector<TPoint>& points) {
  points.clear();
  if (points.capacity() < 20) points.reserve(20);
  bool first = true;
  for (const TPolygon& polygon : polygons) {
    if (polygon.empty()) continue;
    // Separators go only between non-empty polygons, so splitting the joined points again yields
    // the non-empty polygons.
    if (!first) points.push_back(DIVIDING_POINT);
    first = false;
    points.insert(points.end(), polygon.begin(), polygon.end());
  }
}

int GetJoinedIndex(const TPolygonList& polygons, int polygon, int vertex) {
  int64_t index = vertex;
  const int count = std::min(polygon, static_cast<int>(polygons.size()));
  // Each earlier polygon adds its size plus one for the separator after it. Example: sizes 4 and
  // 3, polygon 1, vertex 2 gives 2 + 5 = 7; a polygon index past the list counts every polygon.
  for (int k = 0; k < count; ++k) index += static_cast<int64_t>(polygons[k].size()) + 1;
  return static_cast<int>(std::clamp<int64_t>(index, INT32_MIN, INT32_MAX));
}

int GetDirectionAngle(float dx, float dy) {
  // A vertical direction has no slope: negative dy (up, as y grows downward) gives 90, anything
  // else 270, including dx and dy both zero.
  if (dx == 0.0f) return dy < 0.0f ? 90 : 270;
  // Example: dx=1, dy=-1 gives atan(1), 45, returned as is; dx=1, dy=1 gives -45 + 360 = 315;
  // dx=-1, dy=-1 gives 135; dx=1, dy=0 gives 360, not 0.
  const float quotient = -dy / dx;
  // The angle in degrees is truncated toward zero, not rounded.
  const int a = TruncToInt(static_cast<double>(std::atan(quotient)) * kDegreesPerRadian);
  if (dy < 0.0f) return dx < 0.0f ? a + 180 : a;
  return dx > 0.0f ? a + 360 : a + 180;
}

TRect GetPolygonsBounds(const TPolygonList& polygons) {
  bool any = false;
  int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (const TPolygon& polygon : polygons) {
    for (const TPoint& p : polygon) {
      // The first point seeds all four bounds, so an empty list returns a default-constructed
      // TRect.
      if (!any) {
        minX = maxX = p.x;
        minY = maxY = p.y;
        any = true;
        continue;
      }
      minX = std::min<int64_t>(minX, p.x);
      maxX = std::max<int64_t>(maxX, p.x);
      minY = std::min<int64_t>(minY, p.y);
      maxY = std::max<int64_t>(maxY, p.y);
    }
  }
  TRect r;
  if (!any) return r;
  r.x = static_cast<int32_t>(minX);
  r.y = static_cast<int32_t>(minY);
  // Width and height count pixels inclusively, so x from 3 to 7 gives width 5; they are capped
  // because the span of two ints can exceed INT32_MAX.
  r.width = static_cast<int32_t>(std::min<int64_t>(maxX - minX + 1, INT32_MAX));
  r.height = static_cast<int32_t>(std::min<int64_t>(maxY - minY + 1, INT32_MAX));
  return r;
}

TRect GetPolygonBounds(const TPolygon& polygon) {
  // A lone polygon behaves as a list holding only it; the copy is the price of sharing the code.
  return GetPolygonsBounds(TPolygonList{polygon});
}

bool SegmentsIntersect(const TPoint& a, const TPoint& b, const TPoint& c, const TPoint& d) {
  // Each segment's ends must lie on different sides of the other's line. A sign of 0 differs from
  // ±1, so an end touching the other line counts, while collinear segments (all signs 0) never
  // count.
  return CrossSign(a, b, d) != CrossSign(a, b, c) && CrossSign(c, d, b) != CrossSign(c, d, a);
}

bool SegmentCrossesPolygon(const TPoint& a, const TPoint& b, const TPolygon& polygon) {
  if (polygon.empty()) return false;
  // Starting from the last vertex closes the ring: the first edge tested joins the last point to
  // the first.
  const TPoint* previous = &polygon.back();
  for (const TPoint& current : polygon) {
    if (SegmentsIntersect(a, b, current, *previous)) return true;
    previous = &current;
  }
  return false;
}

bool SegmentCrossesPolygons(const TPoint& a, const TPoint& b, const TPolygonList& polygons) {
  for (const TPolygon& polygon : polygons) {
    if (SegmentCrossesPolygon(a, b, polygon)) return true;
  }
  return false;
}

int CountPolygonCrossings(const TPoint& a, const TPoint& b, const TPolygon& polygon) {
  // Fewer than 3 points is no polygon and counts no crossings.
  if (polygon.size() < 3) return 0;
  int count = 0;
  const TPoint* previous = &polygon.back();
  for (const TPoint& current : polygon) {
    if (SegmentsIntersect(a, b, current, *previous)) ++count;
    previous = &current;
  }
  return count;
}

bool PolygonContainsPointRay(int x, int y, const TPolygon& polygon) {
  bool inside = false;
  const size_t n = polygon.size();
  // The index wraps modulo n to close the ring; an empty polygon skips the loop and reads as
  // outside.
  for (size_t i = 0; i < n; ++i) {
    if (RayToggles(x, y, polygon[i], polygon[(i + 1) % n])) inside = !inside;
  }
  return inside;
}

bool AreaContainsPoint(int x, int y, const TPolygonList& polygons) {
  bool inside = false;
  // One toggle runs across all polygons, so a point inside an odd number of them counts as inside.
  for (const TPolygon& polygon : polygons) {
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
      if (RayToggles(x, y, polygon[i], polygon[(i + 1) % n])) inside = !inside;
    }
  }
  return inside;
}

bool IsSegmentInsideArea(double ax, double ay, double bx, double by, const TPolygonList& polygons) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double len = std::sqrt(dx * dx + dy * dy);
  // A segment of no length is its one point: the area decides alone.
  if (len == 0.0) return AreaContainsPoint(TruncToInt(ax), TruncToInt(ay), polygons);
  const double ux = dx / len;
  const double uy = dy / len;

  // An edge whose box lies half a pixel or more beside the segment's box can neither cross the
  // segment nor overlap one of its ends; skipping it changes no answer.
  // For integer edge ends "x < min - 0.5" is "x < ceil(min - 0.5)"; the bounds are whole numbers
  // (clamped into the int range) so that the test per edge stays in integers.
  auto bound = [](double v) { return std::isnan(v) ? int64_t{0} : static_cast<int64_t>(std::clamp(v, -4.0e9, 4.0e9)); };
  // Example: ends at x 10.2 and 14.7 give minX ceil(9.7) = 10 and maxX floor(15.2) = 15; an edge
  // with both ends at x 9 is skipped.
  const int64_t minX = bound(std::ceil(std::min(ax, bx) - 0.5)), maxX = bound(std::floor(std::max(ax, bx) + 0.5));
  const int64_t minY = bound(std::ceil(std::min(ay, by) - 0.5)), maxY = bound(std::floor(std::max(ay, by) + 0.5));

  for (const TPolygon& polygon : polygons) {
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
      const TPoint& p = polygon[i];
      const TPoint& q = polygon[(i + 1) % n];
      if ((p.x < minX && q.x < minX) || (p.x > maxX && q.x > maxX) || (p.y < minY && q.y < minY) ||
          (p.y > maxY && q.y > maxY))
        continue;
      // Edge ends are moved to a frame with the segment's start at the origin: along is measured
      // on the unit direction, across is the signed distance from the segment's line.
      const double px = p.x - ax, py = p.y - ay;
      const double qx = q.x - ax, qy = q.y - ay;
      if ((px == 0.0 && py == 0.0 && qx == dx && qy == dy) || (qx == 0.0 && qy == 0.0 && px == dx && py == dy))
        return true;  // the segment is this very edge
      const double alongP = px * ux + py * uy;
      const double acrossP = py * ux - px * uy;
      const double alongQ = qx * ux + qy * uy;
      const double acrossQ = qy * ux - qx * uy;
      // The edge's ends lie strictly on both sides of the segment's line; t is where the edge
      // meets that line, measured along the segment, and a meeting within [0, len] rejects the
      // segment.
      if ((acrossP < 0.0 && acrossQ > 0.0) || (acrossP > 0.0 && acrossQ < 0.0)) {
        const double t = alongP + (alongQ - alongP) * (0.0 - acrossP) / (acrossQ - acrossP);
        if (t >= 0.0 && t <= len) return false;
      }
      // An edge lying on the segment's line and overlapping it rejects the segment unless both of
      // its ends fall within the segment.
      if (acrossP == 0.0 && acrossQ == 0.0 && (alongP >= 0.0 || alongQ >= 0.0) && (alongP <= len || alongQ <= len)) {
        const bool pWithin = alongP >= 0.0 && alongP <= len;
        const bool qWithin = alongQ >= 0.0 && alongQ <= len;
        if (!(pWithin && qWithin)) return false;
      }
    }
  }
  // With no rejecting edge found, the even-odd test of the midpoint, truncated toward zero,
  // decides for the whole segment.
  return AreaContainsPoint(TruncToInt((ax + bx) / 2.0), TruncToInt((ay + by) / 2.0), polygons);
}

bool PolygonContainsPoint(const TPoint& point, const TPolygon& polygon) {
  const size_t n = polygon.size();
  if (n < 3) return false;
  const int y = point.y;
  // Reused between calls: the per-frame tests of walking characters allocate nothing.
  thread_local std::vector<float> crossings;
  crossings.clear();
  for (size_t i = 0; i < n; ++i) {
    const TPoint& p = polygon[i];
    const TPoint& q = polygon[(i + 1) % n];
    const TPoint& next = polygon[(i + 2) % n];
    // Scanline test: the x of every crossing of an edge with row y is collected, then the sorted
    // list is read in pairs.
    if (p.y != q.y) {
      const float t = static_cast<float>(static_cast<int64_t>(y) - p.y) / static_cast<float>(static_cast<int64_t>(q.y) - p.y);
      // t in (0, 1] takes an edge's end but not its start, so a vertex shared by two edges is
      // collected once, apart from the spike case.
      if (t > 0.0f && t <= 1.0f) {
        const float x = static_cast<float>(p.x) + t * static_cast<float>(static_cast<int64_t>(q.x) - p.x);
        crossings.push_back(x);
        // A vertex on the line whose neighbours lie on the same side is a spike: it counts twice.
        if (t == 1.0f && ((p.y < y && next.y < y) || (p.y > y && next.y > y))) crossings.push_back(x);
      }
    } else if (p.y == y) {
      // A horizontal edge on the row adds only the x of its start.
      crossings.push_back(static_cast<float>(p.x));
    }
  }
  if (crossings.empty()) return false;
  // Sorted crossings form spans from an even entry to the next odd one, both open. Example:
  // crossings 10 and 20; x=15 is inside, x=10 and x=20 are not.
  std::sort(crossings.begin(), crossings.end());
  const float x = static_cast<float>(point.x);
  for (size_t i = 0; i < crossings.size(); ++i) {
    if (i % 2 == 0) {
      if (x <= crossings[i]) return false;
    } else if (x < crossings[i]) {
      return true;
    }
  }
  return false;
}

bool PolygonsContainPoint(const TPoint& point, const TPolygonList& polygons) {
  // Each polygon of 3 or more points holding the point adds one; an odd count means inside, so
  // nested polygons alternate.
  int count = 0;
  for (const TPolygon& polygon : polygons) {
    if (polygon.size() >= 3 && PolygonContainsPoint(point, polygon)) ++count;
  }
  return count % 2 == 1;
}

double TriangleArea(const TTriangle& t) {
  const TDoublePoint& a = t.p[0];
  const TDoublePoint& b = t.p[1];
  const TDoublePoint& c = t.p[2];
  // Twice the signed area by the shoelace formula, truncated toward zero before halving: corners
  // (0,0), (3,0), (0,3) give 9 and area 4.5; the sign follows the winding.
  return std::trunc(a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y)) * 0.5;
}

bool TriangleContainsPoint(const TTriangle& t, const TPoint& point) {
  if (t.area == 0.0) return false;
  const TDoublePoint& p0 = t.p[0];
  const TDoublePoint& p1 = t.p[1];
  const TDoublePoint& p2 = t.p[2];
  const double px = point.x, py = point.y;
  // s = sNum / 2A, t = tNum / 2A; inside when s >= 0, t >= 0 and 1 - s - t >= 0. The signs are
  // compared before dividing: with integer corners the numerators are exact, so a point on an edge
  // that two triangles share is inside both rather than lost to rounding in 1 - s - t.
  const double twice = 2.0 * t.area;
  const double sNum = p2.x * p0.y - p0.x * p2.y + (p2.y - p0.y) * px + (p0.x - p2.x) * py;
  const double tNum = p0.x * p1.y - p1.x * p0.y + (p0.y - p1.y) * px + (p1.x - p0.x) * py;
  const double rest = twice - sNum - tNum;
  // A negative area (the other winding) makes every numerator negative inside, so each test flips.
  if (twice > 0.0) return sNum >= 0.0 && tNum >= 0.0 && rest >= 0.0;
  return sNum <= 0.0 && tNum <= 0.0 && rest <= 0.0;
}

int GetOrientation(const TPoint& a, const TPoint& b, const TPoint& c) {
  // The same exact 128-bit product as CrossSign, mapped to 1 for a negative value and -1 for a
  // positive one. Example: a(0,0), b(1,0), c(0,1) give 0 - 1 = -1, result 1.
  const int128 v = static_cast<int128>(static_cast<int64_t>(b.y) - a.y) * (static_cast<int64_t>(c.x) - a.x) -
                   static_cast<int128>(static_cast<int64_t>(c.y) - a.y) * (static_cast<int64_t>(b.x) - a.x);
  if (v < 0) return 1;
  if (v > 0) return -1;
  return 0;
}

TPoint ProjectPointOnLine(const TPoint& a, const TPoint& b, const TPoint& p) {
  const double abx = static_cast<double>(b.x) - a.x, aby = static_cast<double>(b.y) - a.y;
  const double lengthSquared = abx * abx + aby * aby;
  if (lengthSquared == 0.0) return a;  // no line through a single point
  // t is not clamped, so the foot may lie beyond a or b; each offset is truncated toward zero.
  // Example: a(0,0), b(10,0), p(4,7) gives t 0.4 and (4,0).
  const double t = ((static_cast<double>(p.x) - a.x) * abx + (static_cast<double>(p.y) - a.y) * aby) / lengthSquared;
  return TPoint{TruncToInt(a.x + std::trunc(abx * t)), TruncToInt(a.y + std::trunc(aby * t))};
}

bool SegmentBoxContainsPoint(const TPoint& a, const TPoint& b, const TPoint& p) {
  // All four bounds are inclusive.
  return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
         p.y <= std::max(a.y, b.y);
}

double DotProduct(const TDoublePoint& a, const TDoublePoint& b) { return a.x * b.x + a.y * b.y; }

TDoublePoint ToDoublePoint(const TPoint& point) { return TDoublePoint{static_cast<double>(point.x), static_cast<double>(point.y)}; }

int FindVertexAt(const TPoint& point, const TPolygon& polygon) {
  for (size_t i = 0; i < polygon.size(); ++i) {
    const int64_t dx = static_cast<int64_t>(point.x) - polygon[i].x;
    const int64_t dy = static_cast<int64_t>(point.y) - polygon[i].y;
    // The first vertex within 2 pixels on both axes, a 5-by-5 square, wins in vertex order.
    if (dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2) return static_cast<int>(i);
  }
  return -1;
}

bool FindPolygonsVertexAt(const TPoint& point, const TPolygonList& polygons, int& polygon, int& vertex) {
  for (size_t k = 0; k < polygons.size(); ++k) {
    const int v = FindVertexAt(point, polygons[k]);
    if (v >= 0) {
      polygon = static_cast<int>(k);
      vertex = v;
      return true;
    }
  }
  return false;
}

TPoint GetPolygonsVertex(const TPolygonList& polygons, int polygon, int vertex) {
  // (-1,-1) marks a polygon or vertex index out of range.
  if (polygon < 0 || polygon >= static_cast<int>(polygons.size())) return TPoint{-1, -1};
  const TPolygon& p = polygons[polygon];
  if (vertex < 0 || vertex >= static_cast<int>(p.size())) return TPoint{-1, -1};
  return p[vertex];
}

bool FindEdgeAt(const TPoint& point, const TPolygon& polygon, int& insertIndex, TPoint& foot) {
  const size_t n = polygon.size();
  for (size_t i = 0; i < n; ++i) {
    const TPoint& s = polygon[i];
    const TPoint& e = polygon[(i + 1) % n];
    const int64_t dx = static_cast<int64_t>(e.x) - s.x;
    const int64_t dy = static_cast<int64_t>(e.y) - s.y;
    // Flat edges are parametrised by x and steep ones (45 degrees included) by y, dividing by the
    // larger extent; u in [0, 1) takes the start but not the end.
    if (std::llabs(dy) < std::llabs(dx)) {
      const double u = (static_cast<double>(point.x) - s.x) / static_cast<double>(dx);
      if (u < 0.0 || u >= 1.0) continue;
      const double y = s.y + u * static_cast<double>(dy);
      // The offset from the edge is truncated before comparing, so 1.9 pixels matches and 2.0 does
      // not.
      if (std::fabs(std::trunc(point.y - y)) < 1.5) {
        // insertIndex is the position after the edge's start where a vertex on this edge would go;
        // foot keeps the point's own x and the edge's truncated y.
        insertIndex = static_cast<int>(i) + 1;
        foot = TPoint{point.x, TruncToInt(y)};
        return true;
      }
    } else {
      if (dy == 0) continue;  // both ends at one place: no edge to hit
      const double u = (static_cast<double>(point.y) - s.y) / static_cast<double>(dy);
      if (u < 0.0 || u >= 1.0) continue;
      const double x = s.x + u * static_cast<double>(dx);
      if (std::fabs(std::trunc(point.x - x)) < 1.5) {
        insertIndex = static_cast<int>(i) + 1;
        foot = TPoint{TruncToInt(x), point.y};
        return true;
      }
    }
  }
  return false;
}

bool FindPolygonsEdgeAt(const TPoint& point, const TPolygonList& polygons, int& polygon, int& insertIndex,
                        TPoint& foot) {
  for (size_t k = 0; k < polygons.size(); ++k) {
    // The first polygon with a matching edge wins; the outputs are written only on a match.
    if (FindEdgeAt(point, polygons[k], insertIndex, foot)) {
      polygon = static_cast<int>(k);
      return true;
    }
  }
  return false;
}

int FindRectAt(const TPoint& point, const std::vector<TRect>& rects) {
  for (size_t i = 0; i < rects.size(); ++i) {
    const TRect& r = rects[i];
    // Rects are half-open: x runs from r.x to r.x + width - 1, with the sums in 64 bits; the first
    // rect holding the point wins.
    if (point.x >= r.x && static_cast<int64_t>(point.x) < static_cast<int64_t>(r.x) + r.width && point.y >= r.y &&
        static_cast<int64_t>(point.y) < static_cast<int64_t>(r.y) + r.height)
      return static_cast<int>(i);
  }
  return -1;
}
