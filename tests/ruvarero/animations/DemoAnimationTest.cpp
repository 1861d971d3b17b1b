// The demo game's animated object: the gulls over the harbour play their four frames endlessly.
// The frames themselves are drawn at build time by games/demo/make_gull_frames.py.
#include <gtest/gtest.h>

#include <filesystem>

#include "baselib/Utf8String.h"
#include "graphicslib/PictureIO.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "ruvarero/animations/AnimationGame.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WorldHarness.h"

namespace {

TEST(DemoAnimationTest, TheGullsOverTheHarbourFlapEndlessly) {
  TKestruneGame demo;  // outlives the harness, which ends the running animations
  TWorldHarness world;
  const std::filesystem::path project =
      std::filesystem::absolute(std::filesystem::path(TestDataPath("")) / ".." / ".." / "games" / "demo" / "demo.ked");
  ASSERT_TRUE(demo.LoadGame(project, std::wstring(), kLoadFull, false, nullptr, nullptr)) << project;
  TKesObjRef harbour;
  ASSERT_TRUE(demo.FindObjectByName(L"Harbour", eScenes, harbour));
  TKesObjRef gulls = TGAnimation::FindObjectAnimation(harbour, "Gulls", "Gulls flying");
  ASSERT_FALSE(gulls.IsInvalid());
  TKesObjRef object = gulls.GetParent();
  EXPECT_EQ(object.GetLink(TGameXML::ObjectAnimation), gulls) << "the object shows it";

  TGAnimation* flying = TGAnimation::StartAnimation(gulls, nullptr, false, 100.0f);
  ASSERT_NE(flying, nullptr);
  ASSERT_EQ(flying->GetFrames().size(), 4u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(std::string(flying->GetFrames()[static_cast<size_t>(i)]->GetPath().View()),
              "gulls/gull_" + std::to_string(i + 1) + ".png");
  std::vector<int> seen;
  for (int i = 0; i < 9; ++i) {
    seen.push_back(flying->GetSpriteIndex());
    world.Frame(140);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 0}));
  EXPECT_TRUE(TGAnimation::IsAnimationActive(gulls));
  TGAnimation::ClearRunningAnimations();
}

}  // namespace
