// Fuzz target: the program's own JPEG decoder on arbitrary bytes, baseline and progressive.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphicslib/JpegDecoder.h"

// The header is read on its own first, by a decoder built on a memory stream, so that frames which
// fail to parse or are too large end the run before the full decode allocates pixels.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    // Huge frames are legal but slow to fill; the header decides.
    jpgd::jpeg_decoder_mem_stream stream(data, static_cast<uint32_t>(size));
    jpgd::JpegDecoder decoder(&stream);
    if (decoder.GetErrorCode() != 0) return 0;
    // The area is multiplied in 64 bits: 1024×1024 is exactly 1 << 20 and is still decoded, while
    // 1025×1024 is skipped.
    if (static_cast<int64_t>(decoder.GetWidth()) * decoder.GetHeight() > (1 << 20)) return 0;
  }
  int width = 0, height = 0, comps = 0;
  const int requested[3] = {1, 3, 4};
  // The requested component count cycles with the input length: a 10-byte input gives 10 % 3 = 1,
  // so 3 components.
  uint8_t* pixels = jpgd::DecodeJpegFromMemory(data, static_cast<int>(size), &width, &height, &comps, requested[size % 3]);
  std::free(pixels);
  return 0;
}

// Seeds are skipped without KES_TEST_DATA; a missing picture gives an empty seed.
extern "C" void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  const char* root = std::getenv("KES_TEST_DATA");
  if (!root) return;
  for (const char* name : {"jpeg_420.jpg", "jpeg_422.jpg", "jpeg_440.jpg", "jpeg_grey.jpg", "jpeg_prog_420.jpg",
                           "jpeg_prog_grey.jpg", "jpeg_restart_420.jpg"}) {
    std::ifstream f(std::filesystem::path(root) / "pictures" / name, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
}
