#include "graphicslib/PicturePCX.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "baselib/File.h"
#include "graphicslib/PictureFormat.h"
#include "graphicslib/PictureReader.h"
#include "graphicslib/PixelTarget.h"

namespace {

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool TPicturePCX::ReadHeader(TFile& file, int32_t& width, int32_t& height) {
  if (!file.Seek(0, 0)) return false;
  TPictureReader in(file);
  return ReadHeader(in, width, height, file.GetName());
}

bool TPicturePCX::ReadImage(TFile& file, TPictureMEM& picture) {
  if (!file.Seek(0, 0)) return false;
  TPictureReader in(file);
  return ReadImage(in, PixelTargetOf(picture));
}

bool TPicturePCX::ReadHeader(TPictureReader& in, int32_t& width, int32_t& height, const std::wstring& name) {
  if (!in.Seek(0, 0) || in.Read(m_header, kHeaderSize) != kHeaderSize) return false;
  m_width = static_cast<uint16_t>(Le16(m_header + 8) - Le16(m_header + 4) + 1);
  m_height = static_cast<uint16_t>(Le16(m_header + 10) - Le16(m_header + 6) + 1);
  m_bytesPerLine = Le16(m_header + 66);
  // A scanline must hold the whole row: fewer bytes per line would shift every row (and none at
  // all would never finish one). Like every header failure this fails the picture's load, which
  // the picture loader logs ("Error reading header from image ...").
  if (m_bytesPerLine == 0 || m_bytesPerLine < m_width) return false;
  if (!CheckPictureSize(m_width, m_height, name)) return false;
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
// when the data ends (the rows done so far stay, and the pixels of a row the data ends in).
bool TPicturePCX::ReadPaletteImage(TPictureReader& in, const TPixelTarget& target) {
  // The stored bytes of every palette entry: from a single byte, and from a run (a keyed pixel
  // from a run is also made black).
  uint8_t single[256][4], run[256][4];
  bool anyKey = false;  // without a keyed entry, runs and single bytes look alike
  for (int i = 0; i < 256; ++i) {
    const uint8_t r = static_cast<uint8_t>(m_palette[i]), g = static_cast<uint8_t>(m_palette[i] >> 8),
                  b = static_cast<uint8_t>(m_palette[i] >> 16);
    const bool key = target.IsKeyColor(r, g, b);
    anyKey = anyKey || key;
    target.Encode(single[i], r, g, b, key ? 0 : 255);
    if (key)
      target.Encode(run[i], 0, 0, 0, 0);
    else
      target.Encode(run[i], r, g, b, 255);
  }
  std::vector<uint8_t> line(static_cast<size_t>(m_bytesPerLine));
  std::vector<uint8_t> fromRun(static_cast<size_t>(m_bytesPerLine));
  const int32_t columns = std::min(m_width, target.width);
  bool dataLeft = true;
  for (int32_t row = 0; row < m_height && dataLeft; ++row) {
    int32_t pos = 0;
    while (pos < m_bytesPerLine) {
      uint8_t b;
      if (!in.ReadByte(b)) {
        dataLeft = false;
        break;
      }
      if (b < 192) {
        if (anyKey) fromRun[pos] = 0;
        line[pos++] = b;
        continue;
      }
      uint8_t index;
      if (!in.ReadByte(index)) {
        dataLeft = false;
        break;
      }
      // The rest of a run past the end of the scanline is dropped.
      const int32_t n = std::min<int32_t>(b & 63, m_bytesPerLine - pos);
      std::memset(&line[pos], index, static_cast<size_t>(n));
      if (anyKey) std::memset(&fromRun[pos], 1, static_cast<size_t>(n));
      pos += n;
    }
    uint8_t* dest = target.Row(row);
    if (!dest) continue;
    const int32_t n = std::min(columns, pos);
    if (!anyKey && target.bytesPerPixel == 4) {
      for (int32_t x = 0; x < n; ++x, dest += 4) std::memcpy(dest, single[line[x]], 4);
    } else if (target.bytesPerPixel == 4) {
      for (int32_t x = 0; x < n; ++x, dest += 4) std::memcpy(dest, fromRun[x] ? run[line[x]] : single[line[x]], 4);
    } else {
      for (int32_t x = 0; x < n; ++x) dest = target.Put(dest, fromRun[x] ? run[line[x]] : single[line[x]]);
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
        if (target.transparency != 1 && target.rgbOrder && target.bytesPerPixel == 4) {
          for (int32_t x = 0; x < n; ++x, dest += 4) dest[0] = red[x], dest[1] = green[x], dest[2] = blue[x], dest[3] = 255;
        } else {
          for (int32_t x = 0; x < n; ++x)
            dest = target.Write(dest, red[x], green[x], blue[x], target.KeyAlpha(red[x], green[x], blue[x]));
        }
      }
      if (++row == m_height) break;
    }
  }
  return true;
}
