// Free functions on integer points and polygons: splitting point lists at the dividing point,
// containment, segment crossing and visibility inside a walkable area, directions, bounds and the
// vertex and edge finders of polygon editing. Screen coordinates: x grows right, y grows down.
// The orientation and crossing products are exact for every 32-bit coordinate.
#pragma once

#include <vector>

#include "datastruct/ObjectId.h"

using TPolygon = std::vector<TPoint>;
using TPolygonList = std::vector<TPolygon>;  // sub-polygons, each owned by the list

struct TDoublePoint {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const TDoublePoint& o) const { return x == o.x && y == o.y; }
};

// Three corner points and the signed area computed once from them.
struct TTriangle {
  TDoublePoint p[3];
  double area = 0.0;
};

// A triangle with its area filled in (TriangleArea).
TTriangle MakeTriangle(const TDoublePoint& a, const TDoublePoint& b, const TDoublePoint& c);

// Splits a point list at DIVIDING_POINT. False when a sub-polygon has 1 or 2 points (it is kept).
bool SplitPolygons(const std::vector<TPoint>& points, TPolygonList& polygons);
void JoinPolygons(const TPolygonList& polygons, std::vector<TPoint>& points);
int GetJoinedIndex(const TPolygonList& polygons, int polygon, int vertex);

// Degrees in screen coordinates: 0 right and slightly up, 90 up, 180 left, 270 down (and for a
// zero vector), 360 exactly right.
int GetDirectionAngle(float dx, float dy);

TRect GetPolygonsBounds(const TPolygonList& polygons);
TRect GetPolygonBounds(const TPolygon& polygon);

// Segment a-b against segment c-d; touching counts, collinear segments never intersect.
bool SegmentsIntersect(const TPoint& a, const TPoint& b, const TPoint& c, const TPoint& d);
bool SegmentCrossesPolygon(const TPoint& a, const TPoint& b, const TPolygon& polygon);
bool SegmentCrossesPolygons(const TPoint& a, const TPoint& b, const TPolygonList& polygons);
int CountPolygonCrossings(const TPoint& a, const TPoint& b, const TPolygon& polygon);

// Even-odd rule along the ray from (x, y) to (-10000, y).
bool PolygonContainsPointRay(int x, int y, const TPolygon& polygon);
// The same rule over the edges of all sub-polygons together (holes are outside).
bool AreaContainsPoint(int x, int y, const TPolygonList& polygons);
// True when the segment crosses no border edge and its midpoint lies in the area.
bool IsSegmentInsideArea(double ax, double ay, double bx, double by, const TPolygonList& polygons);

// Scanline test; points on a left or right boundary are outside.
bool PolygonContainsPoint(const TPoint& point, const TPolygon& polygon);
bool PolygonsContainPoint(const TPoint& point, const TPolygonList& polygons);

// Barycentric test, the border counting as inside; a triangle without area contains nothing.
bool TriangleContainsPoint(const TTriangle& triangle, const TPoint& point);
double TriangleArea(const TTriangle& triangle);

int GetOrientation(const TPoint& a, const TPoint& b, const TPoint& c);
TPoint ProjectPointOnLine(const TPoint& a, const TPoint& b, const TPoint& p);
bool SegmentBoxContainsPoint(const TPoint& a, const TPoint& b, const TPoint& p);
double DotProduct(const TDoublePoint& a, const TDoublePoint& b);
TDoublePoint ToDoublePoint(const TPoint& point);

// Editing helpers: vertices within a 5 x 5 box, edges within about 1.5 pixels.
int FindVertexAt(const TPoint& point, const TPolygon& polygon);
bool FindPolygonsVertexAt(const TPoint& point, const TPolygonList& polygons, int& polygon, int& vertex);
TPoint GetPolygonsVertex(const TPolygonList& polygons, int polygon, int vertex);
bool FindEdgeAt(const TPoint& point, const TPolygon& polygon, int& insertIndex, TPoint& foot);
bool FindPolygonsEdgeAt(const TPoint& point, const TPolygonList& polygons, int& polygon, int& insertIndex,
                        TPoint& foot);
int FindRectAt(const TPoint& point, const std::vector<TRect>& rects);

// Truncation towards zero that saturates at the int range (NaN gives 0) instead of overflowing.
int TruncToInt(double value);
