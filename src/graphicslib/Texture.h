// Texture pages and picture placement: where every drawn picture lives in OpenGL textures. A
// picture's empty border is trimmed, a picture larger than one texture is cut into parts, and
// each part gets a texture of its own (the exact-size mode this player always uses) or, as the
// fallback, a place in a shared texture page whose free area a TRectPacker manages.
// Main thread only, with the GL context current; the picture workers never come here.
#pragma once

#include <cstdint>
#include <vector>

#include "baselib/Geometry.h"
#include "graphicslib/RectPacker.h"

// One GL texture as the renderer made it (CreateTexture): name, size and bytes per texel.
struct TTextureRecord {
  uint32_t name = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerTexel = 0;
};

class TTexturePage {
 public:
  // The packer covers page size x page size without rotation; used texels := width x height.
  TTexturePage(int32_t width, int32_t height);
  float FillRatio() const { return static_cast<float>(usedTexels) / (width * height); }

  TTextureRecord* texture = nullptr;  // null: the slot is free
  float width = 0.0f;
  float height = 0.0f;
  int32_t usedTexels = 0;
  int32_t bytesPerTexel = 4;
  TRectPacker packer;
};

// Seam flags of a part: a neighbouring part of the same picture lies to that side and shares
// one column or row with this part.
enum : uint8_t { kSeamLeft = 1, kSeamRight = 2, kSeamTop = 4, kSeamBottom = 8 };

struct TTexturePart {
  // Picture columns srcX0 .. srcX1-1 and rows srcY0 .. srcY1-1.
  int32_t srcX0 = 0, srcY0 = 0, srcX1 = -1, srcY1 = -1;
  // The page texel that holds (srcX0, srcY0).
  float pageX = 0.0f, pageY = 0.0f;
  // The reserved area in the page; texels pageX0 .. pageX1-1, pageY0 .. pageY1-1.
  int32_t pageX0 = 0, pageY0 = 0, pageX1 = -1, pageY1 = -1;
  int32_t pageIndex = -1;
  uint8_t seams = 0;
};

class TTextureSprite {
 public:
  TTextureSprite();
  ~TTextureSprite();
  TTextureSprite(const TTextureSprite&) = delete;
  TTextureSprite& operator=(const TTextureSprite&) = delete;

  void AddRef() { ++m_useCount; }
  // One use less; whoever sees 0 asks the renderer to release the sprite.
  void Release() { --m_useCount; }
  int32_t GetUseCount() const { return m_useCount; }
  int32_t GetSize() const { return m_size; }
  void SetSize(int32_t bytes) { m_size = bytes; }
  void AddPart(const TTexturePart& part) { m_parts.push_back(part); }
  std::vector<TTexturePart>& GetParts() { return m_parts; }
  const std::vector<TTexturePart>& GetParts() const { return m_parts; }

  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  void SetDimensions(int32_t width, int32_t height) {
    m_width = width;
    m_height = height;
  }
  int32_t GetTopTrim() const { return m_topTrim; }
  int32_t GetLeftTrim() const { return m_leftTrim; }
  uint32_t GetCornerColour() const { return m_cornerColour; }
  void SetTrim(int32_t left, int32_t top, uint32_t cornerColour) {
    m_leftTrim = left;
    m_topTrim = top;
    m_cornerColour = cornerColour;
  }
  // The click mask (one bit per 4 x 4 pixels, set where transparent); the sprite owns it.
  const uint8_t* GetHitMask() const { return m_hitMask; }
  int32_t GetHitMaskRowBytes() const { return m_hitMaskRowBytes; }
  void SetHitMask(uint8_t* mask, int32_t rowBytes);

 private:
  int32_t m_size = 0;
  std::vector<TTexturePart> m_parts;
  uint8_t* m_hitMask = nullptr;
  int32_t m_hitMaskRowBytes = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_topTrim = 0;
  int32_t m_leftTrim = 0;
  uint32_t m_cornerColour = 0;
  int32_t m_useCount = 1;
};

// The process-wide texture pages (a page's index is its page index) and the live texture sprites
// in creation order.
std::vector<TTexturePage*>& GetTexturePageList();
const std::vector<TTextureSprite*>& GetTextureSpriteList();

// The transparent-border trim of 4-byte pixels (alpha in the fourth byte): rows and columns whose
// alpha is 0 are cut at the top and left (only when the top-left pixel is transparent), at the
// bottom and at the right. Width and height shrink; left and top receive the cut offsets.
void TrimTransparentBorder(int32_t& left, int32_t& top, int32_t& width, int32_t& height, const uint8_t* pixels);
// The same inside the area of the given size whose top-left pixel is at (areaLeft, areaTop) of a
// picture with rowLength pixels per row; the offsets are relative to the area.
void TrimTransparentBorderInArea(int32_t& left, int32_t& top, int32_t& width, int32_t& height, int32_t rowLength,
                                 int32_t areaTop, int32_t areaLeft, const uint8_t* pixels);
