// The old-version fixtures under tests/data/upgrade: how they are made, and what the upgrade makes
// of them. Run with KES_WRITE_UPGRADE_FIXTURES=<folder> to write them again into that folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "baselib/Log.h"
#include "kstables/GameSchema.h"
#include "tests/support/TestUtil.h"
#include "tests/upgrade/UpgradeTestSupport.h"

namespace {

TSprite Picture(const char* path, int x, int y) {
  TSprite sprite;
  sprite.GetPath() = TUtf8String(path);
  sprite.SetPosition(TPoint{x, y}, -1.0f);
  return sprite;
}

// A small game of data version 99 with values in fields that later versions retired or moved.
void FillVersion99(TOldVersionGame& db) {
  TKesObjRef game = db.GetGameObject();
  // The stamp of a saved project's game object, which the binary form does not hold (a binary
  // read sets it): the XML and the binary fixture then read the same.
  game.SetLastModified(0);
  game.SetString(G::GameAbout, L"An old game<br>of version 99", TWriteMode::kSilent);
  game.SetPoint(G::GameWindowResolution, TPoint{800, 600}, TWriteMode::kSilent);
  TKesObjRef hero = db.Create(eCharacters, game, G::GameCharacterLinks);
  hero.SetName(TUtf8String("Hero"));
  game.AddLink(G::GameFirstCharacter, hero, TLinkNotify::kQuiet);
  TKesObjRef name = db.Create(eTexts, hero, G::CharacterName);
  TKesObjRef english = db.Create(eLanguages, game, G::GameLanguages);
  TKesObjRef line = db.Create(eTextLanguages, name, G::TextAll);
  line.SetString(G::TextLanguageText, L"Hero<br>the brave \n", TWriteMode::kSilent);
  line.AddLink(G::TextLanguageLanguage, english, TLinkNotify::kQuiet);

  TKesObjRef outfit = db.Create(eOutfits, hero, G::CharacterOutfits);
  TKesObjRef walk = db.Create(eAnimations, outfit, G::OutfitWalkAnimations);
  walk.SetName(TUtf8String("walk right"));
  walk.SetInt(G::AnimationDirection, 0, TWriteMode::kSilent);
  walk.SetSpriteList(G::AnimationSprites, {Picture("hero/walk1.png", 0, 0), Picture("hero/walk2.png", 0, 0)},
                     TWriteMode::kSilent);
  walk.SetSprite(G::AnimationStandingSprite, Picture("hero/stand.png", 0, 0), TWriteMode::kSilent);
  walk.SetInt(G::AnimationPause, 10, TWriteMode::kSilent);

  TKesObjRef inventory = db.Create(eInterfaces, hero, G::CharacterInterfaces);
  inventory.SetName(TUtf8String("Inventory"));
  TKesObjRef look = db.Create(eButtons, inventory, G::InterfaceButtons);
  look.SetName(TUtf8String("Look"));
  look.SetInt(G::ButtonType, 3, TWriteMode::kSilent);
  look.SetInt(G::ButtonAction, 2, TWriteMode::kSilent);

  TKesObjRef font = db.Create(eFonts, game, G::GameFontLinks);
  font.SetString(G::FontAlphabet, L"ABCabc", TWriteMode::kSilent);
  font.SetRectList(G::FontLetters, {{0, 0, 9, 12}, {9, 0, 8, 12}, {17, 0, 8, 12}, {25, 0, 6, 12}}, TWriteMode::kSilent);

  TKesObjRef scene = db.Create(eScenes, game, G::GameSceneLinks);
  scene.SetName(TUtf8String("Harbour"));
  TKesObjRef ways = db.Create(eWaySystems, scene, G::SceneWaySystems);
  scene.AddLink(G::SceneCurrentWaySystem, ways, TLinkNotify::kQuiet);
  db.Create(ePoints, ways, G::WaySystemPoints).SetPoint(G::PointPosition, TPoint{120, 400}, TWriteMode::kSilent);
  TKesObjRef barrel = db.Create(eObjects, scene, G::SceneObjects);
  barrel.SetName(TUtf8String("Barrel"));
  barrel.SetPoint(G::ObjectPosition, TPoint{-1, -1}, TWriteMode::kSilent);

  TKesObjRef action = db.Create(eActions, game, G::GameActions);
  action.SetName(TUtf8String("Start"));
  auto part = [&](int command, int i) {
    TKesObjRef p = db.Create(eActionParts, action, G::ActionActionParts);
    p.SetInt(G::ActionPartCommand, command, TWriteMode::kSilent);
    p.SetInt(G::ActionPartInt, i, TWriteMode::kSilent);
    return p;
  };
  part(30, 120000);
  part(11, 4).SetInt(G::ActionPartAltInt, 9, TWriteMode::kSilent);
  TKesObjRef swap = part(50, 0);
  swap.AddLink(G::ActionPartLink, hero, TLinkNotify::kQuiet);
  swap.AddLink(G::ActionPartAltLink, barrel, TLinkNotify::kQuiet);
}

void FillVersion98(TOldVersionGame& db) {
  TKesObjRef hero = db.Create(eCharacters, db.GetGameObject(), G::GameCharacterLinks);
  hero.SetName(TUtf8String("Too old"));
}

struct TFixture {
  const char* name;
  int version;
  void (*fill)(TOldVersionGame&);
  TOldForm form;
};

const TFixture kFixtures[] = {
    {"v99.ked", 99, FillVersion99, TOldForm::kXml},
    {"v99.keb", 99, FillVersion99, TOldForm::kBinary},
    {"v98.ked", 98, FillVersion98, TOldForm::kXml},
};

// The fixtures on disk hold what the code above makes: both read into a database give the same
// project (compared as the text the database writes, so a change of the writer's layout alone
// does not make the fixtures stale). With KES_WRITE_UPGRADE_FIXTURES=<folder> the made files are
// also written into that folder, which is how the fixtures are made again.
TEST(UpgradeFixtures, TheStoredFixturesAreWhatTheGeneratorMakes) {
  TTempDir dir;
  const char* writeFolder = std::getenv("KES_WRITE_UPGRADE_FIXTURES");
  for (const TFixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    const std::vector<uint8_t> made = MakeOldVersionFile(f.version, f.fill, f.form);
    ASSERT_FALSE(made.empty());
    if (writeFolder && *writeFolder)
      ASSERT_TRUE(WriteAllBytes((std::filesystem::path(writeFolder) / f.name).string(), made));
    const std::vector<uint8_t> stored = ReadAllBytes(TestDataPath(std::string("upgrade/") + f.name));
    ASSERT_FALSE(stored.empty());
    auto read = [&](const std::vector<uint8_t>& bytes) {
      const std::filesystem::path file = dir.Path() / f.name;
      WriteAllBytes(file.string(), bytes);
      TKestruneGame db;
      int32_t version = -1;
      EXPECT_TRUE(db.Load(file, std::wstring(), kLoadProject, kLoadFull, &version, nullptr, nullptr));
      EXPECT_EQ(version, f.version);
      std::wstring text = db.SaveToString();
      db.RegisterTables(kGameDataVersion);
      db.FreeOldVersionValues();
      return text;
    };
    const std::wstring expected = read(made);
    EXPECT_FALSE(expected.empty());
    EXPECT_TRUE(read(stored) == expected);
  }
}

class UpgradeFixturesLoad : public testing::TestWithParam<const char*> {};

TEST_P(UpgradeFixturesLoad, Version99UpgradesTo178) {
  TTempDir dir;
  const std::vector<uint8_t> bytes = ReadAllBytes(TestDataPath(std::string("upgrade/") + GetParam()));
  ASSERT_FALSE(bytes.empty());
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), bytes, GetParam()));
  const TKesObjRef game = db.GetGameObject();
  EXPECT_EQ(game.GetString(G::GameAbout), L"An old game<br/>of version 99");
  EXPECT_EQ(game.GetInt(G::GameHorizontalScrollDistance), 133);
  EXPECT_EQ(game.GetInt(G::GameVerticalScrollDistance), 37);
  TTextVector entries;
  Objects(db, eTexts)[0].GetTextListCopy(G::TextTextLanguages, entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text.GetString(), L"Hero<br/>the brave");
  EXPECT_EQ(db.GetObjectCount(eTextLanguages), 0);
  EXPECT_EQ(Objects(db, eFonts)[0].GetInt(G::FontSpaceWidth), 6);
  EXPECT_EQ(Objects(db, eObjects)[0].GetPoint(G::ObjectPosition), (TPoint{120, 400}));
  const TKesObjRef button = Objects(db, eButtons)[0];
  EXPECT_EQ(button.GetInt(G::ButtonType), 2);
  EXPECT_EQ(button.GetInt(G::ButtonCommandType), 3);
  // The hero's interface now belongs to the game, with a class.
  const auto interfaces = Links(Objects(db, eCharacters)[0], G::CharacterInterfaces);
  ASSERT_EQ(interfaces.size(), 1u);
  EXPECT_EQ(interfaces[0].GetParent(), game);
  EXPECT_EQ(interfaces[0].GetLink(G::InterfaceInterfaceClass).GetString(G::InterfaceClassName), L"MainInterface");
  // A standing animation from the walk, the walk's minimum pause.
  const TKesObjRef outfit = Objects(db, eOutfits)[0];
  const auto standing = Links(outfit, G::OutfitStandingAnimations);
  ASSERT_EQ(standing.size(), 1u);
  EXPECT_EQ(Name(standing[0]), "walk right");
  EXPECT_EQ(Links(outfit, G::OutfitWalkAnimations)[0].GetInt(G::AnimationPause), 15);
  const auto parts = Links(Objects(db, eActions)[0], G::ActionActionParts, false);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].GetInt(G::ActionPartInt), 2);  // two minutes
  EXPECT_EQ(parts[0].GetInt(G::ActionPartAltInt), 2);
  EXPECT_EQ(parts[1].GetInt(G::ActionPartCommand), 59);
  EXPECT_EQ(Name(parts[2].GetLink(G::ActionPartLink)), "Barrel");
  EXPECT_EQ(Name(parts[2].GetLink(G::ActionPartAltLink)), "Hero");
}

INSTANTIATE_TEST_SUITE_P(Forms, UpgradeFixturesLoad, testing::Values("v99.ked", "v99.keb"));

TEST(UpgradeFixtures, Version98IsRefused) {
  TTempDir dir;
  TKestruneGame db;
  TLogCapture log;
  const std::vector<uint8_t> bytes = ReadAllBytes(TestDataPath("upgrade/v98.ked"));
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(LoadAsPlayer(db, dir.Path(), bytes));
  EXPECT_TRUE(log.Contains(kLogError, "only games in Version >= 99 are supported"));
}

}  // namespace
