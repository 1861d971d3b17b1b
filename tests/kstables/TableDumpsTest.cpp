// The developer console's listings of scenes, conditions, characters and values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kstables/KestruneGame.h"
#include "kstables/TableDumps.h"

namespace {

// Each test gets a fresh game, so every table starts empty and ids start again from zero; root is
// declared after game and is only valid because members are built in declaration order.
class TableDumpsTest : public ::testing::Test {
 protected:
  TKestruneGame game;
  TKesObjRef root = game.GetGameObject();

  // Sets the name and hands the same reference back, so a test can create and name an object in
  // one expression.
  TKesObjRef Named(TKesObjRef object, const char* name) {
    object.SetName(TUtf8String(name));
    return object;
  }
  using TDump = void (*)(std::vector<std::wstring>&, const TKestrune&);
  // Seeds the output with a sentinel line, runs the dump, then converts only the lines after the
  // sentinel to UTF-8; the check on the first line proves the dump appends to what the caller
  // already holds.
  std::vector<std::string> Lines(TDump dump) {
    std::vector<std::wstring> output{L"earlier line"};
    dump(output, game);
    std::vector<std::string> lines;
    for (size_t i = 1; i < output.size(); ++i) lines.push_back(ToUtf8(output[i]));
    EXPECT_EQ(output.front(), L"earlier line");  // appended, never replaced
    return lines;
  }
};

// With nothing created, each dump writes exactly one line saying its table is empty, with no
// heading.
TEST_F(TableDumpsTest, EmptyTablesSaySo) {
  EXPECT_EQ(Lines(DumpScenes), std::vector<std::string>{"This Game Has No Scenes"});
  EXPECT_EQ(Lines(DumpConditions), std::vector<std::string>{"This Game Has No Conditions"});
  EXPECT_EQ(Lines(DumpCharacters), std::vector<std::string>{"This Game Has No Characters"});
  EXPECT_EQ(Lines(DumpValues), std::vector<std::string>{"This Game Has No Values"});
}

// Scenes are listed by name rather than creation order, so Menu comes before both Piers; the two
// scenes named Pier keep their creation order. Each scene gives a heading line, a music line and a
// blank line. Fields left unset show volume 100 and balance 0, and an empty music path leaves
// nothing after the colon.
TEST_F(TableDumpsTest, ScenesInNameOrderWithThreeLinesEach) {
  TKesObjRef pier = Named(game.CreateObject(eScenes, root, TGameXML::GameSceneLinks), "Pier");
  TKesObjRef menu = Named(game.CreateObject(eScenes, root, TGameXML::GameSceneLinks), "Menu");
  TKesObjRef second = Named(game.CreateObject(eScenes, root, TGameXML::GameSceneLinks), "Pier");
  pier.SetPath(TGameXML::SceneBackgroundMusic, std::filesystem::path("music/pier.ogg"), TWriteMode::kSilent);
  pier.SetInt(TGameXML::SceneMusicVolume, 80, TWriteMode::kSilent);
  pier.SetInt(TGameXML::SceneMusicBalance, -20, TWriteMode::kSilent);
  pier.SetInt(TGameXML::SceneBrightness, 75, TWriteMode::kSilent);
  menu.SetBool(TGameXML::SceneIsMenu, true, TWriteMode::kSilent);
  menu.SetInt(TGameXML::SceneBrightness, 100, TWriteMode::kSilent);
  second.SetInt(TGameXML::SceneBrightness, 0, TWriteMode::kSilent);
  // Ids are read back from the objects, so the expected lines do not depend on how scene ids are
  // numbered.
  const std::string menuId = std::to_string(menu.GetId().GetIndex());
  const std::string pierId = std::to_string(pier.GetId().GetIndex());
  const std::string secondId = std::to_string(second.GetId().GetIndex());
  EXPECT_EQ(Lines(DumpScenes), (std::vector<std::string>{
                                   "All Scenes:",
                                   "Scene: \"Menu\" (Id: " + menuId + "), Menu, Brightness: 100%",
                                   "Background Music: , Volume: 100, Balance: 0",
                                   "",
                                   "Scene: \"Pier\" (Id: " + pierId + "), Playable Scene, Brightness: 75%",
                                   "Background Music: music/pier.ogg, Volume: 80, Balance: -20",
                                   "",
                                   "Scene: \"Pier\" (Id: " + secondId + "), Playable Scene, Brightness: 0%",
                                   "Background Music: , Volume: 100, Balance: 0",
                                   "",
                               }));
}

// Conditions are made with no parent and no link field. Both gets id 1 and Door open gets id 0,
// yet Both is listed first because the order is by name.
TEST_F(TableDumpsTest, ConditionsShowTheirStoredValue) {
  TKesObjRef open = Named(game.CreateObject(eConditions, TKesObjRef(), -1), "Door open");
  open.SetBool(TGameXML::ConditionValue, true, TWriteMode::kSilent);
  TKesObjRef both = Named(game.CreateObject(eConditions, TKesObjRef(), -1), "Both");
  both.SetBool(TGameXML::ConditionIsVariable, false, TWriteMode::kSilent);
  both.AddLink(TGameXML::ConditionCondition1, open, TLinkNotify::kQuiet);  // evaluates true, stored false
  EXPECT_EQ(Lines(DumpConditions),
            (std::vector<std::string>{"All Conditions:", "Condition: \"Both\" (Id: 1), Value: False",
                                      "Condition: \"Door open\" (Id: 0), Value: True"}));
}

// Ghost has no scene link, so its scene shows an empty name and id -1; the Pier scene here gets id
// 0 because it is the only scene created.
TEST_F(TableDumpsTest, CharactersWithAndWithoutScene) {
  TKesObjRef pier = Named(game.CreateObject(eScenes, root, TGameXML::GameSceneLinks), "Pier");
  TKesObjRef hero = Named(game.CreateObject(eCharacters, root, TGameXML::GameCharacterLinks), "Hero");
  TKesObjRef ghost = Named(game.CreateObject(eCharacters, root, TGameXML::GameCharacterLinks), "Ghost");
  hero.AddLink(TGameXML::CharacterScene, pier, TLinkNotify::kQuiet);
  hero.SetBool(TGameXML::CharacterActive, true, TWriteMode::kSilent);
  hero.SetInt(TGameXML::CharacterVisibility, 100, TWriteMode::kSilent);
  ghost.SetBool(TGameXML::CharacterActive, false, TWriteMode::kSilent);
  ghost.SetInt(TGameXML::CharacterVisibility, 35, TWriteMode::kSilent);
  EXPECT_EQ(Lines(DumpCharacters),
            (std::vector<std::string>{"All Characters:",
                                      "Character: \"Ghost\" (Id: 1), Current Scene: \"\" (Id: -1)",
                                      "Active: False, Visibility: 35%", "",
                                      "Character: \"Hero\" (Id: 0), Current Scene: \"Pier\" (Id: 0)",
                                      "Active: True, Visibility: 100%", ""}));
}

// Ids follow creation order (Zähler 0, Coins 1, Äpfel 2), but the listing sorts by name, putting
// Äpfel after Zähler. The names must come back unchanged through the wide-string output and
// ToUtf8.
TEST_F(TableDumpsTest, ValuesAndNamesOutsideAscii) {
  for (const auto& [name, number] : std::vector<std::pair<const char*, int>>{{"Zähler", 3}, {"Coins", -7}, {"Äpfel", 0}}) {
    TKesObjRef value = Named(game.CreateObject(eValues, TKesObjRef(), -1), name);
    value.SetInt(TGameXML::ValueInt, number, TWriteMode::kSilent);
  }
  EXPECT_EQ(Lines(DumpValues),
            (std::vector<std::string>{"All Values:", "Value: \"Coins\" (Id: 1), Value: -7",
                                      "Value: \"Zähler\" (Id: 0), Value: 3", "Value: \"Äpfel\" (Id: 2), Value: 0"}));
}

}  // namespace
