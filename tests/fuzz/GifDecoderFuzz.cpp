// Fuzz target: the GIF reader on arbitrary bytes (blocks, colour tables, LZW data).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphicslib/PictureGIF.h"
#include "graphicslib/PictureReader.h"
#include "graphicslib/PixelTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPictureGIF gif;
  TPictureReader in(data, size);
  int32_t width = 0, height = 0;
  if (!gif.ReadHeader(in, width, height)) return 0;
  if (static_cast<int64_t>(width) * height > (1 << 22)) return 0;  // keeps runs fast; sizes are checked elsewhere
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  TPixelTarget target;
  target.pixels = pixels.data();
  target.width = width;
  target.height = height;
  target.pitch = width * 3;
  target.bytesPerPixel = 3;
  target.bottomUp = (size & 1) != 0;
  gif.ReadImage(in, target);
  return 0;
}

extern "C" void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  const char* root = std::getenv("KES_TEST_DATA");
  if (!root) return;
  std::ifstream f(std::filesystem::path(root) / "pictures" / "gif_256.gif", std::ios::binary);
  seeds.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  // A small interlaced picture with a local colour table and a comment.
  seeds.push_back({'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, '!', 0xFE, 2, ',', 'x', 0,
                   ',', 0, 0, 0, 0, 2, 0, 2, 0, 0xC0, 1, 2, 3, 4, 5, 6, 2, 3, 0x84, 0x1D, 0x05, 0, ';'});
}
