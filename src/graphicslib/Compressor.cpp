#include "graphicslib/Compressor.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "baselib/Log.h"

namespace {

struct TColour3 {
  int r, g, b;
};

uint16_t To565(const TColour3& c) {
  const int r = std::clamp((c.r * 31 + 127) / 255, 0, 31);
  const int g = std::clamp((c.g * 63 + 127) / 255, 0, 63);
  const int b = std::clamp((c.b * 31 + 127) / 255, 0, 31);
  return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

TColour3 From565(uint16_t v) {
  const int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// The four colours of a 4-colour block (c0 > c1) or the three of a 3-colour block.
void Palette(uint16_t c0, uint16_t c1, TColour3 out[4]) {
  out[0] = From565(c0);
  out[1] = From565(c1);
  if (c0 > c1) {
    out[2] = {(2 * out[0].r + out[1].r) / 3, (2 * out[0].g + out[1].g) / 3, (2 * out[0].b + out[1].b) / 3};
    out[3] = {(out[0].r + 2 * out[1].r) / 3, (out[0].g + 2 * out[1].g) / 3, (out[0].b + 2 * out[1].b) / 3};
  } else {
    out[2] = {(out[0].r + out[1].r) / 2, (out[0].g + out[1].g) / 2, (out[0].b + out[1].b) / 2};
    out[3] = {0, 0, 0};
  }
}

int Distance(const TColour3& a, const uint8_t* p) {
  const int dr = a.r - p[0], dg = a.g - p[1], db = a.b - p[2];
  return dr * dr + dg * dg + db * db;
}

// Indices for the block against the end points by projecting every pixel on the line between
// them (the palette lies on that line), and the summed squared error of the choice. A block of
// one end point (c0 == c1) uses index 0 throughout.
int ChooseIndices(const uint8_t* block, uint16_t c0, uint16_t c1, uint32_t& indices) {
  TColour3 pal[4];
  Palette(c0, c1, pal);
  indices = 0;
  int total = 0;
  if (c0 == c1) {
    for (int i = 0; i < 16; ++i) total += Distance(pal[0], block + 4 * i);
    return total;
  }
  // Along the axis from pal[1] (t = 0) to pal[0] (t = dd): pal[3] at a third, pal[2] at two thirds.
  static const uint32_t kIndexOf[4] = {1, 3, 2, 0};
  const int dr = pal[0].r - pal[1].r, dg = pal[0].g - pal[1].g, db = pal[0].b - pal[1].b;
  const int dd = dr * dr + dg * dg + db * db;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* p = block + 4 * i;
    const int t = (p[0] - pal[1].r) * dr + (p[1] - pal[1].g) * dg + (p[2] - pal[1].b) * db;
    int q = (6 * t + dd) / (2 * dd);  // round(3 t / dd)
    q = q < 0 ? 0 : (q > 3 ? 3 : q);
    if (t < 0) q = 0;
    const uint32_t index = kIndexOf[q];
    total += Distance(pal[index], p);
    indices |= index << (2 * i);
  }
  return total;
}

// Orders the end points for 4-colour mode (c0 > c1); equal end points stay (one colour).
void OrderEndPoints(uint16_t& c0, uint16_t& c1) {
  if (c0 < c1) std::swap(c0, c1);
}

// Least-squares end points for fixed indices of a 4-colour block (weights 1, 0, 2/3, 1/3 of c0).
bool RefineEndPoints(const uint8_t* block, uint32_t indices, TColour3& e0, TColour3& e1) {
  static const float kWeight[4] = {1.0f, 0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
  float aa = 0, bb = 0, ab = 0;
  float ax[3] = {0, 0, 0}, bx[3] = {0, 0, 0};
  for (int i = 0; i < 16; ++i) {
    const float w = kWeight[(indices >> (2 * i)) & 3];
    const float v = 1.0f - w;
    aa += w * w;
    bb += v * v;
    ab += w * v;
    for (int c = 0; c < 3; ++c) {
      ax[c] += w * block[4 * i + c];
      bx[c] += v * block[4 * i + c];
    }
  }
  const float det = aa * bb - ab * ab;
  if (det > -1e-6f && det < 1e-6f) return false;
  int v0[3], v1[3];
  for (int c = 0; c < 3; ++c) {
    const float x0 = (ax[c] * bb - bx[c] * ab) / det;
    const float x1 = (bx[c] * aa - ax[c] * ab) / det;
    v0[c] = std::clamp(static_cast<int>(x0 + 0.5f), 0, 255);
    v1[c] = std::clamp(static_cast<int>(x1 + 0.5f), 0, 255);
  }
  e0 = {v0[0], v0[1], v0[2]};
  e1 = {v1[0], v1[1], v1[2]};
  return true;
}

void CompressColour(const uint8_t* block, uint8_t* out) {
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], static_cast<int>(block[4 * i + c]));
      hi[c] = std::max(hi[c], static_cast<int>(block[4 * i + c]));
    }
  // The bounding box, inset by a sixteenth of its extent on each side.
  TColour3 e0, e1;
  {
    int a[3], b[3];
    for (int c = 0; c < 3; ++c) {
      const int inset = (hi[c] - lo[c]) / 16;
      a[c] = hi[c] - inset;
      b[c] = lo[c] + inset;
    }
    e0 = {a[0], a[1], a[2]};
    e1 = {b[0], b[1], b[2]};
  }
  // The box's diagonal goes the wrong way for channels that fall while the others rise: follow the
  // sign of the covariance with the channel of the largest extent.
  int main = 0;
  for (int c = 1; c < 3; ++c)
    if (hi[c] - lo[c] > hi[main] - lo[main]) main = c;
  int mean[3] = {0, 0, 0};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) mean[c] += block[4 * i + c];
  int cov[3] = {0, 0, 0};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c)
      cov[c] += (block[4 * i + c] * 16 - mean[c]) * (block[4 * i + main] * 16 - mean[main]);
  int* e0v[3] = {&e0.r, &e0.g, &e0.b};
  int* e1v[3] = {&e1.r, &e1.g, &e1.b};
  for (int c = 0; c < 3; ++c)
    if (cov[c] < 0) std::swap(*e0v[c], *e1v[c]);

  uint16_t c0 = To565(e0), c1 = To565(e1);
  OrderEndPoints(c0, c1);
  uint32_t indices = 0;
  int error = ChooseIndices(block, c0, c1, indices);
  // Two rounds of least-squares refinement; keep whatever is best.
  for (int round = 0; round < 2 && error > 0 && c0 != c1; ++round) {
    TColour3 r0, r1;
    if (!RefineEndPoints(block, indices, r0, r1)) break;
    uint16_t n0 = To565(r0), n1 = To565(r1);
    OrderEndPoints(n0, n1);
    if (n0 == c0 && n1 == c1) break;
    uint32_t nIndices = 0;
    const int nError = ChooseIndices(block, n0, n1, nIndices);
    if (nError >= error) break;
    c0 = n0;
    c1 = n1;
    indices = nIndices;
    error = nError;
  }
  out[0] = static_cast<uint8_t>(c0 & 0xFF);
  out[1] = static_cast<uint8_t>(c0 >> 8);
  out[2] = static_cast<uint8_t>(c1 & 0xFF);
  out[3] = static_cast<uint8_t>(c1 >> 8);
  std::memcpy(out + 4, &indices, 4);  // little-endian machine: pixel 0 in the lowest bits
}

void CompressAlpha(const uint8_t* block, uint8_t* out) {
  int lo = 255, hi = 0;
  for (int i = 0; i < 16; ++i) {
    lo = std::min(lo, static_cast<int>(block[4 * i + 3]));
    hi = std::max(hi, static_cast<int>(block[4 * i + 3]));
  }
  // Eight-value mode (a0 > a1); a uniform block uses a0 = a1, which decodes index 0 exactly.
  const int a0 = hi, a1 = lo;
  int pal[8];
  pal[0] = a0;
  pal[1] = a1;
  if (a0 > a1) {
    for (int k = 1; k <= 6; ++k) pal[k + 1] = ((7 - k) * a0 + k * a1) / 7;
  } else {
    for (int k = 1; k <= 4; ++k) pal[k + 1] = ((5 - k) * a0 + k * a1) / 5;
    pal[6] = 0;
    pal[7] = 255;
  }
  uint64_t bits = 0;
  if (a0 > a1) {
    // The nearest of the eight values: k sevenths of the way from a1 to a0 (index 8 - k, the end
    // points 1 and 0), corrected by one step where the truncated palette value lies nearer.
    const int range = a0 - a1;
    for (int i = 0; i < 16; ++i) {
      const int a = block[4 * i + 3];
      int k = ((a - a1) * 7 + range / 2) / range;
      k = k < 0 ? 0 : (k > 7 ? 7 : k);
      auto indexOf = [](int step) { return step == 7 ? 0 : (step == 0 ? 1 : 8 - step); };
      int best = indexOf(k);
      int bestD = std::abs(pal[best] - a);
      for (int n : {k - 1, k + 1}) {
        if (n < 0 || n > 7) continue;
        const int d = std::abs(pal[indexOf(n)] - a);
        if (d < bestD) {
          bestD = d;
          best = indexOf(n);
        }
      }
      bits |= static_cast<uint64_t>(best) << (3 * i);
    }
  }
  out[0] = static_cast<uint8_t>(a0);
  out[1] = static_cast<uint8_t>(a1);
  for (int k = 0; k < 6; ++k) out[2 + k] = static_cast<uint8_t>(bits >> (8 * k));
}

}  // namespace

void CompressBlockDXT5(const uint8_t block[64], uint8_t out[16]) {
  CompressAlpha(block, out);
  CompressColour(block, out + 8);
}

void CompressTexture(const uint8_t* pixels, int width, int height, uint8_t*& out, int& outSize) {
  const Uint32 start = SDL_GetTicks();
  outSize = width * height;
  out = new uint8_t[static_cast<size_t>(outSize > 0 ? outSize : 0)];
  const int blocks = width * height / 16;
  uint8_t block[64];
  for (int k = 0; k < blocks; ++k) {
    const int p = 4 * k;
    const int x = p % width, y = 4 * (p / width);
    for (int row = 0; row < 4; ++row)
      std::memcpy(block + 16 * row, pixels + (static_cast<size_t>(y + row) * width + x) * 4, 16);
    CompressBlockDXT5(block, out + 16 * static_cast<size_t>(k));
  }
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
