// What a model's drawing puts into its 1024 x 1024 picture on Mesa, what GL state it leaves, the
// hit test and the screen queries, every effect at once, skinned and skipped meshes.
#include <assimp/scene.h>

#include <filesystem>
#include <functional>

#include "graphicslib/PictureIO.h"
#include "graphicslib/PicturePNG.h"
#include "modellib/ModelAnimation.h"
#include "modellib/ModelAnimator.h"
#include "modellib/ModelShaders.h"
#include "modellib/Shader.h"
#include "tests/modellib/SceneBuilder.h"
#include "tests/modellib/gl/ModelOutfitFixture.h"

using namespace scene_builder;

namespace {

GLint Integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

}  // namespace

class ModelDrawTest : public ModelOutfitTest {};

TEST_F(ModelDrawTest, WhiteLitCubeRendersAndHitTests) {
  Model model;
  LoadModel(model);
  BindTarget(64);  // the renderer's frame: its target, viewport and clear colour
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  int frame = -7;
  model.Draw(0, 0.0, &frame);
  EXPECT_EQ(frame, -7) << "no animator: the frame stays";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // GL state afterwards.
  EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(m_frameBuffer));
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 64, 64}));
  GLfloat clear[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(std::vector<float>(clear, clear + 4),
            std::vector<float>(model.GetSavedClearColour().begin(), model.GetSavedClearColour().end()));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
  EXPECT_EQ(GetCurrentShaderProgram(), 0);
  for (GLuint i = 0; i < 16; ++i) {
    GLint enabled = 1;
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0) << "array " << i;
  }
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
  glActiveTexture(GL_TEXTURE1);
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(Integer(GL_ARRAY_BUFFER_BINDING), 0);

  // The picture: the lit cube around the projected origin, cleared corners.
  const std::vector<uint8_t> picture = Picture(model);
  const TPoint centre = model.GetScreenPosition();
  EXPECT_GT(centre.x, 400);
  EXPECT_LT(centre.x, 624);
  EXPECT_GT(centre.y, 512);  // the origin lies above the middle of the cube's box
  EXPECT_LT(centre.y, 800);
  const std::vector<int> lit = Texel(picture, centre.x, centre.y);
  EXPECT_EQ(lit[3], 255);
  EXPECT_GT(lit[0], 100) << "the face towards the light is lit";
  EXPECT_EQ(lit[0], lit[1]);
  EXPECT_EQ(lit[1], lit[2]);
  EXPECT_EQ(Texel(picture, 0, 0), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(Texel(picture, 1023, 1023), (std::vector<int>{0, 0, 0, 0}));
  // Mipmaps were rebuilt from the frame.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(model.GetModelTexture()));
  std::vector<uint8_t> level(512 * 512 * 4);
  glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_GT(level[(static_cast<size_t>(centre.y / 2) * 512 + static_cast<size_t>(centre.x / 2)) * 4 + 3], 200);

  // Hit tests in a drawing rectangle of half the picture's size placed at (100, 200).
  EXPECT_FALSE(model.IsTransparentAt(100 + centre.x / 2, 200 + centre.y / 2, 100, 200, 512, 512));
  EXPECT_TRUE(model.IsTransparentAt(100, 200, 100, 200, 512, 512));
  EXPECT_TRUE(model.IsTransparentAt(100 + 511, 200 + 511, 100, 200, 512, 512));
  EXPECT_TRUE(model.IsTransparentAt(50, 50, 100, 200, 512, 512)) << "outside the rectangle";
  EXPECT_TRUE(model.IsTransparentAt(150, 250, 100, 200, 0, 512)) << "no size";
  EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(m_frameBuffer));
  EXPECT_EQ(Integer(GL_PACK_ALIGNMENT), 1);  // the fixture's own setting, put back

  // The screen rectangle narrows in x to the cube's bounds with 25 pixels on each side; in y the
  // cube reaches past the picture's edge (its bounds pass 1), so y and height stay.
  const TRect drawn{0, 0, 1024, 1024};
  const TRect narrowed = model.GetScreenRect(drawn);
  const std::array<float, 4>& b = model.GetScreenBounds();
  const float g = (static_cast<float>(centre.x) + 0.5f) / 1024.0f;
  EXPECT_EQ(narrowed.width, static_cast<int>(1024 * (b[2] - b[0]) + 0.5f) + 50);
  EXPECT_NEAR(narrowed.x, -25 + (g - (b[2] - b[0]) * g) * 1024, 1.5);
  EXPECT_LT(narrowed.width, 1024);
  EXPECT_GT(b[1], 1.0f);
  EXPECT_EQ(narrowed.y, 0);
  EXPECT_EQ(narrowed.height, 1024);
  // Too small a rectangle to hold the narrowed one: unchanged.
  const TRect tiny{10, 20, 30, 40};
  const TRect same = model.GetScreenRect(tiny);
  EXPECT_EQ(std::vector<int>({same.x, same.y, same.width, same.height}), std::vector<int>({10, 20, 30, 40}));
}

TEST_F(ModelDrawTest, ToonFaceTowardsTheLightGetsTheBrightestBand) {
  Model diffuse;
  LoadModel(diffuse);
  diffuse.Draw(0, 0.0, nullptr);
  const TPoint centre = diffuse.GetScreenPosition();
  const std::vector<int> plain = Texel(Picture(diffuse), centre.x, centre.y);

  SetBool(TGameXML::OutfitModelUseToonShading, true);
  Model toon;
  LoadModel(toon);
  ASSERT_NE(toon.GetProgram(TModelProgram::Toon), nullptr);
  toon.Draw(0, 0.0, nullptr);
  const std::vector<int> banded = Texel(Picture(toon), centre.x, centre.y);
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(banded[c], plain[c], 1) << "channel " << c;
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelDrawTest, EveryEffectDrawsAndTheOutlineHasItsColour) {
  SetBool(TGameXML::OutfitModelUseToonShading, true);
  SetBool(TGameXML::OutfitModelShowOutline, true);
  Set(TGameXML::OutfitModelOutlineColor, 0x00FF00);
  Set(TGameXML::OutfitModelAmbientOcclusion, 50);
  Set(TGameXML::OutfitModelShadow, 2);
  Model model;
  LoadModel(model);
  // Width 10: 5 passes, edge detection into the colour texture; width 14: 7 passes, edge detection
  // into the ping-pong texture and two dilation steps; width 100: 45 steps.
  int contour[3] = {0, 0, 0};
  const int widths[3] = {10, 14, 100};
  for (int w = 0; w < 3; ++w) {
    Set(TGameXML::OutfitModelOutlineWidth, widths[w]);
    model.Update(0);
    model.Draw(0, 0.0, nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << widths[w];
    const std::vector<uint8_t> picture = Picture(model);
    for (size_t i = 0; i < picture.size(); i += 4)
      if (picture[i + 1] > 150 && picture[i] < 80 && picture[i + 2] < 80 && picture[i + 3] > 150) ++contour[w];
    EXPECT_GT(contour[w], 100) << "the contour is drawn in the outline colour, width " << widths[w];
  }
  EXPECT_GT(contour[2], contour[1]) << "dilation widens the contour";
  const TPoint centre = model.GetScreenPosition();
  EXPECT_FALSE(model.IsTransparentAt(centre.x, centre.y, 0, 0, 1024, 1024));

  // The blob shadow instead of the projected one.
  Set(TGameXML::OutfitModelShadow, 1);
  model.Update(0);
  model.Draw(0, 0.0, nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  for (GLuint i = 0; i < 16; ++i) {
    GLint enabled = 1;
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0) << "array " << i;
  }
}

TEST_F(ModelDrawTest, TexturedMaterialIsSampledAndUntexturedUsesVertexColours) {
  TTempDir dir;
  TPictureMEM blue;
  blue.SetSize(4, 4);
  ASSERT_TRUE(blue.InitMemory(false));
  for (int y = 0; y < 4; ++y) {
    uint8_t* p = blue.GetRow(y);
    for (int x = 0; x < 4; ++x) p = blue.WritePixel(p, 0, 0, 255, 255);
  }
  const std::string png = dir.Path().string() + "/blue.png";
  TPicturePNG writer;
  ASSERT_TRUE(writer.Write(png, blue, 4, 4, 3, false));

  struct Case {
    bool textured;
    std::vector<int> colour;  // of the triangle's lit centre, within 2
  };
  for (const Case& c : {Case{true, {0, 0, 255, 255}}, Case{false, {-1, -1, -1, 255}}}) {
    Model model;
    ASSERT_TRUE(model.Load(ModelFixture("triangle_uv.obj"), outfit.GetObject()));
    if (c.textured) model.SetTextureFiles({TUtf8String(png.c_str())});
    ASSERT_TRUE(model.Read());
    model.Update(-90);  // no turn: the triangle faces the camera and the light
    model.Update(-90);
    model.Draw(0, 0.0, nullptr);
    const std::vector<uint8_t> picture = Picture(model);
    const TPoint centre = model.GetScreenPosition();
    const std::vector<int> got = Texel(picture, centre.x, centre.y);
    ASSERT_EQ(got[3], 255) << c.textured;
    if (c.textured) {
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.colour[k], 2) << "channel " << k;
    } else {
      // The material's grey: all three channels equal and not blue.
      EXPECT_EQ(got[0], got[2]);
      EXPECT_GT(got[0], 0);
    }
  }
}

TEST_F(ModelDrawTest, SkinnedModelReportsItsFrameThroughItsAnimation) {
  Model model;
  // Direction -90: no turn, so the strip in the x-y plane faces the camera.
  LoadModel(model, "skinned.gltf", -90);
  ASSERT_NE(model.GetAnimator(), nullptr);
  ModelAnimation* animation = model.CreateAnimation(0);  // "wave": position keys at 0, 1 and 2 s
  animation->Activate();
  EXPECT_TRUE(animation->IsCurrentAnimation());
  const double tps = animation->GetTicksPerSecond(0);
  int frame = -1;
  animation->Draw(0, tps, frame);
  EXPECT_EQ(frame, 0);
  animation->Draw(1500, tps, frame);
  EXPECT_EQ(frame, 1);
  EXPECT_EQ(animation->GetPreviousFrame(), 0);
  EXPECT_EQ(animation->GetCurrentFrame(), 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::vector<uint8_t> picture = Picture(model);
  int covered = 0;
  for (size_t i = 3; i < picture.size(); i += 4) covered += picture[i] > 0;
  EXPECT_GT(covered, 0) << "the posed strip is drawn";
  model.ReleaseAnimation(animation);
}

TEST_F(ModelDrawTest, SkippedMeshAndUnknownMeshIndexDrawNothingForTheirPlace) {
  aiNode* root = Node("root");
  SetMeshes(root, {0, 1, 7});  // 7: an index the scene does not have
  aiMesh* noNormals = Mesh(3, false);
  aiMesh* good = Mesh(6);
  good->mVertices[2] = aiVector3D(0, 1, 0);  // (0, 0), (1, 0), (0, 1): counter-clockwise
  aiMaterial* material = new aiMaterial();
  auto scene = Scene(root, {noNormals, good}, {material});
  Model model;
  ASSERT_TRUE(model.LoadScene(L"memory/two.obj", scene.release(), outfit.GetObject()));
  ASSERT_TRUE(model.Read());
  EXPECT_EQ(model.GetMesh(0), nullptr);
  ASSERT_NE(model.GetMesh(1), nullptr);
  SetBool(TGameXML::OutfitModelShowOutline, true);
  Set(TGameXML::OutfitModelAmbientOcclusion, 50);
  Set(TGameXML::OutfitModelShadow, 2);
  model.Update(-90);
  model.Update(-90);
  model.Draw(0, 0.0, nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::vector<uint8_t> picture = Picture(model);
  int covered = 0;
  for (size_t i = 3; i < picture.size(); i += 4) covered += picture[i] > 0;
  EXPECT_GT(covered, 0) << "the good mesh is drawn";
}

TEST_F(ModelDrawTest, DemoLampModelImportsAndDraws) {
  // Written by the build into the build tree (the tests run in its tests/ folder).
  const std::filesystem::path lamp = std::filesystem::current_path().parent_path() / "games/demo/lamp.obj";
  ASSERT_TRUE(std::filesystem::exists(lamp)) << lamp;
  Model model;
  ASSERT_TRUE(model.Load(FromUtf8(lamp.string()), outfit.GetObject()));
  ASSERT_TRUE(model.Read());
  EXPECT_EQ(model.GetSceneMeshCount(), 1);
  SetBool(TGameXML::OutfitModelShowOutline, true);
  Set(TGameXML::OutfitModelShadow, 1);
  model.Update(0);
  model.Draw(0, 0.0, nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const TPoint centre = model.GetScreenPosition();
  EXPECT_FALSE(model.IsTransparentAt(centre.x, centre.y, 0, 0, 1024, 1024));
}

namespace {

// Overwrites one texel of the model picture, so that a draw that renders again is seen to.
void MarkTexel(const Model& model, int x, int y) {
  const uint8_t marker[4] = {1, 2, 3, 4};
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(model.GetModelTexture()));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, marker);
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

TEST_F(ModelDrawTest, UnchangedViewIsRenderedOnceAndKeptDrawsLeaveTheSameState) {
  // The demo boat's effects: toon shading and an outline.
  SetBool(TGameXML::OutfitModelUseToonShading, true);
  SetBool(TGameXML::OutfitModelShowOutline, true);
  Model model;
  LoadModel(model);
  BindTarget(64);
  model.Update(0);
  model.Draw(0, 0.0, nullptr);
  ASSERT_EQ(model.GetRenderCount(), 1);
  const std::vector<uint8_t> rendered = Picture(model);
  MarkTexel(model, 3, 5);

  // Frame after frame with nothing changed: the update runs, the picture stays as it is.
  for (int frame = 1; frame <= 3; ++frame) {
    // What the renderer may have set between two draws of the model.
    glDisable(GL_CULL_FACE);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
    glViewport(4, 6, 64, 64);
    glEnable(GL_DEPTH_TEST);
    glEnableVertexAttribArray(2);
    glUseProgram(m_renderer->SpriteProgram().GetProgram());
    model.Update(0);
    model.Draw(frame * 40, 0.0, nullptr);
  }
  EXPECT_EQ(model.GetRenderCount(), 1) << "a model whose view does not change is rendered once";
  std::vector<uint8_t> kept = Picture(model);
  EXPECT_EQ(Texel(kept, 3, 5), (std::vector<int>{1, 2, 3, 4})) << "the picture was not rendered again";
  for (size_t c = 0; c < 4; ++c) kept[(5 * kModelTargetSize + 3) * 4 + c] = rendered[(5 * kModelTargetSize + 3) * 4 + c];
  EXPECT_TRUE(kept == rendered) << "the rest of the picture is the rendered one";

  // The state a kept draw leaves is the one a rendering leaves.
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
  EXPECT_EQ(Integer(GL_BLEND_SRC_ALPHA), GL_SRC_ALPHA) << "the outline passes end on the plain alpha blend";
  EXPECT_EQ(Integer(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 64, 64}));
  EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
  EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(m_frameBuffer));
  for (GLuint i = 0; i < 16; ++i) {
    GLint enabled = 1;
    glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0) << "array " << i;
  }
  EXPECT_EQ(m_renderer->GetBoundTextureRecord(), -1);
  EXPECT_EQ(m_renderer->GetVertexAttribCount(), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Each change of what the picture shows renders it once more, then it is kept again.
  struct Change {
    const char* what;
    std::function<void()> apply;
    int direction;
    int draws = 1;  // draws that show the change: a new camera height reaches the view one update later
  };
  const std::vector<Change> changes = {
      {"direction", [] {}, 30},
      {"size", [&] { Set(TGameXML::OutfitModelScaleFactor, 80); }, 30},
      {"light colour", [&] { Set(TGameXML::OutfitLightColor, 0x8080FF); }, 30},
      {"light position", [&] { outfit.SetFloat(TGameXML::OutfitLightPosX, 2.0f, TWriteMode::kNotifyOnChange); }, 30},
      {"ambient light", [&] { Set(TGameXML::OutfitAmbientLightColor, 0x202020); }, 30},
      {"camera angle", [&] { Set(TGameXML::OutfitCameraAngle, 20); }, 30},
      {"camera height", [&] { Set(TGameXML::OutfitCameraHeight, 30); }, 30, 2},
      {"toon nuances", [&] { Set(TGameXML::OutfitModelToonNuances, 3); }, 30},
      {"outline colour", [&] { Set(TGameXML::OutfitModelOutlineColor, 0x0000FF); }, 30},
      {"outline width", [&] { Set(TGameXML::OutfitModelOutlineWidth, 14); }, 30},
      {"blob shadow", [&] { Set(TGameXML::OutfitModelShadow, 1); }, 30},
      {"shadow visibility", [&] { Set(TGameXML::OutfitModelShadowVisibility, 80); }, 30},
      {"ambient occlusion", [&] { Set(TGameXML::OutfitModelAmbientOcclusion, 40); }, 30},
      {"toon shading off", [&] { SetBool(TGameXML::OutfitModelUseToonShading, false); }, 30},
  };
  int expected = 1;
  for (const Change& c : changes) {
    c.apply();
    for (int d = 0; d < c.draws; ++d) {
      model.Update(c.direction);
      model.Draw(0, 0.0, nullptr);
      EXPECT_EQ(model.GetRenderCount(), ++expected) << c.what;
    }
    model.Update(c.direction);
    model.Draw(0, 0.0, nullptr);
    EXPECT_EQ(model.GetRenderCount(), expected) << c.what << ", unchanged afterwards";
  }
  // An effect switched off and on again between two draws has new programs and targets (and new
  // random vectors for the occlusion): rendered again, although every setting is as before.
  Set(TGameXML::OutfitModelAmbientOcclusion, 0);
  model.Update(30);
  Set(TGameXML::OutfitModelAmbientOcclusion, 40);
  model.Update(30);
  model.Draw(0, 0.0, nullptr);
  EXPECT_EQ(model.GetRenderCount(), ++expected);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelDrawTest, AnimatedModelIsRenderedAgainOnlyWhenItsTimeMoves) {
  Model model;
  LoadModel(model, "skinned.gltf", -90);
  ModelAnimation* animation = model.CreateAnimation(0);
  animation->Activate();
  const double tps = animation->GetTicksPerSecond(0);
  int frame = -1;
  model.Update(-90);
  animation->Draw(0, tps, frame);
  const int first = model.GetRenderCount();
  model.Update(-90);
  animation->Draw(0, tps, frame);
  EXPECT_EQ(model.GetRenderCount(), first) << "the same time: the same pose";
  model.Update(-90);
  animation->Draw(1500, tps, frame);
  EXPECT_EQ(model.GetRenderCount(), first + 1) << "another time: another pose";
  EXPECT_EQ(frame, 1);
  model.Update(-90);
  animation->Draw(1500, tps, frame);
  EXPECT_EQ(model.GetRenderCount(), first + 1);
  EXPECT_EQ(frame, 1) << "a kept picture reports the frame of its pose";
  model.ReleaseAnimation(animation);
}

namespace {

// Every mipmap level of the model picture, level 0 first.
std::vector<std::vector<uint8_t>> Levels(const Model& model) {
  std::vector<std::vector<uint8_t>> levels;
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(model.GetModelTexture()));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (int level = 0, size = kModelTargetSize; size >= 1; ++level, size /= 2) {
    levels.emplace_back(static_cast<size_t>(size) * size * 4);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, levels.back().data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return levels;
}

}  // namespace

TEST_F(ModelDrawTest, RenderingKeepsToThePartItDrawsOnAndGivesTheWholeRenderingsPicture) {
  // Small on its picture, with every effect that spreads beyond the model: toon, a wide outline
  // (dilation steps), ambient occlusion and the blob shadow.
  Set(TGameXML::OutfitModelScaleFactor, 30);
  SetBool(TGameXML::OutfitModelUseToonShading, true);
  SetBool(TGameXML::OutfitModelShowOutline, true);
  Set(TGameXML::OutfitModelOutlineWidth, 16);
  Set(TGameXML::OutfitModelAmbientOcclusion, 60);
  Set(TGameXML::OutfitModelShadow, 1);
  Model moved;
  LoadModel(moved);
  moved.Update(0);
  moved.Draw(0, 0.0, nullptr);
  const TRect first = moved.GetContentRect();
  EXPECT_GT(first.width, 0);
  EXPECT_LT(first.width * first.height, kModelTargetSize * kModelTargetSize / 4)
      << "a small model draws on a small part of its picture";
  // The picture is transparent black outside the content rectangle.
  {
    const std::vector<uint8_t> picture = Picture(moved);
    int outside = 0;
    for (int y = 0; y < kModelTargetSize; ++y)
      for (int x = 0; x < kModelTargetSize; ++x) {
        if (x >= first.x && x < first.x + first.width && y >= first.y && y < first.y + first.height) continue;
        const size_t at = (static_cast<size_t>(y) * kModelTargetSize + x) * 4;
        outside += picture[at] != 0 || picture[at + 1] != 0 || picture[at + 2] != 0 || picture[at + 3] != 0;
      }
    EXPECT_EQ(outside, 0);
  }

  // Turned and lit anew: the second rendering keeps to its own part and the part of the first.
  MarkTexel(moved, 1000, 3);  // outside both
  Set(TGameXML::OutfitLightColor, 0xC0E0FF);
  moved.Update(40);
  moved.Draw(0, 0.0, nullptr);
  ASSERT_EQ(moved.GetRenderCount(), 2);
  const std::vector<std::vector<uint8_t>> partial = Levels(moved);
  EXPECT_EQ(Texel(partial[0], 1000, 3), (std::vector<int>{1, 2, 3, 4})) << "nothing outside the two parts is touched";

  // The same view rendered whole (a new toon ramp of the same bands makes the targets count as
  // changed, so that nothing of the picture is kept) gives the same picture, level by level.
  const TRect part = moved.GetContentRect();
  moved.SetToonNuances(5);
  moved.SetToonNuances(4);
  moved.Update(40);
  moved.Draw(0, 0.0, nullptr);
  ASSERT_EQ(moved.GetRenderCount(), 3);
  const std::vector<std::vector<uint8_t>> whole = Levels(moved);
  EXPECT_EQ(Texel(whole[0], 1000, 3), (std::vector<int>{0, 0, 0, 0})) << "rendered whole";
  EXPECT_EQ(std::vector<int>({part.x, part.y, part.width, part.height}),
            std::vector<int>({moved.GetContentRect().x, moved.GetContentRect().y, moved.GetContentRect().width,
                              moved.GetContentRect().height}));
  ASSERT_EQ(partial.size(), whole.size());
  for (size_t level = 0; level < whole.size(); ++level) {
    std::vector<uint8_t> a = partial[level];
    if (level == 0)
      for (size_t c = 0; c < 4; ++c) a[(3 * kModelTargetSize + 1000) * 4 + c] = 0;
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) differing += a[i] != whole[level][i];
    EXPECT_EQ(differing, 0u) << "level " << level;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelDrawTest, PosedModelKeepsToThePartItsPoseDrawsOn) {
  Model model;
  LoadModel(model, "skinned.gltf", -90);
  ModelAnimation* animation = model.CreateAnimation(0);
  animation->Activate();
  const double tps = animation->GetTicksPerSecond(0);
  int frame = -1;
  model.Update(-90);
  animation->Draw(0, tps, frame);
  model.Update(-90);
  animation->Draw(1500, tps, frame);
  const std::vector<std::vector<uint8_t>> partial = Levels(model);

  Model direct;
  LoadModel(direct, "skinned.gltf", -90);
  ModelAnimation* other = direct.CreateAnimation(0);
  other->Activate();
  direct.Update(-90);
  other->Draw(1500, tps, frame);
  const std::vector<std::vector<uint8_t>> whole = Levels(direct);
  for (size_t level = 0; level < whole.size(); ++level) {
    size_t differing = 0;
    for (size_t i = 0; i < whole[level].size(); ++i) differing += partial[level][i] != whole[level][i];
    EXPECT_EQ(differing, 0u) << "level " << level;
  }
  // The posed strip lies inside its content rectangle.
  const TRect content = model.GetContentRect();
  int outside = 0, inside = 0;
  for (int y = 0; y < kModelTargetSize; ++y)
    for (int x = 0; x < kModelTargetSize; ++x) {
      const bool in = x >= content.x && x < content.x + content.width && y >= content.y && y < content.y + content.height;
      const bool covered = partial[0][(static_cast<size_t>(y) * kModelTargetSize + x) * 4 + 3] != 0;
      (in ? inside : outside) += covered;
    }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
  model.ReleaseAnimation(animation);
  direct.ReleaseAnimation(other);
}
