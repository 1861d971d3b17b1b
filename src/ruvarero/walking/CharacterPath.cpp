// Path finding and stepping of a walking character. Built with -ffp-contract=off; the step works
// in single precision on a double position, as walks have always been computed.
#include "ruvarero/walking/CharacterPath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <queue>

#include "baselib/Log.h"
#include "ruvarero/walking/Triangulation.h"

namespace {

using int128 = __int128;

int128 SquaredDistance(const TPoint& a, const TPoint& b) {
  const int128 dx = static_cast<int64_t>(a.x) - b.x;
  const int128 dy = static_cast<int64_t>(a.y) - b.y;
  return dx * dx + dy * dy;
}

// Route lengths add each hop's length truncated to whole pixels.
int64_t HopLength(const TPoint& a, const TPoint& b);

int64_t ManhattanDistance(const TPoint& a, const TPoint& b) {
  return std::llabs(static_cast<int64_t>(a.x) - b.x) + std::llabs(static_cast<int64_t>(a.y) - b.y);
}

double EuclideanDistance(const TPoint& a, const TPoint& b) {
  const double dx = static_cast<double>(a.x) - b.x;
  const double dy = static_cast<double>(a.y) - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

int64_t HopLength(const TPoint& a, const TPoint& b) { return static_cast<int64_t>(EuclideanDistance(a, b)); }

// Marks that no candidate was found yet in the area search.
constexpr double kNoDistance = 9999999.0;

}  // namespace

bool CharacterPath::Build(const TWaySystem& waySystem) {
  // 1. The way points, with every reference checked once here.
  m_nodes = waySystem.nodes;
  const int nodeCount = static_cast<int>(m_nodes.size());
  for (size_t i = 0; i < m_nodes.size(); ++i) {
    for (int& r : m_nodes[i].relations) {
      if (r < -1 || r >= nodeCount) {
        KES_LOG_WARNING("Way point %d has a relation to missing point %d; it is ignored", static_cast<int>(i), r);
        r = -1;
      }
    }
  }
  m_wayPoints.clear();
  for (int index : waySystem.points) {
    if (index < 0 || index >= nodeCount) {
      KES_LOG_WARNING("Way system lists missing point %d; it is left out", index);
      continue;
    }
    m_wayPoints.push_back(index);
  }
  m_pathPoints.clear();
  m_currentIndex = -1;

  // 2. The border polygons.
  SplitPolygons(waySystem.border, m_polygons);

  // 3. Triangles of every outer polygon with its holes; a lone polygon gets none.
  m_triangles.clear();
  const size_t count = m_polygons.size();
  if (count >= 2) {
    auto isHoleOf = [this](size_t j, size_t i) {
      return i != j && !m_polygons[j].empty() &&
             PolygonContainsPointRay(m_polygons[j][0].x, m_polygons[j][0].y, m_polygons[i]);
    };
    std::vector<bool> isHole(count, false);
    for (size_t i = 0; i < count; ++i) {
      for (size_t j = 0; j < count; ++j) {
        if (isHoleOf(j, i)) isHole[j] = true;
      }
    }
    for (size_t i = 0; i < count; ++i) {
      if (isHole[i] || m_polygons[i].size() < 3) continue;
      std::vector<const TPolygon*> holes;
      for (size_t j = 0; j < count; ++j) {
        if (isHoleOf(j, i)) holes.push_back(&m_polygons[j]);
      }
      TriangulatePolygon(m_polygons[i], holes, m_triangles);
    }
  }

  // 4. Polygon mode with at least 3 border points (separators counted).
  return waySystem.border.size() >= 3;
}

void CharacterPath::BuildScaleTable() { m_scaleTable.Build(m_nodes, m_wayPoints); }

TPoint CharacterPath::GetWayPointPosition(int node) const {
  return IsValidNode(node) ? m_nodes[static_cast<size_t>(node)].position : TPoint{0, 0};
}

TObjectId CharacterPath::GetWayPointId(int node) const {
  return IsValidNode(node) ? m_nodes[static_cast<size_t>(node)].id : TObjectId();
}

void CharacterPath::ResetSearch() {
  m_currentIndex = -1;
  m_segmentStarted = false;
  m_headToFinal = false;
  m_bestRouteLength = -1;
  m_currentRouteLength = -1;
  m_routeStack.clear();
  m_pathPoints.clear();
  m_usedRouteSearch = false;
}

bool CharacterPath::TargetInArea(const TPoint& start, const TPoint& destination) {
  ResetSearch();
  for (const TTriangle& t : m_triangles) {
    if (TriangleContainsPoint(t, destination)) {
      m_pathPoints.push_back(destination);
      m_currentIndex = 0;
      m_finalDestination = destination;
      return true;
    }
  }
  return false;
}

void CharacterPath::SetDirectTarget(const TPoint& destination) {
  m_headToFinal = true;
  m_stopAtRouteEnd = false;
  m_finalDestination = destination;
  m_pathPoints.clear();
  m_currentIndex = -1;
  m_segmentStarted = false;
  m_usedRouteSearch = false;
}

bool CharacterPath::IsSegmentBlocked(const TPoint& a, const TPoint& b) const {
  return SegmentCrossesPolygons(a, b, m_polygons);
}

int CharacterPath::FindNearestWayPoint(const TPoint& point) const {
  int best = -1;
  int128 bestDistance = 0;
  for (int w : m_wayPoints) {
    const int128 d = SquaredDistance(point, GetWayPointPosition(w));
    if (best < 0 || d < bestDistance) {
      best = w;
      bestDistance = d;
    }
  }
  return best;
}

int CharacterPath::FindNearestVisibleWayPoint(const TPoint& point, std::vector<int>& visible) const {
  visible.clear();
  int best = -1;
  int128 bestDistance = 0;
  for (int w : m_wayPoints) {
    const TPoint p = GetWayPointPosition(w);
    if (IsSegmentBlocked(point, p)) continue;
    visible.push_back(w);
    const int128 d = SquaredDistance(point, p);
    if (best < 0 || d < bestDistance) {
      best = w;
      bestDistance = d;
    }
  }
  return best;
}

bool CharacterPath::AreWayPointsConnected(int from, int to) const {
  if (from == to) return true;
  if (!IsValidNode(from)) return false;
  // Breadth first; a flag per node stands for "already in the list".
  std::vector<bool> listed(m_nodes.size(), false);
  bool invalidListed = false;
  std::vector<int> list(m_nodes[static_cast<size_t>(from)].relations);
  for (int r : list) {
    if (r < 0) invalidListed = true;
    else listed[static_cast<size_t>(r)] = true;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const int entry = list[i];
    if (entry == to) return true;
    if (entry < 0) continue;  // an invalid link leads nowhere
    for (int r : m_nodes[static_cast<size_t>(entry)].relations) {
      if (r < 0) {
        if (!invalidListed) {
          invalidListed = true;
          list.push_back(r);
        }
      } else if (!listed[static_cast<size_t>(r)]) {
        listed[static_cast<size_t>(r)] = true;
        list.push_back(r);
      }
    }
  }
  return false;
}

// The depth-first search below finds, of all shortest routes, the first in its own order (it
// replaces the best route only by a strictly shorter one, and a branch is cut only when it cannot
// beat the best). Knowing the shortest length in advance (Dijkstra backwards from the target over
// the same truncated hop lengths) lets it leave out every branch that cannot reach that length,
// which keeps its choice and takes it from exponential to about linear time.
void CharacterPath::PrepareRouteBound(int from) {
  m_remaining.clear();
  if (!IsValidNode(m_targetWayPoint) || !IsValidNode(from)) return;
  const size_t count = m_nodes.size();
  std::vector<std::vector<std::pair<int, int64_t>>> incoming(count);
  for (size_t v = 0; v < count; ++v) {
    for (int n : m_nodes[v].relations) {
      if (IsValidNode(n))
        incoming[static_cast<size_t>(n)].push_back({static_cast<int>(v), HopLength(m_nodes[v].position, m_nodes[static_cast<size_t>(n)].position)});
    }
  }
  std::vector<int64_t> remaining(count, -1);
  using TEntry = std::pair<int64_t, int>;
  std::priority_queue<TEntry, std::vector<TEntry>, std::greater<TEntry>> queue;
  remaining[static_cast<size_t>(m_targetWayPoint)] = 0;
  queue.push({0, m_targetWayPoint});
  while (!queue.empty()) {
    const auto [d, v] = queue.top();
    queue.pop();
    if (d != remaining[static_cast<size_t>(v)]) continue;
    for (const auto& [u, w] : incoming[static_cast<size_t>(v)]) {
      int64_t& r = remaining[static_cast<size_t>(u)];
      if (r < 0 || d + w < r) {
        r = d + w;
        queue.push({r, u});
      }
    }
  }
  const int64_t shortest = remaining[static_cast<size_t>(from)];
  // A route of no length between two different points (way points sharing a position) meets the
  // search's "no best route yet" mark; there the plain search decides alone.
  if (shortest < 0 || (shortest == 0 && from != m_targetWayPoint)) return;
  m_remaining = std::move(remaining);
  m_shortestRoute = shortest;
}

bool CharacterPath::SearchRoute(int wayPoint) {
  if (std::find(m_routeStack.begin(), m_routeStack.end(), wayPoint) != m_routeStack.end()) return false;
  m_routeStack.push_back(wayPoint);
  bool result = false;
  if (wayPoint == m_targetWayPoint) {
    if (m_bestRouteLength == -1 || m_currentRouteLength < m_bestRouteLength) {
      m_bestRouteLength = m_currentRouteLength;
      m_pathPoints.clear();
      for (int w : m_routeStack) m_pathPoints.push_back(GetWayPointPosition(w));
    }
    result = true;
  } else if (IsValidNode(wayPoint) && (m_currentRouteLength < m_bestRouteLength || m_bestRouteLength == -1)) {
    std::vector<int> neighbours = m_nodes[static_cast<size_t>(wayPoint)].relations;
    std::stable_sort(neighbours.begin(), neighbours.end(), [this](int a, int b) {
      return ManhattanDistance(GetWayPointPosition(a), m_goalPoint) < ManhattanDistance(GetWayPointPosition(b), m_goalPoint);
    });
    const TPoint here = GetWayPointPosition(wayPoint);
    for (int n : neighbours) {
      if (!IsValidNode(n)) continue;
      const int64_t d = HopLength(here, GetWayPointPosition(n));
      if (!m_remaining.empty()) {
        // Route lengths count from -1: the length walked so far is current + 1.
        const int64_t rest = m_remaining[static_cast<size_t>(n)];
        if (rest < 0 || m_currentRouteLength + 1 + d + rest > m_shortestRoute) continue;
      }
      if (m_bestRouteLength == -1 || m_currentRouteLength + d < m_bestRouteLength) {
        m_currentRouteLength += d;
        if (SearchRoute(n)) result = true;
        m_currentRouteLength -= d;
      }
    }
  }
  m_routeStack.pop_back();
  return result;
}

bool CharacterPath::FindPath(int targetWayPoint, const TPoint& start, const TPoint& destination) {
  // 1. Reset.
  ResetSearch();
  m_targetWayPoint = targetWayPoint;
  m_goalPoint = GetWayPointPosition(targetWayPoint);

  // 2. The way points seen from the start.
  std::vector<int> visible;
  const int nearest = FindNearestVisibleWayPoint(start, visible);
  if (visible.empty()) return SearchArea(start, destination);

  // 3. Route mode.
  m_usedRouteSearch = true;
  if (AreWayPointsConnected(nearest, targetWayPoint)) {
    PrepareRouteBound(nearest);
    SearchRoute(nearest);
    m_remaining.clear();
  }

  // Begin at the furthest route point that the start already sees.
  if (m_pathPoints.size() >= 2 && visible.size() >= 2) {
    size_t furthest = 0;
    for (int w : visible) {
      const TPoint p = GetWayPointPosition(w);
      for (size_t j = 1; j < m_pathPoints.size(); ++j) {
        if (m_pathPoints[j] == p) {
          furthest = std::max(furthest, j);
          break;
        }
      }
    }
    if (furthest > 0) m_pathPoints.erase(m_pathPoints.begin(), m_pathPoints.begin() + static_cast<long>(furthest));
  }
  if (!m_pathPoints.empty() && m_pathPoints.front() == start) m_pathPoints.erase(m_pathPoints.begin());
  m_currentIndex = 0;

  if (destination.x == -1 || destination.y == -1) {
    m_stopAtRouteEnd = true;
    return !m_pathPoints.empty();
  }
  if (m_pathPoints.empty()) {
    m_stopAtRouteEnd = false;
    return false;
  }
  // End the route where the destination comes into view, or at its last point.
  m_stopAtRouteEnd = true;
  for (size_t i = 0; i < m_pathPoints.size(); ++i) {
    if (!IsSegmentBlocked(m_pathPoints[i], destination)) {
      m_stopAtRouteEnd = false;
      m_finalDestination = destination;
      m_pathPoints.resize(i + 1);
      return true;
    }
  }
  return true;
}

// Shortest chain of straight segments inside the area over the border vertices. Settled nodes keep
// their place at the front of the node order; every unsettled node keeps its best candidate (the
// earliest settled node wins ties), so each pair is tested for visibility at most once and only
// when it could improve, and the choice is the one the plain scan over all settled and unsettled
// pairs in node order makes.
bool CharacterPath::SearchArea(const TPoint& start, const TPoint& destination) {
  const TPolygonList& polygons = m_polygons;
  // 4.1 A straight line inside the area.
  if (IsSegmentInsideArea(start.x, start.y, destination.x, destination.y, polygons)) {
    m_pathPoints.assign(1, destination);
    m_currentIndex = 0;
    m_finalDestination = destination;
    return true;
  }
  // 4.2 Both ends must lie in the area.
  if (!AreaContainsPoint(start.x, start.y, polygons) || !AreaContainsPoint(destination.x, destination.y, polygons))
    return false;

  // 4.3 Nodes: the start, every border vertex, the destination.
  std::vector<TPoint> points;
  points.push_back(start);
  for (const TPolygon& polygon : polygons) points.insert(points.end(), polygon.begin(), polygon.end());
  points.push_back(destination);
  const int count = static_cast<int>(points.size());
  const int target = count - 1;

  std::vector<int> order(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
  std::vector<double> distance(static_cast<size_t>(count), 0.0);
  std::vector<int> predecessor(static_cast<size_t>(count), 0);
  std::vector<double> candidate(static_cast<size_t>(count), kNoDistance);
  std::vector<int> candidateFrom(static_cast<size_t>(count), 0);      // node
  std::vector<int> candidateFromPos(static_cast<size_t>(count), INT_MAX);  // its settled position
  int settled = 1;

  // 4.4 Settle one node at a time.
  for (;;) {
    const int s = order[static_cast<size_t>(settled - 1)];
    for (int pos = settled; pos < count; ++pos) {
      const int u = order[static_cast<size_t>(pos)];
      const double d = distance[static_cast<size_t>(s)] + EuclideanDistance(points[static_cast<size_t>(s)], points[static_cast<size_t>(u)]);
      if (!(d < candidate[static_cast<size_t>(u)])) continue;
      const TPoint& a = points[static_cast<size_t>(s)];
      const TPoint& b = points[static_cast<size_t>(u)];
      if (!IsSegmentInsideArea(a.x, a.y, b.x, b.y, polygons)) continue;
      candidate[static_cast<size_t>(u)] = d;
      candidateFrom[static_cast<size_t>(u)] = s;
      candidateFromPos[static_cast<size_t>(u)] = settled - 1;
    }
    int bestPos = -1;
    for (int pos = settled; pos < count; ++pos) {
      const size_t u = static_cast<size_t>(order[static_cast<size_t>(pos)]);
      if (!(candidate[u] < kNoDistance)) continue;
      if (bestPos < 0) {
        bestPos = pos;
        continue;
      }
      const size_t b = static_cast<size_t>(order[static_cast<size_t>(bestPos)]);
      if (candidate[u] < candidate[b] || (candidate[u] == candidate[b] && candidateFromPos[u] < candidateFromPos[b]))
        bestPos = pos;
    }
    if (bestPos < 0) return false;
    const int u = order[static_cast<size_t>(bestPos)];
    predecessor[static_cast<size_t>(u)] = candidateFrom[static_cast<size_t>(u)];
    distance[static_cast<size_t>(u)] = candidate[static_cast<size_t>(u)];
    std::swap(order[static_cast<size_t>(bestPos)], order[static_cast<size_t>(settled)]);
    ++settled;
    if (u == target) break;
  }

  // 4.5 Back along the predecessors; the start itself is not walked to.
  std::vector<TPoint> chain;
  for (int node = target; node != 0 && static_cast<int>(chain.size()) < count; node = predecessor[static_cast<size_t>(node)])
    chain.push_back(points[static_cast<size_t>(node)]);
  m_pathPoints.assign(chain.rbegin(), chain.rend());
  m_currentIndex = 0;
  m_finalDestination = destination;
  return true;
}

TPoint CharacterPath::GetEndPoint() const {
  if (m_headToFinal) return m_finalDestination;
  if (m_pathPoints.empty()) return TPoint{-1, -1};
  return m_pathPoints.back();
}

int CharacterPath::GetDirectionToEnd(const TPoint& from) const {
  const TPoint end = GetEndPoint();
  return GetDirectionAngle(static_cast<float>(static_cast<int64_t>(end.x) - from.x),
                           static_cast<float>(static_cast<int64_t>(end.y) - from.y));
}

bool CharacterPath::Step(TDoublePoint& position, int& direction, float distance) {
  const int last = static_cast<int>(m_pathPoints.size()) - 1;
  TPoint target;
  if (m_headToFinal) {
    target = m_finalDestination;
  } else {
    if (m_currentIndex < 0 || m_currentIndex > last) return true;  // nothing left to walk to
    target = m_pathPoints[static_cast<size_t>(m_currentIndex)];
  }
  bool atPoint = false;
  if (TruncToInt(position.x) == target.x && TruncToInt(position.y) == target.y) {
    atPoint = true;
    if (m_currentIndex < last) {
      ++m_currentIndex;
      target = m_pathPoints[static_cast<size_t>(m_currentIndex)];
    }
  }
  const float dx = static_cast<float>(target.x - position.x);
  const float dy = static_cast<float>(target.y - position.y);
  if (atPoint || !m_segmentStarted) direction = GetDirectionAngle(dx, dy);
  const float len = std::sqrt(dx * dx + dy * dy);
  const float f = len > 0.0f ? distance / len : 0.0f;
  position.x += f * dx;
  position.y += f * dy;

  const bool overshoot = (dx > 0.0f && position.x >= target.x) || (dx < 0.0f && target.x >= position.x) ||
                         (dy > 0.0f && position.y >= target.y) || (dy < 0.0f && target.y >= position.y) ||
                         (dx == 0.0f && dy == 0.0f);
  if (!overshoot) {
    m_segmentStarted = true;
    return false;
  }
  position = ToDoublePoint(target);
  if (m_currentIndex < last) {
    m_segmentStarted = true;
    return false;
  }
  if (m_stopAtRouteEnd || target == m_finalDestination) return true;
  m_headToFinal = true;
  m_segmentStarted = false;
  return false;
}
