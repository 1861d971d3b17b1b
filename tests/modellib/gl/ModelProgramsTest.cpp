// What the model programs draw, read back from a small target: diffuse and toon lighting, the
// projected shadow, and the border rules of edge detection and dilation.
#include <cmath>

#include "modellib/ModelShaders.h"
#include "tests/modellib/gl/ModelGLFixture.h"

namespace {

class ModelProgramsTest : public ModelGLTest {
 protected:
  void TearDown() override {
    for (GLuint t : m_textures) glDeleteTextures(1, &t);
    ModelGLTest::TearDown();
  }

  // A width x height RGBA texture on the given unit, nearest filtering, clamped.
  GLuint Texture(int width, int height, const std::vector<uint8_t>& rgba, int unit = 0) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glActiveTexture(GL_TEXTURE0);
    m_textures.push_back(t);
    return t;
  }

  // Draws the quad with the model vertex program's inputs: one normal and one colour everywhere.
  void DrawLit(Shader& s, const float normal[3], const float colour[4], const float light[3], int useTexture) {
    std::vector<float> normals, colours;
    for (int v = 0; v < 4; ++v) {
      normals.insert(normals.end(), normal, normal + 3);
      colours.insert(colours.end(), colour, colour + 4);
    }
    const std::vector<float> weights(16, 0.0f), indices(16, 0.0f);
    std::vector<float> bones;
    for (int i = 0; i < 60; ++i) bones.insert(bones.end(), kIdentity, kIdentity + 16);
    glClear(GL_COLOR_BUFFER_BIT);
    s.Use();
    SetMatrix(s, "modelMatrix", kIdentity);
    SetMatrix(s, "modelViewProjectionMatrix", kIdentity);
    SetMatrix(s, "boneMatrices", bones.data(), 60);
    glUniform3fv(s.GetUniformLocation("lightPosition"), 1, light);
    glUniform4f(s.GetUniformLocation("lightAmbientColor"), 0.2f, 0.2f, 0.2f, 1.0f);
    glUniform4f(s.GetUniformLocation("lightDiffuseColor"), 0.6f, 0.6f, 0.6f, 1.0f);
    glUniform1i(s.GetUniformLocation("useTexture"), useTexture);
    glUniform1i(s.GetUniformLocation("texture"), 0);
    if (s.GetUniformLocation("toonTexture") >= 0) glUniform1i(s.GetUniformLocation("toonTexture"), 1);
    SetAttribute(s, "inPosition", 4, kQuad);
    SetAttribute(s, "inNormal", 3, normals.data());
    SetAttribute(s, "inColor", 4, colours.data());
    SetAttribute(s, "inTexCoord", 2, kQuadUV);
    SetAttribute(s, "inBoneWeights", 4, weights.data());
    SetAttribute(s, "inBoneIndices", 4, indices.data());
    DrawQuad();
    s.Unuse();
  }

  std::vector<GLuint> m_textures;
};

void ExpectNear(const std::vector<int>& got, const std::vector<int>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1) << what << " channel " << i;
}

}  // namespace

TEST_F(ModelProgramsTest, DiffuseLightingUsesTheNormalAndTheLightWithYNegated) {
  BindTarget(8);
  std::unique_ptr<Shader> s(CreateModelShader(TModelProgram::Diffuse));
  ASSERT_TRUE(s->IsValid());
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  struct Case {
    float normal[3];
    float light[3];
    int value;  // 0.5 x 0.2 ambient + 0.5 x 0.6 x max(0, n . l)
  } cases[] = {
      {{0, 0, 1}, {0, 0, 5}, 102},  // facing the light: 0.4
      {{0, 1, 0}, {0, 1, 0}, 102},  // both y negated: still facing
      {{0, 1, 0}, {0, -1, 0}, 26},  // facing away: ambient only (0.1)
      {{1, 0, 0}, {0, 0, 1}, 26},   // at a right angle
      {{0, 0, 1}, {0, 3, 3}, 80},   // 45 degrees: 0.1 + 0.3 x 0.7071
  };
  for (const Case& c : cases) {
    DrawLit(*s, c.normal, grey, c.light, 0);
    ExpectNear(Pixel(4, 4), {c.value, c.value, c.value, 255}, "light " + std::to_string(c.light[1]));
  }
  // With the texture: its colour in place of the vertex colour.
  Texture(1, 1, {0, 255, 0, 255});
  const float normal[3] = {0, 0, 1}, light[3] = {0, 0, 1};
  DrawLit(*s, normal, grey, light, 1);
  ExpectNear(Pixel(4, 4), {0, 204, 0, 255}, "textured");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelProgramsTest, ToonLightingTakesTheRampAndIsOpaque) {
  BindTarget(8);
  std::unique_ptr<Shader> s(CreateModelShader(TModelProgram::Toon));
  ASSERT_TRUE(s->IsValid());
  // A ramp of 0.25 in the lower half and 1.0 in the upper half.
  std::vector<float> ramp;
  for (int i = 0; i < 128; ++i) ramp.insert(ramp.end(), 3, i < 64 ? 0.25f : 1.0f);
  GLuint toon = 0;
  glGenTextures(1, &toon);
  m_textures.push_back(toon);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_1D, toon);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Clamped: a surface facing the light straight on looks the ramp up at exactly 1.0.
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, 128, 0, GL_RGB, GL_FLOAT, ramp.data());
  glActiveTexture(GL_TEXTURE0);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 0.0f};  // alpha 0 in, alpha 1 out
  struct Case {
    float normal[3];
    int value;  // 0.5 x 0.2 ambient + 0.5 x 0.6 x ramp(max(0, n . l))
  } cases[] = {
      {{0, 0, 1}, 102},  // n . l = 1: ramp 1.0 -> 0.4
      {{1, 0, 0}, 45},   // n . l = 0: ramp 0.25 -> 0.175
      {{0, 0, -1}, 45},  // facing away: clamped to 0
  };
  const float light[3] = {0, 0, 1};
  for (const Case& c : cases) {
    DrawLit(*s, c.normal, grey, light, 0);
    ExpectNear(Pixel(4, 4), {c.value, c.value, c.value, 255}, "normal z " + std::to_string(c.normal[2]));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelProgramsTest, ProjectedShadowFollowsTheRedSilhouette) {
  BindTarget(16);
  std::unique_ptr<Shader> s(CreateModelShader(TModelProgram::ProjectionShadow));
  ASSERT_TRUE(s->IsValid());
  Texture(2, 1, {255, 0, 0, 255, 0, 0, 0, 0});  // silhouette on the left half only
  s->Use();
  SetMatrix(*s, "modelViewProjectionMatrix", kIdentity);
  glUniform1i(s->GetUniformLocation("texture"), 0);
  glUniform1f(s->GetUniformLocation("shadowVisibility"), 0.8f);
  SetAttribute(*s, "inPosition", 4, kQuad);
  SetAttribute(*s, "inTexCoord", 2, kQuadUV);
  DrawQuad();
  s->Unuse();
  ExpectNear(Pixel(4, 8), {0, 0, 0, 204}, "under the silhouette");
  ExpectNear(Pixel(12, 8), {0, 0, 0, 0}, "beside it");
}

TEST_F(ModelProgramsTest, EdgeDetectionAndDilationLeaveTheOutermostPixelsAlone) {
  const int size = 16;
  BindTarget(size);
  // Edge detection: a white left column, black elsewhere.
  std::vector<uint8_t> column(size * size * 4, 0);
  for (int y = 0; y < size; ++y)
    column[(y * size) * 4 + 0] = column[(y * size) * 4 + 1] = column[(y * size) * 4 + 2] = 255;
  Texture(size, size, column);
  std::unique_ptr<Shader> edge(CreateModelShader(TModelProgram::EdgeDetection));
  ASSERT_TRUE(edge->IsValid());
  edge->Use();
  glUniform1i(edge->GetUniformLocation("texture"), 0);
  glUniform1f(edge->GetUniformLocation("size"), static_cast<float>(size));
  glUniform1f(edge->GetUniformLocation("offset"), 1.0f / size);
  glUniform1f(edge->GetUniformLocation("threshold"), 0.5f);
  glUniform4f(edge->GetUniformLocation("contourColor"), 0.0f, 0.0f, 1.0f, 1.0f);
  SetAttribute(*edge, "inPosition", 4, kQuad);
  DrawQuad();
  edge->Unuse();
  EXPECT_EQ(Pixel(0, 8), (std::vector<int>{0, 0, 0, 0})) << "outermost column: no edge";
  EXPECT_EQ(Pixel(1, 8), (std::vector<int>{0, 0, 255, 255})) << "next to the white column";
  EXPECT_EQ(Pixel(8, 8), (std::vector<int>{0, 0, 0, 0})) << "flat region";

  // Dilation: one opaque pixel spreads to its four neighbours; the border column does not take one.
  std::vector<uint8_t> dots(size * size * 4, 0);
  auto set = [&](int x, int y) {
    uint8_t* p = &dots[(y * size + x) * 4];
    p[0] = 255;
    p[3] = 255;
  };
  set(8, 8);
  set(1, 3);
  glDeleteTextures(1, &m_textures.back());
  m_textures.pop_back();
  Texture(size, size, dots);
  glClear(GL_COLOR_BUFFER_BIT);
  std::unique_ptr<Shader> dilation(CreateModelShader(TModelProgram::Dilation));
  ASSERT_TRUE(dilation->IsValid());
  dilation->Use();
  glUniform1i(dilation->GetUniformLocation("texture"), 0);
  glUniform1f(dilation->GetUniformLocation("size"), static_cast<float>(size));
  glUniform1f(dilation->GetUniformLocation("offset"), 1.0f / size);
  SetAttribute(*dilation, "inPosition", 4, kQuad);
  DrawQuad();
  dilation->Unuse();
  const std::vector<int> red{255, 0, 0, 255}, none{0, 0, 0, 0};
  for (auto [x, y] : std::vector<std::pair<int, int>>{{8, 8}, {8, 9}, {8, 7}, {7, 8}, {9, 8}, {2, 3}})
    EXPECT_EQ(Pixel(x, y), red) << x << "," << y;
  for (auto [x, y] : std::vector<std::pair<int, int>>{{9, 9}, {7, 7}, {0, 3}, {10, 8}})
    EXPECT_EQ(Pixel(x, y), none) << x << "," << y;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
