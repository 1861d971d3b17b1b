#include "graphicslib/PicturePCX.h"

#include <vector>

#include "baselib/File.h"
#include "graphicslib/PictureReader.h"
#include "graphicslib/PixelTarget.h"

namespace {

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool TPicturePCX::ReadHeader(TFile& file, int32_t& width, int32_t& height) {
  if (!file.Seek(0, 0)) return false;
  TPictureReader in(file);
  return ReadHeader(in, width, height);
}

bool TPicturePCX::ReadImage(TFile& file, TPictureMEM& picture) {
  if (!file.Seek(0, 0)) return false;
  TPictureReader in(file);
  return ReadImage(in, PixelTargetOf(picture));
}

bool TPicturePCX::ReadHeader(TPictureReader& in, int32_t& width, int32_t& height) {
  if (!in.Seek(0, 0) || in.Read(m_header, kHeaderSize) != kHeaderSize) return false;
  m_width = static_cast<uint16_t>(Le16(m_header + 8) - Le16(m_header + 4) + 1);
  m_height = static_cast<uint16_t>(Le16(m_header + 10) - Le16(m_header + 6) + 1);
  m_bytesPerLine = Le16(m_header + 66);
  // A scanline must hold the whole row: fewer bytes per line would shift every row (and none at
  // all would never finish one). Like every header failure this fails the load silently.
  if (m_bytesPerLine == 0 || m_bytesPerLine < m_width) return false;
  width = m_width;
  height = m_height;
  if (m_header[65] != 1) {
    m_paletteImage = 0;
    return in.Seek(kHeaderSize, 0);
  }
  m_paletteImage = 1;
  uint8_t tail[769];
  if (!in.Seek(769, 2) || in.Read(tail, sizeof(tail)) != sizeof(tail) || tail[0] != 12) return false;
  for (int i = 0; i < 256; ++i) {
    const uint8_t* c = tail + 1 + 3 * i;
    m_palette[i] = static_cast<uint32_t>(c[0]) | (static_cast<uint32_t>(c[1]) << 8) | (static_cast<uint32_t>(c[2]) << 16);
  }
  return true;
}

bool TPicturePCX::ReadImage(TPictureReader& in, const TPixelTarget& target) {
  if (!in.Seek(kHeaderSize, 0)) return true;  // nothing to decode; the rows stay as they are
  return m_paletteImage ? ReadPaletteImage(in, target) : ReadTrueColorImage(in, target);
}

// Each decoded byte is a palette index; a scanline has bytes-per-line values of which the first
// width are pixels. A run stops at the end of its scanline. Decoding ends after height rows or
// when the data ends (the rows done so far stay).
bool TPicturePCX::ReadPaletteImage(TPictureReader& in, const TPixelTarget& target) {
  int32_t row = 0, x = 0;
  uint8_t* dest = target.Row(0);
  while (row < m_height) {
    uint8_t b;
    if (!in.ReadByte(b)) break;
    int count = 1;
    uint8_t index = b;
    const bool fromRun = b >= 192;
    if (fromRun) {
      count = b & 63;
      if (!in.ReadByte(index)) break;
    }
    const uint32_t c = m_palette[index];
    uint8_t r = static_cast<uint8_t>(c), g = static_cast<uint8_t>(c >> 8), bl = static_cast<uint8_t>(c >> 16);
    uint8_t alpha = 255;
    if (target.IsKeyColor(r, g, bl)) {
      alpha = 0;
      if (fromRun) r = g = bl = 0;  // a keyed pixel from a run is also made black
    }
    while (count-- > 0) {
      if (x < m_width && dest && x < target.width) dest = target.Write(dest, r, g, bl, alpha);
      if (++x == m_bytesPerLine) {
        x = 0;
        dest = target.Row(++row);
        break;  // the rest of a run past the end of the scanline is dropped
      }
    }
  }
  return true;
}

// A scanline holds three planes (red, green, blue) of bytes-per-line bytes; runs continue across
// plane and scanline ends. Every complete scanline is written, the last one included.
bool TPicturePCX::ReadTrueColorImage(TPictureReader& in, const TPixelTarget& target) {
  std::vector<uint8_t> planes(static_cast<size_t>(m_bytesPerLine) * 3);
  int32_t row = 0, pos = 0;
  int plane = 0;
  while (row < m_height) {
    uint8_t b;
    if (!in.ReadByte(b)) break;
    int count = 1;
    uint8_t value = b;
    if (b >= 192) {
      count = b & 63;
      if (!in.ReadByte(value)) break;
    }
    while (count-- > 0) {
      planes[static_cast<size_t>(plane) * m_bytesPerLine + pos] = value;
      if (++pos < m_bytesPerLine) continue;
      pos = 0;
      if (++plane < 3) continue;
      plane = 0;
      if (uint8_t* dest = target.Row(row)) {
        const uint8_t* red = planes.data();
        const uint8_t* green = red + m_bytesPerLine;
        const uint8_t* blue = green + m_bytesPerLine;
        const int32_t n = m_width < target.width ? m_width : target.width;
        for (int32_t x = 0; x < n; ++x)
          dest = target.Write(dest, red[x], green[x], blue[x], target.KeyAlpha(red[x], green[x], blue[x]));
      }
      if (++row == m_height) break;
    }
  }
  return true;
}
