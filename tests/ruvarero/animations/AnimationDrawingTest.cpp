// Drawing running animations through a renderer that records its sprite draws: the frame at its
// place with the scene object's settings, textures given back after a one-pass frame, the
// console's viewer and memory lines, preloaded frames, models drawn through their seam, and skeletons
// placed with the scrolled view.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "baselib/StringConv.h"
#include "graphicslib/PaintControl.h"
#include "graphicslib/PictureIO.h"
#include "kscommon/AnimationModels.h"
#include "kstables/GameIds.h"
#include "ruvarero/animations/AnimationGame.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WorldHarness.h"

namespace {

// 29 by 21 pixels is the size of png_rgb24.png; the tests take widths and byte counts from it, at
// 4 bytes per pixel.
constexpr int kWidth = 29, kHeight = 21;  // the fixture picture

class AnimationDrawingTest : public ::testing::Test {
 protected:
  AnimationDrawingTest() {
    harbour = world.Scene("Harbour");
    crane = world.Object(harbour, "Crane");
  }
  // The running list is reached through static calls, so clearing it here stops one test's entries
  // from reaching the next.
  ~AnimationDrawingTest() override { TGAnimation::ClearRunningAnimations(); }

  // Creates a definition on Crane with the given frame and loop counts, then points every frame at
  // the same fixture picture with the same sprite position.
  TKesObjRef Anim(const char* name, int frames, int loops, TPoint spritePosition = {0, 0}) {
    TKesObjRef animation = world.Animation(crane, TGameXML::ObjectAnimations, name, frames, 100, loops);
    TSpriteVector sprites(static_cast<size_t>(frames));
    for (TSprite& sprite : sprites) {
      sprite.SetPath(TUtf8String(TestDataPath("pictures/png_rgb24.png").c_str()));
      sprite.SetPosition(spritePosition, -1.0f);
    }
    animation.SetSpriteList(TGameXML::AnimationSprites, sprites, TWriteMode::kSilent);
    return animation;
  }

  TWorldHarness world;
  // The renderer records each sprite draw and each filled rectangle, and the tests read those
  // records back.
  TRecordingRenderer renderer;
  TKesObjRef harbour, crane;
};

TEST_F(AnimationDrawingTest, AFrameIsDrawnAtItsPlaceWithTheSceneObjectsSettings) {
  // Each of these object settings is expected to show up, unchanged, in the recorded draw.
  crane.SetPoint(TGameXML::ObjectOffset, TPoint{5, 6}, TWriteMode::kSilent);
  crane.SetFloat(TGameXML::ObjectRotation, 30.0f, TWriteMode::kSilent);
  crane.SetPoint(TGameXML::ObjectRotationCenter, TPoint{3, 4}, TWriteMode::kSilent);
  crane.SetInt(TGameXML::ObjectShaderSet, 2, TWriteMode::kSilent);
  crane.SetFloat(TGameXML::ObjectScale, 1.5f, TWriteMode::kSilent);
  crane.SetInt(TGameXML::ObjectMatrixId, 0, TWriteMode::kSilent);
  // The last argument of 50.0f scales the frame to half size; the sprite's own offset of (10, 20)
  // is halved with it.
  TGAnimation* entry = TGAnimation::StartAnimation(Anim("Lift", 2, 0, TPoint{10, 20}), nullptr, false, 50.0f);
  ASSERT_NE(entry, nullptr);
  entry->SetPositionAndSize(TPoint{100, 200}, -1.0f);
  entry->Draw(0.5f, 0x112233u, -1);
  ASSERT_EQ(renderer.draws.size(), 1u);
  const TRecordingRenderer::SpriteDraw& draw = renderer.draws[0];
  // x = 100 + 10 * 0.5 + 5 = 110, and y = 200 + 20 * 0.5 + 6 = 216.
  EXPECT_FLOAT_EQ(draw.dest.x, 100.0f + 5 + 5) << "position + half the sprite offset + the object's offset";
  EXPECT_FLOAT_EQ(draw.dest.y, 200.0f + 10 + 6);
  // The half size comes from the start scale; the object's scale of 1.5 is passed separately as
  // draw.scale and does not enter dest.
  EXPECT_FLOAT_EQ(draw.dest.width, kWidth * 0.5f);
  EXPECT_FLOAT_EQ(draw.dest.height, kHeight * 0.5f);
  EXPECT_FLOAT_EQ(draw.alpha, 0.5f);
  EXPECT_EQ(draw.colour, 0x112233u);
  EXPECT_FLOAT_EQ(draw.rotation, 30.0f);
  EXPECT_EQ(draw.pivot[0], 3);
  EXPECT_EQ(draw.pivot[1], 4);
  // The object's shader set 2 becomes the pass index, and matrix id 0 gives a draw without the
  // world transform.
  EXPECT_EQ(draw.passIndex, 2);
  EXPECT_FLOAT_EQ(draw.scale, 1.5f);
  EXPECT_FALSE(draw.applyWorld);
  EXPECT_EQ(entry->GetCurrentPicture()->GetPosition(), (TPoint{10, 20})) << "the sprite's own position is kept";
}

TEST_F(AnimationDrawingTest, AOnePassAnimationGivesBackEachPassedFrame) {
  // Once has a single loop of three frames, while Endless (0 loops) repeats without end; both use
  // the same picture.
  TGAnimation* once = TGAnimation::StartAnimation(Anim("Once", 3, 1), nullptr, false, 100.0f);
  TGAnimation* endless = TGAnimation::StartAnimation(Anim("Endless", 3, 0), nullptr, false, 100.0f);
  once->EnsureFramesLoaded();
  endless->EnsureFramesLoaded();
  // 29 * 21 * 4 = 2436 bytes per frame.
  const int frameBytes = kWidth * kHeight * 4;
  // Six frames are loaded across the two entries, 14616 bytes in all.
  EXPECT_EQ(TGAnimation::GetTotalGraphicsMemory(), 6 * frameBytes);
  std::list<std::wstring> lines;
  // Without owners the memory line is the fourth detail line: 3 * 2436 = 7308, which is below
  // 10000 and so printed in bytes.
  TGAnimation::GetAnimationDetails(once, lines);
  EXPECT_EQ(ToUtf8(*std::next(lines.begin(), 3)),
            "Animation size in graphics memory: " + std::to_string(3 * frameBytes) + " bytes");

  // After 100 ms Once is on its second frame. A single-loop animation never comes back to frame 1,
  // so that texture is freed and the total falls by one frame.
  world.Frame(100);
  EXPECT_EQ(once->GetFrames()[0]->GetTextureSprite(), nullptr) << "frame 1 will not be shown again";
  EXPECT_NE(once->GetFrames()[1]->GetTextureSprite(), nullptr);
  EXPECT_NE(endless->GetFrames()[0]->GetTextureSprite(), nullptr) << "an endless animation keeps its frames";
  EXPECT_EQ(TGAnimation::GetTotalGraphicsMemory(), 5 * frameBytes);
  EXPECT_TRUE(once->IsDrawable());
  once->Draw(1.0f, 0xFFFFFFFFu, -1);
  EXPECT_EQ(renderer.draws.size(), 1u);

  endless->ReleaseFrames();  // a managed object frees its pictures
  // Releasing Endless frees all three of its frames, which leaves Once's remaining two.
  EXPECT_EQ(TGAnimation::GetTotalGraphicsMemory(), 2 * frameBytes);
  endless->Draw(1.0f, 0xFFFFFFFFu, -1);  // the frame loads again when drawn
  EXPECT_EQ(renderer.draws.size(), 2u);
}

TEST_F(AnimationDrawingTest, TheConsoleViewerDrawsTheFrameOnASquare) {
  TGAnimation::StartAnimation(Anim("Lift", 2, 0), nullptr, false, 100.0f);
  TGAnimation::PreloadAnimation(Anim("Later", 2, 0));
  TPoint position{40, 50};
  std::list<std::wstring> lines;
  TGAnimation::DrawAnimationDetails(0, position, 0x202020u, 0.7f, lines, false);
  // The viewer fills one square behind the frame before drawing it.
  ASSERT_EQ(renderer.fills.size(), 1u);
  const TRect& square = renderer.fills[0];
  // The square starts one pixel up and left of the position and measures 258 on each side: a 256
  // square plus a one-pixel border all round.
  EXPECT_EQ((std::vector<int>{square.x, square.y, square.width, square.height}), (std::vector<int>{39, 49, 258, 258}));
  ASSERT_EQ(renderer.draws.size(), 1u);
  EXPECT_FLOAT_EQ(renderer.draws[0].dest.x, 40.0f);
  EXPECT_FLOAT_EQ(renderer.draws[0].dest.y, 50.0f);
  // In the viewer the frame is drawn at its own width, not scaled.
  EXPECT_FLOAT_EQ(renderer.draws[0].dest.width, static_cast<float>(kWidth));
  EXPECT_EQ(position, (TPoint{40, 50 + 256}));

  // The preloaded entry has no current frame: only with the show-first-frame flag.
  TGAnimation::DrawAnimationDetails(1, position, 0x202020u, 0.7f, lines, false);
  // Without the flag no sprite is drawn for the preloaded entry, but the square is still filled,
  // which brings the fills to 2.
  EXPECT_EQ(renderer.draws.size(), 1u);
  TGAnimation::DrawAnimationDetails(1, position, 0x202020u, 0.7f, lines, true);
  EXPECT_EQ(renderer.draws.size(), 2u);
  // Each of the three viewer calls filled one square.
  EXPECT_EQ(renderer.fills.size(), 3u);
}

TEST_F(AnimationDrawingTest, PreloadedFramesAreDecodedAheadAndWithdrawnWhenUnloaded) {
  TKesObjRef animation = Anim("Gulls", 4, 0);
  TGAnimation::PreloadAnimation(animation);
  TGAnimation* entry = TGAnimation::FindRunningAnimation(animation);
  ASSERT_NE(entry, nullptr);
  // Right after preloading, every frame has left the idle state, so decoding has been handed to
  // the worker.
  for (const auto& frame : entry->GetFrames()) EXPECT_NE(frame->GetPreloadState(), ePreloadIdle);
  // Starting a preloaded definition returns the preloaded entry itself rather than a new one.
  EXPECT_EQ(TGAnimation::StartAnimation(animation, nullptr, false, 100.0f), entry);
  entry->Draw(1.0f, 0xFFFFFFFFu, -1);  // waits for the worker when it has not finished yet
  EXPECT_EQ(renderer.draws.size(), 1u);
  TGAnimation::UnloadAnimation(animation);
  // Unloading removes the entry from the running list.
  EXPECT_EQ(TGAnimation::GetRunningAnimationCount(), 0);

  // Unloading at once, while the worker may still hold the pictures.
  TKesObjRef quick = Anim("Quick", 8, 0);
  TGAnimation::PreloadAnimation(quick);
  TGAnimation::UnloadAnimation(quick);
  // Unloading straight after the preload leaves no picture request in the queue.
  EXPECT_EQ(renderer.GetPictureQueue().GetRequestCount(), 0u);
}

// The model's frame is the draw time divided by 100 ms. It records every time passed to Draw and
// every direction passed to Update, and its duration is 1000 ms.
class TDrawnModel : public TAnimationModel {
 public:
  void Draw(int timeMs, int speed, int& frame) override {
    times.push_back(timeMs);
    frame = timeMs / 100;
  }
  int GetCurrentFrame() const override { return 0; }
  int GetPreviousFrame() const override { return 0; }
  int GetDurationMs(int) const override { return 1000; }
  int GetDuration() const override { return 10; }
  TPictureIO* GetModelData() override { return &picture; }
  TPoint GetScreenPosition() const override { return TPoint{0, 0}; }
  float GetTicksPerSecond(int speed) const override { return 10.0f; }
  bool IsCurrentAnimation() const override { return false; }
  void Activate() override {}
  void Update(int direction) override { directions.push_back(direction); }
  TPictureIO picture;
  std::vector<int> times;
  std::vector<int> directions;
};

// Reports a model cache with every model cached, counts reads of model data, and hands out its one
// TDrawnModel for any path.
class TOneModel : public TAnimationModelServices {
 public:
  bool HasModelCache() override { return true; }
  bool HasCachedModel(const std::filesystem::path&) override { return true; }
  bool LoadCachedModel(const std::filesystem::path&, const TKesObjRef&, const TStringVector&) override {
    return true;
  }
  void ReadCachedModel(const std::filesystem::path&) override { ++reads; }
  TAnimationModel* CreateModelAnimation(const std::filesystem::path&, int) override { return &model; }
  void ReleaseModelAnimation(TAnimationModel*) override {}
  bool HasSkeletonCache() override { return false; }
  TAnimationSkeleton* AcquireSpineSkeleton(const std::filesystem::path&) override { return nullptr; }
  void ReleaseSpineSkeleton(TAnimationSkeleton*) override {}
  TDrawnModel model;
  int reads = 0;
};

TEST_F(AnimationDrawingTest, AModelIsDrawnAtTheFrameTimerBackwardsWhenReplayedInReverse) {
  TOneModel models;
  // The services are set globally, so the test clears them at the end before the local object
  // goes.
  SetAnimationModelServices(&models);
  TKesObjRef character = world.Character("Odo");
  TKesObjRef outfit = world.database.CreateObject(eOutfits, character, TGameXML::CharacterOutfits);
  outfit.SetPath(TGameXML::OutfitModel, "odo.glb", TWriteMode::kSilent);
  TKesObjRef sleep = world.Animation(outfit, TGameXML::OutfitStandingAnimations, "Sleep", 1, 100, 0);
  // AnimationReplay set to 1 is the reverse replay that this test's name refers to.
  sleep.SetInt(TGameXML::AnimationReplay, 1, TWriteMode::kSilent);
  TGAnimation* entry = TGAnimation::StartAnimation(sleep, nullptr, false, 100.0f);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->HasModel());
  // Starting the entry reads the model data once.
  EXPECT_EQ(models.reads, 1) << "the model's data are read when the running animation is made";
  world.Frame(300);
  entry->Draw(1.0f, 0xFFFFFFFFu, 270);
  // After 300 ms the model is drawn at 1000 - 300 = 700 ms, counted back from its 1000 ms
  // duration; 700 / 100 gives frame 7.
  EXPECT_EQ(models.model.times, (std::vector<int>{700}));
  // Draw's third argument reaches the model's Update as its direction.
  EXPECT_EQ(models.model.directions, (std::vector<int>{270}));
  EXPECT_EQ(entry->GetModelFrame(), 7);
  // For a model, the current picture is the model's own picture data.
  EXPECT_EQ(entry->GetCurrentPicture(), &models.model.picture);
  TGAnimation::ClearRunningAnimations();
  SetAnimationModelServices(nullptr);
}

// Records the position that was last set each time it is drawn, so the test can see where the
// skeleton was placed.
class TPlacedSkeleton : public TAnimationSkeleton {
 public:
  int SetAnimation(int, bool) override { return 0; }
  void SetAnimationTime(int, float) override {}
  float GetAnimationTime(int) const override { return 0.0f; }
  void Draw(int) override { drawnAt.push_back(position); }
  bool HasCurrentSkeleton() const override { return true; }
  void SetPosition(float x, float y) override { position = {x, y}; }
  void GetRootScale(float& x, float& y) const override { x = y = 1.0f; }
  void SetRootScale(float, float) override {}
  std::pair<float, float> position{0.0f, 0.0f};
  std::vector<std::pair<float, float>> drawnAt;
};

// Offers only a skeleton cache and hands out its one TPlacedSkeleton for any path; it creates no
// models.
class TOneSkeleton : public TAnimationModelServices {
 public:
  bool HasModelCache() override { return false; }
  bool HasCachedModel(const std::filesystem::path&) override { return false; }
  bool LoadCachedModel(const std::filesystem::path&, const TKesObjRef&, const TStringVector&) override {
    return false;
  }
  void ReadCachedModel(const std::filesystem::path&) override {}
  TAnimationModel* CreateModelAnimation(const std::filesystem::path&, int) override { return nullptr; }
  void ReleaseModelAnimation(TAnimationModel*) override {}
  bool HasSkeletonCache() override { return true; }
  TAnimationSkeleton* AcquireSpineSkeleton(const std::filesystem::path&) override { return &skeleton; }
  void ReleaseSpineSkeleton(TAnimationSkeleton*) override {}
  TPlacedSkeleton skeleton;
};

// A scene object's skeleton moves with the scrolled view as its frame pictures would: by the view's
// place and the scroll position times the object's scroll factor.
TEST_F(AnimationDrawingTest, ASkeletonMovesWithTheViewByItsObjectsScrollFactor) {
  TOneSkeleton skeletons;
  SetAnimationModelServices(&skeletons);
  // A model path on the object makes the entry draw through a skeleton rather than through frame
  // pictures.
  crane.SetPath(TGameXML::ObjectModel, "lamp/lamp.json", TWriteMode::kSilent);
  TGAnimation* entry = TGAnimation::StartAnimation(Anim("Shine", 1, 0), nullptr, false, 100.0f);
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->HasSkeleton());
  entry->SetPositionAndSize(TPoint{1030, 190}, -1.0f);

  struct Case {
    int factorX, factorY;
    float x, y;
  };
  // With the view at (0, 40) scrolled to (600, 20): x = 1030 - 600 * factorX / 100 and y = 190 +
  // 40 - 20 * factorY / 100, so a factor of 50 gives 730 and 0 gives 1030.
  const Case cases[] = {
      {100, 100, 1030.0f + 0 - 600, 190.0f + 40 - 20},  // scrolls with the scene
      {50, 100, 1030.0f - 300, 190.0f + 40 - 20},       // parallax: half the scroll
      {0, 0, 1030.0f, 190.0f + 40},                     // fixed on the view
      {-20, 100, 1030.0f, 190.0f + 40 - 20},            // a negative factor counts as 0
  };
  TPaintControl view;
  view.SetPosition(TPoint{0, 40});
  view.SetScrollPosition(TPoint{600, 20});
  // Draw takes the view's place and scroll from the current paint control, so the view has to be
  // made current before the loop.
  view.MakeCurrent();
  for (const Case& c : cases) {
    crane.SetInt(TGameXML::ObjectScrollFactorX, c.factorX, TWriteMode::kSilent);
    crane.SetInt(TGameXML::ObjectScrollFactorY, c.factorY, TWriteMode::kSilent);
    // Draw positions are cleared for each case, so exactly one draw per case is counted.
    skeletons.skeleton.drawnAt.clear();
    entry->Draw(1.0f, 0xFFFFFFFFu, -1);
    ASSERT_EQ(skeletons.skeleton.drawnAt.size(), 1u) << c.factorX;
    EXPECT_FLOAT_EQ(skeletons.skeleton.drawnAt[0].first, c.x) << "factor " << c.factorX;
    EXPECT_FLOAT_EQ(skeletons.skeleton.drawnAt[0].second, c.y) << "factor " << c.factorY;
  }
  TGAnimation::ClearRunningAnimations();
  SetAnimationModelServices(nullptr);
}

}  // namespace
