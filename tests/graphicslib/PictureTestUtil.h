// Helpers of the picture tests: fixture pictures with their reference pixels (what the ffmpeg
// command line decodes them to, see tests/data/pictures/README.md) and comparisons of RGBA buffers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/Format.h"
#include "tests/support/TestUtil.h"

// tests/data/pictures/<name>
inline std::string PictureFixture(const std::string& name) { return TestDataPath("pictures/" + name); }

// The reference RGBA pixels of a fixture (PictureFixture(name) + ".rgba").
inline std::vector<uint8_t> ReferenceRgba(const std::string& name) {
  return ReadAllBytes(PictureFixture(name) + ".rgba");
}

struct TPixelDiff {
  int maxDiff = 0;      // largest difference of one channel (256: sizes differ)
  double meanDiff = 0;  // mean difference over all compared channels
  size_t count = 0;     // channels compared
};

// Compares two RGBA buffers; withAlpha false leaves the alpha bytes out.
inline TPixelDiff CompareRgba(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool withAlpha = true) {
  TPixelDiff d;
  if (a.size() != b.size() || a.empty()) {
    d.maxDiff = 256;
    return d;
  }
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!withAlpha && i % 4 == 3) continue;
    const int diff = std::abs(int(a[i]) - int(b[i]));
    d.maxDiff = std::max(d.maxDiff, diff);
    sum += diff;
    ++d.count;
  }
  d.meanDiff = d.count ? sum / static_cast<double>(d.count) : 0;
  return d;
}

inline std::string DescribeDiff(const TPixelDiff& d) {
  return KesFormat("max %d, mean %f over %d channels", d.maxDiff, d.meanDiff, static_cast<long long>(d.count));
}

// A picture buffer owned by a test, filled with a marker byte, with its pixel target.
#include "graphicslib/PictureIO.h"
#include "graphicslib/PixelTarget.h"

// Reads a picture file the way the loader does, in the given transparency mode.
inline bool LoadPicture(TPictureIO& picture, const std::string& path, int mode = -1, uint32_t key = 0) {
  TSprite sprite;
  sprite.SetPath(TUtf8String(path.c_str()));
  sprite.SetTransparency(mode, key);
  picture = sprite;
  return picture.ReadPictureFile();
}

struct TTestPicture {
  std::vector<uint8_t> pixels;
  TPixelTarget target;

  TTestPicture(int32_t width, int32_t height, int bytesPerPixel = 4, uint8_t fill = 0xCD) {
    pixels.assign(static_cast<size_t>(width) * height * bytesPerPixel, fill);
    target.pixels = pixels.data();
    target.width = width;
    target.height = height;
    target.bytesPerPixel = bytesPerPixel;
    target.pitch = width * bytesPerPixel;
  }
  // The pixel at (x, y) as R, G, B, A (A 255 for 3 bytes per pixel), in picture row order.
  std::vector<uint8_t> At(int32_t x, int32_t y) const {
    const uint8_t* p = target.Row(y) + static_cast<size_t>(x) * target.bytesPerPixel;
    const uint8_t r = target.rgbOrder ? p[0] : p[2], b = target.rgbOrder ? p[2] : p[0];
    return {r, p[1], b, static_cast<uint8_t>(target.bytesPerPixel == 4 ? p[3] : 255)};
  }
  // All pixels as RGBA rows, top row first.
  std::vector<uint8_t> Rgba() const {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < target.height; ++y)
      for (int32_t x = 0; x < target.width; ++x) {
        const std::vector<uint8_t> p = At(x, y);
        out.insert(out.end(), p.begin(), p.end());
      }
    return out;
  }
};

#include "graphicslib/PictureMEM.h"

// The pixels of a picture as RGBA rows, top row first (alpha 255 for 3 bytes per pixel).
inline std::vector<uint8_t> PictureRgba(const TPictureMEM& picture) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < picture.GetBufferHeight(); ++y) {
    const uint8_t* p = picture.GetRow(y);
    for (int32_t x = 0; x < picture.GetBufferWidth(); ++x) {
      uint8_t r = 0, g = 0, b = 0, a = 255;
      p = picture.ReadPixel(p, r, g, b, a);
      out.insert(out.end(), {r, g, b, a});
    }
  }
  return out;
}

// RGBA with every pixel of alpha 0 made black, as pictures in alpha mode hold them.
inline std::vector<uint8_t> ClearTransparent(std::vector<uint8_t> rgba) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    if (rgba[i + 3] == 0) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
  return rgba;
}

// A picture of its own memory with the given pixels (RGBA rows, top row first).
inline void FillPicture(TPictureMEM& picture, int32_t width, int32_t height, const std::vector<uint8_t>& rgba,
                        bool withAlpha) {
  picture.SetSize(width, height);
  picture.InitMemory(withAlpha);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* p = picture.GetRow(y);
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* c = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      p = picture.WritePixel(p, c[0], c[1], c[2], c[3]);
    }
  }
}
