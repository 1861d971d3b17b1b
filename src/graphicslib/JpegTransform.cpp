#include "graphicslib/JpegTransform.h"

#include <array>
#include <cmath>
#include <cstring>

namespace jpgd {

const uint8_t kZigZag[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

namespace {

// For every zig-zag prefix 0..k: the highest row and column that can hold a non-zero coefficient.
struct TPrefixBounds {
  uint8_t maxRow[64];
  uint8_t maxCol[64];
};

constexpr TPrefixBounds MakePrefixBounds() {
  constexpr uint8_t zz[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                              12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                              35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                              58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  TPrefixBounds b{};
  int r = 0, c = 0;
  for (int k = 0; k < 64; ++k) {
    if (zz[k] / 8 > r) r = zz[k] / 8;
    if (zz[k] % 8 > c) c = zz[k] % 8;
    b.maxRow[k] = static_cast<uint8_t>(r);
    b.maxCol[k] = static_cast<uint8_t>(c);
  }
  return b;
}
constexpr TPrefixBounds kBounds = MakePrefixBounds();

// 13-bit fixed-point constants of the Loeffler-Ligtenberg-Moschytz inverse DCT.
constexpr int kFix0_298631336 = 2446;
constexpr int kFix0_390180644 = 3196;
constexpr int kFix0_541196100 = 4433;
constexpr int kFix0_765366865 = 6270;
constexpr int kFix0_899976223 = 7373;
constexpr int kFix1_175875602 = 9633;
constexpr int kFix1_501321110 = 12299;
constexpr int kFix1_847759065 = 15137;
constexpr int kFix1_961570560 = 16069;
constexpr int kFix2_053119869 = 16819;
constexpr int kFix2_562915447 = 20995;
constexpr int kFix3_072711026 = 25172;
constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

// One 8-point inverse DCT; inputs from index N on are known to be zero. The outputs are scaled by
// 2^13 (not yet descaled). T is int32 for the row pass (inputs are int16) and int64 for the column
// pass, whose inputs can grow beyond what 32 bits hold for corrupt data.
template <int N, typename T>
inline void Idct8(const T* d, T* o) {
  const T d0 = d[0];
  const T d1 = N > 1 ? d[1] : 0;
  const T d2 = N > 2 ? d[2] : 0;
  const T d3 = N > 3 ? d[3] : 0;
  const T d4 = N > 4 ? d[4] : 0;
  const T d5 = N > 5 ? d[5] : 0;
  const T d6 = N > 6 ? d[6] : 0;
  const T d7 = N > 7 ? d[7] : 0;

  // Even part.
  const T z1 = (d2 + d6) * kFix0_541196100;
  const T t2 = z1 - d6 * kFix1_847759065;
  const T t3 = z1 + d2 * kFix0_765366865;
  const T t0 = (d0 + d4) * (T(1) << kConstBits);
  const T t1 = (d0 - d4) * (T(1) << kConstBits);
  const T t10 = t0 + t3;
  const T t13 = t0 - t3;
  const T t11 = t1 + t2;
  const T t12 = t1 - t2;

  // Odd part.
  T a0 = d7, a1 = d5, a2 = d3, a3 = d1;
  T y1 = a0 + a3;
  T y2 = a1 + a2;
  T y3 = a0 + a2;
  T y4 = a1 + a3;
  const T y5 = (y3 + y4) * kFix1_175875602;
  a0 *= kFix0_298631336;
  a1 *= kFix2_053119869;
  a2 *= kFix3_072711026;
  a3 *= kFix1_501321110;
  y1 *= -kFix0_899976223;
  y2 *= -kFix2_562915447;
  y3 *= -kFix1_961570560;
  y4 *= -kFix0_390180644;
  y3 += y5;
  y4 += y5;
  a0 += y1 + y3;
  a1 += y2 + y4;
  a2 += y2 + y3;
  a3 += y1 + y4;

  o[0] = t10 + a3;
  o[7] = t10 - a3;
  o[1] = t11 + a2;
  o[6] = t11 - a2;
  o[2] = t12 + a1;
  o[5] = t12 - a1;
  o[3] = t13 + a0;
  o[4] = t13 - a0;
}

inline uint8_t Clamp255(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Row pass over the first rows+1 rows, with columns from C on known to be zero.
template <int C>
void RowPass(const int16_t* block, int rows, int32_t* ws) {
  for (int r = 0; r <= rows; ++r) {
    const int16_t* in = block + r * 8;
    int32_t* w = ws + r * 8;
    if (C == 1) {
      const int32_t dc = in[0] * (1 << kPass1Bits);
      for (int i = 0; i < 8; ++i) w[i] = dc;
      continue;
    }
    int32_t d[8];
    for (int i = 0; i < C; ++i) d[i] = in[i];
    int32_t o[8];
    Idct8<C, int32_t>(d, o);
    constexpr int shift = kConstBits - kPass1Bits;
    for (int i = 0; i < 8; ++i) w[i] = (o[i] + (1 << (shift - 1))) >> shift;
  }
}

// Column pass: rows from R on of the work block are zero.
template <int R>
void ColumnPass(const int32_t* ws, uint8_t* out, int stride) {
  constexpr int shift = kConstBits + kPass1Bits + 3;
  constexpr int64_t bias = (int64_t(1) << (shift - 1)) + (int64_t(128) << shift);
  for (int c = 0; c < 8; ++c) {
    int64_t d[8];
    for (int i = 0; i < R; ++i) d[i] = ws[i * 8 + c];
    int64_t o[8];
    Idct8<R, int64_t>(d, o);
    uint8_t* p = out + c;
    for (int i = 0; i < 8; ++i) p[i * stride] = Clamp255((o[i] + bias) >> shift);
  }
}

typedef void (*TRowPass)(const int16_t*, int, int32_t*);
typedef void (*TColumnPass)(const int32_t*, uint8_t*, int);
constexpr TRowPass kRowPasses[8] = {RowPass<1>, RowPass<2>, RowPass<3>, RowPass<4>,
                                    RowPass<5>, RowPass<6>, RowPass<7>, RowPass<8>};
constexpr TColumnPass kColumnPasses[8] = {ColumnPass<1>, ColumnPass<2>, ColumnPass<3>, ColumnPass<4>,
                                          ColumnPass<5>, ColumnPass<6>, ColumnPass<7>, ColumnPass<8>};

// The 1-D map from 8 coefficients (taken as the low half of a 16-point transform of twice the
// length) to the 8-point coefficients of the two halves. Even inputs 2j land on output j with weight
// 1; the odd inputs spread over all outputs with the weights below (10 fraction bits). The second
// half is the first one mirrored: Y1(p) = (-1)^p (E(p) - O(p)) where Y0(p) = E(p) + O(p).
struct TExpandTable {
  int32_t odd[8][4];
};

const TExpandTable& ExpandTable() {
  static const TExpandTable table = [] {
    TExpandTable t{};
    const double pi = 3.14159265358979323846;
    for (int p = 0; p < 8; ++p) {
      for (int j = 0; j < 4; ++j) {
        const int u = 2 * j + 1;
        double s = 0;
        for (int n = 0; n < 8; ++n) {
          const double cp = (p == 0 ? std::sqrt(1.0 / 8) : std::sqrt(2.0 / 8)) * std::cos((2 * n + 1) * p * pi / 16);
          const double cu = std::sqrt(2.0 / 16) * std::cos((2 * n + 1) * u * pi / 32);
          s += cp * cu;
        }
        // sqrt(2): the 16-point coefficients of the doubled signal carry twice the energy.
        t.odd[p][j] = static_cast<int32_t>(std::lround(s * std::sqrt(2.0) * 1024.0));
      }
    }
    return t;
  }();
  return table;
}

// x: 8 inputs with stride; writes the two halves (scaled back to whole units, rounded).
inline void Expand8(const int32_t* x, int xs, int nOdd, int32_t* y0, int32_t* y1, const TExpandTable& t) {
  for (int p = 0; p < 8; ++p) {
    const int32_t e = p < 4 ? x[2 * p * xs] * 1024 : 0;
    int32_t o = 0;
    for (int j = 0; j < nOdd; ++j) o += t.odd[p][j] * x[(2 * j + 1) * xs];
    y0[p] = (e + o + 512) >> 10;
    const int32_t m = (e - o + 512) >> 10;
    y1[p] = (p & 1) ? -m : m;
  }
}

inline int16_t Saturate16(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Colour conversion tables (k = value - 128).
struct TYccTables {
  int32_t crR[256];
  int32_t cbB[256];
  int32_t crG[256];
  int32_t cbG[256];
};

constexpr TYccTables MakeYccTables() {
  TYccTables t{};
  for (int i = 0; i < 256; ++i) {
    const int k = i - 128;
    t.crR[i] = (91881 * k + 32768) >> 16;
    t.cbB[i] = (116130 * k + 32768) >> 16;
    t.crG[i] = -46802 * k;
    t.cbG[i] = -22554 * k + 32768;
  }
  return t;
}
constexpr TYccTables kYcc = MakeYccTables();

inline uint8_t Clamp8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void IdctBlock(const int16_t* block, int lastK, uint8_t* out, int stride) {
  if (lastK <= 0) {
    const uint8_t v = Clamp255(((block[0] + 4) >> 3) + 128);
    for (int r = 0; r < 8; ++r) std::memset(out + r * stride, v, 8);
    return;
  }
  if (lastK > 63) lastK = 63;
  const int rows = kBounds.maxRow[lastK];
  const int cols = kBounds.maxCol[lastK];
  int32_t ws[64];
  kRowPasses[cols](block, rows, ws);
  kColumnPasses[rows](ws, out, stride);
}

int ExpandChromaBlock(const int16_t* block, int lastK, int16_t* out4) {
  if (lastK <= 0) {
    // Only DC: every quadrant is flat with the same DC.
    std::memset(out4, 0, 4 * 64 * sizeof(int16_t));
    for (int q = 0; q < 4; ++q) out4[q * 64] = block[0];
    return 0;
  }
  if (lastK > 63) lastK = 63;
  const TExpandTable& t = ExpandTable();
  const int rows = kBounds.maxRow[lastK] + 1;
  const int nOddCols = (kBounds.maxCol[lastK] + 1) / 2;
  const int nOddRows = rows / 2;

  // Horizontal: every non-zero row becomes the rows of the left and the right half.
  int32_t left[64] = {}, right[64] = {};
  for (int r = 0; r < rows; ++r) {
    int32_t x[8];
    for (int i = 0; i < 8; ++i) x[i] = block[r * 8 + i];
    Expand8(x, 1, nOddCols, left + r * 8, right + r * 8, t);
  }
  // Vertical: every column of each half becomes the columns of its top and bottom quadrant.
  int16_t* quad[4] = {out4, out4 + 64, out4 + 128, out4 + 192};  // TL, TR, BL, BR
  for (int c = 0; c < 8; ++c) {
    int32_t top[8], bottom[8];
    Expand8(left + c, 8, nOddRows, top, bottom, t);
    for (int r = 0; r < 8; ++r) {
      quad[0][r * 8 + c] = Saturate16(top[r]);
      quad[2][r * 8 + c] = Saturate16(bottom[r]);
    }
    Expand8(right + c, 8, nOddRows, top, bottom, t);
    for (int r = 0; r < 8; ++r) {
      quad[1][r * 8 + c] = Saturate16(top[r]);
      quad[3][r * 8 + c] = Saturate16(bottom[r]);
    }
  }
  return 63;
}

void ConvertYccLine(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int cbShift, int width,
                    uint8_t* out) {
  if (cbShift == 0) {
    for (int x = 0; x < width; ++x) {
      const int yy = y[x], b = cb[x], r = cr[x];
      out[0] = Clamp8(yy + kYcc.crR[r]);
      out[1] = Clamp8(yy + ((kYcc.cbG[b] + kYcc.crG[r]) >> 16));
      out[2] = Clamp8(yy + kYcc.cbB[b]);
      out[3] = 255;
      out += 4;
    }
    return;
  }
  // Each chroma sample serves two pixels.
  int x = 0;
  for (; x + 1 < width; x += 2) {
    const int b = cb[x >> 1], r = cr[x >> 1];
    const int dr = kYcc.crR[r], dg = (kYcc.cbG[b] + kYcc.crG[r]) >> 16, db = kYcc.cbB[b];
    const int y0 = y[x], y1 = y[x + 1];
    out[0] = Clamp8(y0 + dr);
    out[1] = Clamp8(y0 + dg);
    out[2] = Clamp8(y0 + db);
    out[3] = 255;
    out[4] = Clamp8(y1 + dr);
    out[5] = Clamp8(y1 + dg);
    out[6] = Clamp8(y1 + db);
    out[7] = 255;
    out += 8;
  }
  if (x < width) {
    const int b = cb[x >> 1], r = cr[x >> 1], yy = y[x];
    out[0] = Clamp8(yy + kYcc.crR[r]);
    out[1] = Clamp8(yy + ((kYcc.cbG[b] + kYcc.crG[r]) >> 16));
    out[2] = Clamp8(yy + kYcc.cbB[b]);
    out[3] = 255;
  }
}

}  // namespace jpgd
