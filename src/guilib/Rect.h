// The toolkit's small value types: Rect (a rectangle of four floats, y growing downwards), Vec2
// (a pair of floats) and TextBufferCache (the vertex buffer and vertex count through which a font
// keeps the drawn geometry of one text between frames). A cache owns its GPU buffer and frees it
// through the toolkit renderer when it is destroyed.
#pragma once

#include <cstdint>

struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;

  Rect() = default;
  Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), w(w_), h(h_) {}

  // A copy moved by (dx, dy); the size is unchanged.
  Rect Translated(float dx, float dy) const { return Rect(x + dx, y + dy, w, h); }
  // Grows the rectangle in place so that it includes the point (edges stay where they can).
  void ExtendTo(int px, int py);
  // All four edges count as inside; a negative width or height contains nothing.
  bool Contains(float px, float py) const { return x <= px && px <= x + w && y <= py && py <= y + h; }
};

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  Vec2() = default;
  Vec2(float x_, float y_) : x(x_), y(y_) {}
};

// buffer: the vertex buffer's name, -1 until the font creates it. vertexCount: the number of
// vertices stored there; 0 makes the font build the geometry again at the next draw (the owner
// sets it to 0 whenever the text changes and keeps the buffer for reuse). The cache owns the
// buffer: it can be moved, not copied, and deleting it frees the buffer.
struct TextBufferCache {
  int32_t buffer = -1;
  int32_t vertexCount = 0;

  TextBufferCache() = default;
  ~TextBufferCache() { Release(); }
  TextBufferCache(const TextBufferCache&) = delete;
  TextBufferCache& operator=(const TextBufferCache&) = delete;
  TextBufferCache(TextBufferCache&& other) noexcept : buffer(other.buffer), vertexCount(other.vertexCount) {
    other.buffer = -1;
    other.vertexCount = 0;
  }
  TextBufferCache& operator=(TextBufferCache&& other) noexcept;

  // Frees the buffer (when there is one) and returns to {-1, 0}.
  void Release();
};
