// Points and rectangles in game pixels, and the separator point of polygon lists. Plain values,
// shared by the database, the XML layer and the world.
#pragma once

#include <cstdint>

struct TPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const TPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const TPoint& o) const { return !(*this == o); }
};

// Separates sub-polygons inside one point list.
inline constexpr TPoint DIVIDING_POINT{-10000, -10000};

// Right edge x + width - 1 and bottom edge y + height - 1 (inclusive).
struct TRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  int Right() const { return x + width - 1; }
  int Bottom() const { return y + height - 1; }
};
