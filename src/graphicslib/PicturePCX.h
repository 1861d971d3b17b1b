// TPicturePCX: the program's own reader of PCX pictures: run-length encoded 8-bit palette images
// (palette at the end of the file) and 24-bit images of three colour planes. Damaged data is
// refused at the header or ends the decoding early, keeping the rows done; it never loops.
#pragma once

#include <cstdint>

#include "graphicslib/PictureFormat.h"

class TPictureReader;
struct TPixelTarget;

class TPicturePCX : public TPictureFormat {
 public:
  static constexpr int kHeaderSize = 128;

  TPicturePCX() : TPictureFormat(kFormatPCX) {}

  bool ReadHeader(TFile& file, int32_t& width, int32_t& height) override;
  bool ReadImage(TFile& file, TPictureMEM& picture) override;
  bool Close() override { return true; }

  // The same over any byte input and pixel memory.
  // name: the file's, for the log ("memory" when empty).
  bool ReadHeader(TPictureReader& in, int32_t& width, int32_t& height, const std::wstring& name = std::wstring());
  bool ReadImage(TPictureReader& in, const TPixelTarget& target);

  bool IsPaletteImage() const { return m_paletteImage != 0; }
  uint32_t GetPaletteColor(int index) const { return m_palette[index & 0xFF]; }

 private:
  bool ReadPaletteImage(TPictureReader& in, const TPixelTarget& target);
  bool ReadTrueColorImage(TPictureReader& in, const TPixelTarget& target);

  uint32_t m_palette[256] = {};  // 0x00BBGGRR
  uint8_t m_paletteImage = 0;
  uint8_t m_header[kHeaderSize] = {};
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_bytesPerLine = 0;
};
