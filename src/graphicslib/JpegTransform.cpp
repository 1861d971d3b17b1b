#include "graphicslib/JpegTransform.h"

#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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


#if defined(__SSE2__)
// The same transform on eight lanes at once. The Loeffler-Ligtenberg-Moschytz steps have no
// rounding inside a pass, so the products are regrouped into pairs for pmaddwd with the summed
// 13-bit constants; results equal the scalar passes for every block of valid data. Intermediate
// values are kept in 16 bits between the passes (saturating, as in the usual SIMD forms of this
// transform), and all arithmetic wraps instead of overflowing.
inline __m128i Pair(int16_t a, int16_t b) { return _mm_setr_epi16(a, b, a, b, a, b, a, b); }

inline void Transpose8x16(__m128i* r) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

// One 1-D pass along the vector index: in[k] holds input k of eight independent transforms.
// Outputs are descaled by shift with the given bias and saturated to 16 bits.
inline void IdctPassSimd(__m128i* v, int shift, __m128i bias) {
  const __m128i shiftCount = _mm_cvtsi32_si128(shift);
  __m128i lo[8], hi[8];
  {
    // Even part.
    const __m128i x26l = _mm_unpacklo_epi16(v[2], v[6]), x26h = _mm_unpackhi_epi16(v[2], v[6]);
    const __m128i x04l = _mm_unpacklo_epi16(v[0], v[4]), x04h = _mm_unpackhi_epi16(v[0], v[4]);
    const __m128i c3 = Pair(kFix0_541196100 + kFix0_765366865, kFix0_541196100);
    const __m128i c2 = Pair(kFix0_541196100, kFix0_541196100 - kFix1_847759065);
    const __m128i cp = Pair(1 << kConstBits, 1 << kConstBits), cm = Pair(1 << kConstBits, -(1 << kConstBits));
    const __m128i t3l = _mm_madd_epi16(x26l, c3), t3h = _mm_madd_epi16(x26h, c3);
    const __m128i t2l = _mm_madd_epi16(x26l, c2), t2h = _mm_madd_epi16(x26h, c2);
    const __m128i t0l = _mm_madd_epi16(x04l, cp), t0h = _mm_madd_epi16(x04h, cp);
    const __m128i t1l = _mm_madd_epi16(x04l, cm), t1h = _mm_madd_epi16(x04h, cm);
    lo[0] = _mm_add_epi32(t0l, t3l), hi[0] = _mm_add_epi32(t0h, t3h);  // t10
    lo[3] = _mm_sub_epi32(t0l, t3l), hi[3] = _mm_sub_epi32(t0h, t3h);  // t13
    lo[1] = _mm_add_epi32(t1l, t2l), hi[1] = _mm_add_epi32(t1h, t2h);  // t11
    lo[2] = _mm_sub_epi32(t1l, t2l), hi[2] = _mm_sub_epi32(t1h, t2h);  // t12
  }
  // Odd part: each of a0..a3 is a fixed combination of inputs 1, 3, 5 and 7.
  const __m128i x13l = _mm_unpacklo_epi16(v[1], v[3]), x13h = _mm_unpackhi_epi16(v[1], v[3]);
  const __m128i x57l = _mm_unpacklo_epi16(v[5], v[7]), x57h = _mm_unpackhi_epi16(v[5], v[7]);
  constexpr int A = kFix1_175875602;
  __m128i al[4], ah[4];
  const __m128i k13[4] = {Pair(A - kFix0_899976223, A - kFix1_961570560),
                          Pair(A - kFix0_390180644, A - kFix2_562915447),
                          Pair(A, kFix3_072711026 - kFix2_562915447 - kFix1_961570560 + A),
                          Pair(kFix1_501321110 - kFix0_899976223 - kFix0_390180644 + A, A)};
  const __m128i k57[4] = {Pair(A, kFix0_298631336 - kFix0_899976223 - kFix1_961570560 + A),
                          Pair(kFix2_053119869 - kFix2_562915447 - kFix0_390180644 + A, A),
                          Pair(A - kFix2_562915447, A - kFix1_961570560),
                          Pair(A - kFix0_390180644, A - kFix0_899976223)};
  for (int i = 0; i < 4; ++i) {
    al[i] = _mm_add_epi32(_mm_madd_epi16(x13l, k13[i]), _mm_madd_epi16(x57l, k57[i]));
    ah[i] = _mm_add_epi32(_mm_madd_epi16(x13h, k13[i]), _mm_madd_epi16(x57h, k57[i]));
  }
  // out0 = t10 + a3, out7 = t10 - a3, out1 = t11 + a2, out6 = t11 - a2,
  // out2 = t12 + a1, out5 = t12 - a1, out3 = t13 + a0, out4 = t13 - a0.
  static const int kEven[4] = {0, 1, 2, 3};
  static const int kOdd[4] = {3, 2, 1, 0};
  for (int i = 0; i < 4; ++i) {
    const __m128i el = lo[kEven[i]], eh = hi[kEven[i]];
    const __m128i ol = al[kOdd[i]], oh = ah[kOdd[i]];
    const __m128i pl = _mm_sra_epi32(_mm_add_epi32(_mm_add_epi32(el, ol), bias), shiftCount);
    const __m128i ph = _mm_sra_epi32(_mm_add_epi32(_mm_add_epi32(eh, oh), bias), shiftCount);
    const __m128i ml = _mm_sra_epi32(_mm_add_epi32(_mm_sub_epi32(el, ol), bias), shiftCount);
    const __m128i mh = _mm_sra_epi32(_mm_add_epi32(_mm_sub_epi32(eh, oh), bias), shiftCount);
    v[i] = _mm_packs_epi32(pl, ph);
    v[7 - i] = _mm_packs_epi32(ml, mh);
  }
}

void IdctBlockSimd(const int16_t* block, uint8_t* out, int stride) {
  __m128i v[8];
  for (int i = 0; i < 8; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i * 8));
  Transpose8x16(v);  // v[k]: column k, one lane per row
  IdctPassSimd(v, kConstBits - kPass1Bits, _mm_set1_epi32(1 << (kConstBits - kPass1Bits - 1)));
  Transpose8x16(v);  // v[k]: row k, one lane per column
  constexpr int shift = kConstBits + kPass1Bits + 3;
  IdctPassSimd(v, shift, _mm_set1_epi32((1 << (shift - 1)) + (128 << shift)));
  for (int i = 0; i < 8; ++i)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * stride), _mm_packus_epi16(v[i], v[i]));
}

// Eight pixels from 16-bit Y and chroma offsets (value - 128): R, G, B as 16-bit lanes.
inline void YccToRgb8(__m128i y, __m128i kb, __m128i kr, __m128i& r, __m128i& g, __m128i& b) {
  // R = Y + (91881 k + 32768) >> 16 = Y + k + (26345 k + 32768) >> 16, and alike for B and G, so
  // that every product fits pmaddwd; the results equal the table values exactly.
  const __m128i two = _mm_set1_epi16(2);
  const __m128i cR = Pair(26345, 16384), cB = Pair(-14942, 16384), cG = Pair(-22554, 18734);
  const __m128i round = _mm_set1_epi32(32768);
  const __m128i rl = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(kr, two), cR), 16);
  const __m128i rh = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(kr, two), cR), 16);
  const __m128i bl = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(kb, two), cB), 16);
  const __m128i bh = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(kb, two), cB), 16);
  const __m128i gl = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(kb, kr), cG), round), 16);
  const __m128i gh = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(kb, kr), cG), round), 16);
  r = _mm_add_epi16(_mm_add_epi16(y, kr), _mm_packs_epi32(rl, rh));
  b = _mm_add_epi16(_mm_add_epi16(y, _mm_add_epi16(kb, kb)), _mm_packs_epi32(bl, bh));
  g = _mm_add_epi16(_mm_sub_epi16(y, kr), _mm_packs_epi32(gl, gh));
}

// 16 pixels: Y bytes and 16 chroma bytes each.
inline void YccToRgba16(__m128i y, __m128i cb, __m128i cr, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128);
  __m128i r0, g0, b0, r1, g1, b1;
  YccToRgb8(_mm_unpacklo_epi8(y, zero), _mm_sub_epi16(_mm_unpacklo_epi8(cb, zero), c128),
            _mm_sub_epi16(_mm_unpacklo_epi8(cr, zero), c128), r0, g0, b0);
  YccToRgb8(_mm_unpackhi_epi8(y, zero), _mm_sub_epi16(_mm_unpackhi_epi8(cb, zero), c128),
            _mm_sub_epi16(_mm_unpackhi_epi8(cr, zero), c128), r1, g1, b1);
  const __m128i r = _mm_packus_epi16(r0, r1), g = _mm_packus_epi16(g0, g1), b = _mm_packus_epi16(b0, b1);
  const __m128i a = _mm_set1_epi8(static_cast<char>(0xFF));
  const __m128i rgl = _mm_unpacklo_epi8(r, g), rgh = _mm_unpackhi_epi8(r, g);
  const __m128i bal = _mm_unpacklo_epi8(b, a), bah = _mm_unpackhi_epi8(b, a);
  __m128i* o = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(rgl, bal));
  _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(rgl, bal));
  _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(rgh, bah));
  _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(rgh, bah));
}
#endif

#if defined(__SSE2__)
// The chroma expansion on eight lanes: v[k] holds input k of eight independent 1-D maps; the
// two halves come out in y0 and y1, rounded and saturated to 16 bits.
inline void ExpandPassSimd(const __m128i* v, __m128i* y0, __m128i* y1, const TExpandTable& t) {
  const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi32(512);
  const __m128i x35l = _mm_unpacklo_epi16(v[3], v[5]), x35h = _mm_unpackhi_epi16(v[3], v[5]);
  const __m128i x70l = _mm_unpacklo_epi16(v[7], zero), x70h = _mm_unpackhi_epi16(v[7], zero);
  for (int p = 0; p < 8; ++p) {
    const int16_t k0 = static_cast<int16_t>(t.odd[p][0]), k1 = static_cast<int16_t>(t.odd[p][1]);
    const int16_t k2 = static_cast<int16_t>(t.odd[p][2]), k3 = static_cast<int16_t>(t.odd[p][3]);
    // Input 2p (even, weight 1 in both halves) rides along with input 1.
    const __m128i e = p < 4 ? v[2 * p] : zero;
    const __m128i xe1l = _mm_unpacklo_epi16(e, v[1]), xe1h = _mm_unpackhi_epi16(e, v[1]);
    const __m128i sl = _mm_add_epi32(_mm_madd_epi16(x35l, Pair(k1, k2)), _mm_madd_epi16(x70l, Pair(k3, 0)));
    const __m128i sh = _mm_add_epi32(_mm_madd_epi16(x35h, Pair(k1, k2)), _mm_madd_epi16(x70h, Pair(k3, 0)));
    const __m128i plusl = _mm_add_epi32(_mm_madd_epi16(xe1l, Pair(1024, k0)), sl);
    const __m128i plush = _mm_add_epi32(_mm_madd_epi16(xe1h, Pair(1024, k0)), sh);
    const __m128i minusl = _mm_sub_epi32(_mm_madd_epi16(xe1l, Pair(1024, static_cast<int16_t>(-k0))), sl);
    const __m128i minush = _mm_sub_epi32(_mm_madd_epi16(xe1h, Pair(1024, static_cast<int16_t>(-k0))), sh);
    y0[p] = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(plusl, round), 10), _mm_srai_epi32(_mm_add_epi32(plush, round), 10));
    __m128i m = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(minusl, round), 10), _mm_srai_epi32(_mm_add_epi32(minush, round), 10));
    if (p & 1) m = _mm_sub_epi16(zero, m);
    y1[p] = m;
  }
}

void ExpandChromaBlockSimd(const int16_t* block, int16_t* out4, const TExpandTable& t) {
  __m128i v[8], left[8], right[8], top[8], bottom[8];
  for (int i = 0; i < 8; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i * 8));
  Transpose8x16(v);  // v[k]: column k
  ExpandPassSimd(v, left, right, t);  // columns of the left and the right half
  Transpose8x16(left);                // rows of the left half
  Transpose8x16(right);
  ExpandPassSimd(left, top, bottom, t);
  for (int i = 0; i < 8; ++i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out4 + i * 8), top[i]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out4 + 128 + i * 8), bottom[i]);
  }
  ExpandPassSimd(right, top, bottom, t);
  for (int i = 0; i < 8; ++i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out4 + 64 + i * 8), top[i]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out4 + 192 + i * 8), bottom[i]);
  }
}
#endif

}  // namespace

void IdctBlock(const int16_t* block, int lastK, uint8_t* out, int stride) {
  if (lastK <= 0) {
    const uint8_t v = Clamp255(((block[0] + 4) >> 3) + 128);
    for (int r = 0; r < 8; ++r) std::memset(out + r * stride, v, 8);
    return;
  }
  if (lastK > 63) lastK = 63;
#if defined(__SSE2__)
  if (lastK > 9) {
    IdctBlockSimd(block, out, stride);
    return;
  }
#endif
  IdctBlockScalar(block, lastK, out, stride);
}

void IdctBlockScalar(const int16_t* block, int lastK, uint8_t* out, int stride) {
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
#if defined(__SSE2__)
  ExpandChromaBlockSimd(block, out4, ExpandTable());
  return 63;
#else
  return ExpandChromaBlockScalar(block, lastK, out4);
#endif
}

int ExpandChromaBlockScalar(const int16_t* block, int lastK, int16_t* out4) {
  if (lastK <= 0) return ExpandChromaBlock(block, lastK, out4);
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
  int done = 0;
#if defined(__SSE2__)
  for (; done + 16 <= width; done += 16) {
    const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + done));
    __m128i b, r;
    if (cbShift == 0) {
      b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + done));
      r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + done));
    } else {
      b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + done / 2));
      r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + done / 2));
      b = _mm_unpacklo_epi8(b, b);
      r = _mm_unpacklo_epi8(r, r);
    }
    YccToRgba16(yy, b, r, out + done * 4);
  }
#endif
  ConvertYccLineScalar(y, cb, cr, cbShift, done, width, out);
}

void ConvertYccLineScalar(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int cbShift, int from, int width,
                          uint8_t* out) {
  out += from * 4;
  if (cbShift == 0) {
    for (int x = from; x < width; ++x) {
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
  int x = from;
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
