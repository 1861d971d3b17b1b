// The demo game's character: Wren stands on the harbour's quay at her start place and walks
// where the player clicks, around the crate stack, with her walk and standing animations of
// four directions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/world/Character.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WorldHarness.h"

namespace {

TEST(DemoCharacterTest, WrenWalksRoundTheCranesFootAndStands) {
  TKestruneGame demo;  // outlives the harness, which ends the running animations
  TWorldHarness world;
  const std::filesystem::path project =
      std::filesystem::absolute(std::filesystem::path(TestDataPath("")) / ".." / ".." / "games" / "demo" / "demo.ked");
  ASSERT_TRUE(demo.LoadGame(project, std::wstring(), kLoadFull, false, nullptr, nullptr)) << project;
  TKesObjRef harbour, wren;
  ASSERT_TRUE(demo.FindObjectByName(L"Harbour", eScenes, harbour));
  ASSERT_TRUE(demo.FindObjectByName(L"Wren", eCharacters, wren));
  world.control.currentScene = harbour;
  world.control.currentCharacterData = wren;
  wren.SetFloat(TGameXML::CharacterSize, 100.0f, TWriteMode::kSilent);
  wren.SetBool(TGameXML::CharacterScale, false, TWriteMode::kSilent);

  const TKesObjRef start = wren.GetLink(TGameXML::CharacterStartObject);
  ASSERT_FALSE(start.IsInvalid());
  {
    THCharacter character(wren, harbour);
    world.control.characters.push_back(&character);
    character.PlaceOnScene(harbour, GetObjectStandPoint(start), start.GetInt(TGameXML::ObjectDirection));
    character.LoadSettings();
    ASSERT_EQ(character.GetWalkDirections(), (std::vector<int>{0, 90, 180, 270}));
    EXPECT_EQ(character.GetCurrentAnimationObject().GetName().View(), "Wren stand 270");
    EXPECT_EQ(character.GetWalkAnimations()[0].GetListCount(TGameXML::AnimationSprites), 4);

    // A click beyond the crane's foot: the straight line along the quay is blocked, the walk goes
    // over a way point.
    wren.SetPoint(TGameXML::CharacterDestination, {1000, 600}, TWriteMode::kNotifyOnChange);
    ASSERT_EQ(character.GetState(), kCharacterWalking);
    EXPECT_EQ(wren.GetPoint(TGameXML::CharacterDestination), (TPoint{1000, 600}));
    std::vector<std::string> walks{std::string(character.GetCurrentAnimationObject().GetName().View())};
    for (int i = 0; i < 1000 && character.GetState() == kCharacterWalking; ++i) {
      world.clock.Advance(20);
      TGAnimation::UpdateRunningAnimations();
      character.UpdateWalk();
      if (character.GetState() != kCharacterWalking) break;
      const std::string name(character.GetCurrentAnimationObject().GetName().View());
      if (name != walks.back()) walks.push_back(name);
    }
    EXPECT_EQ(character.GetState(), kCharacterStanding);
    EXPECT_EQ(wren.GetPoint(TGameXML::CharacterPosition), (TPoint{1000, 600}));
    ASSERT_GE(walks.size(), 1u);
    for (const std::string& name : walks) EXPECT_EQ(name.rfind("Wren walk", 0), 0u) << name;
    EXPECT_EQ(character.GetCurrentAnimationObject().GetName().View(), "Wren stand 0");
  }
  TGAnimation::ClearRunningAnimations();
}

}  // namespace
