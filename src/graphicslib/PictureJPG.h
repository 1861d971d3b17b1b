// TPictureJPG: JPEG picture files through libjpeg: the header, and the pixels as RGB with the
// picture's colour-key rule. A damaged file makes the reader return false (the library's error
// exits are caught); it never ends the process.
#pragma once

#include <cstdint>

#include "graphicslib/PictureFormat.h"

struct TPixelTarget;

class TPictureJPG : public TPictureFormat {
 public:
  TPictureJPG() : TPictureFormat(kFormatJPG) {}

  bool ReadHeader(TFile& file, int32_t& width, int32_t& height) override;
  bool ReadImage(TFile& file, TPictureMEM& picture) override;
  bool Close() override { return true; }

  // The pixels of the file into any pixel memory.
  bool ReadPixels(TFile& file, const TPixelTarget& target);
};
