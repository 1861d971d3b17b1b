/*
 * Holds a sprite's decoded pixels. InitMemory reserves the buffer, either by borrowing a memory
 * block or by allocating one it owns, and takes its colour and row order from the renderer's
 * installed layout source. Decoders and the copy helpers then reach the bytes only through GetRow,
 * which applies the row order, and through WritePixel and ReadPixel, which apply the colour order.
 * FreePixels deletes only owned memory; block memory is just forgotten. Copying, filling, scaling
 * through swscale, mirroring and the 4 x 4 click mask are all built on those accessors.
 */
#include "graphicslib/PictureMEM.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "baselib/FfmpegLibraries.h"
#include "baselib/Log.h"
#include "baselib/ReadLimits.h"
#include "baselib/Utilities.h"

namespace {

// Set once when the renderer is created, before any picture worker starts.
std::atomic<const TPixelLayoutSource*> g_pixelLayoutSource{nullptr};

constexpr int kLanczos = 512;  // SWS_LANCZOS

}  // namespace

// Stored atomically because InitMemory loads the pointer on picture worker threads; null means the
// default layout of RGB order with top-down rows.
void SetPixelLayoutSource(const TPixelLayoutSource* source) { g_pixelLayoutSource.store(source); }

TPictureMEM::TPictureMEM() = default;

TPictureMEM::TPictureMEM(const TSprite& sprite) : TSprite(sprite) {}

// Pixels start null in the copy, so two pictures never hold the same owned buffer and the
// destructor can never delete it twice.
TPictureMEM::TPictureMEM(const TPictureMEM& other) : TSprite(other) {}

TPictureMEM::~TPictureMEM() { FreePixels(); }

TPictureMEM& TPictureMEM::operator=(const TPictureMEM& other) {
  if (this != &other) Assign(other);
  return *this;
}

std::string TPictureMEM::FullPathText() const { return std::string(GetPath().c_str()); }

// Clearing the ownership flag and the pointer together makes a second call harmless: nothing is
// deleted twice, and block memory is never deleted.
void TPictureMEM::FreePixels() {
  if (m_ownsPixels) delete[] m_pixels;
  m_ownsPixels = false;
  m_pixels = nullptr;
  m_bytesPerPixel = 0;
  m_pitch = 0;
}

// The old pixels are freed first, so every failure below leaves the picture without pixels.
// Example: 1920 x 1080 with alpha needs 1920*4*1080 = 8,294,400 bytes and is accepted; 100000 x
// 100000 passes the side limit, but 4e10 bytes exceeds the int32 maximum, so it is refused.
bool TPictureMEM::InitMemory(bool withAlpha) {
  FreePixels();
  const int32_t w = GetWidth();
  const int32_t h = GetHeight();
  const int bytesPerPixel = withAlpha ? 4 : 3;
  // Sizes are computed in 64 bits; a buffer beyond the 32-bit range is refused like a bad size.
  const int64_t needed = int64_t{w} * bytesPerPixel * int64_t{h};
  if (w < 0 || h < 0 || w > kMaxSide || h > kMaxSide || needed > std::numeric_limits<int32_t>::max()) {
    KES_LOG_WARNING("Image size of %s is invalid", FullPathText());
    return false;
  }
  // The buffer size is set before the memory is reserved, so after a failed reservation it still
  // describes the requested size while the pixels stay null.
  m_bufferWidth = w;
  m_bufferHeight = h;

  uint8_t* pixels = nullptr;
  bool owned = false;
  // Block memory is reused for each picture and is never owned, so its size must cover the whole
  // unpadded buffer.
  if (m_memoryBlock) {
    if (needed > m_memoryBlock->size || !m_memoryBlock->start) {
      KES_LOG_ERROR(
          "Could not reserve memory (%d KB) for image '%s'. Largest available memory block is %d KB. Please "
          "increase the memory size in the project settings (fields GamePreloadedPicBufferSize/GamePicBufferSize "
          "for max. image size of a preloaded animation or any other image respectively).",
          needed >> 10, FullPathText(), m_memoryBlock->size >> 10);
    } else {
      pixels = m_memoryBlock->start;
    }
  } else {
    CountAllocatedBytes(static_cast<uint64_t>(needed));
    pixels = new (std::nothrow) uint8_t[static_cast<size_t>(needed)];
    owned = pixels != nullptr;
    if (!pixels) {
      KES_LOG_ERROR("Could not reserve memory (%d KB) for image '%s'. Largest available memory block is %s KB.",
                    needed >> 10, FullPathText(), std::to_string(GetLargestFreeMemoryBlock() / 1024));
    }
  }

  // The layout is adopted even when reservation failed; only a successful path stores pixels,
  // bytes per pixel and the pitch below.
  uint8_t rgbOrder = 1, bottomUp = 0;
  if (const TPixelLayoutSource* source = g_pixelLayoutSource.load()) source->GetPixelLayout(rgbOrder, bottomUp);
  m_rgbOrder = rgbOrder;
  m_bottomUp = bottomUp;

  if (!pixels) return false;
  m_pixels = pixels;
  m_ownsPixels = owned;
  m_bytesPerPixel = static_cast<int8_t>(bytesPerPixel);
  m_pitch = w * bytesPerPixel;
  return true;
}

// Passing the current buffer again keeps it instead of freeing it. Null pixels are never owned,
// and with a memory block set the buffer counts as the block's, so it is never deleted here.
void TPictureMEM::SetPixels(uint8_t* pixels, int32_t width, int32_t height, bool hasAlpha, uint8_t rgbOrder,
                            uint8_t bottomUp) {
  if (pixels != m_pixels) FreePixels();
  SetSize(width, height);
  m_bufferWidth = width;
  m_bufferHeight = height;
  SetTransparency(hasAlpha ? eTransparencyAlpha : eTransparencyNone, 0);
  m_bytesPerPixel = static_cast<int8_t>(hasAlpha ? 4 : 3);
  m_pitch = width * m_bytesPerPixel;
  m_pixels = pixels;
  m_rgbOrder = rgbOrder;
  m_bottomUp = bottomUp;
  m_ownsPixels = pixels != nullptr && m_memoryBlock == nullptr;
}

// Bottom-up example: with a buffer height of 100, row 0 maps to memory row 99. The offset is
// computed in 64 bits so that row times pitch cannot overflow int32.
uint8_t* TPictureMEM::GetRow(int32_t i) const {
  if (!m_pixels || i < 0 || i >= m_bufferHeight) return nullptr;
  const int64_t r = m_bottomUp ? int64_t{m_bufferHeight} - 1 - i : i;
  return m_pixels + r * m_pitch;
}

int TPictureMEM::GetDataSize() const {
  if (!m_pixels) return 0;
  return static_cast<int>(int64_t{m_pitch} * m_bufferHeight);
}

// Returning the advanced pointer lets decode loops chain calls; with rgbOrder 0 the bytes land as
// blue, green, red.
uint8_t* TPictureMEM::WritePixel(uint8_t* dest, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) const {
  if (!dest) return nullptr;
  if (m_rgbOrder) {
    dest[0] = red;
    dest[1] = green;
    dest[2] = blue;
  } else {
    dest[0] = blue;
    dest[1] = green;
    dest[2] = red;
  }
  if (m_bytesPerPixel == 4) {
    dest[3] = alpha;
    return dest + 4;
  }
  return dest + 3;
}

const uint8_t* TPictureMEM::ReadPixel(const uint8_t* src, uint8_t& red, uint8_t& green, uint8_t& blue,
                                      uint8_t& alpha) const {
  if (!src) return nullptr;
  if (m_rgbOrder) {
    red = src[0];
    green = src[1];
    blue = src[2];
  } else {
    blue = src[0];
    green = src[1];
    red = src[2];
  }
  if (m_bytesPerPixel == 4) {
    alpha = src[3];
    return src + 4;
  }
  return src + 3;
}

// Packs red into the low byte and drops alpha. A factor of 1 or more leaves the channels
// unchanged. Example: factor 0.5 and red 201 give 100.5, which truncates to 100.
uint32_t TPictureMEM::GetPixel(const TPoint& pt, float factor) const {
  if (!m_pixels || pt.x < 0 || pt.y < 0 || pt.x >= m_bufferWidth || pt.y >= m_bufferHeight) return 0;
  uint8_t rgba[4] = {0, 0, 0, 0};
  ReadPixel(GetRow(pt.y) + int64_t{pt.x} * m_bytesPerPixel, rgba[0], rgba[1], rgba[2], rgba[3]);
  if (factor < 1.0f) {
    for (int c = 0; c < 3; ++c) {
      const float scaled = static_cast<float>(rgba[c]) * factor;
      rgba[c] = static_cast<uint8_t>(scaled > 0.0f ? static_cast<int>(scaled) : 0);
    }
  }
  return uint32_t{rgba[0]} | (uint32_t{rgba[1]} << 8) | (uint32_t{rgba[2]} << 16);
}

// Indexes memory directly instead of using GetRow, so y is a memory row and is not flipped for
// bottom-up pictures.
uint8_t TPictureMEM::GetAlphaAt(const TPoint& pt) const {
  if (!m_pixels || m_bytesPerPixel != 4) return 0;
  if (pt.x < 0 || pt.y < 0 || pt.x >= m_bufferWidth || pt.y >= m_bufferHeight) return 0;
  return m_pixels[int64_t{pt.y} * m_pitch + int64_t{pt.x} * 4 + 3];
}

// Samples only the top-left pixel of each 4 x 4 block. Example: a 10 x 10 picture has (10+3)/4 = 3
// blocks per row, packed into (3+7)/8 = 1 byte, and 3 mask rows. Any mode other than alpha or
// colour key leaves every bit clear, which means opaque.
bool TPictureMEM::BuildHitMask(uint32_t keyColor, int transparencyMode, uint8_t*& mask,
                               int32_t& maskRowBytes) const {
  mask = nullptr;
  maskRowBytes = ((m_bufferWidth + 3) / 4 + 7) / 8;
  const int32_t maskRows = (m_bufferHeight + 3) / 4;
  if (transparencyMode == eTransparencyAlpha && m_bytesPerPixel == 3) return false;
  if (!m_pixels) return false;  // nothing to sample

  uint8_t* out = new (std::nothrow) uint8_t[static_cast<size_t>(maskRowBytes) * static_cast<size_t>(maskRows)];
  if (!out) return false;
  // The key colour is unpacked in the same 0x00BBGGRR order that GetPixel produces.
  const uint8_t keyRed = keyColor & 0xFF, keyGreen = (keyColor >> 8) & 0xFF, keyBlue = (keyColor >> 16) & 0xFF;
  for (int32_t l = 0; l < maskRows; ++l) {
    const uint8_t* row = GetRow(4 * l);
    uint8_t* maskRow = out + static_cast<size_t>(l) * static_cast<size_t>(maskRowBytes);
    for (int32_t k = 0; 4 * k < m_bufferWidth; ++k) {
      uint8_t red = 0, green = 0, blue = 0, alpha = 255;
      ReadPixel(row + int64_t{4} * k * m_bytesPerPixel, red, green, blue, alpha);
      bool transparent = false;
      if (transparencyMode == eTransparencyAlpha)
        transparent = alpha < 128;
      else if (transparencyMode == eTransparencyColorKey)
        transparent = red == keyRed && green == keyGreen && blue == keyBlue;
      // Bit k%8 of byte k/8, least significant first. The first bit of each byte assigns rather
      // than ORs, which clears whatever the new buffer held.
      const uint8_t bit = transparent ? static_cast<uint8_t>(1u << (k % 8)) : 0;
      if (k % 8 == 0)
        maskRow[k / 8] = bit;
      else
        maskRow[k / 8] |= bit;
    }
  }
  mask = out;
  return true;
}

// Copying into itself is refused because InitMemory would free the very pixels the scaler reads.
bool TPictureMEM::ResizeImage(const TPictureMEM& source, const TPoint& newSize, uint8_t bottomUp) {
  const int32_t srcWidth = source.GetWidth();
  const int32_t srcHeight = source.GetHeight();
  // The scaler reads the source's sprite size from its buffer: both must be there.
  if (!source.m_pixels || &source == this || srcWidth <= 0 || srcHeight <= 0 || srcWidth > source.m_bufferWidth ||
      srcHeight > source.m_bufferHeight) {
    KES_LOG_ERROR("Cannot scale image '%s': it holds no pixels of %dx%d", source.FullPathText(), srcWidth, srcHeight);
    return false;
  }
  SetSize(newSize.x, newSize.y);
  // The source's byte order, transparency and alpha flag replace the layout InitMemory adopted.
  // The same pixel format is given for input and output, so the scaler only resizes and never
  // converts. Rows keep the source's memory order, and the caller's bottomUp labels them.
  if (!InitMemory(source.m_bytesPerPixel == 4)) return false;
  m_bottomUp = bottomUp;
  m_bytesPerPixel = source.m_bytesPerPixel;
  m_pitch = m_bytesPerPixel * newSize.x;
  m_rgbOrder = source.m_rgbOrder;
  m_transparency = source.m_transparency;
  m_flags = static_cast<uint8_t>(m_bytesPerPixel == 4 ? (m_flags | kFlagAlpha) : (m_flags & ~kFlagAlpha));

  const AVPixelFormat format = m_bytesPerPixel == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
  // The scaler's library opens on the first scaling (its failure is logged there).
  if (!FfmpegLoadLibraries(TFfmpegUse::Scaling)) return false;
  SwsContext* context = Ff().sws_getContext(srcWidth, srcHeight, format, newSize.x, newSize.y, format, kLanczos,
                                            nullptr, nullptr, nullptr);
  if (!context) {
    KES_LOG_ERROR("Cannot initialize the conversion context");
    return false;
  }
  const uint8_t* srcSlices[4] = {source.m_pixels, nullptr, nullptr, nullptr};
  const int srcStrides[4] = {source.m_bytesPerPixel * srcWidth, 0, 0, 0};
  uint8_t* dstSlices[4] = {m_pixels, nullptr, nullptr, nullptr};
  const int dstStrides[4] = {m_pitch, 0, 0, 0};
  // The whole source is passed as one slice starting at row 0; a context is created and freed on
  // every call.
  Ff().sws_scale(context, srcSlices, srcStrides, 0, srcHeight, dstSlices, dstStrides);
  Ff().sws_freeContext(context);
  return true;
}

// Each row is copied aside first so pixels can be written in reversed order. With a width of 3,
// pixel 0 receives the old pixel 2. Row order does not matter because every row is reversed.
void TPictureMEM::MirrorHorizontally() {
  if (!m_pixels || m_bufferWidth < 2) return;
  const int bpp = m_bytesPerPixel;
  std::vector<uint8_t> temp(static_cast<size_t>(m_pitch));
  for (int32_t r = 0; r < m_bufferHeight; ++r) {
    uint8_t* row = m_pixels + int64_t{r} * m_pitch;
    std::memcpy(temp.data(), row, temp.size());
    for (int32_t x = 0; x < m_bufferWidth; ++x)
      std::memcpy(row + int64_t{x} * bpp, temp.data() + int64_t{m_bufferWidth - 1 - x} * bpp, static_cast<size_t>(bpp));
  }
}

// Clipping example: rect (-2,0,10,5) with dest (3,-1) becomes rx 0 and width 8, then ry 1, height
// 4 and dy 0, and both are then cut to the two buffers. GetRow applies each picture's own row
// order on both paths.
void TPictureMEM::CopyRect(const TPictureMEM& source, const TRect& rect, const TPoint& dest) {
  if (!m_pixels || !source.m_pixels) return;
  const bool whole = (rect.x == 0 && rect.y == 0 && rect.width == 0 && rect.height == 0) ||
                     (rect.x == -1 && rect.y == -1 && rect.width == 0 && rect.height == 0);
  int64_t rx = whole ? 0 : rect.x, ry = whole ? 0 : rect.y;
  int64_t width = whole ? source.GetWidth() : rect.width;
  int64_t height = whole ? source.GetHeight() : rect.height;
  int64_t dx = dest.x, dy = dest.y;
  // Cut off what lies left of or above either picture.
  if (rx < 0) {
    width += rx;
    rx = 0;
  }
  if (ry < 0) {
    height += ry;
    ry = 0;
  }
  if (dx < 0) {
    rx -= dx;
    width += dx;
    dx = 0;
  }
  if (dy < 0) {
    ry -= dy;
    height += dy;
    dy = 0;
  }
  // Then what lies beyond either buffer.
  width = std::min<int64_t>({width, int64_t{source.m_bufferWidth} - rx, int64_t{m_bufferWidth} - dx});
  height = std::min<int64_t>({height, int64_t{source.m_bufferHeight} - ry, int64_t{m_bufferHeight} - dy});
  if (width <= 0 || height <= 0) return;

  const int srcBpp = source.m_bytesPerPixel;
  const int dstBpp = m_bytesPerPixel;
  const bool colorKey = GetTransparency() == eTransparencyColorKey;
  // The plain byte copy is used only when the layouts match and this picture has no key colour;
  // otherwise each pixel is converted.
  if (source.m_rgbOrder == m_rgbOrder && srcBpp == dstBpp && !colorKey) {
    for (int64_t i = 0; i < height; ++i) {
      const uint8_t* from = source.GetRow(static_cast<int32_t>(ry + i)) + rx * srcBpp;
      uint8_t* to = GetRow(static_cast<int32_t>(dy + i)) + dx * dstBpp;
      std::memmove(to, from, static_cast<size_t>(width * dstBpp));
    }
    return;
  }
  const uint32_t key = GetTransparencyColor();
  const uint8_t keyRed = key & 0xFF, keyGreen = (key >> 8) & 0xFF, keyBlue = (key >> 16) & 0xFF;
  for (int64_t i = 0; i < height; ++i) {
    const uint8_t* from = source.GetRow(static_cast<int32_t>(ry + i)) + rx * srcBpp;
    uint8_t* to = GetRow(static_cast<int32_t>(dy + i)) + dx * dstBpp;
    for (int64_t x = 0; x < width; ++x) {
      // A 3-byte source leaves alpha at 255. The key test uses this picture's own key colour, and
      // a 3-byte destination drops alpha.
      uint8_t red = 0, green = 0, blue = 0, alpha = 255;
      from = source.ReadPixel(from, red, green, blue, alpha);
      if (colorKey) alpha = (red == keyRed && green == keyGreen && blue == keyBlue) ? 0 : 255;
      to = WritePixel(to, red, green, blue, alpha);
    }
  }
}

// An alpha channel is reserved for a colour-key picture, so that CopyRect can mark key pixels with
// alpha 0, or when the source has alpha and this picture uses alpha mode. The size comes from this
// sprite's width and height.
bool TPictureMEM::CreateCopy(const TPictureMEM& source, const TRect& rect) {
  const bool withAlpha = GetTransparency() == eTransparencyColorKey ||
                         ((source.GetFlags() & kFlagAlpha) != 0 && GetTransparency() == eTransparencyAlpha);
  if (!InitMemory(withAlpha)) return false;
  m_flags = static_cast<uint8_t>(withAlpha ? (m_flags | kFlagAlpha) : (m_flags & ~kFlagAlpha));
  CopyRect(source, rect, TPoint{0, 0});
  return true;
}

// The fill writes alpha 0 before the rectangle is copied over it; with 3 bytes per pixel that
// alpha is dropped.
bool TPictureMEM::CreateFilled(const TPictureMEM& source, const TRect& rect, const TPoint& size, const TPoint& dest,
                               uint32_t color) {
  SetSize(size.x, size.y);
  const bool withAlpha =
      (source.GetFlags() & kFlagAlpha) != 0 || source.GetTransparency() == eTransparencyColorKey;
  if (!InitMemory(withAlpha)) return false;
  m_flags = static_cast<uint8_t>(withAlpha ? (m_flags | kFlagAlpha) : (m_flags & ~kFlagAlpha));
  const uint8_t red = color & 0xFF, green = (color >> 8) & 0xFF, blue = (color >> 16) & 0xFF;
  for (int32_t y = 0; y < m_bufferHeight; ++y) {
    uint8_t* p = GetRow(y);
    for (int32_t x = 0; x < m_bufferWidth; ++x) p = WritePixel(p, red, green, blue, 0);
  }
  CopyRect(source, rect, dest);
  return true;
}

// Worked values: x = 0 gives (8 - 4*1)/6 = 2/3, and x = 1 gives (27 - 32 + 6)/6 = 1/6.
double CubicBSplineWeight(double x) {
  auto cubePlus = [](double t) { return t > 0.0 ? t * t * t : 0.0; };
  return (cubePlus(x + 2) - 4 * cubePlus(x + 1) + 6 * cubePlus(x) - 4 * cubePlus(x - 1)) / 6.0;
}
