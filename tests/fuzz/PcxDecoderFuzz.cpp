// Fuzz target: the PCX reader on arbitrary bytes (header, palette, run-length data).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphicslib/PicturePCX.h"
#include "graphicslib/PictureReader.h"
#include "graphicslib/PixelTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPicturePCX pcx;
  TPictureReader in(data, size);
  int32_t width = 0, height = 0;
  // Pixels are only read after the header gives a size, and both calls share the reader `in`, so
  // the image data is read from wherever the header stopped.
  if (!pcx.ReadHeader(in, width, height)) return 0;
  // The area is multiplied in 64 bits: 2048×2048 is exactly 1 << 22 and is still decoded, while
  // 2049×2048 is skipped.
  if (static_cast<int64_t>(width) * height > (1 << 22)) return 0;  // keeps runs fast; sizes are checked elsewhere
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  TPixelTarget target;
  target.pixels = pixels.data();
  target.width = width;
  target.height = height;
  // Four bytes per pixel with rows packed end to end, matching the buffer allocated above.
  target.pitch = width * 4;
  // The input length picks the transparency mode, so both are exercised: 9 bytes give 1, 10 bytes
  // give 2.
  target.transparency = size % 3 == 0 ? 1 : 2;
  target.keyColor = 0;
  pcx.ReadImage(in, target);
  return 0;
}

extern "C" void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  const char* root = std::getenv("KES_TEST_DATA");
  if (!root) return;
  // One palette-based and one 24-bit seed.
  for (const char* name : {"pcx_pal8.pcx", "pcx_rgb24.pcx"}) {
    std::ifstream f(std::filesystem::path(root) / "pictures" / name, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
}
