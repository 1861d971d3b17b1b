// The reference the GPU block encoder is checked against: the same single-pass bounding-box DXT5
// encoder, step for step in single precision with the fused multiply-adds the GPU's arithmetic
// gives, so both produce the same blocks. The colour end points are the pixels' bounding box,
// inset by a sixteenth of its extent (plus half a step) and turned along the box's diagonal where
// red or green fall while blue rises; every pixel takes the nearest of the four palette colours.
// The alpha end points are the alpha range inset by a thirty-second, with the eight-value palette.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// One block of 16 pixels (red, green, blue, alpha, row by row) into 16 DXT5 bytes.
inline void ReferenceEncodeBlock(const uint8_t* px, uint8_t out[16]) {
  float t[16][4];
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 4; ++c) t[i][c] = px[4 * i + c] * (1.0f / 255.0f);
  float mn[3], mx[3], mina = t[0][3], maxa = t[0][3];
  for (int c = 0; c < 3; ++c) mn[c] = mx[c] = t[0][c];
  for (int i = 1; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) {
      mn[c] = std::min(mn[c], t[i][c]);
      mx[c] = std::max(mx[c], t[i][c]);
    }
    mina = std::min(mina, t[i][3]);
    maxa = std::max(maxa, t[i][3]);
  }
  float centre[3];
  for (int c = 0; c < 3; ++c) centre[c] = (mn[c] + mx[c]) * 0.5f;
  float covRB = 0, covGB = 0;
  for (int i = 0; i < 16; ++i) {
    covRB += (t[i][0] - centre[0]) * (t[i][2] - centre[2]);
    covGB += (t[i][1] - centre[1]) * (t[i][2] - centre[2]);
  }
  if (covRB < 0) std::swap(mn[0], mx[0]);
  if (covGB < 0) std::swap(mn[1], mx[1]);
  const float scale[3] = {31, 63, 31};
  float qlo[3], qhi[3];
  for (int c = 0; c < 3; ++c) {
    const float inset = (mx[c] - mn[c]) * 0.0625f - 0.00196078443f;
    const float lo = std::clamp(mn[c] + inset, 0.0f, 1.0f), hi = std::clamp(mx[c] - inset, 0.0f, 1.0f);
    qlo[c] = std::floor(lo * scale[c] + 0.5f);
    qhi[c] = std::floor(hi * scale[c] + 0.5f);
  }
  auto word = [](const float* q) {
    return (static_cast<uint32_t>(q[0]) << 11) | (static_cast<uint32_t>(q[1]) << 5) | static_cast<uint32_t>(q[2]);
  };
  auto expand = [](const float* q, float* c) {
    const uint32_t r = static_cast<uint32_t>(q[0]), g = static_cast<uint32_t>(q[1]), b = static_cast<uint32_t>(q[2]);
    c[0] = static_cast<float>((r << 3) | (r >> 2)) * 0.00392156886f;
    c[1] = static_cast<float>((g << 2) | (g >> 4)) * 0.00392156886f;
    c[2] = static_cast<float>((b << 3) | (b >> 2)) * 0.00392156886f;
  };
  uint32_t w0 = word(qhi), w1 = word(qlo);
  float pal[4][3];
  expand(qhi, pal[0]);
  expand(qlo, pal[1]);
  if (w0 < w1) {
    std::swap(w0, w1);
    for (int c = 0; c < 3; ++c) std::swap(pal[0][c], pal[1][c]);
  }
  for (int c = 0; c < 3; ++c) {
    pal[2][c] = std::fma(0.333333343f, pal[1][c] - pal[0][c], pal[0][c]);
    pal[3][c] = std::fma(0.666666687f, pal[1][c] - pal[0][c], pal[0][c]);
  }
  uint32_t indices = 0;
  for (int i = 0; i < 16; ++i) {
    float d[4];
    for (int k = 0; k < 4; ++k) {
      const float e0 = t[i][0] - pal[k][0], e1 = t[i][1] - pal[k][1], e2 = t[i][2] - pal[k][2];
      d[k] = std::fma(e2, e2, std::fma(e1, e1, e0 * e0));
    }
    const bool b0 = d[0] > d[3], b1 = d[1] > d[2], b2 = d[0] > d[2], b3 = d[1] > d[3], b4 = d[2] > d[3];
    const uint32_t index = static_cast<uint32_t>(b0 && b4) + 2u * static_cast<uint32_t>((b1 && b2) || (b0 && b3));
    indices |= index << (2 * i);
  }
  const float insetA = (maxa - mina) * 0.03125f - 0.00196078443f;
  const float alo = std::clamp(mina + insetA, 0.0f, 1.0f), ahi = std::clamp(maxa - insetA, 0.0f, 1.0f);
  const uint32_t a0 = static_cast<uint32_t>(std::floor(ahi * 255.0f + 0.5f));
  const uint32_t a1 = static_cast<uint32_t>(std::floor(alo * 255.0f + 0.5f));
  const float m = (ahi - alo) / 14.0f;
  float th[7];
  th[0] = alo + m;
  for (int k = 2; k <= 7; ++k)
    th[k - 1] = (static_cast<float>(8 - k) * ahi + static_cast<float>(k - 1) * alo) * 0.142857149f + m;
  uint64_t alpha = a0 | (a1 << 8);
  for (int i = 0; i < 16; ++i) {
    uint32_t n = 1;
    for (float threshold : th) n += t[i][3] <= threshold ? 1u : 0u;
    n &= 7u;
    if (n < 2) n ^= 1u;
    alpha |= static_cast<uint64_t>(n) << (16 + 3 * i);
  }
  std::memcpy(out, &alpha, 8);
  const uint32_t colour = w0 | (w1 << 16);
  std::memcpy(out + 8, &colour, 4);
  std::memcpy(out + 12, &indices, 4);
}

// A whole picture (width and height multiples of 4) into its blocks, block rows from the first
// pixel rows on.
inline std::vector<uint8_t> ReferenceEncode(const std::vector<uint8_t>& px, int width, int height) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height);
  uint8_t block[64];
  for (int k = 0; k < width * height / 16; ++k) {
    const int x = (4 * k) % width, y = 4 * ((4 * k) / width);
    for (int row = 0; row < 4; ++row)
      std::memcpy(block + 16 * row, &px[(static_cast<size_t>(y + row) * width + x) * 4], 16);
    ReferenceEncodeBlock(block, &out[16 * static_cast<size_t>(k)]);
  }
  return out;
}
