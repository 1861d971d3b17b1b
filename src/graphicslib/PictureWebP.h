// TPictureWebP: WebP pictures through libwebp: reading lossy and lossless files (from a file, with
// a possibly scrambled header, or from memory) into RGBA pixels, and writing pictures (the
// savegame snapshots) as lossy files. A failed encoding leaves no file behind and returns false.
#pragma once

#include <cstdint>
#include <vector>

#include "graphicslib/PictureFormat.h"

struct TPixelTarget;

class TPictureWebP : public TPictureFormat {
 public:
  TPictureWebP() : TPictureFormat(kFormatWebP) {}
  ~TPictureWebP() override = default;

  bool ReadHeader(TFile& file, int32_t& width, int32_t& height) override;
  bool ReadHeader(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height) override;
  bool ReadImage(TPictureMEM& picture) override;
  bool ReadImage(TFile& file, TPictureMEM& picture) override;
  bool Close() override;
  bool Write(const std::filesystem::path& fileName, TPictureMEM& picture, int32_t width, int32_t height,
             int bytesPerPixel, bool hasAlpha) override;

  // Decodes the data of the last header read into any pixel memory.
  bool ReadPixels(const TPixelTarget& target);

 private:
  int32_t m_dataSize = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  const uint8_t* m_data = nullptr;  // the owned buffer's bytes, or the caller's
  std::vector<uint8_t> m_owned;     // the file's bytes
};
