// TPictureGIF: the program's own reader of the first image of a GIF file (LZW, interlaced or not,
// global or local colour table). Extension blocks are walked by their sub-block lengths; data that
// ends early, or makes no progress, ends the decoding with the rows done so far.
#pragma once

#include <cstdint>

#include "graphicslib/PictureFormat.h"

class TPictureReader;
struct TPixelTarget;

class TPictureGIF : public TPictureFormat {
 public:
  TPictureGIF() : TPictureFormat(kFormatGIF) {}

  bool ReadHeader(TFile& file, int32_t& width, int32_t& height) override;
  bool ReadImage(TFile& file, TPictureMEM& picture) override;
  bool Close() override { return true; }

  // The same over any byte input and pixel memory. ReadImage continues where ReadHeader stopped.
  // name: the file's, for the log ("memory" when empty).
  bool ReadHeader(TPictureReader& in, int32_t& width, int32_t& height, const std::wstring& name = std::wstring());
  bool ReadImage(TPictureReader& in, const TPixelTarget& target);

  bool IsInterlaced() const { return m_interlaced != 0; }
  uint32_t GetPaletteColor(int index) const { return m_palette[index & 0xFF]; }

 private:
  bool ReadColorTable(TPictureReader& in, int entries);
  // The next code of m_codeSize bits, or -1 when the data has ended.
  int NextCode(TPictureReader& in);

  int32_t m_imageHeight = 0;
  int32_t m_imageWidth = 0;
  uint8_t m_interlaced = 0;
  // LZW state
  int m_codeSize = 0;
  int m_clearCode = 0;
  int m_endCode = 0;
  int m_firstFree = 0;
  int m_codeLimit = 0;
  int m_nextFree = 0;
  // Bit reader: bits left over from the last byte, and the current data sub-block.
  int m_bitsLeft = 0;
  uint32_t m_bitBuffer = 0;
  uint8_t m_block[256] = {};
  int m_blockPos = 0;
  int m_blockLeft = 0;
  bool m_dataEnded = false;
  uint8_t m_minCodeSize = 0;
  uint16_t m_masks[13] = {};
  uint32_t m_palette[256] = {};  // 0x00BBGGRR
  int64_t m_dataStart = 0;       // file position of the LZW minimum code size's successor
};
