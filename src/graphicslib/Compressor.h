// The CPU texture compressor (DXT5 blocks encoded by NVIDIA Texture Tools) and two small rectangle
// intersections that the sprite drawing clips with. All of them work on their arguments only and
// may run on any thread.
#pragma once

#include <cstdint>

#include "baselib/Geometry.h"

// A rectangle by its edges: it covers right - left columns and bottom - top rows.
struct TBounds {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = -1;
  int32_t bottom = -1;
};

// Compresses width x height pixels (4 bytes each, red, green, blue, alpha; rows unpadded, first
// row first; both sides multiples of 4) into DXT5: one 16-byte block per 4 x 4 pixels (alpha block
// in bytes 0 to 7, colour block in bytes 8 to 15, end points 5:6:5 with red in the high bits),
// block rows from the first pixel rows on. The caller owns the new buffer (delete[]). Each block
// is compressed by the library's DXT5 block compressor; the time taken goes to the log (message
// level, "Nms compressing").
void CompressTexture(const uint8_t* pixels, int width, int height, uint8_t*& out, int& outSize);

// Frees the GL objects of the GPU path (TGraphicsOGL::CompressTextureGPU), with the context that
// made them still current; the next compression makes them again.
void ReleaseGPUCompressor();
// Test hook: the fragment program the GPU path compiles next (null: its own block encoder).
void SetGPUCompressorFragmentText(const char* text);

// out := a intersected with b (position-and-size form); true when a and b share a pixel. Without
// overlap out's width and height are 0 and its x and y keep the larger origin.
bool IntersectRects(TRect& out, const TRect& a, const TRect& b);

// out := a intersected with b (edge form), or (0, 0, -1, -1) when that is empty; true when not empty.
bool IntersectBounds(TBounds& out, const TBounds& a, const TBounds& b);
