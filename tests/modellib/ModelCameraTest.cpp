// The model camera's projection and orbiting view, its change marks, and the light's values.
#include "modellib/ModelCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modellib/ModelLight.h"

// The field is 45 degrees, the aspect is 1, the near plane is 1 and the far plane is 3. So [2][2]
// = -(3+1)/(3-1) = -2 and [3][2] = -2·3·1/(3-1) = -3. Every other entry except the two focal terms
// and the -1 is 0.
TEST(ModelCameraTest, ProjectionIsThe45DegreePerspectiveFromOneToThree) {
  ModelCamera camera(0.0f, 0.0f);
  const glm::mat4 p = camera.GetProjection();
  const float f = 2.4142135f;  // 1 / tan(22.5 degrees)
  // glm matrices index the column first, so p[c][r] is column c, row r.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float expected = 0.0f;
      if (c == 0 && r == 0) expected = f;
      if (c == 1 && r == 1) expected = f;
      if (c == 2 && r == 2) expected = -2.0f;
      if (c == 2 && r == 3) expected = -1.0f;
      if (c == 3 && r == 2) expected = -3.0f;
      EXPECT_NEAR(p[c][r], expected, 1e-5f) << "[" << c << "][" << r << "]";
    }
  EXPECT_EQ(camera.GetView(), glm::mat4(1.0f));  // identity until the first view update
  EXPECT_EQ(camera.GetEye(), glm::vec3(0.0f));
}

// The eye sits at distance 2 from (0, height, 0), at (0, height - 2 sin a, 2 cos a). So 30 degrees
// at height 0.5 puts it at y -0.5, z 1.732.
TEST(ModelCameraTest, EyeCirclesTheLookedAtPoint) {
  struct Case {
    float angle, height;
    glm::vec3 eye;
  } cases[] = {
      {0.0f, 0.0f, {0.0f, 0.0f, 2.0f}},
      {30.0f, 0.5f, {0.0f, 0.5f - 1.0f, 2.0f * std::cos(0.5235988f)}},  // positive angles look from below
      {-30.0f, 0.0f, {0.0f, 1.0f, 2.0f * std::cos(0.5235988f)}},
  };
  for (const Case& c : cases) {
    ModelCamera camera(c.height, c.angle);
    camera.UpdateView();
    EXPECT_NEAR(camera.GetEye().x, c.eye.x, 1e-5f) << c.angle;
    EXPECT_NEAR(camera.GetEye().y, c.eye.y, 1e-5f) << c.angle;
    EXPECT_NEAR(camera.GetEye().z, c.eye.z, 1e-5f) << c.angle;
    // The looked-at point lies straight ahead at distance 2.
    const glm::vec4 target = camera.GetView() * glm::vec4(0.0f, c.height, 0.0f, 1.0f);
    EXPECT_NEAR(target.x, 0.0f, 1e-5f);
    EXPECT_NEAR(target.y, 0.0f, 1e-5f);
    EXPECT_NEAR(target.z, -2.0f, 1e-5f);
  }
}

// The view clamps the angle to the range -89 to 89 degrees, so -250 looks like -89 while GetAngle
// keeps the stored value.
TEST(ModelCameraTest, AnglesAtOrBeyondNinetyViewAsEightyNine) {
  ModelCamera at89(0.3f, 89.0f), at90(0.3f, 90.0f), at120(0.3f, 120.0f), below(0.3f, -89.0f), at250(0.3f, -250.0f);
  for (ModelCamera* c : {&at89, &at90, &at120, &below, &at250}) c->UpdateView();
  EXPECT_EQ(at90.GetView(), at89.GetView());
  EXPECT_EQ(at120.GetView(), at89.GetView());
  EXPECT_EQ(at250.GetView(), below.GetView());
  EXPECT_FLOAT_EQ(at120.GetAngle(), 120.0f);  // the stored angle stays
}

// TakeChanged answers whether either mark is set and clears them; setting a value equal to the
// current one leaves the marks alone.
TEST(ModelCameraTest, ChangeMarksAreTakenOnce) {
  ModelCamera camera(0.0f, 10.0f);
  EXPECT_TRUE(camera.TakeChanged());  // both marks start set
  EXPECT_FALSE(camera.TakeChanged());
  camera.SetAngle(10.0f);
  camera.SetHeight(0.0f);
  EXPECT_FALSE(camera.TakeChanged());
  camera.SetAngle(11.0f);
  EXPECT_TRUE(camera.TakeChanged());
  EXPECT_FALSE(camera.TakeChanged());
  camera.SetHeight(-0.25f);
  EXPECT_TRUE(camera.TakeChanged());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  camera.SetHeight(nan);
  EXPECT_TRUE(camera.TakeChanged());
  camera.SetHeight(nan);  // NaN differs from itself
  EXPECT_TRUE(camera.TakeChanged());
}

// The arguments are the position, then the ambient and the diffuse colours as red, green, blue and
// alpha.
TEST(ModelLightTest, PositionIsKeptWithYNegated) {
  ModelLight light(4, 5, 6, 0.1f, 0.2f, 0.3f, 1.0f, 0.7f, 0.8f, 0.9f, 1.0f);
  EXPECT_EQ(light.GetPosition(), glm::vec3(4, -5, 6));
  light.SetPosition(1, 2, 3);
  EXPECT_EQ(light.GetPosition(), glm::vec3(1, -2, 3));
  EXPECT_EQ(light.GetAmbient(), glm::vec4(0.1f, 0.2f, 0.3f, 1.0f));
  light.SetDiffuse(0.5f, 0.25f, 0.125f, 1.0f);
  EXPECT_EQ(light.GetDiffuse(), glm::vec4(0.5f, 0.25f, 0.125f, 1.0f));
}
