/*
 * Rect's growth to a point, and TextBufferCache's move assignment and release, which free a vertex
 * buffer through the toolkit renderer.
 */
#include "guilib/Rect.h"

#include "guilib/GuiRenderer.h"

void Rect::ExtendTo(int px, int py) {
  float fx = static_cast<float>(px);
  float fy = static_cast<float>(py);
  if (fx < x) {
    w += x - fx;
    x = fx;
  }
  if (fy < y) {
    h += y - fy;
    y = fy;
  }
  if (fx > x + w) w = fx - x;
  if (fy > y + h) h = fy - y;
}

TextBufferCache& TextBufferCache::operator=(TextBufferCache&& other) noexcept {
  if (this != &other) {
    // This cache's own buffer is freed first; overwriting it would otherwise leave it allocated
    // with no owner.
    Release();
    buffer = other.buffer;
    vertexCount = other.vertexCount;
    other.buffer = -1;
    other.vertexCount = 0;
  }
  return *this;
}

void TextBufferCache::Release() {
  if (buffer != -1) GetGuiRenderer()->DeleteBuffer(buffer);
  buffer = -1;
  vertexCount = 0;
}
