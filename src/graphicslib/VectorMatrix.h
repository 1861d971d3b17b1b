// The float vector and matrix kit of the renderer, the particle systems and the fonts: 3-vectors,
// 3x3 and 4x4 matrices (m0..m2 / m0..m3 the first column, m12..m14 the translation), a colour
// blend and a fixed-point product. Plain values; nothing allocates.
#pragma once

#include <cstdint>

struct TMatrix3;

struct TVector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  TVector3() = default;
  TVector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

  bool operator==(const TVector3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const TVector3& o) const { return !(*this == o); }

  TVector3 operator+(const TVector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  TVector3 operator-(const TVector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  TVector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  TVector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  TVector3& operator+=(const TVector3& o);
  TVector3& operator-=(const TVector3& o);
  TVector3& operator*=(float s);
  TVector3& operator/=(float s);

  float Dot(const TVector3& o) const { return x * o.x + y * o.y + z * o.z; }
  TVector3 Cross(const TVector3& o) const;
  float Length() const;
  // Divides by the length; the zero vector is not guarded (callers never pass one).
  void Normalize();
  // The projection of v onto this vector: this x dot(this, v) / dot(this, this).
  TVector3 Project(const TVector3& v) const;

  // Turns in place about one axis by t radians.
  void RotateX(float t);
  void RotateY(float t);
  void RotateZ(float t);

  // In-place transform: (m0 x + m1 y + m2 z, m3 x + m4 y + m5 z, m6 x + m7 y + m8 z).
  void Transform(const TMatrix3& m);
};

inline TVector3 operator*(float s, const TVector3& v) { return v * s; }

struct TMatrix3 {
  float m[9] = {};

  static TMatrix3 Identity();
  static TMatrix3 RotationX(float t);
  static TMatrix3 RotationY(float t);
  static TMatrix3 RotationZ(float t);

  // out = (m0 x + m3 y + m6 z, m1 x + m4 y + m7 z, m2 x + m5 y + m8 z): the columns times v.
  static void MultiplyVector(const TMatrix3& mat, const TVector3& v, TVector3& out);

  bool operator==(const TMatrix3& o) const;
  bool operator!=(const TMatrix3& o) const { return !(*this == o); }
  TMatrix3 operator+(const TMatrix3& o) const;
  TMatrix3 operator-(const TMatrix3& o) const;
  TMatrix3 operator*(float s) const;
  TMatrix3 operator*(const TMatrix3& o) const;  // [3i + j] = sum over k of a[3i + k] b[3k + j]
  TMatrix3& operator+=(const TMatrix3& o);
  TMatrix3& operator-=(const TMatrix3& o);
  TMatrix3& operator*=(float s);
  TMatrix3& operator*=(const TMatrix3& o);

  void Transpose();
};

inline TMatrix3 operator*(float s, const TMatrix3& a) { return a * s; }
// Vector times matrix: the formula of TMatrix3::MultiplyVector.
TVector3 operator*(const TVector3& v, const TMatrix3& mat);

struct TMatrix4 {
  float m[16] = {};

  static TMatrix4 Identity();
  static TMatrix4 Translation(float x, float y, float z);
  static TMatrix4 Scale(float a, float b, float c);
  static TMatrix4 RotationX(float t);
  static TMatrix4 RotationY(float t);
  static TMatrix4 RotationZ(float t);
  // Perspective projection from the near and far planes and the near plane's width and height.
  static TMatrix4 Perspective(float nearPlane, float farPlane, float width, float height);
  // The same with a square near plane of half extent e.
  static TMatrix4 Perspective(float nearPlane, float farPlane, float halfExtent);
  // The frame whose z axis is the forward vector d and whose y axis is the up hint made
  // perpendicular to d.
  static TMatrix4 Orientation(const TVector3& forward, const TVector3& upHint);
  // The same with forward = (cos a sin b, sin a sin b, cos b).
  static TMatrix4 Orientation(float a, float b, const TVector3& upHint);

  bool operator==(const TMatrix4& o) const;
  bool operator!=(const TMatrix4& o) const { return !(*this == o); }
  TMatrix4 operator+(const TMatrix4& o) const;
  TMatrix4 operator-(const TMatrix4& o) const;
  TMatrix4 operator*(float s) const;
  TMatrix4 operator*(const TMatrix4& o) const;  // [4i + j] = sum over k of a[4i + k] b[4k + j]
  TMatrix4& operator+=(const TMatrix4& o);
  TMatrix4& operator-=(const TMatrix4& o);
  TMatrix4& operator*=(float s);
  TMatrix4& operator*=(const TMatrix4& o);

  void Transpose();
};

inline TMatrix4 operator*(float s, const TMatrix4& a) { return a * s; }

// Each channel of the 0xBBGGRR colours becomes b x (1 - t) + a x t, truncated.
uint32_t BlendColor(uint32_t a, uint32_t b, float t);
// (a x b) >> 16 with a 64-bit intermediate.
int32_t FixedMul(int32_t a, int32_t b);
