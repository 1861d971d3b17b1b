// TPictureMEM: a sprite with its decoded pixels, either in a renderer memory block (borrowed, never
// freed here) or in a buffer of its own. Decoders write it row by row, the loader uploads it and then
// drops the pixels. 3 or 4 bytes per pixel, unpadded rows, row order and colour order as flags.
#pragma once

#include <cstdint>
#include <string>

#include "baselib/Geometry.h"
#include "datastruct/Sprite.h"
#include "graphicslib/MemoryBlock.h"

// The renderer's answer to "in which layout do you take pixels": every picture that prepares memory
// adopts it. The renderer installs itself at creation; without one, pictures take RGB order and
// top-down rows, which is what the OpenGL renderer answers.
class TPixelLayoutSource {
 public:
  virtual ~TPixelLayoutSource() = default;
  virtual void GetPixelLayout(uint8_t& rgbOrder, uint8_t& bottomUp) const = 0;
};
void SetPixelLayoutSource(const TPixelLayoutSource* source);  // null: the default layout

class TPictureMEM : public TSprite {
 public:
  static constexpr int32_t kMaxSide = 100000;  // widest and tallest picture accepted

  TPictureMEM();
  explicit TPictureMEM(const TSprite& sprite);
  TPictureMEM(const TPictureMEM& other);  // the sprite part only, never the pixels
  ~TPictureMEM() override;
  TPictureMEM& operator=(const TPictureMEM& other);  // TSprite::Assign: the sprite part only
  using TSprite::operator=;

  // Prepares an empty buffer for the sprite's width and height (in the memory block when one is
  // set). False, with a log line, for an invalid size, a too-small block or a failed allocation.
  bool InitMemory(bool withAlpha);
  // Frees owned pixels (a block's are only forgotten); buffer width and height stay.
  void FreePixels();
  // The block used by the next InitMemory (null: allocate).
  void SetMemoryBlock(TMemoryBlock* block) { m_memoryBlock = block; }
  TMemoryBlock* GetMemoryBlock() const { return m_memoryBlock; }
  // Adopts pixels filled elsewhere; without a memory block the picture owns (and later frees,
  // with delete[]) the buffer.
  void SetPixels(uint8_t* pixels, int32_t width, int32_t height, bool hasAlpha, uint8_t rgbOrder, uint8_t bottomUp);

  uint8_t* GetPixels() const { return m_pixels; }
  // Row i of the picture (row order applied), or null outside 0..buffer height-1 or without pixels.
  uint8_t* GetRow(int32_t i) const;
  int GetBytesPerPixel() const { return m_bytesPerPixel; }
  int GetDataSize() const;  // pitch x buffer height, 0 without pixels
  int32_t GetPitch() const { return m_pitch; }
  int32_t GetBufferWidth() const { return m_bufferWidth; }
  int32_t GetBufferHeight() const { return m_bufferHeight; }
  uint8_t IsBottomUp() const { return m_bottomUp; }
  uint8_t IsRGBOrder() const { return m_rgbOrder; }

  // Writes one pixel in this picture's byte order (alpha only with 4 bytes per pixel) and returns
  // the position after it; a null destination writes nothing and returns null.
  uint8_t* WritePixel(uint8_t* dest, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) const;
  // The inverse; alpha is written only with 4 bytes per pixel.
  const uint8_t* ReadPixel(const uint8_t* src, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const;

  // 0x00BBGGRR at (x, y) (row order applied), 0 outside or without pixels; a factor below 1
  // darkens the three channels.
  uint32_t GetPixel(const TPoint& pt, float factor) const;
  // The alpha byte at (x, y) counted from the start of memory; 0 without alpha or outside.
  uint8_t GetAlphaAt(const TPoint& pt) const;

  // One bit per 4 x 4 block, set where the picture is transparent (alpha below 128, or the key
  // colour). The caller owns the mask (delete[]). False for alpha mode without an alpha channel.
  bool BuildHitMask(uint32_t keyColor, int transparencyMode, uint8_t*& mask, int32_t& maskRowBytes) const;

  // This picture becomes the source scaled to the new size (Lanczos); rows scale in memory order.
  bool ResizeImage(const TPictureMEM& source, const TPoint& newSize, uint8_t bottomUp);
  // Reverses every row in place.
  void MirrorHorizontally();

  // Copies a rectangle of the source to the point of this picture, clipped to both buffers;
  // (0,0,0,0) and (-1,-1,0,0) mean the whole source.
  void CopyRect(const TPictureMEM& source, const TRect& rect, const TPoint& dest);
  // Prepares memory for the sprite's size and copies the rectangle to (0,0).
  bool CreateCopy(const TPictureMEM& source, const TRect& rect);
  // A picture of the given size filled with the colour (alpha 0), with the rectangle copied to the point.
  bool CreateFilled(const TPictureMEM& source, const TRect& rect, const TPoint& size, const TPoint& dest, uint32_t color);

 private:
  std::string FullPathText() const;

  TMemoryBlock* m_memoryBlock = nullptr;
  uint8_t* m_pixels = nullptr;
  int32_t m_bufferWidth = 0;
  int32_t m_bufferHeight = 0;
  int8_t m_bytesPerPixel = 0;
  int32_t m_pitch = 0;
  uint8_t m_bottomUp = 0;
  uint8_t m_rgbOrder = 1;
  bool m_ownsPixels = false;  // the pixels were allocated here (not a block's), so they are freed here
};

// The cubic B-spline weight R(x) = ((x+2)^3+ - 4(x+1)^3+ + 6x^3+ - 4(x-1)^3+) / 6.
double CubicBSplineWeight(double x);
