#include "graphicslib/VectorMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr float kHalfPi = static_cast<float>(std::numbers::pi / 2);
constexpr float kEps = 1e-6f;

void ExpectNear(const TVector3& v, const TVector3& expected, float eps = kEps) {
  EXPECT_NEAR(v.x, expected.x, eps);
  EXPECT_NEAR(v.y, expected.y, eps);
  EXPECT_NEAR(v.z, expected.z, eps);
}

TMatrix3 Numbered3() {
  TMatrix3 a;
  for (int i = 0; i < 9; ++i) a.m[i] = static_cast<float>(i + 1);
  return a;
}

TMatrix4 Numbered4(float start) {
  TMatrix4 a;
  for (int i = 0; i < 16; ++i) a.m[i] = start + static_cast<float>(i);
  return a;
}

}  // namespace

TEST(VectorMatrixTest, VectorArithmetic) {
  const TVector3 a(1, 2, 3), b(4, -5, 6);
  EXPECT_EQ(a + b, TVector3(5, -3, 9));
  EXPECT_EQ(a - b, TVector3(-3, 7, -3));
  EXPECT_EQ(a * 2.0f, TVector3(2, 4, 6));
  EXPECT_EQ(2.0f * a, TVector3(2, 4, 6));
  EXPECT_EQ(b / 2.0f, TVector3(2, -2.5f, 3));
  TVector3 c = a;
  c += b;
  c -= TVector3(1, 1, 1);
  c *= 3.0f;
  c /= 2.0f;
  EXPECT_EQ(c, TVector3(6, -6, 12));
  EXPECT_NE(a, TVector3(1, 2, 3.0001f));
  EXPECT_EQ(a.Dot(b), 12.0f);
  // (y1 z2 - z1 y2, z1 x2 - x1 z2, x1 y2 - y1 x2)
  EXPECT_EQ(a.Cross(b), TVector3(2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4));
  EXPECT_EQ(TVector3(1, 0, 0).Cross(TVector3(0, 1, 0)), TVector3(0, 0, 1));
  EXPECT_EQ(TVector3(3, 4, 12).Length(), 13.0f);
  TVector3 n(3, 4, 12);
  n.Normalize();
  ExpectNear(n, TVector3(3.0f / 13, 4.0f / 13, 12.0f / 13));
  // v projected onto a: a x dot(a, v) / dot(a, a)
  ExpectNear(TVector3(2, 0, 0).Project(TVector3(3, 7, -1)), TVector3(3, 0, 0));
  ExpectNear(TVector3(1, 1, 0).Project(TVector3(2, 0, 5)), TVector3(1, 1, 0));
}

TEST(VectorMatrixTest, NormalizingZeroVectorIsNotGuarded) {
  TVector3 zero;
  zero.Normalize();
  EXPECT_TRUE(std::isnan(zero.x));
}

TEST(VectorMatrixTest, AxisTurnsFollowTheirFormulas) {
  struct Case {
    int axis;
    TVector3 in;
    TVector3 expected;  // after a quarter turn
  } cases[] = {
      // about X: (x, y cos t + z sin t, z cos t - y sin t)
      {0, {1, 2, 3}, {1, 3, -2}},
      // about Y: (x cos t - z sin t, y, x sin t + z cos t)
      {1, {1, 2, 3}, {-3, 2, 1}},
      // about Z: (x cos t - y sin t, x sin t + y cos t, z)
      {2, {1, 2, 3}, {-2, 1, 3}},
  };
  for (const Case& c : cases) {
    TVector3 v = c.in;
    if (c.axis == 0) v.RotateX(kHalfPi);
    if (c.axis == 1) v.RotateY(kHalfPi);
    if (c.axis == 2) v.RotateZ(kHalfPi);
    SCOPED_TRACE(c.axis);
    ExpectNear(v, c.expected);
  }
}

TEST(VectorMatrixTest, MultiplyVectorTakesColumns) {
  TVector3 out;
  TMatrix3::MultiplyVector(TMatrix3::Identity(), TVector3(1.5f, -2, 7), out);
  EXPECT_EQ(out, TVector3(1.5f, -2, 7));

  TMatrix3::MultiplyVector(TMatrix3::RotationZ(kHalfPi), TVector3(1, 0, 0), out);
  ExpectNear(out, TVector3(0, 1, 0));

  const TMatrix3 a = Numbered3();  // m0..m8 = 1..9
  TMatrix3::MultiplyVector(a, TVector3(1, 10, 100), out);
  EXPECT_EQ(out, TVector3(1 + 40 + 700, 2 + 50 + 800, 3 + 60 + 900));
  EXPECT_EQ(TVector3(1, 10, 100) * a, out);

  // The in-place transform takes rows.
  TVector3 t(1, 10, 100);
  t.Transform(a);
  EXPECT_EQ(t, TVector3(1 + 20 + 300, 4 + 50 + 600, 7 + 80 + 900));

  // Out may be the input itself.
  TVector3 v(1, 10, 100);
  TMatrix3::MultiplyVector(a, v, v);
  EXPECT_EQ(v, out);
}

TEST(VectorMatrixTest, Matrix3ArithmeticAndProduct) {
  const TMatrix3 a = Numbered3();
  TMatrix3 twice = a + a;
  EXPECT_EQ(twice, a * 2.0f);
  EXPECT_EQ(twice, 2.0f * a);
  EXPECT_EQ(twice - a, a);
  TMatrix3 c = a;
  c += a;
  c -= a;
  c *= 3.0f;
  EXPECT_EQ(c, a * 3.0f);

  EXPECT_EQ(a * TMatrix3::Identity(), a);
  EXPECT_EQ(TMatrix3::Identity() * a, a);
  // [3i + j] = sum over k of a[3i + k] b[3k + j]
  const TMatrix3 p = a * a;
  const float expected[9] = {30, 36, 42, 66, 81, 96, 102, 126, 150};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(p.m[i], expected[i]) << i;
  TMatrix3 q = a;
  q *= a;
  EXPECT_EQ(q, p);

  TMatrix3 t = a;
  t.Transpose();
  const float transposed[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t.m[i], transposed[i]) << i;
}

TEST(VectorMatrixTest, Matrix3Rotations) {
  const float t = 0.3f, c = std::cos(t), s = std::sin(t);
  struct Case {
    TMatrix3 m;
    float expected[9];
  } cases[] = {
      {TMatrix3::RotationX(t), {1, 0, 0, 0, c, s, 0, -s, c}},
      {TMatrix3::RotationY(t), {c, 0, -s, 0, 1, 0, s, 0, c}},
      {TMatrix3::RotationZ(t), {c, s, 0, -s, c, 0, 0, 0, 1}},
  };
  for (const Case& k : cases)
    for (int i = 0; i < 9; ++i) EXPECT_EQ(k.m.m[i], k.expected[i]) << i;
}

TEST(VectorMatrixTest, Matrix4Builders) {
  const float t = 0.7f, c = std::cos(t), s = std::sin(t);
  struct Case {
    const char* name;
    TMatrix4 m;
    float expected[16];
  } cases[] = {
      {"identity", TMatrix4::Identity(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"translation", TMatrix4::Translation(5, 6, 7), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}},
      {"scale", TMatrix4::Scale(2, 3, 4), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
      {"rot x", TMatrix4::RotationX(t), {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}},
      {"rot y", TMatrix4::RotationY(t), {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}},
      {"rot z", TMatrix4::RotationZ(t), {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      // 2n / w, 2n / h, f / (f - n), 1, -f n / (f - n)
      {"perspective w h", TMatrix4::Perspective(1, 5, 4, 8), {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1.25f, 1, 0, 0, -1.25f, 0}},
      // n / e, f / (f - n), 1, -n f / (f - n)
      {"perspective e", TMatrix4::Perspective(2, 4, 8), {0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 1, 0, 0, -4, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(k.m.m[i], k.expected[i]) << i;
  }
}

TEST(VectorMatrixTest, OrientationBuildsAFrameAroundTheForwardVector) {
  // Forward z, up hint slightly tilted towards z: the up axis loses its z part.
  const TMatrix4 o = TMatrix4::Orientation(TVector3(0, 0, 1), TVector3(0, 2, 1));
  // r = cross(u', d) = (0,1,0) x (0,0,1) = (1,0,0) lands in m0, m4, m8.
  const float withRight[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(o.m[i], withRight[i], kEps) << i;

  // Forward x: r = (0,1,0) x (1,0,0) = (0,0,-1).
  const TMatrix4 ox = TMatrix4::Orientation(TVector3(1, 0, 0), TVector3(0, 1, 0));
  const float expectedX[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(ox.m[i], expectedX[i], kEps) << i;

  // From angles: a = 0, b = pi/2 gives forward (1, 0, 0).
  const TMatrix4 oa = TMatrix4::Orientation(0.0f, kHalfPi, TVector3(0, 1, 0));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(oa.m[i], expectedX[i], kEps) << i;
}

TEST(VectorMatrixTest, Matrix4ArithmeticProductAndTranspose) {
  const TMatrix4 a = Numbered4(1), b = Numbered4(-3);
  EXPECT_EQ(a + b - b, a);
  EXPECT_EQ(a * 3.0f, 3.0f * a);
  TMatrix4 c = a;
  c += b;
  c -= a;
  EXPECT_EQ(c, b);
  c *= 0.5f;
  EXPECT_EQ(c, b * 0.5f);

  const TMatrix4 p = a * b;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[4 * i + k] * b.m[4 * k + j];
      EXPECT_EQ(p.m[4 * i + j], sum);
    }
  TMatrix4 q = a;
  q *= b;
  EXPECT_EQ(q, p);

  // A scale times a translation on the right keeps the translation in m12..m14.
  const TMatrix4 st = TMatrix4::Scale(2, 3, 4) * TMatrix4::Translation(5, 6, 7);
  EXPECT_EQ(st.m[12], 5.0f);
  EXPECT_EQ(st.m[13], 6.0f);
  EXPECT_EQ(st.m[14], 7.0f);
  EXPECT_EQ(st.m[0], 2.0f);
  EXPECT_EQ(st.m[5], 3.0f);
  EXPECT_EQ(st.m[10], 4.0f);

  TMatrix4 t = a;
  t.Transpose();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(t.m[4 * i + j], a.m[4 * j + i]);
  t.Transpose();
  EXPECT_EQ(t, a);
}

TEST(VectorMatrixTest, ColourBlendAndFixedPoint) {
  struct Case {
    uint32_t a, b;
    float t;
    uint32_t expected;
  } cases[] = {
      {0x0000FF, 0xFF0000, 1.0f, 0x0000FF},
      {0x0000FF, 0xFF0000, 0.0f, 0xFF0000},
      {0x0000FF, 0xFF0000, 0.5f, 0x7F007F},   // 127.5 truncates
      {0x102030, 0x304050, 0.25f, 0x283848},  // 0x30*.75+0x10*.25 = 40
      {0xFF102030, 0x304050, 0.25f, 0x283848}, // the top byte plays no part
  };
  for (const Case& c : cases) EXPECT_EQ(BlendColor(c.a, c.b, c.t), c.expected) << std::hex << c.a << " " << c.b;

  EXPECT_EQ(FixedMul(3 << 16, 5 << 16), 15 << 16);
  EXPECT_EQ(FixedMul(1 << 16, 1 << 15), 1 << 15);
  EXPECT_EQ(FixedMul(-(3 << 16), 2 << 16), -(6 << 16));
  // The product needs more than 32 bits before the shift.
  EXPECT_EQ(FixedMul(1600000, 1 << 20), 25600000);
}
