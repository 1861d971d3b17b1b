// The path object of one character: the walkable area of the way system its scene uses (border
// polygons, their triangles and the way points), its scaling table, the current path and the state
// of the stepping along it. It answers where a destination can be reached from and moves the
// character's exact position one step at a time. Way points are indices into the copied node
// table of the way system; -1 is the empty reference.
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

#include "ruvarero/walking/CharacterScaleTable.h"
#include "ruvarero/walking/PolygonGeometry.h"
#include "ruvarero/walking/WaySystem.h"

class CharacterPath {
 public:
  CharacterPath() = default;

  // Reads the way points and the border, splits and triangulates it. True in polygon mode (the
  // border list has at least 3 points); false in way-point mode.
  bool Build(const TWaySystem& waySystem);

  // Route search towards a target way point; fills the path points. False when nothing is reachable.
  bool FindPath(int targetWayPoint, const TPoint& start, const TPoint& destination);
  // Direct walk when the destination lies in one of the triangles.
  bool TargetInArea(const TPoint& start, const TPoint& destination);
  // The walk goes straight to the destination.
  void SetDirectTarget(const TPoint& destination);
  // True when the segment crosses (or touches) a border edge.
  bool IsSegmentBlocked(const TPoint& a, const TPoint& b) const;
  // Nearest way point by squared distance (first wins ties); -1 when there is none.
  int FindNearestWayPoint(const TPoint& point) const;
  // Every way point seen from the point unblocked goes to `visible` (way-point order); the nearest
  // of them is returned, -1 when none.
  int FindNearestVisibleWayPoint(const TPoint& point, std::vector<int>& visible) const;
  // Whether `to` is reached from `from` along the relations (in their stored direction).
  bool AreWayPointsConnected(int from, int to) const;
  // Depth-first search with bounding from a way point to the target way point; keeps the shortest
  // route found as the path points (the first one found among equally short ones). True when the
  // target was reached from here.
  bool SearchRoute(int wayPoint);

  // Where the walk ends: the final destination when heading there, else the last path point,
  // (-1,-1) when there is none.
  TPoint GetEndPoint() const;
  int GetDirectionToEnd(const TPoint& from) const;
  // Moves the exact position `distance` pixels along the path; sets `direction` when a segment
  // begins (leaves it alone otherwise). True on arrival.
  bool Step(TDoublePoint& position, int& direction, float distance);

  void BuildScaleTable();
  float GetScale(int y) const { return m_scaleTable.GetScale(y); }
  const CharacterScaleTable& GetScaleTable() const { return m_scaleTable; }

  // PointPosition of a node; (0,0) for the empty reference, as an empty handle reads.
  TPoint GetWayPointPosition(int node) const;
  TObjectId GetWayPointId(int node) const;
  const std::vector<int>& GetWayPoints() const { return m_wayPoints; }
  const std::vector<TWayPoint>& GetNodes() const { return m_nodes; }
  const TPolygonList& GetPolygons() const { return m_polygons; }
  const std::vector<TTriangle>& GetTriangles() const { return m_triangles; }
  const std::vector<TPoint>& GetPathPoints() const { return m_pathPoints; }
  int GetCurrentIndex() const { return m_currentIndex; }
  bool IsSegmentStarted() const { return m_segmentStarted; }
  TPoint GetFinalDestination() const { return m_finalDestination; }
  bool IsHeadToFinal() const { return m_headToFinal; }
  bool IsStopAtRouteEnd() const { return m_stopAtRouteEnd; }
  int64_t GetBestRouteLength() const { return m_bestRouteLength; }
  // Whether the last search went through way points (some were visible from the start).
  bool UsedRouteSearch() const { return m_usedRouteSearch; }

 private:
  void ResetSearch();
  void PrepareRouteBound(int from);
  bool SearchArea(const TPoint& start, const TPoint& destination);
  bool IsValidNode(int node) const { return node >= 0 && static_cast<std::size_t>(node) < m_nodes.size(); }

  CharacterScaleTable m_scaleTable;
  TPolygonList m_polygons;
  std::vector<TWayPoint> m_nodes;  // the way system's nodes; relations checked at Build
  std::vector<int> m_wayPoints;    // WaySystemPoints in link order
  std::vector<TPoint> m_pathPoints;
  int m_currentIndex = -1;
  bool m_segmentStarted = false;
  // Route lengths are kept in 64 bits: far-apart points cannot overflow the sums.
  int64_t m_bestRouteLength = -1;
  int64_t m_currentRouteLength = -1;
  int m_targetWayPoint = -1;
  TPoint m_goalPoint;              // PointPosition of the target way point during a search
  // Shortest remaining length from each node to the target (-1: unreachable) and the shortest
  // route length from the search's first way point; branches that cannot reach that length are
  // not entered. Off (empty) when a route of no length exists, where the plain search applies.
  std::vector<int64_t> m_remaining;
  int64_t m_shortestRoute = 0;
  std::vector<int> m_routeStack;
  std::vector<TTriangle> m_triangles;
  TPoint m_finalDestination;
  bool m_headToFinal = false;
  bool m_stopAtRouteEnd = true;
  bool m_usedRouteSearch = false;
};
