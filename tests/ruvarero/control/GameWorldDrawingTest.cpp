// The game control's drawing service as the world's way to the renderer: the scene-matrix switch
// and the renderer calls reach the program's renderer, the world's scope puts the switch back, and
// without a renderer nothing is drawn or answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphicslib/ParticleSystem.h"
#include "ruvarero/control/GameWorldServices.h"
#include "tests/support/WorldHarness.h"

namespace {

// A recording renderer that also records the frame begins, particle systems and screen releases.
class TCallRenderer : public TRecordingRenderer {
 public:
  // std::to_string has no bool overload, so clear is promoted to int and recorded as "1" or "0"; a
  // BeginFrame through the drawing is therefore expected to show up as "begin 1 0".
  void BeginScene(bool clear, int target) override {
    calls.push_back("begin " + std::to_string(clear) + " " + std::to_string(target));
  }
  // Records the switch as it stands at the moment of the draw, so a test can tell whether a
  // TSceneMatrixOff scope was in force around it.
  bool DrawParticleSystem(TParticleSystem&) override {
    // With the scene-matrix switch at the draw.
    calls.push_back(std::string("particles") + (IsSceneMatrixOn() ? " on" : " off"));
    return true;
  }
  void ReleaseScreenPicture(bool unlock) override { calls.push_back("release screen " + std::to_string(unlock)); }
  // Compared as a whole vector, so any extra, missing or reordered call fails the check.
  // SetSceneMatrixOn and FillRect are not overridden here and never appear in it.
  std::vector<std::string> calls;
};

TEST(GameWorldDrawingTest, TheSceneMatrixSwitchIsTheRenderersAndTheScopePutsItBack) {
  TCallRenderer renderer;
  // The drawing is handed no renderer, yet its calls land on the one declared just above, so that
  // renderer has to exist before any drawing call.
  TGameWorldDrawing drawing;
  drawing.SetSceneMatrixOn(true);
  EXPECT_TRUE(renderer.IsSceneMatrixOn()) << "the switch is set on the renderer";
  EXPECT_TRUE(drawing.IsSceneMatrixOn());
  {
    // With true, the scope switches the matrix off for its lifetime and restores the earlier state
    // when it is destroyed.
    const TWorldDrawing::TSceneMatrixOff off(&drawing, true);
    EXPECT_FALSE(renderer.IsSceneMatrixOn()) << "off inside the scope";
    TParticleSystem particles;
    drawing.DrawParticleSystem(particles);
  }
  EXPECT_TRUE(renderer.IsSceneMatrixOn()) << "back on after the scope";
  {
    // With false, the switch is not touched at the start, but the state seen at construction is
    // still restored at the end. That is why turning it off inside the scope is undone by the
    // check below.
    const TWorldDrawing::TSceneMatrixOff kept(&drawing, false);
    EXPECT_TRUE(renderer.IsSceneMatrixOn()) << "a scope that does not turn it off leaves it";
    drawing.SetSceneMatrixOn(false);
  }
  EXPECT_TRUE(renderer.IsSceneMatrixOn()) << "a change inside the scope is undone at its end";
  EXPECT_EQ(renderer.calls, std::vector<std::string>{"particles off"});

  // Starting from off, the restore at the scope's end returns to off rather than forcing the
  // switch on.
  renderer.SetSceneMatrixOn(false);
  {
    const TWorldDrawing::TSceneMatrixOff off(&drawing, true);
    EXPECT_FALSE(renderer.IsSceneMatrixOn());
  }
  EXPECT_FALSE(renderer.IsSceneMatrixOn()) << "an off switch stays off";
}

TEST(GameWorldDrawingTest, TheRendererCallsReachTheRenderer) {
  TCallRenderer renderer;
  TGameWorldDrawing drawing;
  // Without any switch set, the renderer's default is off, which is why the particles below record
  // "off".
  EXPECT_TRUE(drawing.BeginFrame());
  TParticleSystem particles;
  drawing.DrawParticleSystem(particles);
  // TRect is x, y, width, height, so the recorded fill has x 1 and height 4. It goes to the base
  // renderer's fills, not to calls.
  drawing.FillRect(TRect{1, 2, 3, 4}, 0x00FF00u, 0.5f);
  drawing.ReleaseScreenPicture();
  EXPECT_EQ(renderer.calls, (std::vector<std::string>{"begin 1 0", "particles off", "release screen 0"}));
  ASSERT_EQ(renderer.fills.size(), 1u);
  EXPECT_EQ(renderer.fills[0].x, 1);
  EXPECT_EQ(renderer.fills[0].height, 4);
  // The drawing hands out the address of the renderer's own screen picture, not one of its own.
  EXPECT_EQ(drawing.GetScreenPicture(), &renderer.GetScreenPicture());
  EXPECT_EQ(drawing.GetTextureMemoryBlock(), renderer.GetTextureMemoryBlock());
  EXPECT_EQ(drawing.GetLightMapBlock(), renderer.GetLightMapBlock());

  // Two snapshots held by the cache alone (their creators' uses given back).
  for (const wchar_t* key : {L"slot 3", L"slot 4"}) {
    auto* sprite = new TTextureSprite;
    renderer.AddCachedSprite(key, sprite);
    sprite->Release();
  }
  // Removal works by key and touches only that entry, taking the count from 2 to 1.
  drawing.RemoveCachedSprite(L"slot 3");
  EXPECT_EQ(renderer.FindCachedSprite(L"slot 3"), nullptr) << "the cache let go of the removed sprite";
  EXPECT_NE(renderer.FindCachedSprite(L"slot 4"), nullptr);
  EXPECT_EQ(renderer.GetCachedSpriteCount(), 1);
}

TEST(GameWorldDrawingTest, WithoutARendererNothingIsDrawnOrAnswered) {
  // Everything below relies on no renderer existing, so the test stops here if one is present.
  ASSERT_EQ(GetGraphicsInterface(), nullptr);
  TGameWorldDrawing drawing;
  drawing.SetSceneMatrixOn(true);
  EXPECT_FALSE(drawing.IsSceneMatrixOn());
  EXPECT_FALSE(drawing.BeginFrame());
  EXPECT_EQ(drawing.GetScreenPicture(), nullptr);
  EXPECT_EQ(drawing.GetTextureMemoryBlock(), nullptr);
  EXPECT_EQ(drawing.GetLightMapBlock(), nullptr);
  TParticleSystem particles;
  // These calls have nothing to return; the check is only that they run without a renderer.
  drawing.DrawParticleSystem(particles);
  drawing.ReleaseScreenPicture();
  drawing.RemoveCachedSprite(L"slot 3");
  // The scope, too, must cope with no renderer, both here and in its destructor when the test
  // ends.
  const TWorldDrawing::TSceneMatrixOff off(&drawing, true);
  EXPECT_FALSE(drawing.IsSceneMatrixOn());
}

}  // namespace
