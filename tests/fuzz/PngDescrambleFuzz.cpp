// Fuzz target: PNG width and height stored scrambled. Descrambling in pieces split anywhere gives
// the one-piece result, and a scrambled file read through the file reader decodes exactly as the
// plain bytes do from memory (header, size and pixels), with no crash on damaged data.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "baselib/File.h"
#include "baselib/MemoryBuffer.h"
#include "graphicslib/PicturePNG.h"
#include "graphicslib/PixelTarget.h"
#include "tests/support/FuzzSupport.h"

namespace {

const std::wstring kKeyText = L"Fuzz";

// A file in the private folder of this run.
const std::string& TempFile() {
  static const std::string path = (FuzzWorkFolder() / "picture.png").string();
  return path;
}

struct TDecoded {
  bool header = false;
  bool pixels = false;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

void DecodeInto(TPicturePNG& png, TDecoded& d, bool fromFile) {
  if (!d.header || static_cast<int64_t>(d.width) * d.height > (1 << 20) || d.width <= 0 || d.height <= 0) return;
  d.rgba.assign(static_cast<size_t>(d.width) * d.height * 4, 0);
  TPixelTarget target;
  target.pixels = d.rgba.data();
  target.width = d.width;
  target.height = d.height;
  target.pitch = d.width * 4;
  target.transparency = 2;
  d.pixels = png.ReadPixels(target, fromFile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t key[16];
  if (!GetScrambleKey(kKeyText, key)) std::abort();
  std::vector<uint8_t> plain(data, data + size);
  std::vector<uint8_t> scrambled = plain;
  if (size >= 24) {
    int32_t position = 0;
    ScrambleWithKey(scrambled.data() + 16, 8, key, &position);
  }

  // Descrambling in three pieces, split where the input says.
  const size_t a = size ? data[0] % (size + 1) : 0;
  const size_t b = a + (size > 1 ? data[1] % (size - a + 1) : 0);
  std::vector<uint8_t> pieces = scrambled;
  DescramblePngHeaderBytes(pieces.data(), a, 0, key);
  DescramblePngHeaderBytes(pieces.data() + a, b - a, static_cast<int64_t>(a), key);
  DescramblePngHeaderBytes(pieces.data() + b, size - b, static_cast<int64_t>(b), key);
  if (size >= 24 && pieces != plain) std::abort();

  // The plain bytes from memory and the scrambled bytes through the file reader agree.
  TDecoded fromMemory, fromFile;
  TPicturePNG memoryPng;
  fromMemory.header = memoryPng.ReadHeader(plain.data(), static_cast<uint32_t>(plain.size()), fromMemory.width, fromMemory.height);
  DecodeInto(memoryPng, fromMemory, false);

  {
    std::ofstream out(TempFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(scrambled.data()), static_cast<std::streamsize>(scrambled.size()));
  }
  TFile file;
  if (!file.Open(TempFile())) return 0;
  TPicturePNG filePng;
  fromFile.header = filePng.ReadHeader(file, true, kKeyText, fromFile.width, fromFile.height);
  DecodeInto(filePng, fromFile, true);

  if (fromMemory.header != fromFile.header || fromMemory.width != fromFile.width || fromMemory.height != fromFile.height ||
      fromMemory.pixels != fromFile.pixels || fromMemory.rgba != fromFile.rgba)
    std::abort();
  return 0;
}

extern "C" void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  const char* root = std::getenv("KES_TEST_DATA");
  if (!root) return;
  for (const char* name : {"png_rgba8.png", "png_pal4_trns.png", "png_rgba8_interlaced.png", "png_ya8.png"}) {
    std::ifstream f(std::filesystem::path(root) / "pictures" / name, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
}
