// Path finding speed on a scene-sized way system: a jagged border of 200 points, 10 holes of 8
// points each and 50 way points, each related both ways to its nearest visible way points.
// The goal: a destination click (PlanDestination: the straight-line test, the nearest way point,
// the visible way points, the route search and its trimming) costs at most 1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ruvarero/walking/CharacterWalk.h"

namespace {

class TBenchRandom {  // SplitMix64, seeded: the same scene every run
 public:
  explicit TBenchRandom(uint64_t seed) : m_state(seed) {}
  uint64_t Next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }

 private:
  uint64_t m_state;
};

constexpr double kTau = 6.283185307179586;

struct TScene {
  TWaySystem ws;
  TPolygonList area;
  std::vector<std::pair<TPoint, TPoint>> routed;  // clicks whose straight line is blocked
  std::vector<std::pair<TPoint, TPoint>> clicks;  // any clicks inside the area
};

TScene MakeScene(int wayPointCount) {
  TBenchRandom random(0x5EED);
  TScene scene;
  TPolygon outer;
  for (int i = 0; i < 200; ++i) {
    const double angle = kTau * i / 200;
    const int r = random.Range(430, 500);
    outer.push_back({640 + static_cast<int>(r * std::cos(angle)), 512 + static_cast<int>(r * std::sin(angle))});
  }
  scene.area.push_back(outer);
  // Ten octagonal pillars on two rings, far enough apart not to touch.
  for (int h = 0; h < 10; ++h) {
    const double ring = h < 4 ? 140 : 300;
    const double angle = h < 4 ? kTau * h / 4 : kTau * (h - 4) / 6 + 0.3;
    const int cx = 640 + static_cast<int>(ring * std::cos(angle));
    const int cy = 512 + static_cast<int>(ring * std::sin(angle));
    TPolygon pillar;
    for (int k = 0; k < 8; ++k)
      pillar.push_back({cx + static_cast<int>(45 * std::cos(kTau * k / 8)), cy + static_cast<int>(45 * std::sin(kTau * k / 8))});
    scene.area.push_back(pillar);
  }
  JoinPolygons(scene.area, scene.ws.border);

  auto inside = [&](const TPoint& p) { return AreaContainsPoint(p.x, p.y, scene.area); };
  while (static_cast<int>(scene.ws.points.size()) < wayPointCount) {
    const TPoint p{random.Range(180, 1100), random.Range(50, 970)};
    if (inside(p)) scene.ws.AddWayPoint(p, random.Range(40, 120));
  }
  // Relate every way point both ways to its four nearest way points in plain view.
  for (int a : scene.ws.points) {
    std::vector<std::pair<int64_t, int>> near;
    for (int b : scene.ws.points) {
      if (a == b) continue;
      const TPoint pa = scene.ws.nodes[static_cast<size_t>(a)].position;
      const TPoint pb = scene.ws.nodes[static_cast<size_t>(b)].position;
      if (SegmentCrossesPolygons(pa, pb, scene.area)) continue;
      const int64_t dx = pa.x - pb.x, dy = pa.y - pb.y;
      near.push_back({dx * dx + dy * dy, b});
    }
    std::sort(near.begin(), near.end());
    for (size_t k = 0; k < near.size() && k < 4; ++k) {
      auto& ra = scene.ws.nodes[static_cast<size_t>(a)].relations;
      auto& rb = scene.ws.nodes[static_cast<size_t>(near[k].second)].relations;
      if (std::find(ra.begin(), ra.end(), near[k].second) == ra.end()) ra.push_back(near[k].second);
      if (std::find(rb.begin(), rb.end(), a) == rb.end()) rb.push_back(a);
    }
  }
  while (scene.routed.size() < 64 || scene.clicks.size() < 64) {
    const TPoint a{random.Range(180, 1100), random.Range(50, 970)};
    const TPoint b{random.Range(180, 1100), random.Range(50, 970)};
    if (!inside(a) || !inside(b)) continue;
    if (scene.clicks.size() < 64) scene.clicks.push_back({a, b});
    if (scene.routed.size() < 64 && SegmentCrossesPolygons(a, b, scene.area)) scene.routed.push_back({a, b});
  }
  return scene;
}

const TScene& Scene() {
  static const TScene scene = MakeScene(50);
  return scene;
}

// A click whose straight line is blocked: the route search over the way points.
void BM_RoutedDestination(benchmark::State& state) {
  const TScene& scene = Scene();
  CharacterPath path;
  const bool polygonMode = path.Build(scene.ws);
  size_t i = 0;
  int64_t walks = 0, routes = 0;
  for (auto _ : state) {
    const auto& [from, to] = scene.routed[i++ % scene.routed.size()];
    const TDestinationPlan plan = PlanDestination(path, polygonMode, from, to, false, false);
    benchmark::DoNotOptimize(plan);
    walks += plan.walk;
    routes += path.UsedRouteSearch();
  }
  state.counters["walks"] = benchmark::Counter(static_cast<double>(walks), benchmark::Counter::kAvgIterations);
  state.counters["via_way_points"] = benchmark::Counter(static_cast<double>(routes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RoutedDestination)->Unit(benchmark::kMicrosecond);

// Any click inside the area, most of them straight walks.
void BM_AnyDestination(benchmark::State& state) {
  const TScene& scene = Scene();
  CharacterPath path;
  const bool polygonMode = path.Build(scene.ws);
  size_t i = 0;
  for (auto _ : state) {
    const auto& [from, to] = scene.clicks[i++ % scene.clicks.size()];
    benchmark::DoNotOptimize(PlanDestination(path, polygonMode, from, to, false, false));
  }
}
BENCHMARK(BM_AnyDestination)->Unit(benchmark::kMicrosecond);

// The search over the border vertices alone, which runs when no way point is in view of the start.
void BM_AreaSearchWithoutWayPoints(benchmark::State& state) {
  const TScene& scene = Scene();
  TWaySystem bare = scene.ws;
  bare.nodes.clear();
  bare.points.clear();
  CharacterPath path;
  path.Build(bare);
  size_t i = 0;
  for (auto _ : state) {
    const auto& [from, to] = scene.routed[i++ % scene.routed.size()];
    benchmark::DoNotOptimize(path.FindPath(-1, from, to));
  }
}
BENCHMARK(BM_AreaSearchWithoutWayPoints)->Unit(benchmark::kMillisecond);

// Building the path object: splitting, hole detection and triangulation.
void BM_BuildWaySystem(benchmark::State& state) {
  const TScene& scene = Scene();
  CharacterPath path;
  for (auto _ : state) benchmark::DoNotOptimize(path.Build(scene.ws));
  state.counters["triangles"] = static_cast<double>(path.GetTriangles().size());
}
BENCHMARK(BM_BuildWaySystem)->Unit(benchmark::kMicrosecond);

// One walking step.
void BM_Step(benchmark::State& state) {
  CharacterPath path;
  path.Build(Scene().ws);
  TDoublePoint exact{300.0, 300.0};
  path.SetDirectTarget({900, 700});
  for (auto _ : state) {
    int direction = -1;
    if (path.Step(exact, direction, 0.001f)) exact = {300.0, 300.0};
    benchmark::DoNotOptimize(exact);
  }
}
BENCHMARK(BM_Step);

}  // namespace
