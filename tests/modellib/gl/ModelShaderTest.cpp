// The model programs on Mesa: all twelve compile and link; compile and link failures with their
// messages; the location caches and the current-program record; skinning and the blob shadow as
// drawn.
#include <cmath>

#include "baselib/Log.h"
#include "modellib/ModelShaders.h"
#include "modellib/Shader.h"
#include "tests/modellib/gl/ModelGLFixture.h"
#include "tests/support/NoLeakCheck.h"

using ModelShaderTest = ModelGLTest;

TEST_F(ModelShaderTest, EveryModelProgramCompilesAndLinks) {
  TLogCapture log;
  for (int i = 0; i < kModelProgramCount; ++i) {
    const auto program = static_cast<TModelProgram>(i);
    std::unique_ptr<Shader> s(CreateModelShader(program));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->IsValid()) << ModelProgramName(program) << "\n" << log.Dump();
    EXPECT_NE(s->GetProgram(), 0u) << ModelProgramName(program);
    EXPECT_EQ(GetCurrentShaderProgram(), 0) << "made current once, then none";
  }
  EXPECT_EQ(log.Count(kLogWarning), 0u) << log.Dump();
  EXPECT_STREQ(ModelProgramName(TModelProgram::AmbientOcclusion), "m_pAmbientOcclusionShader");
}

TEST_F(ModelShaderTest, VertexSyntaxErrorIsLoggedAndTheFragmentIsNotCompiled) {
  TLogCapture log;
  // Both texts are broken: a second "not compiled" would mean the fragment was compiled too.
  Shader s("#version 120\nvoid main() { gl_Position = vec4(0.0) }\n", "#version 120\nvoid main() { broken }\n");
  EXPECT_FALSE(s.IsValid());
  EXPECT_EQ(s.GetProgram(), 0u);
  size_t notCompiled = 0;
  for (const TLogRecord& r : log.Records())
    if (r.message == "Shader not compiled (status: 0)") {
      ++notCompiled;
      EXPECT_EQ(r.function, "Shader::CheckShaderCompileErrors");
      EXPECT_EQ(r.level, kLogWarning);
    }
  EXPECT_EQ(notCompiled, 1u) << log.Dump();
  ASSERT_EQ(log.Count(kLogWarning), 2u) << log.Dump();  // the status, then the driver's info log
  EXPECT_FALSE(log.Records().back().message.empty());
  EXPECT_EQ(s.GetUniformLocation("anything"), -1);
}

TEST_F(ModelShaderTest, LinkErrorIsLoggedWithTheProgramLog) {
  TLogCapture log;
  Shader s("#version 120\nvoid main() { gl_Position = vec4(0.0); }\n",
           "#version 120\nvarying vec4 neverWritten;\nvoid main() { gl_FragColor = neverWritten; }\n");
  EXPECT_FALSE(s.IsValid());
  EXPECT_TRUE(log.Contains(kLogWarning, "Shader not linked (status: 0)")) << log.Dump();
  EXPECT_FALSE(log.Contains("Shader not compiled"));
}

TEST_F(ModelShaderTest, LocationsAreCachedAndUseRecordsTheCurrentProgram) {
  std::unique_ptr<Shader> s(CreateModelShader(TModelProgram::Diffuse));
  ASSERT_TRUE(s->IsValid());
  EXPECT_GE(s->GetAttribLocation("inPosition"), 0);
  EXPECT_GE(s->GetUniformLocation("lightPosition"), 0);
  EXPECT_EQ(s->GetUniformLocation("noSuchUniform"), -1);
  EXPECT_EQ(s->GetAttribLocation("noSuchAttribute"), -1);
  s->Use();
  EXPECT_EQ(GetCurrentShaderProgram(), static_cast<int>(s->GetProgram()));
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, static_cast<GLint>(s->GetProgram()));
  glUseProgram(0);  // behind the record's back: Use still switches
  s->Use();
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, static_cast<GLint>(s->GetProgram()));
  s->Unuse();
  EXPECT_EQ(GetCurrentShaderProgram(), 0);
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
}

TEST_F(ModelShaderTest, TheStoredFourthBoneWeightNeverCounts) {
  BindTarget(32);
  std::unique_ptr<Shader> s(CreateModelShader(TModelProgram::GeometryOnly));
  ASSERT_TRUE(s->IsValid());
  // Bone slots 0 to 2 identity, slot 3 moves far to the right.
  std::vector<float> bones;
  for (int i = 0; i < 60; ++i) bones.insert(bones.end(), kIdentity, kIdentity + 16);
  bones[3 * 16 + 12] = 10.0f;
  const float indices[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
  struct Case {
    float weights[4];
    bool drawn;  // the quad stays in place (centre red)
  } cases[] = {
      {{0.5f, 0.5f, 0.0f, 0.7f}, true},   // skinned as (0.5, 0.5, 0, 0)
      {{0.0f, 0.0f, 0.0f, 0.0f}, false},  // no weights: all on slot 3, moved away
      {{0.5f, 0.0f, 0.0f, 0.0f}, false},  // half on slot 3
  };
  for (const Case& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<float> weights;
    for (int v = 0; v < 4; ++v) weights.insert(weights.end(), c.weights, c.weights + 4);
    s->Use();
    SetMatrix(*s, "modelMatrix", kIdentity);
    SetMatrix(*s, "modelViewProjectionMatrix", kIdentity);
    SetMatrix(*s, "boneMatrices", bones.data(), 60);
    SetAttribute(*s, "inPosition", 4, kQuad);
    SetAttribute(*s, "inBoneWeights", 4, weights.data());
    SetAttribute(*s, "inBoneIndices", 4, indices);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, kQuadIndices);
    s->Unuse();
    const std::vector<int> centre = Pixel(16, 16);
    if (c.drawn)
      EXPECT_EQ(centre, (std::vector<int>{255, 0, 0, 255})) << c.weights[3];
    else
      EXPECT_EQ(centre, (std::vector<int>{0, 0, 0, 0})) << c.weights[0];
  }
  for (GLuint i = 0; i < 6; ++i) glDisableVertexAttribArray(i);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelShaderTest, BlobShadowFadesFromTheCentreToHalfTheWidth) {
  const int size = 256;
  BindTarget(size);
  std::unique_ptr<Shader> s(CreateModelShader(TModelProgram::BlobShadow));
  ASSERT_TRUE(s->IsValid());
  s->Use();
  SetMatrix(*s, "modelViewProjectionMatrix", kIdentity);
  glUniform1f(s->GetUniformLocation("shadowVisibility"), 1.0f);
  SetAttribute(*s, "inPosition", 4, kQuad);
  SetAttribute(*s, "inTexCoord", 2, kQuadUV);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, kQuadIndices);
  s->Unuse();
  for (GLuint i = 0; i < 6; ++i) glDisableVertexAttribArray(i);
  struct Case {
    int x, y;
    float alpha;  // at the exact centre, a quarter width from it, half a width and beyond
  } cases[] = {{128, 128, 1.0f}, {192, 128, 0.5f}, {128, 64, 0.5f}, {255, 128, 0.0f}, {0, 0, 0.0f}, {250, 250, 0.0f}};
  for (const Case& c : cases) {
    // The pixel centre lies half a pixel off the exact point.
    const float du = (c.x + 0.5f) / size - 0.5f, dv = (c.y + 0.5f) / size - 0.5f;
    const float d = std::sqrt(du * du + dv * dv);
    const float expected = std::fmax(0.0f, std::fmin(1.0f, 1.0f - d / 0.5f));
    EXPECT_NEAR(expected, c.alpha, 0.012f) << c.x << "," << c.y;
    const std::vector<int> p = Pixel(c.x, c.y);
    EXPECT_NEAR(p[3] / 255.0f, expected, 1.5f / 255.0f) << c.x << "," << c.y;
    EXPECT_EQ(p[0] + p[1] + p[2], 0);
  }
}
