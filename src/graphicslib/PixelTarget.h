// TPixelTarget: the pixel memory of one picture as the decoders fill it: rows by the picture's
// row order, 3 or 4 bytes per pixel in RGB or BGR order, and the transparency mode and key colour
// to apply while decoding. It describes memory owned elsewhere (a TPictureMEM, or a test buffer).
#pragma once

#include <cstdint>

class TPictureMEM;

struct TPixelTarget {
  uint8_t* pixels = nullptr;
  int32_t width = 0;   // pixels per row of the buffer
  int32_t height = 0;  // rows of the buffer
  int32_t pitch = 0;   // bytes per row
  int bytesPerPixel = 4;
  bool bottomUp = false;
  bool rgbOrder = true;
  int transparency = -1;  // -1 undefined, 0 none, 1 colour key, 2 alpha
  uint32_t keyColor = 0;  // 0x00BBGGRR

  // Row i of the picture, or null outside the buffer.
  uint8_t* Row(int32_t i) const {
    if (!pixels || i < 0 || i >= height) return nullptr;
    const int32_t r = bottomUp ? height - 1 - i : i;
    return pixels + static_cast<int64_t>(r) * pitch;
  }
  // Writes one pixel as TPictureMEM::WritePixel does (alpha only with 4 bytes per pixel) and
  // returns the position after it.
  uint8_t* Write(uint8_t* dest, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) const {
    if (rgbOrder) {
      dest[0] = red;
      dest[2] = blue;
    } else {
      dest[0] = blue;
      dest[2] = red;
    }
    dest[1] = green;
    if (bytesPerPixel == 4) {
      dest[3] = alpha;
      return dest + 4;
    }
    return dest + 3;
  }
  // In colour-key mode: whether the colour equals the key colour.
  bool IsKeyColor(uint8_t red, uint8_t green, uint8_t blue) const {
    return transparency == 1 && red == (keyColor & 0xFF) && green == ((keyColor >> 8) & 0xFF) &&
           blue == ((keyColor >> 16) & 0xFF);
  }
  // Alpha by the colour-key rule: 0 for the key colour in colour-key mode, else 255.
  uint8_t KeyAlpha(uint8_t red, uint8_t green, uint8_t blue) const { return IsKeyColor(red, green, blue) ? 0 : 255; }
  // The stored bytes of one pixel (bytesPerPixel of them), for palette tables.
  void Encode(uint8_t* out4, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) const {
    out4[3] = 0;
    Write(out4, red, green, blue, alpha);
  }
  // Copies a pixel made by Encode and returns the position after it.
  uint8_t* Put(uint8_t* dest, const uint8_t* encoded) const {
    if (bytesPerPixel == 4) {
      dest[0] = encoded[0], dest[1] = encoded[1], dest[2] = encoded[2], dest[3] = encoded[3];
      return dest + 4;
    }
    dest[0] = encoded[0], dest[1] = encoded[1], dest[2] = encoded[2];
    return dest + 3;
  }
};

// The pixel memory of a picture whose memory has been prepared.
TPixelTarget PixelTargetOf(const TPictureMEM& picture);
