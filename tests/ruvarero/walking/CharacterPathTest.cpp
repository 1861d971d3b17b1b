#include "ruvarero/walking/CharacterPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "tests/ruvarero/walking/WalkTestSupport.h"

namespace {

const TPoint kNone{-1, -1};

// A room 400 x 300 with a wall in the middle (180..220 x 50..250); passages above and below it.
// Way points: W0 left, W1 top passage, W2 right, W3 bottom passage, related both ways around.
struct TWallRoom {
  TWaySystem ws;
  int w0, w1, w2, w3;
  TWallRoom() {
    ws.border = Border({Box(0, 0, 400, 300), Box(180, 50, 220, 250)});
    w0 = ws.AddWayPoint({100, 150});
    w1 = ws.AddWayPoint({200, 25});
    w2 = ws.AddWayPoint({300, 150});
    w3 = ws.AddWayPoint({200, 275});
    for (auto [a, b] : {std::pair{w0, w1}, {w1, w2}, {w0, w3}, {w3, w2}}) {
      ws.Relate(a, b);
      ws.Relate(b, a);
    }
  }
};

std::vector<TPoint> WalkAll(CharacterPath& path, TPoint start, float distance, std::vector<int>* directions = nullptr,
                            int limit = 10000) {
  std::vector<TPoint> positions;
  TDoublePoint exact = ToDoublePoint(start);
  for (int i = 0; i < limit; ++i) {
    int direction = -1;
    const bool arrived = path.Step(exact, direction, distance);
    positions.push_back({TruncToInt(exact.x), TruncToInt(exact.y)});
    if (directions) directions->push_back(direction);
    if (arrived) return positions;
  }
  ADD_FAILURE() << "the walk did not end";
  return positions;
}

// The area search exactly as written: every settled node against every unsettled node in node
// order, each pair tested again in every round, the first strictly smaller candidate kept.
bool ReferenceAreaSearch(const TPolygonList& polygons, TPoint start, TPoint destination, std::vector<TPoint>& path) {
  path.clear();
  if (IsSegmentInsideArea(start.x, start.y, destination.x, destination.y, polygons)) {
    path.push_back(destination);
    return true;
  }
  if (!AreaContainsPoint(start.x, start.y, polygons) || !AreaContainsPoint(destination.x, destination.y, polygons))
    return false;
  struct Node {
    TPoint p;
    int id;
    int predecessor;
    double distance;
  };
  std::vector<Node> nodes;
  nodes.push_back({start, 0, 0, 0});
  for (const auto& polygon : polygons)
    for (const auto& p : polygon) nodes.push_back({p, static_cast<int>(nodes.size()), 0, 0});
  nodes.push_back({destination, static_cast<int>(nodes.size()), 0, 0});
  const int target = static_cast<int>(nodes.size()) - 1;
  size_t settled = 1;
  for (;;) {
    double best = 9999999;
    size_t bestS = 0, bestU = 0;
    bool found = false;
    for (size_t s = 0; s < settled; ++s) {
      for (size_t u = settled; u < nodes.size(); ++u) {
        if (!IsSegmentInsideArea(nodes[s].p.x, nodes[s].p.y, nodes[u].p.x, nodes[u].p.y, polygons)) continue;
        const double dx = double(nodes[s].p.x) - nodes[u].p.x, dy = double(nodes[s].p.y) - nodes[u].p.y;
        const double d = nodes[s].distance + std::sqrt(dx * dx + dy * dy);
        if (d < best) {
          best = d;
          bestS = s;
          bestU = u;
          found = true;
        }
      }
    }
    if (!found) return false;
    nodes[bestU].predecessor = nodes[bestS].id;
    nodes[bestU].distance = best;
    std::swap(nodes[bestU], nodes[settled]);
    ++settled;
    if (nodes[settled - 1].id == target) break;
  }
  std::vector<TPoint> chain;
  auto byId = [&](int id) -> const Node& {
    for (const auto& n : nodes)
      if (n.id == id) return n;
    return nodes[0];
  };
  for (int id = target; id != 0; id = byId(id).predecessor) chain.push_back(byId(id).p);
  path.assign(chain.rbegin(), chain.rend());
  return true;
}

}  // namespace

TEST(CharacterPathTest, BuildModesAndTriangles) {
  struct Case {
    std::string name;
    std::vector<TPoint> border;
    bool polygonMode;
    bool triangles;
  };
  const TPoint S = DIVIDING_POINT;
  const std::vector<Case> cases = {
      {"no border", {}, false, false},
      {"two points", {{0, 0}, {10, 10}}, false, false},
      {"separators count", {{0, 0}, S, {10, 10}}, true, false},
      {"one polygon: no triangles", Box(0, 0, 100, 100), true, false},
      {"outer with hole", Border({Box(0, 0, 100, 100), Box(40, 40, 60, 60)}), true, true},
      {"two islands", Border({Box(0, 0, 10, 10), Box(50, 50, 60, 60)}), true, true},
  };
  for (const Case& c : cases) {
    TWaySystem ws;
    ws.border = c.border;
    CharacterPath path;
    EXPECT_EQ(path.Build(ws), c.polygonMode) << c.name;
    EXPECT_EQ(!path.GetTriangles().empty(), c.triangles) << c.name;
  }
}

TEST(CharacterPathTest, TargetInAreaUsesTheTriangles) {
  TWaySystem ws;
  // Two islands, the second with a hole, and an island inside that hole.
  ws.border = Border({Box(0, 0, 100, 100), Box(200, 0, 300, 100), Box(220, 20, 280, 80), Box(240, 40, 260, 60)});
  CharacterPath path;
  ASSERT_TRUE(path.Build(ws));
  struct Case {
    TPoint destination;
    bool reached;
  };
  const std::vector<Case> cases = {
      {{50, 50}, true},   {{100, 100}, true}, {{210, 50}, true},  {{230, 50}, false},
      {{250, 50}, true},  {{150, 50}, false}, {{-1, 50}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path.TargetInArea({10, 10}, c.destination), c.reached) << c.destination.x << "," << c.destination.y;
    if (c.reached) {
      EXPECT_EQ(path.GetPathPoints(), std::vector<TPoint>{c.destination});
      EXPECT_EQ(path.GetCurrentIndex(), 0);
      EXPECT_EQ(path.GetFinalDestination(), c.destination);
      EXPECT_EQ(path.GetEndPoint(), c.destination);
    } else {
      EXPECT_TRUE(path.GetPathPoints().empty());
      EXPECT_EQ(path.GetEndPoint(), kNone);
    }
  }
  // A lone polygon has no triangles: the direct walk never succeeds there.
  TWaySystem single;
  single.border = Box(0, 0, 100, 100);
  CharacterPath lone;
  lone.Build(single);
  EXPECT_FALSE(lone.TargetInArea({10, 10}, {50, 50}));
}

TEST(CharacterPathTest, BuildChecksWayPointReferences) {
  TWaySystem ws;
  const int a = ws.AddWayPoint({10, 10});
  ws.Relate(a, 7);
  ws.points.push_back(42);
  TLogCapture cap;
  CharacterPath path;
  path.Build(ws);
  EXPECT_TRUE(cap.Contains(kLogWarning, "relation to missing point 7"));
  EXPECT_TRUE(cap.Contains(kLogWarning, "lists missing point 42"));
  EXPECT_EQ(path.GetWayPoints(), std::vector<int>{a});
  EXPECT_EQ(path.GetNodes()[0].relations, std::vector<int>{-1});
  EXPECT_EQ(path.GetWayPointPosition(-1), (TPoint{0, 0}));
  EXPECT_EQ(path.GetWayPointPosition(5), (TPoint{0, 0}));
}

TEST(CharacterPathTest, NearestWayPoints) {
  TWallRoom room;
  CharacterPath path;
  path.Build(room.ws);
  EXPECT_EQ(path.FindNearestWayPoint({290, 140}), room.w2);
  EXPECT_EQ(path.FindNearestWayPoint({200, 150}), room.w0);  // W0 and W2 equally near: the first wins
  std::vector<int> visible;
  EXPECT_EQ(path.FindNearestVisibleWayPoint({250, 150}, visible), room.w2);
  EXPECT_EQ(visible, std::vector<int>{room.w2});
  EXPECT_EQ(path.FindNearestVisibleWayPoint({300, 40}, visible), room.w1);
  EXPECT_EQ(visible, (std::vector<int>{room.w1, room.w2}));
  EXPECT_EQ(path.FindNearestVisibleWayPoint({50, 150}, visible), room.w0);
  EXPECT_EQ(visible, (std::vector<int>{room.w0, room.w1, room.w3}));
  EXPECT_EQ(path.FindNearestVisibleWayPoint({500, 150}, visible), -1);  // outside: the border is in the way
  EXPECT_TRUE(visible.empty());

  CharacterPath empty;
  empty.Build(TWaySystem{});
  EXPECT_EQ(empty.FindNearestWayPoint({1, 1}), -1);
  EXPECT_EQ(empty.FindNearestVisibleWayPoint({1, 1}, visible), -1);
}

TEST(CharacterPathTest, ConnectionsFollowTheStoredDirection) {
  TWaySystem ws;
  const int a = ws.AddWayPoint({0, 0});
  const int b = ws.AddWayPoint({10, 0});
  const int c = ws.AddWayPoint({20, 0});
  const int d = ws.AddWayPoint({30, 0});
  ws.Relate(a, b);
  ws.Relate(b, c);
  ws.Relate(c, b);  // a cycle
  ws.Relate(b, -1);  // a link to nothing
  CharacterPath path;
  path.Build(ws);
  EXPECT_TRUE(path.AreWayPointsConnected(a, c));
  EXPECT_TRUE(path.AreWayPointsConnected(d, d));
  EXPECT_FALSE(path.AreWayPointsConnected(c, a));
  EXPECT_FALSE(path.AreWayPointsConnected(a, d));
}

TEST(CharacterPathTest, RouteSearchFindsTheShortestRoute) {
  // Ordering by distance to the goal tries the long way round first; the bound still finds
  // the short one.
  //   S(0,0) -> A(50,0) -> G(100,0) is 100; S -> B(95,-30) -> G is about 130; B lies nearer G.
  TWaySystem ws;
  const int s = ws.AddWayPoint({0, 0});
  const int a = ws.AddWayPoint({50, 0});
  const int b = ws.AddWayPoint({95, -30});
  const int g = ws.AddWayPoint({100, 0});
  ws.Relate(s, a);
  ws.Relate(s, b);
  ws.Relate(a, g);
  ws.Relate(b, g);
  CharacterPath path;
  path.Build(ws);
  // No border: every way point is visible, and the route is searched from the nearest one.
  ASSERT_TRUE(path.FindPath(g, {0, 1}, {100, 0}));
  EXPECT_TRUE(path.UsedRouteSearch());
  // Route S, A, G; A and G are visible from the start, so the walk begins at G already.
  EXPECT_EQ(path.GetPathPoints(), (std::vector<TPoint>{{100, 0}}));
  EXPECT_EQ(path.GetBestRouteLength(), 99);  // lengths count from -1

  path.FindPath(g, {0, 1}, {-1, -1});  // no destination: the route itself
  EXPECT_EQ(path.GetPathPoints(), (std::vector<TPoint>{{100, 0}}));
  EXPECT_TRUE(path.IsStopAtRouteEnd());
}

TEST(CharacterPathTest, RouteAroundAWall) {
  TWallRoom room;
  CharacterPath path;
  ASSERT_TRUE(path.Build(room.ws));
  const TPoint start{50, 150}, destination{350, 150};
  ASSERT_TRUE(path.IsSegmentBlocked(start, destination));
  ASSERT_TRUE(path.FindPath(path.FindNearestWayPoint(destination), start, destination));
  // Route W0, W1, W2: W1 is already visible from the start, so W0 is skipped; from W1 the
  // destination is visible, so the route ends there and the walk heads on to the destination.
  EXPECT_EQ(path.GetPathPoints(), (std::vector<TPoint>{{200, 25}}));
  EXPECT_FALSE(path.IsStopAtRouteEnd());
  EXPECT_EQ(path.GetFinalDestination(), destination);
  EXPECT_EQ(path.GetEndPoint(), (TPoint{200, 25}));
  EXPECT_FALSE(path.IsHeadToFinal());

  std::vector<int> directions;
  const auto walk = WalkAll(path, start, 20.0f, &directions);
  EXPECT_EQ(walk.back(), destination);
  EXPECT_TRUE(path.IsHeadToFinal());
  EXPECT_EQ(path.GetEndPoint(), destination);
  // The walk passes the route point and turns there.
  EXPECT_NE(std::find(walk.begin(), walk.end(), TPoint{200, 25}), walk.end());
  EXPECT_EQ(directions.front(), GetDirectionAngle(150, -125));
  int turns = 0;
  for (int d : directions) turns += d != -1;
  EXPECT_GE(turns, 2);
}

TEST(CharacterPathTest, RouteEndsAtTheLastPointWhenTheDestinationStaysHidden) {
  TWallRoom room;
  CharacterPath path;
  path.Build(room.ws);
  const TPoint start{50, 150}, destination{350, 400};  // outside the room
  ASSERT_TRUE(path.FindPath(path.FindNearestWayPoint(destination), start, destination));
  EXPECT_EQ(path.GetPathPoints(), (std::vector<TPoint>{{200, 275}}));
  EXPECT_TRUE(path.IsStopAtRouteEnd());
  EXPECT_EQ(path.GetEndPoint(), (TPoint{200, 275}));
  EXPECT_EQ(WalkAll(path, start, 25.0f).back(), (TPoint{200, 275}));
}

TEST(CharacterPathTest, RouteFailures) {
  TWallRoom room;
  // One-way relations towards the left only: from W0 nothing leads to W2.
  for (auto& node : room.ws.nodes) node.relations.clear();
  room.ws.Relate(room.w2, room.w1);
  room.ws.Relate(room.w1, room.w0);
  CharacterPath path;
  path.Build(room.ws);
  EXPECT_FALSE(path.FindPath(room.w2, {50, 150}, {350, 150}));
  EXPECT_TRUE(path.GetPathPoints().empty());
  EXPECT_FALSE(path.IsStopAtRouteEnd());
  EXPECT_TRUE(path.FindPath(room.w0, {350, 150}, {50, 150}));

  // Standing on the target way point: the route is that point alone, which is dropped.
  EXPECT_FALSE(path.FindPath(room.w0, {100, 150}, {50, 150}));
}

TEST(CharacterPathTest, AreaSearchAroundAWall) {
  TWaySystem ws;
  ws.border = Border({Box(0, 0, 400, 300), Box(180, 50, 220, 250)});
  CharacterPath path;
  path.Build(ws);
  ASSERT_TRUE(path.FindPath(-1, {50, 140}, {350, 150}));
  EXPECT_FALSE(path.UsedRouteSearch());
  EXPECT_EQ(path.GetPathPoints(), (std::vector<TPoint>{{180, 50}, {220, 50}, {350, 150}}));
  EXPECT_EQ(path.GetFinalDestination(), (TPoint{350, 150}));
  EXPECT_EQ(WalkAll(path, {50, 140}, 7.5f).back(), (TPoint{350, 150}));

  ASSERT_TRUE(path.FindPath(-1, {50, 160}, {350, 150}));  // now the way below is shorter
  EXPECT_EQ(path.GetPathPoints(), (std::vector<TPoint>{{180, 250}, {220, 250}, {350, 150}}));
  ASSERT_TRUE(path.FindPath(-1, {50, 20}, {350, 20}));    // straight above the wall
  EXPECT_EQ(path.GetPathPoints(), (std::vector<TPoint>{{350, 20}}));

  EXPECT_FALSE(path.FindPath(-1, {50, 140}, {200, 150}));  // into the wall
  EXPECT_FALSE(path.FindPath(-1, {50, 140}, {450, 150}));  // out of the room
  EXPECT_FALSE(path.FindPath(-1, {200, 150}, {50, 140}));  // from inside the wall

  // Two rooms with no way between them.
  TWaySystem apart;
  apart.border = Border({Box(0, 0, 100, 100), Box(200, 0, 300, 100)});
  CharacterPath split;
  split.Build(apart);
  EXPECT_FALSE(split.FindPath(-1, {50, 50}, {250, 50}));
}

TEST(CharacterPathTest, AreaSearchMatchesThePlainScan) {
  TTestRandom random(99);
  int compared = 0, routed = 0;
  for (int round = 0; round < 120; ++round) {
    TPolygonList area;
    TPolygon outer;
    const int n = random.Range(5, 16);
    for (int i = 0; i < n; ++i) {
      const double angle = 6.283185307179586 * i / n;
      const int r = random.Range(6, 15) * 10;
      outer.push_back({200 + static_cast<int>(r * std::cos(angle)) / 5 * 5, 200 + static_cast<int>(r * std::sin(angle)) / 5 * 5});
    }
    area.push_back(outer);
    for (int h = random.Range(1, 3); h > 0; --h) {
      const int x = random.Range(30, 45) * 5, y = random.Range(30, 45) * 5;
      area.push_back(Box(x, y, x + random.Range(2, 8) * 5, y + random.Range(2, 8) * 5));
    }
    TWaySystem ws;
    ws.border = Border(area);
    CharacterPath path;
    path.Build(ws);
    for (int k = 0; k < 6; ++k) {
      const TPoint a{random.Range(28, 52) * 5, random.Range(28, 52) * 5};
      const TPoint b{random.Range(28, 52) * 5, random.Range(28, 52) * 5};
      std::vector<TPoint> want;
      const bool ok = ReferenceAreaSearch(area, a, b, want);
      ASSERT_EQ(path.FindPath(-1, a, b), ok) << "round " << round;
      if (ok) {
        ASSERT_EQ(path.GetPathPoints(), want) << "round " << round;
        routed += want.size() > 1;
      }
      ++compared;
    }
  }
  EXPECT_GT(routed, compared / 10);  // many searches went around something
}

TEST(CharacterPathTest, StepsAlongAStraightWalk) {
  CharacterPath path;
  path.Build(TWaySystem{});
  path.SetDirectTarget({100, 0});
  EXPECT_TRUE(path.IsHeadToFinal());
  EXPECT_FALSE(path.IsStopAtRouteEnd());
  EXPECT_EQ(path.GetEndPoint(), (TPoint{100, 0}));
  EXPECT_EQ(path.GetDirectionToEnd({0, 0}), 360);  // exactly right

  std::vector<int> directions;
  const auto walk = WalkAll(path, {0, 0}, 30.0f, &directions);
  EXPECT_EQ(walk, (std::vector<TPoint>{{30, 0}, {60, 0}, {90, 0}, {100, 0}}));
  EXPECT_EQ(directions, (std::vector<int>{360, -1, -1, -1}));

  // Down and to the left at a slant: the exact position keeps the fractions.
  path.SetDirectTarget({0, 40});
  TDoublePoint exact{30.0, 0.0};
  int direction = -1;
  EXPECT_FALSE(path.Step(exact, direction, 25.0f));
  EXPECT_EQ(direction, 233);
  EXPECT_NEAR(exact.x, 15.0, 1e-5);
  EXPECT_NEAR(exact.y, 20.0, 1e-5);
  direction = -1;
  EXPECT_TRUE(path.Step(exact, direction, 25.0f));
  EXPECT_EQ(direction, -1);
  EXPECT_EQ(exact, (TDoublePoint{0.0, 40.0}));
}

TEST(CharacterPathTest, StepEdgeCases) {
  CharacterPath path;
  path.Build(TWaySystem{});
  TDoublePoint exact{5.0, 5.0};
  int direction = -1;
  EXPECT_TRUE(path.Step(exact, direction, 10.0f));  // nothing to walk to
  EXPECT_EQ(exact, (TDoublePoint{5.0, 5.0}));

  path.SetDirectTarget({5, 5});  // already there
  EXPECT_TRUE(path.Step(exact, direction, 10.0f));
  EXPECT_EQ(direction, 270);

  path.SetDirectTarget({50, 5});
  exact = {5.0, 5.0};
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(path.Step(exact, direction, 0.0f));  // no distance: no progress
  EXPECT_EQ(exact, (TDoublePoint{5.0, 5.0}));
  EXPECT_TRUE(path.Step(exact, direction, 1000.0f));  // one long step snaps onto the target
  EXPECT_EQ(exact, (TDoublePoint{50.0, 5.0}));
}

namespace {

// The route search exactly as written, without any shortcut: every simple route in neighbour
// order, the best replaced only by a strictly shorter one, lengths counting from -1.
struct TReferenceRoute {
  const TWaySystem& ws;
  int target;
  TPoint goal;
  int64_t best = -1, current = -1;
  std::vector<int> stack;
  std::vector<TPoint> route;

  TPoint Position(int n) const { return n >= 0 ? ws.nodes[static_cast<size_t>(n)].position : TPoint{0, 0}; }
  bool Search(int w) {
    if (std::find(stack.begin(), stack.end(), w) != stack.end()) return false;
    stack.push_back(w);
    bool result = false;
    if (w == target) {
      if (best == -1 || current < best) {
        best = current;
        route.clear();
        for (int s : stack) route.push_back(Position(s));
      }
      result = true;
    } else if (current < best || best == -1) {
      std::vector<int> next = ws.nodes[static_cast<size_t>(w)].relations;
      auto manhattan = [&](int n) { return std::abs(Position(n).x - goal.x) + std::abs(Position(n).y - goal.y); };
      std::stable_sort(next.begin(), next.end(), [&](int a, int b) { return manhattan(a) < manhattan(b); });
      for (int n : next) {
        if (n < 0) continue;
        const double dx = double(Position(w).x) - Position(n).x, dy = double(Position(w).y) - Position(n).y;
        const int64_t d = static_cast<int64_t>(std::sqrt(dx * dx + dy * dy));
        if (best == -1 || current + d < best) {
          current += d;
          if (Search(n)) result = true;
          current -= d;
        }
      }
    }
    stack.pop_back();
    return result;
  }
  // Number of simple routes from w to the target exactly as long as the best one.
  int CountShortest(int w, int64_t length) {
    if (std::find(stack.begin(), stack.end(), w) != stack.end()) return 0;
    if (w == target) return length == best ? 1 : 0;
    stack.push_back(w);
    int count = 0;
    for (int n : ws.nodes[static_cast<size_t>(w)].relations) {
      if (n < 0) continue;
      const double dx = double(Position(w).x) - Position(n).x, dy = double(Position(w).y) - Position(n).y;
      const int64_t d = static_cast<int64_t>(std::sqrt(dx * dx + dy * dy));
      if (length + d <= best) count += CountShortest(n, length + d);
    }
    stack.pop_back();
    return count;
  }
};

}  // namespace

TEST(CharacterPathTest, RouteSearchMatchesThePlainDepthFirstSearch) {
  TTestRandom random(4242);
  int routes = 0, withTies = 0, withNoLengthHops = 0;
  for (int round = 0; round < 400; ++round) {
    // The start (0,-100) sees only the root way point (0,-50); a wall hides all the others, so the
    // route comes back whole (no way point to skip, no destination to end at).
    TWaySystem ws;
    ws.border = Border({Box(-10000, -20, 10000, -10)});
    const int root = ws.AddWayPoint({0, -50});
    const int count = random.Range(6, 13);
    for (int i = 0; i < count; ++i) {
      // A coarse grid, and now and then a second point on the same spot: ties and hops of no length.
      if (i > 0 && random.Range(0, 9) == 0) ws.AddWayPoint(ws.nodes[ws.nodes.size() - 1].position);
      else ws.AddWayPoint({random.Range(-4, 4) * 30, random.Range(0, 8) * 30});
    }
    const int n = static_cast<int>(ws.nodes.size());
    for (int a = 0; a < n; ++a) {
      for (int b = 0; b < n; ++b) {
        if (a != b && random.Range(0, 99) < 30) ws.Relate(a, b);
      }
      if (random.Range(0, 19) == 0) ws.Relate(a, -1);
    }
    const int target = random.Range(1, n - 1);
    CharacterPath path;
    path.Build(ws);
    const bool found = path.FindPath(target, {0, -100}, {-1, -1});

    TReferenceRoute reference{ws, target, ws.nodes[static_cast<size_t>(target)].position};
    if (path.AreWayPointsConnected(root, target)) reference.Search(root);
    ASSERT_EQ(found, !reference.route.empty()) << "round " << round;
    ASSERT_EQ(path.GetPathPoints(), reference.route) << "round " << round;
    ASSERT_EQ(path.GetBestRouteLength(), reference.best) << "round " << round;
    routes += found;
    // Another route as short as the chosen one: the choice between them matters.
    if (found && reference.best >= 0) withTies += reference.CountShortest(root, -1) > 1;
    for (size_t i = 1; i < reference.route.size(); ++i) withNoLengthHops += reference.route[i] == reference.route[i - 1];
  }
  EXPECT_GT(routes, 200);
  EXPECT_GT(withTies, 20);
  EXPECT_GT(withNoLengthHops, 5);
}

TEST(CharacterPathTest, RouteOfNoLengthCountsAsNoRouteYet) {
  // The target shares the first way point's position. The route straight to it has no length and
  // leaves the best length at -1, the mark for "none yet", so the longer route found after it wins.
  TWaySystem ws;
  ws.border = Border({Box(-10000, -20, 10000, -10)});
  const int root = ws.AddWayPoint({0, -50});
  const int target = ws.AddWayPoint({0, -50});
  const int other = ws.AddWayPoint({0, 50});
  ws.Relate(root, target);
  ws.Relate(root, other);
  ws.Relate(other, target);
  CharacterPath path;
  path.Build(ws);
  ASSERT_TRUE(path.FindPath(target, {0, -100}, {-1, -1}));
  EXPECT_EQ(path.GetBestRouteLength(), 199);  // root, other, target: 100 + 100, counted from -1
  // Both ends of that route are in view of the start, so the walk begins at its last point.
  EXPECT_EQ(path.GetPathPoints(), (std::vector<TPoint>{{0, -50}}));
}
