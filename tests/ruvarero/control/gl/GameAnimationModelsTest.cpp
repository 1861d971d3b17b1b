// The game control's model and skeleton services on a real window (Xvfb, Mesa): a model animation
// of a model file shared through the model cache renders into its picture and reports its frames
// and duration; a skeleton file is acquired once, shared, played, drawn and released; a running
// model animation of the game reaches its model through the installed services, and a game control
// that goes away leaves no cached model and no services behind.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "baselib/StringConv.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/Shader.h"
#include "graphicslib/spine/SpineSkeleton.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "modellib/Model.h"
#include "modellib/ModelCache.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/control/GameAnimationModels.h"
#include "ruvarero/control/HGameControl.h"
#include "tests/support/GLWindowFixture.h"
#include "tests/support/NoLeakCheck.h"
#include "tests/support/TestUtil.h"

namespace {

constexpr int kSize = 200;
constexpr int kModelPictureSize = 1024;

std::filesystem::path ModelFile(const std::string& name) { return TestDataPath("models/" + name); }

// The model settings every outfit with a model needs: no effects, a white light in front of the
// model and no ambient light.
void MakeModelOutfit(TKesObjRef& outfit, const std::filesystem::path& model) {
  ASSERT_TRUE(outfit.SetPath(TGameXML::OutfitModel, model, TWriteMode::kNotifyOnChange));
  for (auto [field, value] : std::vector<std::pair<TFieldId, int>>{{TGameXML::OutfitModelScaleFactor, 100},
                                                                   {TGameXML::OutfitModelShadow, 0},
                                                                   {TGameXML::OutfitModelShadowVisibility, 50},
                                                                   {TGameXML::OutfitCameraAngle, 0},
                                                                   {TGameXML::OutfitCameraHeight, 0},
                                                                   {TGameXML::OutfitLightColor, 0xFFFFFF},
                                                                   {TGameXML::OutfitAmbientLightColor, 0},
                                                                   {TGameXML::OutfitModelToonNuances, 4},
                                                                   {TGameXML::OutfitModelOutlineColor, 0x00FF00},
                                                                   {TGameXML::OutfitModelOutlineWidth, 10},
                                                                   {TGameXML::OutfitModelAmbientOcclusion, 0}})
    ASSERT_TRUE(outfit.SetInt(field, value, TWriteMode::kNotifyOnChange)) << field;
  outfit.SetFloat(TGameXML::OutfitLightPosX, 0.0f, TWriteMode::kNotifyOnChange);
  outfit.SetFloat(TGameXML::OutfitLightPosY, 0.0f, TWriteMode::kNotifyOnChange);
  outfit.SetFloat(TGameXML::OutfitLightPosZ, 5.0f, TWriteMode::kNotifyOnChange);
  outfit.SetBool(TGameXML::OutfitModelUseToonShading, false, TWriteMode::kNotifyOnChange);
  outfit.SetBool(TGameXML::OutfitModelShowOutline, false, TWriteMode::kNotifyOnChange);
}

TKesObjRef MakeOutfit(TKestrune& db) {
  TKesObjRef hero = db.CreateObject(eCharacters, db.GetGameObject(), TGameXML::GameCharacterLinks);
  return db.CreateObject(eOutfits, hero, TGameXML::CharacterOutfits);
}

// Texels of the model's picture that anything was drawn into (alpha above 0).
int CoveredTexels(const std::filesystem::path& model) {
  auto it = GetModelCache().find(FromUtf8(model.string()));
  if (it == GetModelCache().end()) return -1;
  std::vector<uint8_t> rgba(static_cast<size_t>(kModelPictureSize) * kModelPictureSize * 4);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(it->second->GetModelTexture()));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  int covered = 0;
  for (size_t i = 3; i < rgba.size(); i += 4) covered += rgba[i] > 0;
  return covered;
}

struct TRgb {
  int r, g, b;
  bool operator==(const TRgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const TRgb& p) {
  return os << "(" << p.r << "," << p.g << "," << p.b << ")";
}

class GameAnimationModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_gl.Open("animation models test", kSize);
    m_renderer = m_gl.renderer.get();
  }

  void TearDown() override {
    // Models and skeleton pictures go while their renderer still exists.
    m_services.reset();
    FreeModelCache();
    m_gl.Close();
  }

  // One frame as a running skeleton animation draws it: pose at the time, place at the position
  // with the root scaled by the size factor, draw, scale back; the window's pixels read back.
  std::vector<uint8_t> DrawSkeleton(TAnimationSkeleton* skeleton, int slot, float seconds, float x, float y,
                                    float factor = 1.0f) {
    m_renderer->BeginScene(true, 0);
    skeleton->SetAnimationTime(slot, seconds);
    EXPECT_TRUE(skeleton->HasCurrentSkeleton());
    skeleton->SetPosition(x, y);
    float sx = 0.0f, sy = 0.0f;
    skeleton->GetRootScale(sx, sy);
    skeleton->SetRootScale(sx * factor, sy * factor);
    skeleton->Draw(slot);
    skeleton->SetRootScale(sx, sy);
    m_renderer->EndScene(false, true);
    std::vector<uint8_t> px(static_cast<size_t>(kSize) * kSize * 3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    m_renderer->Present();
    return px;
  }
  static TRgb At(const std::vector<uint8_t>& px, int x, int y) {
    const size_t i = (static_cast<size_t>(kSize - 1 - y) * kSize + x) * 3;
    return {px[i], px[i + 1], px[i + 2]};
  }

  TTestGLWindow m_gl;
  TGraphicsOGL* m_renderer = nullptr;
  std::unique_ptr<TGameAnimationModels> m_services = std::make_unique<TGameAnimationModels>();
};

}  // namespace

TEST_F(GameAnimationModelsTest, ModelAnimationIsSharedRendersIntoItsPictureAndReportsFrames) {
  TKestruneGame game;
  TKesObjRef outfit = MakeOutfit(game);
  const std::filesystem::path skinned = ModelFile("skinned.gltf");
  MakeModelOutfit(outfit, skinned);
  TAnimationModelServices& services = *m_services;
  ASSERT_TRUE(services.HasModelCache());

  EXPECT_FALSE(services.HasCachedModel(skinned));
  ASSERT_TRUE(services.LoadCachedModel(skinned, outfit, {TUtf8String("skin.png")}));  // not found: logged
  EXPECT_TRUE(services.HasCachedModel(skinned));
  // A cached model is kept as it is: neither a second import nor other textures.
  ASSERT_TRUE(services.LoadCachedModel(skinned, TKesObjRef(), {TUtf8String("other.png")}));
  EXPECT_EQ(GetModelCache().size(), 1u);
  const Model* model = GetModelCache().begin()->second;
  ASSERT_EQ(model->GetTextureFiles().size(), 1u);
  EXPECT_EQ(std::string(model->GetTextureFiles()[0].c_str()), "skin.png");

  TAnimationModel* wave = services.CreateModelAnimation(skinned, 0);
  TAnimationModel* again = services.CreateModelAnimation(skinned, 0);
  TAnimationModel* nod = services.CreateModelAnimation(skinned, 1);
  ASSERT_NE(wave, nullptr);
  ASSERT_NE(nod, nullptr);
  EXPECT_EQ(again, wave) << "one shared animation per index";
  EXPECT_NE(nod, wave);
  // An index the model lacks plays the model standing still.
  TAnimationModel* still = services.CreateModelAnimation(skinned, 7);
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->GetDuration(), 0);
  EXPECT_EQ(services.CreateModelAnimation(ModelFile("cube.obj"), 0), nullptr) << "not cached";
  EXPECT_EQ(m_services->GetModelAnimationCount(), 3);
  services.ReleaseModelAnimation(still);
  EXPECT_EQ(m_services->GetModelAnimationCount(), 2);

  // Durations: "wave" keys at 0, 1 and 2 s, "nod" at 0 and 0.5 s, whatever the ticks per second.
  const int tps = static_cast<int>(wave->GetTicksPerSecond(0));
  EXPECT_GT(tps, 0);
  EXPECT_EQ(wave->GetTicksPerSecond(25), 25.0f) << "a given speed wins";
  EXPECT_EQ(wave->GetDurationMs(tps), 2000);
  EXPECT_EQ(nod->GetDurationMs(tps), 500);
  EXPECT_EQ(wave->GetDuration(), static_cast<int>(2.0 * tps));

  // The first animation reads the model; drawing renders into the model picture.
  services.ReadCachedModel(skinned);
  ASSERT_TRUE(model->IsRead());
  EXPECT_EQ(wave->GetModelData(), model->GetModelPicture());
  EXPECT_NE(wave->GetModelData(), nullptr);
  nod->Activate();
  EXPECT_TRUE(nod->IsCurrentAnimation());
  EXPECT_FALSE(wave->IsCurrentAnimation());
  wave->Activate();
  EXPECT_TRUE(wave->IsCurrentAnimation());
  EXPECT_FALSE(nod->IsCurrentAnimation());
  wave->Update(-90);  // no turn: the strip in the x-y plane faces the camera
  int frame = -1;
  wave->Draw(0, tps, frame);
  EXPECT_EQ(frame, 0);
  wave->Draw(1500, tps, frame);
  EXPECT_EQ(frame, 1);
  EXPECT_EQ(wave->GetPreviousFrame(), 0);
  EXPECT_EQ(wave->GetCurrentFrame(), 1);
  EXPECT_EQ(wave->GetScreenPosition(), model->GetScreenPosition());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_GT(CoveredTexels(skinned), 100) << "the posed strip is in the model picture";
  // The hit test and the narrowed rectangle of a character drawn with this model, through the
  // service: a rectangle's corner lies on nothing, the model does not fill the whole picture.
  const TRect drawn{100, 50, 400, 400};
  EXPECT_TRUE(wave->IsTransparentAt(drawn.x + 1, drawn.y + 1, drawn));
  const TRect narrowed = wave->GetScreenRect(drawn);
  EXPECT_LE(narrowed.width, drawn.width);
  EXPECT_LE(narrowed.height, drawn.height);
  EXPECT_LT(narrowed.width * narrowed.height, drawn.width * drawn.height);
  int hits = 0;  // the posed strip is thin: look over a grid of the narrowed rectangle
  for (int y = narrowed.y; y < narrowed.y + narrowed.height; y += 4)
    for (int x = narrowed.x; x < narrowed.x + narrowed.width; x += 4) hits += wave->IsTransparentAt(x, y, drawn) ? 0 : 1;
  EXPECT_GT(hits, 0) << "the model is hit somewhere in its rectangle";

  // The model goes with the last release of its last animation.
  services.ReleaseModelAnimation(nod);
  services.ReleaseModelAnimation(wave);
  EXPECT_TRUE(services.HasCachedModel(skinned));
  EXPECT_EQ(m_services->GetModelAnimationCount(), 1);
  services.ReleaseModelAnimation(again);
  EXPECT_FALSE(services.HasCachedModel(skinned));
  EXPECT_EQ(m_services->GetModelAnimationCount(), 0);
  services.ReleaseModelAnimation(again);  // no longer known: ignored
}

TEST_F(GameAnimationModelsTest, ModelThatCannotBeImportedIsNotCached) {
  TAnimationModelServices& services = *m_services;
  const std::filesystem::path missing = ModelFile("no-such-model.obj");
  EXPECT_FALSE(services.LoadCachedModel(missing, TKesObjRef(), {}));
  EXPECT_FALSE(services.HasCachedModel(missing));
  EXPECT_TRUE(GetModelCache().empty());
  EXPECT_EQ(services.CreateModelAnimation(missing, 0), nullptr);
}

#ifdef KES_DEMO_LAMP_DIR
TEST_F(GameAnimationModelsTest, SkeletonFileIsAcquiredOnceSharedPlayedDrawnAndReleased) {
  TAnimationModelServices& services = *m_services;
  ASSERT_TRUE(services.HasSkeletonCache());
  const std::filesystem::path lamp = KES_DEMO_LAMP_DIR "/lamp.json";
  TAnimationSkeleton* first = services.AcquireSpineSkeleton(lamp);
  TAnimationSkeleton* second = services.AcquireSpineSkeleton(lamp);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first) << "one skeleton per file";
  EXPECT_EQ(GetSpineSkeletonCache().size(), 1u);
  EXPECT_EQ(m_services->GetSkeletonCount(), 1);
  EXPECT_EQ(services.AcquireSpineSkeleton(KES_DEMO_LAMP_DIR "/no-such-lamp.json"), nullptr);
  EXPECT_EQ(GetSpineSkeletonCache().size(), 1u) << "an unreadable file is not cached";

  // Each holder plays in a slot of its own ("shine" is 0, "flicker" 1; there is no skeleton 1).
  const int shine = first->SetAnimation(0, true);
  const int flicker = second->SetAnimation(1, true);
  EXPECT_EQ(shine, 0);
  EXPECT_EQ(flicker, 1);
  EXPECT_EQ(first->SetAnimation(1000, true), -1);
  first->SetAnimationTime(shine, 1.25f);
  EXPECT_FLOAT_EQ(first->GetAnimationTime(shine), 1.25f);
  EXPECT_FLOAT_EQ(first->GetAnimationTime(flicker), 0.0f);
  first->SetAnimationTime(-1, 3.0f);  // a failed slot is ignored
  EXPECT_FLOAT_EQ(first->GetAnimationTime(-1), 0.0f);
  float sx = 0.0f, sy = 0.0f;
  first->GetRootScale(sx, sy);
  EXPECT_FLOAT_EQ(sx, 1.0f);
  EXPECT_FLOAT_EQ(sy, 1.0f);

  // The lamp burns 20 px above its position with its pale flame; the beam turns half around in 2 s.
  // Outside the halo (72 px to either side of the flame) the beam alone lights the black background
  // (its part-clear lamp yellow, dim over the clear target).
  const TRgb flame{255, 248, 220};
  const auto beamAt = [](const TRgb& p) { return p.r >= 10 && p.g < p.r && p.b < p.g; };
  auto px = DrawSkeleton(first, shine, 0.0f, 100.0f, 150.0f);
  EXPECT_EQ(At(px, 100, 130), flame);
  EXPECT_TRUE(beamAt(At(px, 185, 130))) << At(px, 185, 130);
  EXPECT_EQ(At(px, 15, 130), (TRgb{0, 0, 0}));
  px = DrawSkeleton(first, shine, 2.0f, 100.0f, 150.0f);
  EXPECT_TRUE(beamAt(At(px, 15, 130))) << At(px, 15, 130);
  EXPECT_EQ(At(px, 185, 130), (TRgb{0, 0, 0}));
  // Placed elsewhere, the lamp goes along; at twice its size the flame is twice as high above.
  px = DrawSkeleton(first, shine, 0.0f, 60.0f, 100.0f);
  EXPECT_EQ(At(px, 60, 80), flame);
  EXPECT_EQ(At(px, 100, 140), (TRgb{0, 0, 0}));
  px = DrawSkeleton(first, shine, 0.0f, 100.0f, 150.0f, 2.0f);
  EXPECT_EQ(At(px, 100, 110), flame);
  first->GetRootScale(sx, sy);
  EXPECT_FLOAT_EQ(sx, 1.0f) << "the scale is put back";

  services.ReleaseSpineSkeleton(second);
  EXPECT_EQ(GetSpineSkeletonCache().size(), 1u) << "still held";
  services.ReleaseSpineSkeleton(first);
  EXPECT_TRUE(GetSpineSkeletonCache().empty());
  EXPECT_EQ(m_services->GetSkeletonCount(), 0);
}
#endif

TEST_F(GameAnimationModelsTest, GameControlInstallsTheServicesAndLeavesNoCachedModelBehind) {
  m_services.reset();
  ASSERT_EQ(GetAnimationModelServices(), nullptr);
  const std::filesystem::path cube = ModelFile("cube.obj");
  const std::filesystem::path skinned = ModelFile("skinned.gltf");
  {
    auto control = std::make_unique<THGameControl>();
    TAnimationModelServices* services = GetAnimationModelServices();
    ASSERT_NE(services, nullptr) << "installed with the game control";
    TKestrune& db = *control->GetKestrune();
    // A running animation of an outfit with a model plays the model's animation 0.
    TKesObjRef outfit = MakeOutfit(db);
    MakeModelOutfit(outfit, skinned);
    TKesObjRef animation = db.CreateObject(eAnimations, outfit, TGameXML::OutfitCharacterAnimations);
    animation.SetName(TUtf8String("Wave"));
    ASSERT_TRUE(animation.SetInt(TGameXML::AnimationModelAnimIndex, 0, TWriteMode::kNotifyOnChange));
    TGAnimation* running = TGAnimation::StartAnimation(animation, nullptr, false, 100.0f);
    ASSERT_NE(running, nullptr);
    TAnimationModel* model = running->GetModelAnimation();
    ASSERT_NE(model, nullptr) << "the running animation reaches its model";
    EXPECT_TRUE(services->HasCachedModel(skinned));
    EXPECT_GT(animation.GetInt(TGameXML::AnimationModelAnimSpeed), 0) << "the model's own ticks per second";
    running->Draw(1.0f, 0xFFFFFFFF, -90);
    EXPECT_EQ(running->GetCurrentPicture(), model->GetModelData());
    EXPECT_GT(CoveredTexels(skinned), 100);
    // A model loaded for an animation that never came stays cached until the cache is freed.
    ASSERT_TRUE(services->LoadCachedModel(cube, outfit, {}));
    EXPECT_EQ(GetModelCache().size(), 2u);

    TKestrune* database = control->GetKestrune();
    control.reset();
    delete database;
  }
  EXPECT_EQ(GetAnimationModelServices(), nullptr) << "uninstalled with the game control";
  EXPECT_FALSE(HasCachedModel(FromUtf8(cube.string())));
  EXPECT_FALSE(HasCachedModel(FromUtf8(skinned.string())));
  EXPECT_TRUE(GetModelCache().empty());
}

TEST_F(GameAnimationModelsTest, RunningModelAnimationPutsItsModelOnTheWindow) {
  // The world draws the model's picture like any frame: the model must reach the window, not only
  // its own texture. The grey cube (no material), lit white from the front, faces the camera.
  m_services.reset();
  const std::filesystem::path cube = ModelFile("cube.obj");
  {
    auto control = std::make_unique<THGameControl>();
    TKestrune& db = *control->GetKestrune();
    TKesObjRef outfit = MakeOutfit(db);
    MakeModelOutfit(outfit, cube);
    ASSERT_TRUE(outfit.SetInt(TGameXML::OutfitModelScaleFactor, 20,
                              TWriteMode::kNotifyOnChange));  // a small cube in the window
    TKesObjRef animation = db.CreateObject(eAnimations, outfit, TGameXML::OutfitStandingAnimations);
    animation.SetName(TUtf8String("Cube"));
    TGAnimation* running = TGAnimation::StartAnimation(animation, nullptr, false, 100.0f);
    ASSERT_NE(running, nullptr);
    ASSERT_NE(running->GetModelAnimation(), nullptr);
    running->SetPositionAndSize(TPoint{100, 100}, 100.0f);

    std::vector<uint8_t> px(static_cast<size_t>(kSize) * kSize * 3);
    for (int pass = 0; pass < 2; ++pass) {  // the second frame draws over a picture drawn before
      m_renderer->BeginScene(true, 0);
      running->Draw(1.0f, 0xFFFFFFFF, -90);
      m_renderer->EndScene(false, true);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glReadBuffer(GL_BACK);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, kSize, kSize, GL_RGB, GL_UNSIGNED_BYTE, px.data());
      m_renderer->Present();
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      // The model's origin, the cube's centre, lies on the position: its lit face is grey there.
      const TRgb centre = At(px, 100, 100);
      EXPECT_TRUE(centre.r >= 100 && centre.r <= 160 && centre.g == centre.r && centre.b == centre.r)
          << "pass " << pass << ": " << centre;
      EXPECT_EQ(At(px, 3, 3), (TRgb{0, 0, 0})) << "pass " << pass << ": the picture around the cube is clear";
    }
    const TRect drawn = running->GetModelPicture()->GetDrawRect();
    EXPECT_EQ(drawn.width, kModelPictureSize);
    EXPECT_EQ(drawn.height, kModelPictureSize);
    // The picture's hit test answers where the cube is drawn on the window.
    EXPECT_FALSE(running->GetModelAnimation()->IsTransparentAt(100, 100, drawn));
    EXPECT_TRUE(running->GetModelAnimation()->IsTransparentAt(3, 3, drawn));

    TKestrune* database = control->GetKestrune();
    control.reset();
    delete database;
  }
  EXPECT_TRUE(GetModelCache().empty());
}
