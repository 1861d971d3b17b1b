#include "graphicslib/PictureGIF.h"

#include <cstring>
#include <memory>

#include "baselib/File.h"
#include "graphicslib/PictureFormat.h"
#include "graphicslib/PictureReader.h"
#include "graphicslib/PixelTarget.h"

namespace {

constexpr int kTableSize = 4097;

bool ReadLe16(TPictureReader& in, int32_t& value) {
  uint8_t b[2];
  if (in.Read(b, 2) != 2) return false;
  value = b[0] | (b[1] << 8);
  return true;
}

}  // namespace

bool TPictureGIF::ReadHeader(TFile& file, int32_t& width, int32_t& height) {
  if (!file.Seek(0, 0)) return false;
  TPictureReader in(file);
  return ReadHeader(in, width, height, file.GetName());
}

bool TPictureGIF::ReadImage(TFile& file, TPictureMEM& picture) {
  if (!file.Seek(0, 0)) return false;
  TPictureReader in(file);
  if (!in.Seek(m_dataStart, 0)) return true;  // nothing to decode; the rows stay as they are
  return ReadImage(in, PixelTargetOf(picture));
}

bool TPictureGIF::ReadColorTable(TPictureReader& in, int entries) {
  for (int i = 0; i < entries; ++i) {
    uint8_t c[3];
    if (in.Read(c, 3) != 3) return false;
    m_palette[i] = static_cast<uint32_t>(c[0]) | (static_cast<uint32_t>(c[1]) << 8) | (static_cast<uint32_t>(c[2]) << 16);
  }
  return true;
}

bool TPictureGIF::ReadHeader(TPictureReader& in, int32_t& width, int32_t& height, const std::wstring& name) {
  for (int n = 0; n <= 12; ++n) m_masks[n] = static_cast<uint16_t>((1u << n) - 1);
  uint8_t sig[6];
  if (!in.Seek(0, 0) || in.Read(sig, 6) != 6 || sig[0] != 'G' || sig[1] != 'I' || sig[2] != 'F') return false;
  uint8_t packed;
  if (!in.Skip(4) || !in.ReadByte(packed) || !in.Skip(2)) return false;
  if ((packed & 0x80) && !ReadColorTable(in, 2 << (packed & 7))) return false;

  // Blocks up to the image descriptor: extensions are skipped sub-block by sub-block, so bytes
  // inside them (a ',' among application data, say) are never taken for the image separator.
  for (;;) {
    uint8_t b;
    if (!in.ReadByte(b)) return false;
    if (b == ',') break;
    if (b == ';') return false;  // the trailer: no image
    if (b != '!') continue;      // stray bytes between blocks are passed over
    uint8_t label, size;
    if (!in.ReadByte(label)) return false;
    for (;;) {
      if (!in.ReadByte(size)) return false;
      if (size == 0) break;
      if (!in.Skip(size)) return false;
    }
  }

  int32_t w, h;
  if (!in.Skip(4) || !ReadLe16(in, w) || !ReadLe16(in, h) || !in.ReadByte(packed)) return false;
  m_interlaced = (packed & 0x40) ? 1 : 0;
  if ((packed & 0x80) && !ReadColorTable(in, 2 << (packed & 7))) return false;
  if (!in.ReadByte(m_minCodeSize) || m_minCodeSize < 2 || m_minCodeSize > 9) return false;
  m_dataStart = in.GetPosition();
  m_imageWidth = w;
  m_imageHeight = h;
  if (!CheckPictureSize(w, h, name)) return false;
  width = w;
  height = h;
  return true;
}

int TPictureGIF::NextCode(TPictureReader& in) {
  while (m_bitsLeft < m_codeSize) {
    if (m_blockLeft == 0) {
      // The next data sub-block; a zero length (the terminator) or the end of the file ends the data.
      uint8_t size;
      if (m_dataEnded || !in.ReadByte(size) || size == 0) {
        m_dataEnded = true;
        return -1;
      }
      m_blockLeft = static_cast<int>(in.Read(m_block, size));
      m_blockPos = 0;
      if (m_blockLeft == 0) {
        m_dataEnded = true;
        return -1;
      }
    }
    m_bitBuffer |= static_cast<uint32_t>(m_block[m_blockPos++]) << m_bitsLeft;
    --m_blockLeft;
    m_bitsLeft += 8;
  }
  const int code = static_cast<int>(m_bitBuffer & m_masks[m_codeSize]);
  m_bitBuffer >>= m_codeSize;
  m_bitsLeft -= m_codeSize;
  return code;
}

bool TPictureGIF::ReadImage(TPictureReader& in, const TPixelTarget& target) {
  std::unique_ptr<uint8_t[]> stack(new uint8_t[kTableSize]());
  std::unique_ptr<uint8_t[]> suffix(new uint8_t[kTableSize]());
  std::unique_ptr<int[]> prefix(new int[kTableSize]());
  // Per table entry: the length of its string and its first index, so that a string is written
  // straight into its row from its end when it fits there (the stack serves the others).
  std::unique_ptr<uint16_t[]> length(new uint16_t[kTableSize]());
  std::unique_ptr<uint8_t[]> firstOf(new uint8_t[kTableSize]());

  m_codeSize = m_minCodeSize + 1;
  m_codeLimit = 1 << m_codeSize;
  m_clearCode = 1 << m_minCodeSize;
  m_endCode = m_clearCode + 1;
  m_firstFree = m_nextFree = m_clearCode + 2;
  m_bitsLeft = 0;
  m_bitBuffer = 0;
  m_blockLeft = 0;
  m_blockPos = 0;
  m_dataEnded = false;
  for (int i = 0; i < m_clearCode && i < kTableSize; ++i) {
    suffix[i] = firstOf[i] = static_cast<uint8_t>(i);
    length[i] = 1;
  }

  // Output position: interlaced images fill rows in four passes.
  static const int kPassStart[4] = {0, 4, 2, 1};
  static const int kPassStep[4] = {8, 8, 4, 2};
  int pass = 0;
  int32_t row = 0, col = 0;
  const int32_t width = m_imageWidth, height = m_imageHeight;
  const int32_t writable = width < target.width ? width : target.width;
  uint8_t* dest = target.Row(0);
  bool done = height <= 0 || width <= 0;
  // The stored bytes of every palette entry, with the colour-key rule applied.
  uint8_t encoded[256][4];
  for (int i = 0; i < 256; ++i) {
    const uint8_t r = static_cast<uint8_t>(m_palette[i]), g = static_cast<uint8_t>(m_palette[i] >> 8),
                  b = static_cast<uint8_t>(m_palette[i] >> 16);
    target.Encode(encoded[i], r, g, b, target.KeyAlpha(r, g, b));
  }
  const int bytesPerPixel = target.bytesPerPixel == 4 ? 4 : 3;
  auto nextRow = [&] {
    col = 0;
    if (!m_interlaced) {
      ++row;
    } else {
      row += kPassStep[pass];
      while (row >= height && pass < 3) row = kPassStart[++pass];
    }
    if (row >= height) done = true;
    dest = target.Row(row);
  };
  auto emit = [&](uint8_t index) {
    if (col < writable && dest) {
      std::memcpy(dest, encoded[index], bytesPerPixel == 4 ? 4 : 3);
      dest += bytesPerPixel;
    }
    if (++col == width) nextRow();
  };
  // The string of code c, followed by the index extra when it is 0 or more.
  auto output = [&](int c, int extra) {
    const int total = length[c] + (extra >= 0 ? 1 : 0);
    if (dest && col + total <= writable && col + total <= width) {
      uint8_t* p = dest + (total - 1) * bytesPerPixel;
      if (bytesPerPixel == 4) {
        if (extra >= 0) std::memcpy(p, encoded[extra], 4), p -= 4;
        for (int k = length[c]; k > 0; --k, p -= 4, c = prefix[c]) std::memcpy(p, encoded[suffix[c]], 4);
      } else {
        if (extra >= 0) std::memcpy(p, encoded[extra], 3), p -= 3;
        for (int k = length[c]; k > 0; --k, p -= 3, c = prefix[c]) std::memcpy(p, encoded[suffix[c]], 3);
      }
      dest += total * bytesPerPixel;
      col += total;
      if (col == width) nextRow();
      return;
    }
    int sp = 0;
    if (extra >= 0) stack[sp++] = static_cast<uint8_t>(extra);
    for (int k = length[c]; k > 0 && sp < kTableSize; --k, c = prefix[c]) stack[sp++] = suffix[c];
    while (sp > 0 && !done) emit(stack[--sp]);
  };

  int prev = -1;
  uint8_t firstIndex = 0;
  while (!done) {
    int code = NextCode(in);
    if (code < 0 || code == m_endCode) break;
    if (code == m_clearCode) {
      m_codeSize = m_minCodeSize + 1;
      m_codeLimit = 1 << m_codeSize;
      m_nextFree = m_firstFree;
      // Further clear codes are skipped; each one consumes data, so a stream of them ends with it.
      do {
        code = NextCode(in);
      } while (code == m_clearCode);
      if (code < 0 || code == m_endCode) break;
      // The first code after a clear code should be a root code. One past the table (only a
      // damaged file has one) stands for index 0, and the root code 0, not the code itself, becomes
      // the previous code: the next entry is then built on a string the table holds, where the code
      // itself would build it on an entry that the clear code just emptied or that never existed
      // (its length and first index left over from before the clear code).
      const uint8_t index = code < m_nextFree ? suffix[code] : 0;
      emit(index);
      prev = code < m_nextFree ? code : index;
      firstIndex = index;
      continue;
    }
    if (prev < 0) {
      // Data that does not start with a clear code: a root code stands for itself, and any other
      // code, as after a clear code, for index 0.
      const uint8_t index = static_cast<uint8_t>(code < m_clearCode ? code : 0);
      emit(index);
      prev = index;
      firstIndex = index;
      continue;
    }
    // The string of the code; a code not yet in the table stands for the previous string followed
    // by its own first index (any code beyond the next free one is taken as that one).
    int c = code, extra = -1;
    if (code >= m_nextFree) {
      extra = firstIndex;
      c = prev;
      code = m_nextFree;
    }
    const uint8_t first = firstOf[c];
    if (m_nextFree < m_codeLimit && m_nextFree < kTableSize) {
      suffix[m_nextFree] = first;
      prefix[m_nextFree] = prev;
      firstOf[m_nextFree] = firstOf[prev];
      length[m_nextFree] = static_cast<uint16_t>(length[prev] + 1);
      ++m_nextFree;
    }
    if (m_nextFree >= m_codeLimit && m_codeSize < 12) {
      m_codeLimit <<= 1;
      ++m_codeSize;
    }
    firstIndex = first;
    prev = code;
    output(c, extra);
  }
  return true;
}
