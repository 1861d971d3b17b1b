// The per-frame settings a model takes from its outfit: scale, direction and model matrix,
// outline, ambient occlusion, the toon ramp, and the programs and targets that exist exactly
// while their effect is on.
#include <cmath>
#include <glm/vec4.hpp>

#include "baselib/Log.h"
#include "modellib/ModelCamera.h"
#include "modellib/ModelLight.h"
#include "modellib/ModelShaders.h"
#include "modellib/Shader.h"
#include "tests/modellib/gl/ModelOutfitFixture.h"

namespace {

class ModelUpdateTest : public ModelOutfitTest {
 protected:
  // Reads level 0 of the model's 1D toon ramp back as 128 RGB float texels, so the ramp must be
  // 128 texels wide. The buffer starts at -1, a value no ramp case expects, so any texel that
  // glGetTexImage leaves unwritten fails the comparisons. The texture is unbound afterwards,
  // leaving later GL calls unaffected.
  std::vector<float> Ramp(const Model& model) {
    std::vector<float> texels(128 * 3, -1.0f);
    glBindTexture(GL_TEXTURE_1D, model.GetToonRampTexture());
    glGetTexImage(GL_TEXTURE_1D, 0, GL_RGB, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_1D, 0);
    return texels;
  }
};

}  // namespace

// Each block sets one outfit value, updates and reads the derived setting back, so the cases also
// show how out-of-range values are handled.
TEST_F(ModelUpdateTest, ScaleDirectionOutlineAndOcclusionValues) {
  Model model;
  LoadModel(model);
  // The cube spans -0.5..0.5 on every axis: each axis extent is sqrt(0.5), the normalisation
  // 1 / sqrt(1.5).
  const float n = 1.0f / std::sqrt(1.5f);

  // The cases give scale as value / 100 for 250 and 50, and fall back to 1.0 for 0 and negative
  // values.
  struct ScaleCase {
    int value;
    float scale;
  };
  for (const ScaleCase& c : {ScaleCase{100, 1.0f}, {-50, 1.0f}, {0, 1.0f}, {250, 2.5f}, {50, 0.5f}}) {
    Set(TGameXML::OutfitModelScaleFactor, c.value);
    // Direction 0 rotates by 90 degrees, as the direction cases below confirm, so the rotated +z
    // axis lands on +x.
    model.Update(0);
    EXPECT_FLOAT_EQ(model.GetScaleFactor(), c.scale) << c.value;
    // Direction 0 turns by 90 degrees: the model's +z axis comes out along +x, scaled by s and n.
    const glm::vec4 z = model.GetModelMatrix() * glm::vec4(0, 0, 1, 0);
    // For value 250 the x component is n * 2.5, about 0.8165 * 2.5 = 2.041, so the scale enters
    // the model matrix multiplicatively.
    EXPECT_NEAR(z.x, n * c.scale, 1e-5f) << c.value;
    EXPECT_NEAR(z.z, 0.0f, 1e-5f) << c.value;
    // The shadow quad's half size is the smaller extent over twice the scale.
    EXPECT_NEAR(GetModelShadowQuad()[4], std::sqrt(0.5f) / (2.0f * c.scale), 1e-6f) << c.value;
  }
  // The scale is reset to 1 so the direction cases can compare against n alone.
  Set(TGameXML::OutfitModelScaleFactor, 100);

  // The cases fit rotation = direction + 90: 0 gives 90, 90 gives 180 and 270 gives 360.
  struct DirectionCase {
    int direction;
    float rotation;
    glm::vec4 z;  // where the model's +z axis points, before the normalisation
  };
  for (const DirectionCase& c :
       {DirectionCase{0, 90.0f, {1, 0, 0, 0}}, {270, 360.0f, {0, 0, 1, 0}}, {90, 180.0f, {0, 0, -1, 0}}}) {
    // The direction comes from the Update argument, not from the outfit.
    model.Update(c.direction);
    EXPECT_FLOAT_EQ(model.GetRotation(), c.rotation) << c.direction;
    const glm::vec4 z = model.GetModelMatrix() * glm::vec4(0, 0, 1, 0);
    // Only x, y and z are compared; w is 0 for a direction, so any translation in the matrix
    // cannot affect the result.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(z[i], c.z[i] * n, 1e-5f) << c.direction << " axis " << i;
  }

  // Widths below 10, including 0 and -4, give 5 passes and threshold 1.807. From 10 on the
  // threshold is 0.07 and passes follow width / 2 with integer halving: 11 gives 5, 12 gives 6 and
  // 14 gives 7. Passes stop at 50, so 100 and 250 both give 50.
  struct OutlineCase {
    int width;
    int passes;
    float threshold;
  };
  for (const OutlineCase& c : {OutlineCase{0, 5, 1.807f},
                               {1, 5, 1.807f},
                               {-4, 5, 1.807f},
                               {10, 5, 0.07f},
                               {11, 5, 0.07f},
                               {12, 6, 0.07f},
                               {14, 7, 0.07f},
                               {100, 50, 0.07f},
                               {250, 50, 0.07f}}) {
    // The width is read only at Update, so each case needs its own update before the getters
    // reflect it.
    Set(TGameXML::OutfitModelOutlineWidth, c.width);
    model.Update(0);
    EXPECT_EQ(model.GetOutlinePasses(), c.passes) << c.width;
    EXPECT_NEAR(model.GetOutlineThreshold(), c.threshold, 1e-6f) << c.width;
  }

  // Strength is 5 * value for 1..100, so 1 gives 5 and 50 gives 250. Values above 100 stop at 500.
  // Zero and negative values switch the effect off.
  struct OcclusionCase {
    int value;
    bool on;
    float strength;
  };
  for (const OcclusionCase& c : {OcclusionCase{50, true, 250.0f},
                                 {100, true, 500.0f},
                                 {300, true, 500.0f},
                                 {1, true, 5.0f},
                                 {0, false, 0.0f},
                                 {-20, false, 0.0f}}) {
    Set(TGameXML::OutfitModelAmbientOcclusion, c.value);
    model.Update(0);
    EXPECT_EQ(model.IsAmbientOcclusion(), c.on) << c.value;
    // The strength is not checked when the effect is off, because it has no specified value then.
    if (c.on) EXPECT_FLOAT_EQ(model.GetAmbientOcclusionStrength(), c.strength) << c.value;
  }

  // Shadow type and visibility; colours are 0xBBGGRR.
  Set(TGameXML::OutfitModelShadow, 7);
  // The expected visibility is the magnitude over 100, so -80 gives 0.8. The shadow type 7 set
  // just above comes back as 0.
  Set(TGameXML::OutfitModelShadowVisibility, -80);
  // In 0xBBGGRR the low byte is red, so 0x336699 gives red 0x99, green 0x66 and blue 0x33, with
  // alpha fixed at 1.
  Set(TGameXML::OutfitModelOutlineColor, 0x336699);
  // Only the red byte is set, so the diffuse colour is (1, 0, 0, 1).
  Set(TGameXML::OutfitLightColor, 0x0000FF);
  Set(TGameXML::OutfitAmbientLightColor, 0x102030);
  // The outfit's light y of 2 comes out negated as -2 in the light position.
  outfit.SetFloat(TGameXML::OutfitLightPosY, 2.0f, TWriteMode::kNotifyOnChange);
  model.Update(0);
  EXPECT_EQ(model.GetShadowType(), 0);
  EXPECT_FLOAT_EQ(model.GetShadowVisibility(), 0.8f);
  EXPECT_EQ(model.GetContourColour(), (std::array<float, 4>{0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 1.0f}));
  // An ASSERT is used so the dereferences below never run on a null light.
  ASSERT_NE(model.GetLight(), nullptr);
  EXPECT_EQ(model.GetLight()->GetDiffuse(), glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(model.GetLight()->GetAmbient(), glm::vec4(0x30 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 1));
  EXPECT_EQ(model.GetLight()->GetPosition(), glm::vec3(0, -2, 5));
}

TEST_F(ModelUpdateTest, CameraWarnsOutOfRangeAndBoundsFollowTheView) {
  Model model;
  LoadModel(model);
  // These bounds are read after loading alone, before any Update, and serve as the baseline for
  // the height change later.
  const std::array<float, 4> bounds = model.GetScreenBounds();
  // The cube lies around the picture's centre, inside it.
  EXPECT_GT(bounds[0], 0.0f);
  EXPECT_LT(bounds[0], 0.5f);
  EXPECT_GT(bounds[2], 0.5f);
  EXPECT_LT(bounds[2], 1.0f);
  // The bounds are fractions of the picture: entries 0 and 2 lie on either side of 0.5, and entry
  // 3 lies below entry 1.
  EXPECT_LT(bounds[3], bounds[1]);

  // The capture starts after loading, so only warnings from the update below are checked.
  TLogCapture log;
  // 120 lies outside [-90, 90] and -101 outside [-100, 100]; each value logs its own warning.
  Set(TGameXML::OutfitCameraAngle, 120);
  Set(TGameXML::OutfitCameraHeight, -101);
  model.Update(0);
  EXPECT_TRUE(log.Contains(kLogWarning,
                           "The value for VOutfitCameraAngle is out of the valid range [-90, 90]. The "
                           "model might not be visible."))
      << log.Dump();
  EXPECT_TRUE(log.Contains(kLogWarning,
                           "The value for VOutfitCameraHeight is out of the valid range [-100, 100]. "
                           "The model might not be visible."))
      << log.Dump();
  EXPECT_FLOAT_EQ(model.GetCamera()->GetAngle(), 120.0f);  // kept; the view clamps it
  // The new height reaches the view at the next update: the bounds then follow it.
  Set(TGameXML::OutfitCameraAngle, 0);
  Set(TGameXML::OutfitCameraHeight, 100);
  model.Update(0);
  model.Update(0);
  const std::array<float, 4> raised = model.GetScreenBounds();
  // A fresh model updated once with the same outfit values gives the bounds that the twice-updated
  // model must match exactly.
  Model reference;
  LoadModel(reference);
  reference.Update(0);
  EXPECT_EQ(raised, reference.GetScreenBounds());
  // This checks that the height really moved the bounds, so the equality above is not trivially
  // met by unchanged bounds.
  EXPECT_NE(raised[1], bounds[1]) << "the camera looks at another height";
}

TEST_F(ModelUpdateTest, ToonRampBands) {
  Model model;
  LoadModel(model);
  ASSERT_NE(model.GetToonRampTexture(), 0u) << "a ramp exists from the first update";
  GLint wrap = 0;
  glBindTexture(GL_TEXTURE_1D, model.GetToonRampTexture());
  glGetTexParameteriv(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, &wrap);
  // Clamping keeps lookups at the ends of the ramp from wrapping into the opposite band.
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);

  // Four bands of 16 texels: 0..15 give 0, 16..31 give 1/3, 32..47 give 2/3, and 48..127 give 1.
  // All three channels are equal.
  std::vector<float> four = Ramp(model);
  for (int t = 0; t < 128; ++t) {
    const float want = t < 16 ? 0.0f : t < 32 ? 1.0f / 3.0f : t < 48 ? 2.0f / 3.0f : 1.0f;
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(four[static_cast<size_t>(t * 3 + c)], want) << "texel " << t;
  }
  struct Case {
    int nuances;
    int darkUpTo;  // texels below this one are 0
  };
  // Nuances 1, 0, -3 and 65 all give a ramp that is 1 everywhere. Nuances 2 gives 0 for texels
  // 0..31 and 1 for the rest. The getter returns the stored value unchanged, even when it is out
  // of range.
  for (const Case& c : {Case{1, 0}, {0, 0}, {-3, 0}, {65, 0}, {2, 32}}) {
    Set(TGameXML::OutfitModelToonNuances, c.nuances);
    model.Update(0);
    EXPECT_EQ(model.GetToonNuances(), c.nuances);
    const std::vector<float> ramp = Ramp(model);
    // Only the red channel is compared; the default ramp above already showed the channels are
    // equal.
    for (int t = 0; t < 128; ++t)
      EXPECT_FLOAT_EQ(ramp[static_cast<size_t>(t * 3)], t < c.darkUpTo ? 0.0f : 1.0f)
          << "nuances " << c.nuances << " texel " << t;
  }
  // Confirms that the updates and readbacks raised no GL error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelUpdateTest, EffectsMakeAndDeleteTheirProgramsAndTargets) {
  Model model;
  LoadModel(model);
  // Right after loading, with the default outfit, no effect program exists and no secondary
  // framebuffer has been made.
  for (TModelProgram p :
       {TModelProgram::Toon, TModelProgram::BlobShadow, TModelProgram::ProjectionShadow, TModelProgram::GeometryOnly,
        TModelProgram::Normal, TModelProgram::EdgeDetection, TModelProgram::Blur, TModelProgram::Dilation,
        TModelProgram::AmbientOcclusion, TModelProgram::HorizontalBlur, TModelProgram::VerticalBlur})
    EXPECT_EQ(model.GetProgram(p), nullptr) << ModelProgramName(p);
  EXPECT_EQ(model.GetSecondaryFrameBuffer(), 0u);

  SetBool(TGameXML::OutfitModelShowOutline, true);
  SetBool(TGameXML::OutfitModelUseToonShading, true);
  Set(TGameXML::OutfitModelAmbientOcclusion, 50);
  // Shadow type 2 is the projected shadow, which uses ProjectionShadow and GeometryOnly rather
  // than BlobShadow.
  Set(TGameXML::OutfitModelShadow, 2);
  model.Update(0);
  // BlobShadow is left out because it belongs to the other shadow types.
  for (TModelProgram p :
       {TModelProgram::Toon, TModelProgram::ProjectionShadow, TModelProgram::GeometryOnly, TModelProgram::Normal,
        TModelProgram::EdgeDetection, TModelProgram::Blur, TModelProgram::Dilation, TModelProgram::AmbientOcclusion,
        TModelProgram::HorizontalBlur, TModelProgram::VerticalBlur}) {
    ASSERT_NE(model.GetProgram(p), nullptr) << ModelProgramName(p);
    EXPECT_TRUE(model.GetProgram(p)->IsValid()) << ModelProgramName(p);
  }
  // The names are kept to prove later that they are reused while effects stay on and deleted when
  // they go off.
  const unsigned secondary = model.GetSecondaryFrameBuffer();
  const int colour = model.GetColourTexture(), depth = model.GetDepthTexture(), normal = model.GetNormalTexture(),
            pingPong = model.GetPingPongTexture(), random = model.GetRandomVectorTexture();
  // glIsTexture is true only for names that exist as textures, so this shows each target was
  // really created.
  for (int t : {colour, depth, normal, pingPong, random}) EXPECT_TRUE(glIsTexture(static_cast<GLuint>(t))) << t;
  ASSERT_TRUE(glIsFramebuffer(secondary));
  glBindFramebuffer(GL_FRAMEBUFFER, secondary);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The random vector texture repeats so it can tile across the picture.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(random));
  GLint wrap = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(wrap, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Nothing is made twice while the effects stay on.
  model.Update(0);
  EXPECT_EQ(model.GetColourTexture(), colour);
  EXPECT_EQ(model.GetRandomVectorTexture(), random);

  // Outline off: its three programs go; the normal pass stays for the ambient occlusion.
  SetBool(TGameXML::OutfitModelShowOutline, false);
  model.Update(0);
  for (TModelProgram p : {TModelProgram::EdgeDetection, TModelProgram::Blur, TModelProgram::Dilation})
    EXPECT_EQ(model.GetProgram(p), nullptr) << ModelProgramName(p);
  EXPECT_NE(model.GetProgram(TModelProgram::Normal), nullptr);
  // The same name means the normal target was kept rather than rebuilt.
  EXPECT_EQ(model.GetNormalTexture(), normal);

  // Ambient occlusion off as well: the normal pass targets and programs go, the secondary target
  // stays for the projected shadow.
  Set(TGameXML::OutfitModelAmbientOcclusion, 0);
  model.Update(0);
  for (TModelProgram p : {TModelProgram::Normal, TModelProgram::AmbientOcclusion, TModelProgram::HorizontalBlur,
                          TModelProgram::VerticalBlur})
    EXPECT_EQ(model.GetProgram(p), nullptr) << ModelProgramName(p);
  // Texture getters report -1 when no texture is held, while the framebuffer getter reports 0.
  EXPECT_EQ(model.GetNormalTexture(), -1);
  EXPECT_EQ(model.GetPingPongTexture(), -1);
  EXPECT_EQ(model.GetRandomVectorTexture(), -1);
  // glIsTexture being false shows the names were deleted in GL, not just forgotten by the model.
  for (int t : {normal, pingPong, random}) EXPECT_FALSE(glIsTexture(static_cast<GLuint>(t))) << t;
  EXPECT_EQ(model.GetSecondaryFrameBuffer(), secondary);

  // A shadow type other than 2: the secondary target and the projection programs go.
  Set(TGameXML::OutfitModelShadow, 1);
  model.Update(0);
  EXPECT_EQ(model.GetSecondaryFrameBuffer(), 0u);
  EXPECT_EQ(model.GetColourTexture(), -1);
  EXPECT_EQ(model.GetDepthTexture(), -1);
  EXPECT_FALSE(glIsFramebuffer(secondary));
  for (int t : {colour, depth}) EXPECT_FALSE(glIsTexture(static_cast<GLuint>(t))) << t;
  EXPECT_EQ(model.GetProgram(TModelProgram::ProjectionShadow), nullptr);
  EXPECT_EQ(model.GetProgram(TModelProgram::GeometryOnly), nullptr);
  // Shadow type 1 uses the blob shadow program.
  EXPECT_NE(model.GetProgram(TModelProgram::BlobShadow), nullptr);

  SetBool(TGameXML::OutfitModelUseToonShading, false);
  Set(TGameXML::OutfitModelShadow, 0);
  // With toon shading off and shadow 0, the toon and blob shadow programs are removed together.
  model.Update(0);
  EXPECT_EQ(model.GetProgram(TModelProgram::Toon), nullptr);
  EXPECT_EQ(model.GetProgram(TModelProgram::BlobShadow), nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelUpdateTest, DepthTargetIsA24BitDepthTextureFilteredAsTheRenderTargets) {
  // Per filter switch of the renderer: off linear, on nearest, as the colour target has it.
  for (const int nearest : {0, 1}) {
    // The filter switch is set before the model is made, so the targets are created under the
    // current filter.
    m_renderer->SetTextureFilters(nearest, nearest);
    Model model;
    LoadModel(model);
    // Turning the outline on is enough here to create the colour and depth targets and the
    // secondary framebuffer.
    SetBool(TGameXML::OutfitModelShowOutline, true);
    model.Update(0);
    const int depth = model.GetDepthTexture(), colour = model.GetColourTexture();
    ASSERT_NE(depth, -1);
    ASSERT_NE(colour, -1);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(depth));
    GLint format = 0, bits = 0, width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &bits);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(format, GL_DEPTH_COMPONENT24);
    EXPECT_EQ(bits, 24);
    // Both targets are square, kModelTargetSize on each side.
    EXPECT_EQ(width, kModelTargetSize);
    EXPECT_EQ(height, kModelTargetSize);
    for (const int texture : {depth, colour}) {
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
      GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
      // Filter 1 means nearest and 0 means linear, for both minification and magnification, on the
      // depth and colour targets alike.
      EXPECT_EQ(minFilter, nearest ? GL_NEAREST : GL_LINEAR) << texture;
      EXPECT_EQ(magFilter, nearest ? GL_NEAREST : GL_LINEAR) << texture;
      EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE) << texture;
      EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE) << texture;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_NE(model.GetSecondaryFrameBuffer(), 0u);
    glBindFramebuffer(GL_FRAMEBUFFER, model.GetSecondaryFrameBuffer());
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The outline off: the depth texture goes with the secondary target.
    SetBool(TGameXML::OutfitModelShowOutline, false);
    model.Update(0);
    EXPECT_EQ(model.GetDepthTexture(), -1);
    EXPECT_FALSE(glIsTexture(static_cast<GLuint>(depth)));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // Restores the renderer's default filters so the switch does not carry over into later use of
  // m_renderer.
  m_renderer->SetTextureFilters(0, 0);
}

TEST_F(ModelUpdateTest, PingPongTargetIsMadeWhenTheOutlineGrowsPastFivePasses) {
  Model model;
  LoadModel(model);
  SetBool(TGameXML::OutfitModelShowOutline, true);
  // By the outline cases, width 10 gives 5 passes, which needs no ping-pong target.
  Set(TGameXML::OutfitModelOutlineWidth, 10);
  model.Update(0);
  ASSERT_NE(model.GetProgram(TModelProgram::Normal), nullptr);
  EXPECT_EQ(model.GetPingPongTexture(), -1) << "5 passes need no second target";
  // Width 14 gives 7 passes, enough to need the ping-pong target.
  Set(TGameXML::OutfitModelOutlineWidth, 14);
  model.Update(0);
  EXPECT_NE(model.GetPingPongTexture(), -1);
  int frame = -1;
  // Drawing runs the longer outline through the new target; frame only receives the output.
  model.Draw(0, 0.0, &frame);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelUpdateTest, AnInvalidProgramIsCheckedWhenMadeAndKeptWhileItsEffectStaysOn) {
  // Replaces the fragment text of the toon and projection-shadow programs with invalid GLSL. The
  // destructor clears both overrides with nullptr, so they are undone on every exit from the test,
  // including an ASSERT return. The object is made before the model, so it is destroyed after it.
  struct TBrokenPrograms {
    TBrokenPrograms() {
      for (TModelProgram p : {TModelProgram::Toon, TModelProgram::ProjectionShadow})
        ModelUseFragmentTextForTests(p, "#version 120\nvoid main() { this is no GLSL }\n");
    }
    ~TBrokenPrograms() {
      ModelUseFragmentTextForTests(TModelProgram::Toon, nullptr);
      ModelUseFragmentTextForTests(TModelProgram::ProjectionShadow, nullptr);
    }
  } broken;
  Model model;
  LoadModel(model);
  // The warnings embed the exact path, so it must match byte for byte.
  const std::string path = ToUtf8(ModelFixture("cube.obj"));
  const std::string toonWarning = "Error creating shader m_pToonShader for model \"" + path + "\".";
  const std::string shadowWarning = "Error creating shader m_pProjectionShadowShader for model \"" + path + "\".";
  TLogCapture log;
  // Counts exact warning matches, so a second report of the same failure shows up, which a plain
  // presence check would miss.
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (const TLogRecord& r : log.Records()) n += r.level == kLogWarning && r.message == text ? 1 : 0;
    return n;
  };

  // The toon program is made, found invalid and kept; the update ends before the outline.
  SetBool(TGameXML::OutfitModelUseToonShading, true);
  SetBool(TGameXML::OutfitModelShowOutline, true);
  // The first update makes the toon program, finds it invalid, warns once and stops, so no outline
  // program exists yet.
  model.Update(0);
  EXPECT_EQ(count(toonWarning), 1u) << log.Dump();
  const Shader* toon = model.GetProgram(TModelProgram::Toon);
  ASSERT_NE(toon, nullptr);
  EXPECT_FALSE(toon->IsValid());
  EXPECT_EQ(model.GetProgram(TModelProgram::EdgeDetection), nullptr);
  // Later updates neither make it again nor report it, and go on to the later effects.
  model.Update(0);
  model.Update(0);
  EXPECT_EQ(count(toonWarning), 1u) << log.Dump();
  // The same pointer shows the invalid program was kept, not remade.
  EXPECT_EQ(model.GetProgram(TModelProgram::Toon), toon);
  ASSERT_NE(model.GetProgram(TModelProgram::EdgeDetection), nullptr);
  EXPECT_TRUE(model.GetProgram(TModelProgram::EdgeDetection)->IsValid());
  EXPECT_NE(model.GetSecondaryFrameBuffer(), 0u);
  int frame = -1;
  // The draw must raise no GL error even though the toon program is invalid.
  model.Draw(0, 0.0, &frame);  // drawn without the toon program
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The projected shadow: its first program fails, the second is never made.
  Set(TGameXML::OutfitModelShadow, 2);
  model.Update(0);
  // Two updates are used, as with the toon program: the first stops at the failed program and the
  // second goes past it.
  model.Update(0);
  EXPECT_EQ(count(shadowWarning), 1u) << log.Dump();
  ASSERT_NE(model.GetProgram(TModelProgram::ProjectionShadow), nullptr);
  // GeometryOnly is still missing after both updates, as the section's comment states.
  EXPECT_EQ(model.GetProgram(TModelProgram::GeometryOnly), nullptr);
  model.Draw(0, 0.0, &frame);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Switching the effect off and on makes and checks the program again.
  SetBool(TGameXML::OutfitModelUseToonShading, false);
  model.Update(0);
  EXPECT_EQ(model.GetProgram(TModelProgram::Toon), nullptr);
  SetBool(TGameXML::OutfitModelUseToonShading, true);
  model.Update(0);
  // The count rises to 2 because re-enabling the effect makes the program anew and reports its
  // failure again.
  EXPECT_EQ(count(toonWarning), 2u) << log.Dump();
}

TEST_F(ModelUpdateTest, UnreadModelOnlyReportsIt) {
  Model model;
  // Load is called directly rather than through LoadModel, which leaves the model in the
  // not-yet-read state that the messages below report.
  ASSERT_TRUE(model.Load(ModelFixture("cube.obj"), outfit.GetObject()));
  const int level = GetLogLevel();
  // The level is set to kLogInfo so the kLogMessage reports reach the capture; the old level is
  // restored at the end.
  SetLogLevel(kLogInfo);
  TLogCapture log;
  model.Update(0);
  // Frame starts at 3 so the test can show that Draw leaves it untouched when it only reports.
  int frame = 3;
  model.Draw(100, 0.0, &frame);
  const std::string path = ToUtf8(ModelFixture("cube.obj"));
  EXPECT_TRUE(log.Contains(kLogMessage, "Update error: The model \"" + path + "\" has not yet been read."))
      << log.Dump();
  EXPECT_TRUE(log.Contains(kLogMessage, "Draw error: The model \"" + path + "\" has not yet been read.")) << log.Dump();
  EXPECT_EQ(frame, 3);
  EXPECT_EQ(model.GetCamera(), nullptr);
  // An unread model reports every point as transparent.
  EXPECT_TRUE(model.IsTransparentAt(10, 10, 0, 0, 100, 100));
  // The input rect's width of 3 comes back unchanged.
  EXPECT_EQ(model.GetScreenRect(TRect{1, 2, 3, 4}).width, 3);
  SetLogLevel(level);
}
