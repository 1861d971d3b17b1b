/*
 * Implements the vector and matrix arithmetic declared with these types, plus a colour blend and a
 * fixed-point product. Matrices are flat float arrays. Both matrix products go through one
 * templated helper that indexes a[N*i+k] and b[N*k+j] and must write to an array separate from
 * both inputs, so the in-place products build a temporary first. The factories for special
 * matrices start from the all-zero default array and set only the non-zero entries.
 * TVector3::Transform reads a matrix by rows, while TMatrix3::MultiplyVector and
 * vector-times-matrix read it by columns, so for the same matrix they give transposed results.
 */
#include "graphicslib/VectorMatrix.h"

#include <cmath>
#include <utility>

TVector3& TVector3::operator+=(const TVector3& o) {
  x += o.x;
  y += o.y;
  z += o.z;
  return *this;
}

TVector3& TVector3::operator-=(const TVector3& o) {
  x -= o.x;
  y -= o.y;
  z -= o.z;
  return *this;
}

TVector3& TVector3::operator*=(float s) {
  x *= s;
  y *= s;
  z *= s;
  return *this;
}

TVector3& TVector3::operator/=(float s) {
  x /= s;
  y /= s;
  z /= s;
  return *this;
}

// Right-handed cross product: (1,0,0).Cross((0,1,0)) gives (0,0,1).
TVector3 TVector3::Cross(const TVector3& o) const {
  return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
}

float TVector3::Length() const { return std::sqrt(x * x + y * y + z * z); }

void TVector3::Normalize() {
  const float len = Length();
  x /= len;
  y /= len;
  z /= len;
}

TVector3 TVector3::Project(const TVector3& v) const { return *this * (Dot(v) / Dot(*this)); }

// With t = pi/2, (0,1,0) becomes (0,0,-1) and x is untouched; the new values go through locals so
// the second formula still reads the old y.
void TVector3::RotateX(float t) {
  const float c = std::cos(t), s = std::sin(t);
  const float ny = y * c + z * s;
  const float nz = z * c - y * s;
  y = ny;
  z = nz;
}

// With t = pi/2, (1,0,0) becomes (0,0,1).
void TVector3::RotateY(float t) {
  const float c = std::cos(t), s = std::sin(t);
  const float nx = x * c - z * s;
  const float nz = x * s + z * c;
  x = nx;
  z = nz;
}

// With t = pi/2, (1,0,0) becomes (0,1,0).
void TVector3::RotateZ(float t) {
  const float c = std::cos(t), s = std::sin(t);
  const float nx = x * c - y * s;
  const float ny = x * s + y * c;
  x = nx;
  y = ny;
}

// Uses the matrix rows, so Transform(TMatrix3::RotationX(t)) and Transform(TMatrix3::RotationY(t))
// give the same result as RotateX(t) and RotateY(t).
void TVector3::Transform(const TMatrix3& mat) {
  const float* m = mat.m;
  const float nx = m[0] * x + m[1] * y + m[2] * z;
  const float ny = m[3] * x + m[4] * y + m[5] * z;
  const float nz = m[6] * x + m[7] * y + m[8] * z;
  x = nx;
  y = ny;
  z = nz;
}

// --- shared element-wise helpers -------------------------------------------------------------

namespace {

// Exact float comparison: a NaN entry makes two matrices unequal, and +0 equals -0.
template <int N>
bool ElementsEqual(const float* a, const float* b) {
  for (int i = 0; i < N; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Example for N = 3: out[5] (row 1, column 2) is a[3]b[2] + a[4]b[5] + a[5]b[8]. out must not be a
// or b, because entries already written would feed the later sums.
template <int N>
void Product(const float* a, const float* b, float* out) {
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < N; ++k) sum += a[N * i + k] * b[N * k + j];
      out[N * i + j] = sum;
    }
}

}  // namespace

// --- TMatrix3 ---------------------------------------------------------------------------------

TMatrix3 TMatrix3::Identity() {
  // Relies on the zero-initialised array, so only the diagonal entries 0, 4 and 8 need setting.
  TMatrix3 r;
  r.m[0] = r.m[4] = r.m[8] = 1.0f;
  return r;
}

// Vector times this matrix takes (0,1,0) to (0, cos t, sin t).
TMatrix3 TMatrix3::RotationX(float t) {
  TMatrix3 r;
  const float c = std::cos(t), s = std::sin(t);
  r.m[0] = 1.0f;
  r.m[4] = c;
  r.m[5] = s;
  r.m[7] = -s;
  r.m[8] = c;
  return r;
}

TMatrix3 TMatrix3::RotationY(float t) {
  TMatrix3 r;
  const float c = std::cos(t), s = std::sin(t);
  r.m[0] = c;
  r.m[2] = -s;
  r.m[4] = 1.0f;
  r.m[6] = s;
  r.m[8] = c;
  return r;
}

TMatrix3 TMatrix3::RotationZ(float t) {
  TMatrix3 r;
  const float c = std::cos(t), s = std::sin(t);
  r.m[0] = c;
  r.m[1] = s;
  r.m[3] = -s;
  r.m[4] = c;
  r.m[8] = 1.0f;
  return r;
}

void TMatrix3::MultiplyVector(const TMatrix3& mat, const TVector3& v, TVector3& out) {
  const float* m = mat.m;
  const TVector3 in = v;  // out may alias v
  out.x = m[0] * in.x + m[3] * in.y + m[6] * in.z;
  out.y = m[1] * in.x + m[4] * in.y + m[7] * in.z;
  out.z = m[2] * in.x + m[5] * in.y + m[8] * in.z;
}

TVector3 operator*(const TVector3& v, const TMatrix3& mat) {
  TVector3 out;
  TMatrix3::MultiplyVector(mat, v, out);
  return out;
}

bool TMatrix3::operator==(const TMatrix3& o) const { return ElementsEqual<9>(m, o.m); }

// Copies, then reuses the compound operator, so the binary and in-place forms share one loop.
TMatrix3 TMatrix3::operator+(const TMatrix3& o) const {
  TMatrix3 r = *this;
  return r += o;
}

TMatrix3 TMatrix3::operator-(const TMatrix3& o) const {
  TMatrix3 r = *this;
  return r -= o;
}

TMatrix3 TMatrix3::operator*(float s) const {
  TMatrix3 r = *this;
  return r *= s;
}

TMatrix3 TMatrix3::operator*(const TMatrix3& o) const {
  TMatrix3 r;
  Product<3>(m, o.m, r.m);
  return r;
}

TMatrix3& TMatrix3::operator+=(const TMatrix3& o) {
  for (int i = 0; i < 9; ++i) m[i] += o.m[i];
  return *this;
}

TMatrix3& TMatrix3::operator-=(const TMatrix3& o) {
  for (int i = 0; i < 9; ++i) m[i] -= o.m[i];
  return *this;
}

TMatrix3& TMatrix3::operator*=(float s) {
  for (float& e : m) e *= s;
  return *this;
}

// The temporary keeps Product's output apart from its inputs, which is also why a *= a gives the
// full product.
TMatrix3& TMatrix3::operator*=(const TMatrix3& o) {
  TMatrix3 r;
  Product<3>(m, o.m, r.m);
  *this = r;
  return *this;
}

// Swapping the three off-diagonal pairs mirrors the matrix across its diagonal, which stays in
// place.
void TMatrix3::Transpose() {
  std::swap(m[1], m[3]);
  std::swap(m[2], m[6]);
  std::swap(m[5], m[7]);
}

// --- TMatrix4 ---------------------------------------------------------------------------------

TMatrix4 TMatrix4::Identity() {
  TMatrix4 r;
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
  return r;
}

// Starts from Identity so m15 is 1; the offsets go in entries 12 to 14, the translation slots of
// the header's layout.
TMatrix4 TMatrix4::Translation(float x, float y, float z) {
  TMatrix4 r = Identity();
  r.m[12] = x;
  r.m[13] = y;
  r.m[14] = z;
  return r;
}

// Builds from zero rather than from Identity, so the diagonal becomes a, b, c and 1.
TMatrix4 TMatrix4::Scale(float a, float b, float c) {
  TMatrix4 r;
  r.m[0] = a;
  r.m[5] = b;
  r.m[10] = c;
  r.m[15] = 1.0f;
  return r;
}

TMatrix4 TMatrix4::RotationX(float t) {
  TMatrix4 r;
  const float c = std::cos(t), s = std::sin(t);
  r.m[0] = 1.0f;
  r.m[5] = c;
  r.m[6] = s;
  r.m[9] = -s;
  r.m[10] = c;
  r.m[15] = 1.0f;
  return r;
}

TMatrix4 TMatrix4::RotationY(float t) {
  TMatrix4 r;
  const float c = std::cos(t), s = std::sin(t);
  r.m[0] = c;
  r.m[2] = -s;
  r.m[5] = 1.0f;
  r.m[8] = s;
  r.m[10] = c;
  r.m[15] = 1.0f;
  return r;
}

TMatrix4 TMatrix4::RotationZ(float t) {
  TMatrix4 r;
  const float c = std::cos(t), s = std::sin(t);
  r.m[0] = c;
  r.m[1] = s;
  r.m[4] = -s;
  r.m[5] = c;
  r.m[10] = 1.0f;
  r.m[15] = 1.0f;
  return r;
}

// Under the header's layout, m11 = 1 copies z into w. With n = 1 and f = 10, m10 = 10/9 and m14 =
// -10/9, so depth z maps to (10z - 10)/9 before the divide by w = z: z = 1 gives 0, and z = 10
// gives 10 and then 1.
TMatrix4 TMatrix4::Perspective(float n, float f, float w, float h) {
  TMatrix4 r;
  // A near plane 2 wide at n = 1 gives an x scale of 1.
  r.m[0] = 2.0f * n / w;
  r.m[5] = 2.0f * n / h;
  r.m[10] = f / (f - n);
  r.m[11] = 1.0f;
  r.m[14] = -f * n / (f - n);
  return r;
}

TMatrix4 TMatrix4::Perspective(float n, float f, float e) {
  TMatrix4 r;
  // n/e equals 2n/(2e), the first overload for a square near plane of side 2e.
  r.m[0] = r.m[5] = n / e;
  r.m[10] = f / (f - n);
  r.m[11] = 1.0f;
  r.m[14] = -n * f / (f - n);
  return r;
}

// d must be unit length, because only then is up perpendicular to it once the component along d is
// removed; an up hint parallel to d leaves a zero vector for Normalize.
TMatrix4 TMatrix4::Orientation(const TVector3& d, const TVector3& upHint) {
  TVector3 up = upHint - d * d.Dot(upHint);
  up.Normalize();
  // right, up and d go into entries 0/4/8, 1/5/9 and 2/6/10, with m15 = 1 and no translation.
  const TVector3 right = up.Cross(d);
  TMatrix4 r;
  r.m[0] = right.x;
  r.m[4] = right.y;
  r.m[8] = right.z;
  r.m[1] = up.x;
  r.m[5] = up.y;
  r.m[9] = up.z;
  r.m[2] = d.x;
  r.m[6] = d.y;
  r.m[10] = d.z;
  r.m[15] = 1.0f;
  return r;
}

TMatrix4 TMatrix4::Orientation(float a, float b, const TVector3& upHint) {
  // a = 0 and b = pi/2 give d = (1,0,0); b = 0 gives (0,0,1) for any a.
  const TVector3 d(std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b));
  return Orientation(d, upHint);
}

bool TMatrix4::operator==(const TMatrix4& o) const { return ElementsEqual<16>(m, o.m); }

TMatrix4 TMatrix4::operator+(const TMatrix4& o) const {
  TMatrix4 r = *this;
  return r += o;
}

TMatrix4 TMatrix4::operator-(const TMatrix4& o) const {
  TMatrix4 r = *this;
  return r -= o;
}

TMatrix4 TMatrix4::operator*(float s) const {
  TMatrix4 r = *this;
  return r *= s;
}

TMatrix4 TMatrix4::operator*(const TMatrix4& o) const {
  TMatrix4 r;
  Product<4>(m, o.m, r.m);
  return r;
}

TMatrix4& TMatrix4::operator+=(const TMatrix4& o) {
  for (int i = 0; i < 16; ++i) m[i] += o.m[i];
  return *this;
}

TMatrix4& TMatrix4::operator-=(const TMatrix4& o) {
  for (int i = 0; i < 16; ++i) m[i] -= o.m[i];
  return *this;
}

TMatrix4& TMatrix4::operator*=(float s) {
  for (float& e : m) e *= s;
  return *this;
}

TMatrix4& TMatrix4::operator*=(const TMatrix4& o) {
  TMatrix4 r;
  Product<4>(m, o.m, r.m);
  *this = r;
  return *this;
}

void TMatrix4::Transpose() {
  std::swap(m[1], m[4]);
  std::swap(m[2], m[8]);
  std::swap(m[3], m[12]);
  std::swap(m[6], m[9]);
  std::swap(m[7], m[13]);
  std::swap(m[11], m[14]);
}

// --- colours and fixed point --------------------------------------------------------------------

uint32_t BlendColor(uint32_t a, uint32_t b, float t) {
  // The shifts 16, 8 and 0 cover three channels; bits 24 to 31 of both inputs are dropped and stay
  // 0 in the result. Example channel with a = 200, b = 100, t = 0.25: 100 x 0.75 + 200 x 0.25 =
  // 125. t = 1 yields a and t = 0 yields b.
  uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFF);
    const float cb = static_cast<float>((b >> shift) & 0xFF);
    const auto c = static_cast<int32_t>(cb * (1.0f - t) + ca * t);
    out |= (static_cast<uint32_t>(c) & 0xFF) << shift;
  }
  return out;
}

// 0x18000 (1.5 with 16 fraction bits) times 0x20000 (2.0) is 0x300000000 in 64 bits, and the shift
// brings it to 0x30000 (3.0).
int32_t FixedMul(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * static_cast<int64_t>(b)) >> 16);
}
