// Shared pieces of the walking tests: a small seeded random source and way-system builders.
#pragma once

#include <cstdint>
#include <vector>

#include "ruvarero/walking/PolygonGeometry.h"
#include "ruvarero/walking/WaySystem.h"

// SplitMix64: the same numbers on every platform and standard library.
class TTestRandom {
 public:
  explicit TTestRandom(uint64_t seed) : m_state(seed) {}
  uint64_t Next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }

 private:
  uint64_t m_state;
};

// Border point list of sub-polygons joined with the dividing point.
inline std::vector<TPoint> Border(const TPolygonList& polygons) {
  std::vector<TPoint> points;
  JoinPolygons(polygons, points);
  return points;
}

// A rectangle's corners, clockwise on screen from its top left.
inline TPolygon Box(int x0, int y0, int x1, int y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
