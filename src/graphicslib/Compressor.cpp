#include "graphicslib/Compressor.h"

#include <SDL.h>
#include <nvtt/nvtt.h>

#include <algorithm>
#include <cstring>

#include "baselib/Log.h"

namespace {

// The library's compressed bytes of one block land at the block's place in the result.
class TBlockOutput : public nvtt::OutputHandler {
 public:
  void beginImage(int size, int width, int height, int depth, int face, int miplevel) override {}
  bool writeData(const void* data, int size) override {
    const int n = std::clamp(size, 0, 16 - m_written);
    std::memcpy(m_block + m_written, data, static_cast<size_t>(n));
    m_written += n;
    return n == size;
  }
  void Start(uint8_t* block) {
    m_block = block;
    m_written = 0;
  }
  int Written() const { return m_written; }

 private:
  uint8_t* m_block = nullptr;
  int m_written = 0;
};

// The library reads its pixels as blue, green, red, alpha; given red first it stores red in the
// low five bits of an end point and blue in the high ones. Exchanging the two fields gives the
// 5:6:5 words with red in bits 11 to 15.
void SwapRedAndBlue(uint8_t* word) {
  const uint16_t v = static_cast<uint16_t>(word[0] | (word[1] << 8));
  const uint16_t swapped = static_cast<uint16_t>(((v & 0x1F) << 11) | (v & 0x07E0) | (v >> 11));
  word[0] = static_cast<uint8_t>(swapped & 0xFF);
  word[1] = static_cast<uint8_t>(swapped >> 8);
}

}  // namespace

void CompressTexture(const uint8_t* pixels, int width, int height, uint8_t*& out, int& outSize) {
  const Uint32 start = SDL_GetTicks();
  outSize = width * height;
  out = new uint8_t[static_cast<size_t>(outSize > 0 ? outSize : 0)];
  const int blocks = width > 0 && height > 0 ? width * height / 16 : 0;

  // One set of library objects for the whole texture; each block is handed over as a 4 x 4 image
  // of its own. The fastest quality is the library's quick block compressor: four-colour end points
  // from the block's colours, and an alpha block made in one pass, its end points the block's
  // lowest and highest alpha drawn in a little towards each other and each pixel given the nearest
  // of the eight levels. The alpha end points are not refined: the library's whole-image interface
  // has no setting that refines them in rounds and keeps this colour fit.
  nvtt::InputOptions input;
  input.setTextureLayout(nvtt::TextureType_2D, 4, 4);
  input.setMipmapGeneration(false);
  input.setGamma(1.0f, 1.0f);
  nvtt::CompressionOptions compression;
  compression.setFormat(nvtt::Format_DXT5);
  compression.setQuality(nvtt::Quality_Fastest);
  TBlockOutput handler;
  nvtt::OutputOptions output;
  output.setOutputHandler(&handler);
  output.setOutputHeader(false);
  nvtt::Compressor compressor;

  uint8_t block[64];
  int failed = 0;
  for (int k = 0; k < blocks; ++k) {
    const int p = 4 * k;
    const int x = p % width, y = 4 * (p / width);
    for (int row = 0; row < 4; ++row)
      std::memcpy(block + 16 * row, pixels + (static_cast<size_t>(y + row) * width + x) * 4, 16);
    uint8_t* target = out + 16 * static_cast<size_t>(k);
    handler.Start(target);
    input.setMipmapData(block, 4, 4);
    if (!compressor.process(input, compression, output) || handler.Written() != 16) {
      // Never leave a block undefined: a transparent black one stands in.
      std::memset(target, 0, 16);
      ++failed;
      continue;
    }
    SwapRedAndBlue(target + 8);
    SwapRedAndBlue(target + 10);
  }
  if (failed > 0) KES_LOG_ERROR("%d of %d blocks could not be compressed", failed, blocks);
  KES_LOG_MESSAGE("%dms compressing", static_cast<int>(SDL_GetTicks() - start));
}

bool IntersectRects(TRect& out, const TRect& a, const TRect& b) {
  out = a;
  out.x = std::max(a.x, b.x);
  out.y = std::max(a.y, b.y);
  out.width = std::min(a.Right(), b.Right()) - out.x + 1;
  out.height = std::min(a.Bottom(), b.Bottom()) - out.y + 1;
  if (out.width <= 0 || out.height <= 0) {
    out.width = 0;
    out.height = 0;
  }
  return out.width != 0;
}

bool IntersectBounds(TBounds& out, const TBounds& a, const TBounds& b) {
  out = a;
  out.left = std::max(out.left, b.left);
  out.top = std::max(out.top, b.top);
  out.right = std::min(out.right, b.right);
  out.bottom = std::min(out.bottom, b.bottom);
  if (out.right - out.left > 0 && out.bottom - out.top > 0) return true;
  out = TBounds{0, 0, -1, -1};
  return false;
}
