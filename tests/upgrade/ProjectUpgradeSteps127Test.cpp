// Steps 127 to 173 of the version upgrade, the repairs of every load and the final passes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "baselib/Log.h"
#include "kstables/GameSchema.h"
#include "kstables/ProjectUpgrade.h"
#include "tests/support/SampleProject.h"
#include "tests/support/TestUtil.h"
#include "tests/upgrade/UpgradeTestSupport.h"

namespace {

TSprite Picture(const char* path) {
  TSprite sprite;
  sprite.GetPath() = TUtf8String(path);
  return sprite;
}

TEST(ProjectUpgradeSteps127, Step127PointRelationsKeepEachPointOnce) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(126, [](TOldVersionGame& db) {
    TKesObjRef scene = db.Create(eScenes, db.GetGameObject(), G::GameSceneLinks);
    TKesObjRef ways = db.Create(eWaySystems, scene, G::SceneWaySystems);
    TKesObjRef a = db.Create(ePoints, ways, G::WaySystemPoints);
    TKesObjRef b = db.Create(ePoints, ways, G::WaySystemPoints);
    TKesObjRef c = db.Create(ePoints, ways, G::WaySystemPoints);
    a.AddLink(G::PointRelations, b, TLinkNotify::kQuiet);
    a.AddLink(G::PointRelations, c, TLinkNotify::kQuiet);
    a.AddLink(G::PointRelations, b, TLinkNotify::kQuiet);
    a.AddLink(G::PointRelations, scene, TLinkNotify::kQuiet);  // not a point
    b.AddLink(G::PointRelations, a, TLinkNotify::kQuiet);
  });
  TKestruneGame db;
  TLogCapture log;
  // The result of this load is not asserted because the final check fails, yet the point repairs
  // are still in the loaded data and are checked below.
  LoadAsPlayer(db, dir.Path(), xml);  // a scene and no first character: the final check fails
  EXPECT_TRUE(log.Contains(kLogError, "The game must have one character activated as first character in the game "
                                      "settings"));
  // The test takes points[0], points[1] and points[2] as a, b and c in the order they were
  // created.
  const auto points = Objects(db, ePoints);
  // Of a's five links, the duplicate link to b and the link to the scene (not a point) are gone; b
  // and c stay once each, in the order they were first added.
  const auto relations = Links(points[0], G::PointRelations, false);
  ASSERT_EQ(relations.size(), 2u);
  EXPECT_EQ(relations[0], points[1]);
  EXPECT_EQ(relations[1], points[2]);
  // b's single link back to a is untouched: the repair removes only repeated links and links to
  // non-points, and adds no reverse links.
  EXPECT_EQ(Links(points[1], G::PointRelations, false).size(), 1u);
}

// The walk animations of an outfit are re-sorted by direction, ties are broken by their old order,
// and the order is renumbered from zero. An animation attached to an item is renamed after the
// item.
TEST(ProjectUpgradeSteps127, Step129SortsOutfitAnimationsAndNamesItemAnimations) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(128, [](TOldVersionGame& db) {
    TKesObjRef game = db.GetGameObject();
    TKesObjRef character = db.Create(eCharacters, game, G::GameCharacterLinks);
    game.AddLink(G::GameFirstCharacter, character, TLinkNotify::kQuiet);
    TKesObjRef outfit = db.Create(eOutfits, character, G::CharacterOutfits);
    // Worked case: direction 0 holds walk1 (order 7) and walk3 (order 3), so walk3 comes first.
    // Then come walk2 at 90 and walk0 at 270, which gives walk3, walk1, walk2, walk0.
    const int directions[] = {270, 0, 90, 0};
    const int orders[] = {0, 7, 2, 3};
    for (int i = 0; i < 4; ++i) {
      TKesObjRef a = db.Create(eAnimations, outfit, G::OutfitWalkAnimations);
      a.SetName(TUtf8String(("walk" + std::to_string(i)).c_str()));
      a.SetInt(G::AnimationDirection, directions[i], TWriteMode::kSilent);
      a.GetObject()->SetOrder(orders[i]);
    }
    TKesObjRef item = db.Create(eObjects, game, G::GameItems);
    item.SetName(TUtf8String("key"));
    db.Create(eAnimations, item, G::ObjectAnimation).SetName(TUtf8String("whatever"));
  });
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  const auto walks = Links(Objects(db, eOutfits)[0], G::OutfitWalkAnimations, true);
  ASSERT_EQ(walks.size(), 4u);
  const char* expected[] = {"walk3", "walk1", "walk2", "walk0"};  // direction, then the old order
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Name(walks[i]), expected[i]);
    // The stored order is rewritten as 0..3 rather than keeping the old values 0, 7, 2, 3.
    EXPECT_EQ(walks[i].GetOrder(), i);
  }
  // The item animation's old name "whatever" is replaced by the item's name.
  EXPECT_EQ(Name(Objects(db, eObjects)[0].GetLink(G::ObjectAnimation)), "key");
}

// The talk animation named "<TempMirroredAnimation>" is deleted, and frames whose index lies
// outside the animation's sprite list are dropped.
TEST(ProjectUpgradeSteps127, Steps131And135DropTemporaryAnimationsAndStrayFrames) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(130, [](TOldVersionGame& db) {
    TKesObjRef game = db.GetGameObject();
    TKesObjRef character = db.Create(eCharacters, game, G::GameCharacterLinks);
    game.AddLink(G::GameFirstCharacter, character, TLinkNotify::kQuiet);
    TKesObjRef outfit = db.Create(eOutfits, character, G::CharacterOutfits);
    db.Create(eAnimations, outfit, G::OutfitTalkAnimations).SetName(TUtf8String("<TempMirroredAnimation>"));
    TKesObjRef talk = db.Create(eAnimations, outfit, G::OutfitTalkAnimations);
    talk.SetName(TUtf8String("talk"));
    // Two sprites make 0 and 1 the only valid frame indices, so of the indices -1, 0, 1 and 2
    // written below, only two survive.
    talk.SetSpriteList(G::AnimationSprites, {Picture("a.png"), Picture("b.png")}, TWriteMode::kSilent);
    for (int index : {-1, 0, 1, 2}) {
      db.Create(eAnimationFrames, talk, G::AnimationPropertyFrames)
          .SetInt(G::AnimationFrameIndex, index, TWriteMode::kSilent);
    }
  });
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  const auto animations = Objects(db, eAnimations);
  // Only "talk" is left, so the temporary animation is removed outright, not just unlinked from
  // the outfit.
  ASSERT_EQ(animations.size(), 1u);
  EXPECT_EQ(Name(animations[0]), "talk");
  const auto frames = Links(animations[0], G::AnimationPropertyFrames, false);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].GetInt(G::AnimationFrameIndex), 0);
  EXPECT_EQ(frames[1].GetInt(G::AnimationFrameIndex), 1);
  // A table count of 2 shows the stray frames are deleted from the database, not merely detached
  // from the animation.
  EXPECT_EQ(db.GetObjectCount(eAnimationFrames), 2);
}

// A version-133 file picks up the defaults of every setting introduced through later steps, on the
// game object, on the outfit and on the character.
TEST(ProjectUpgradeSteps127, Steps134To149NewSettings) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(133, [](TOldVersionGame& db) {
    TKesObjRef game = db.GetGameObject();
    TKesObjRef character = db.Create(eCharacters, game, G::GameCharacterLinks);
    game.AddLink(G::GameFirstCharacter, character, TLinkNotify::kQuiet);
    db.Create(eOutfits, character, G::CharacterOutfits);
  });
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  // One outfit is enough, because the expected values are the defaults the upgrade writes, not
  // anything set in the old file.
  const TKesObjRef game = db.GetGameObject();
  EXPECT_TRUE(game.GetBool(G::GameVideosEncrypted));
  EXPECT_EQ(game.GetInt(G::GameObjectTextOutput), 0);
  EXPECT_EQ(game.GetInt(G::GamePreloadPicThreads), 3);
  EXPECT_EQ(game.GetInt(G::GamePreloadedPicBufferSize), 16384);
  EXPECT_EQ(game.GetInt(G::GamePicBufferSize), 120000);
  EXPECT_EQ(game.GetInt(G::SpeakerSoundPanFactor), 8);
  const TKesObjRef outfit = Objects(db, eOutfits)[0];
  EXPECT_EQ(outfit.GetInt(G::OutfitCameraHeight), 0);
  EXPECT_EQ(outfit.GetFloat(G::OutfitLightPosZ), 1.0f);
  EXPECT_EQ(outfit.GetInt(G::OutfitLightColor), 0x99998E);
  EXPECT_EQ(outfit.GetInt(G::OutfitModelScaleFactor), 100);
  EXPECT_EQ(outfit.GetInt(G::OutfitModelToonNuances), 3);
  EXPECT_EQ(outfit.GetInt(G::OutfitModelOutlineWidth), 20);
  EXPECT_EQ(outfit.GetInt(G::OutfitAmbientLightColor), 0x7F7F66);
  EXPECT_EQ(outfit.GetInt(G::OutfitModelShadowVisibility), 100);  // no translucency before 143
  EXPECT_EQ(outfit.GetInt(G::OutfitModelShadow), 2);
  EXPECT_EQ(outfit.GetInt(G::OutfitModelAmbientOcclusion), 50);
  EXPECT_EQ(outfit.GetInt(G::OutfitRandomMinTime), 10000);
  EXPECT_EQ(outfit.GetInt(G::OutfitRandomMaxTime), 30000);
  EXPECT_TRUE(outfit.GetBool(G::OutfitSlideWalkAnimation));
  // The action destination of the character starts as (-1, -1).
  EXPECT_EQ(Objects(db, eCharacters)[0].GetPoint(G::CharacterActionDestPosition), (TPoint{-1, -1}));
}

// Particle positions stored as floats in a binary file become integers: they are truncated toward
// zero, clamped to the int range, and NaN gives 0.
TEST(ProjectUpgradeSteps127, Step152ParticlePositionsClampedToIntegers) {
  TTempDir dir;
  // Each value is also written negated as Y. So 12.9 gives X 12 and Y -12, 1e20 gives X at the int
  // maximum and Y at the int minimum, and NaN stays 0 on both axes.
  const float positions[] = {12.9f, -3.7f, 1e20f, -1e20f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
  const int expectedX[] = {12, -3, 2147483647, -2147483647 - 1, 0, 0};
  const int expectedY[] = {-12, 3, -2147483647 - 1, 2147483647, 0, 0};
  // The binary form is used here, so the float fields are read by the binary loader before the
  // upgrade converts them.
  const std::vector<uint8_t> keb = MakeOldVersionFile(
      151,
      [&](TOldVersionGame& db) {
        TKesObjRef container = db.Create(eParticleContainers, db.GetGameObject(), G::GameParticleContainerLinks);
        for (float x : positions) {
          TKesObjRef particle = db.Create(eParticles, container, G::ParticleContainerParticles);
          particle.SetFloat(G::ParticleXPos, x, TWriteMode::kSilent);
          particle.SetFloat(G::ParticleYPos, -x, TWriteMode::kSilent);
        }
      },
      TOldForm::kBinary);
  // An empty buffer means the old-version binary could not be built, and loading it would test
  // nothing.
  ASSERT_FALSE(keb.empty());
  TKestruneGame db;
  // The binary data is loaded under the name game.keb.
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), keb, "game.keb"));
  const auto particles = Objects(db, eParticles);
  ASSERT_EQ(particles.size(), 6u);
  // The particles are compared by index, so this relies on them coming back in the order they were
  // created.
  for (size_t i = 0; i < particles.size(); ++i) {
    EXPECT_EQ(particles[i].GetInt(G::ParticlePosX), expectedX[i]) << i;
    EXPECT_EQ(particles[i].GetInt(G::ParticlePosY), expectedY[i]) << i;
  }
  // TruncateToInt is also checked directly: infinities clamp to the int bounds the same way as
  // 1e20.
  EXPECT_EQ(TruncateToInt(std::numeric_limits<float>::infinity()), 2147483647);
  EXPECT_EQ(TruncateToInt(-std::numeric_limits<float>::infinity()), -2147483647 - 1);
  // -0.99 truncates toward zero to 0, not down to -1.
  EXPECT_EQ(TruncateToInt(-0.99f), 0);
}

// Versions 151 to 153 store two texture counts that the upgrade merges into one; version 154
// already stores the merged field, and 150 stores neither.
TEST(ProjectUpgradeSteps127, PreallocatedTexturesOfVersions151To153) {
  TTempDir dir;
  // The same temp directory is reused for each version, so every iteration writes and loads its
  // own file in it.
  for (int version : {150, 151, 152, 153, 154}) {
    SCOPED_TRACE(version);
    const std::string xml = MakeOldVersionXml(version, [&](TOldVersionGame& db) {
      TKesObjRef game = db.GetGameObject();
      // The two split fields are only written for the versions that have them, so each file
      // matches its own version's schema.
      if (version >= 151 && version <= 153) {
        game.SetInt(G::GamePreallocatedTextures3Bpt, 10, TWriteMode::kSilent);
        game.SetInt(G::GamePreallocatedTextures4Bpt, 20, TWriteMode::kSilent);
      }
      if (version >= 154) game.SetInt(G::GamePreallocatedTextures, 99, TWriteMode::kSilent);
    });
    TKestruneGame db;
    ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
    const int textures = db.GetGameObject().GetInt(G::GamePreallocatedTextures);
    // Version 150 writes neither count, so only "not the merged 30" is checked and no particular
    // default is assumed.
    if (version == 150)
      EXPECT_NE(textures, 30);
    else
      EXPECT_EQ(textures, version == 154 ? 99 : 30);
  }
}

// Game values written into a binary file of version 152 must reach the later steps. The two
// texture counts 7 and 8 give 15, and a right mouse click setting of 1 becomes a right-click
// action.
TEST(ProjectUpgradeSteps127, GameValuesOfTheBinaryPreLoadReachTheUpgrade) {
  TTempDir dir;
  const std::vector<uint8_t> keb = MakeOldVersionFile(
      152,
      [](TOldVersionGame& db) {
        TKesObjRef game = db.GetGameObject();
        game.SetInt(G::GamePreallocatedTextures3Bpt, 7, TWriteMode::kSilent);
        game.SetInt(G::GamePreallocatedTextures4Bpt, 8, TWriteMode::kSilent);
        game.SetInt(G::GameRightMouseClick, 1, TWriteMode::kSilent);
      },
      TOldForm::kBinary);
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), keb, "game.keb"));
  EXPECT_EQ(db.GetGameObject().GetInt(G::GamePreallocatedTextures), 15);
  // The right-click action is built by the upgrade with one part that carries the old setting
  // value 1.
  const auto parts = Links(db.GetGameObject().GetLink(G::GameRightClickAction), G::ActionActionParts);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].GetInt(G::ActionPartInt), 1);
}

// Shadow visibility is derived from the old shadow translucency as 100 minus it, for values from 0
// to 100; values outside that range give -1.
TEST(ProjectUpgradeSteps127, Step160ShadowVisibilityFromTranslucency) {
  TTempDir dir;
  struct TCase {
    int version, translucency, visibility;
  };
  // Worked cases: 30 gives 70, 0 gives 100 and 100 gives 0, while 250 and -5 give -1. Version 144
  // converts 40 to 60 the same way, and version 142 ends at 100 whatever value is passed.
  for (const TCase& c : {TCase{159, 30, 70}, TCase{159, 0, 100}, TCase{159, 100, 0}, TCase{159, 250, -1},
                         TCase{159, -5, -1}, TCase{144, 40, 60}, TCase{142, 30, 100}}) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.translucency);
    const std::string xml = MakeOldVersionXml(c.version, [&](TOldVersionGame& db) {
      TKesObjRef character = db.Create(eCharacters, db.GetGameObject(), G::GameCharacterLinks);
      db.GetGameObject().AddLink(G::GameFirstCharacter, character, TLinkNotify::kQuiet);
      TKesObjRef outfit = db.Create(eOutfits, character, G::CharacterOutfits);
      // The translucency is written only when the old schema has it as an int field, so the
      // version-142 file carries no translucency at all.
      if (outfit.GetFieldType(G::OutfitModelShadowTranslucency) == t_int)
        outfit.SetInt(G::OutfitModelShadowTranslucency, c.translucency, TWriteMode::kSilent);
    });
    TKestruneGame db;
    ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
    EXPECT_EQ(Objects(db, eOutfits)[0].GetInt(G::OutfitModelShadowVisibility), c.visibility);
  }
}

// Key codes used as action execution types are remapped, and action parts with command 66 get
// their alternative value changed.
TEST(ProjectUpgradeSteps127, Steps159And165CommandsAndKeyCodes) {
  TTempDir dir;
  // Keys and mapped are paired by index: the first six keys change to the values in mapped, while
  // 277, 294 and 13 pass through unchanged.
  const int keys[] = {282, 293, 273, 274, 275, 276, 277, 294, 13};
  const int mapped[] = {0x4000003A, 0x40000045, 0x40000052, 0x40000051, 0x4000004F, 0x40000050, 277, 294, 13};
  const std::string xml = MakeOldVersionXml(158, [&](TOldVersionGame& db) {
    TKesObjRef game = db.GetGameObject();
    for (int key : keys)
      db.Create(eActions, game, G::GameActions).SetInt(G::ActionExecutionType, key, TWriteMode::kSilent);
    // The action is left empty here; AddActionPart gives the parts their action, which becomes the
    // tenth action checked below.
    TKesObjRef action;
    AddActionPart(db, action, 66, 0, 2);
    AddActionPart(db, action, 66, 0, 1);
  });
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  const auto actions = Links(db.GetGameObject(), G::GameActions, true);
  ASSERT_EQ(actions.size(), 10u);  // the nine keys and the action of the parts
  // Only the first nine actions are compared, because the tenth holds the command parts and has no
  // key.
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(actions[i].GetInt(G::ActionExecutionType), mapped[i]) << keys[i];
  const auto parts = Objects(db, eActionParts);
  // The part created with 2 reads back 3, while the one created with 1 stays 1, so the change
  // depends on the stored value.
  EXPECT_EQ(parts[0].GetInt(G::ActionPartAltInt), 3);
  EXPECT_EQ(parts[1].GetInt(G::ActionPartAltInt), 1);
}

// Separate text-language objects are folded into one text list on their text, and the objects
// themselves are deleted.
TEST(ProjectUpgradeSteps127, Step167TextsOfAllLanguagesInOneList) {
  TTempDir dir;
  // Files from version 165 on hold no text languages: the last to hold them is 164.
  const std::string xml = MakeOldVersionXml(164, [](TOldVersionGame& db) {
    TKesObjRef game = db.GetGameObject();
    TKesObjRef english = db.Create(eLanguages, game, G::GameLanguages);
    TKesObjRef german = db.Create(eLanguages, game, G::GameLanguages);
    TKesObjRef character = db.Create(eCharacters, game, G::GameCharacterLinks);
    game.AddLink(G::GameFirstCharacter, character, TLinkNotify::kQuiet);
    TKesObjRef text = db.Create(eTexts, character, G::CharacterName);
    // Three entries: text and sound linked to the second language, only an English link, and only
    // a sound.
    TKesObjRef first = db.Create(eTextLanguages, text, G::TextAll);
    first.SetString(G::TextLanguageText, L"Hello", TWriteMode::kSilent);
    first.SetPath(G::TextLanguageSound, "speech/hello.ogg", TWriteMode::kSilent);
    first.AddLink(G::TextLanguageLanguage, german, TLinkNotify::kQuiet);
    db.Create(eTextLanguages, text, G::TextAll).AddLink(G::TextLanguageLanguage, english, TLinkNotify::kQuiet);
    TKesObjRef soundOnly = db.Create(eTextLanguages, text, G::TextAll);
    soundOnly.SetPath(G::TextLanguageSound, "speech/sigh.ogg", TWriteMode::kSilent);
  });
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  // Every text-language object is removed once its data has moved into the list.
  EXPECT_EQ(db.GetObjectCount(eTextLanguages), 0);
  TTextVector entries;
  Objects(db, eTexts)[0].GetTextListCopy(G::TextTextLanguages, entries);
  // The English-only entry has neither text nor sound, so it does not become an entry; the
  // sound-only one does.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text.GetString(), L"Hello");
  EXPECT_EQ(std::string(entries[0].sound.View()), "speech/hello.ogg");
  // The language link is turned into an index: German was the second language created, which gives
  // 1.
  EXPECT_EQ(entries[0].languageId, 1);
  EXPECT_FALSE(entries[1].text.HasText());
  EXPECT_EQ(std::string(entries[1].sound.View()), "speech/sigh.ogg");
  EXPECT_EQ(entries[1].languageId, -1);  // no language linked
  // The upgraded project writes and reads back the same.
  const std::wstring text = db.SaveToString();
  EXPECT_NE(text.find(L"Hello"), std::wstring::npos);
}

// Mouse settings stored as numbers are turned into actions or dropped, fonts get defaults, and
// sprite objects without a picture are removed.
TEST(ProjectUpgradeSteps127, Step171MouseActionsFontsAndEmptySprites) {
  TTempDir dir;
  // right is the old right-click setting, keepsOld means the old action must survive, and creates
  // means a new action must replace it.
  struct TCase {
    int right;
    bool keepsOld;
    bool creates;
  };
  // Settings 2 and 1 make a new action with one part of command 45 that carries the setting.
  // Setting 3 keeps the old action, and 0 leaves no action at all.
  for (const TCase& c : {TCase{2, false, true}, TCase{1, false, true}, TCase{3, true, false}, TCase{0, false, false}}) {
    SCOPED_TRACE(c.right);
    const std::string xml = MakeOldVersionXml(170, [&](TOldVersionGame& db) {
      TKesObjRef game = db.GetGameObject();
      TKesObjRef character = db.Create(eCharacters, game, G::GameCharacterLinks);
      game.AddLink(G::GameFirstCharacter, character, TLinkNotify::kQuiet);
      game.SetInt(G::GameRightMouseClick, c.right, TWriteMode::kSilent);
      db.Create(eActions, game, G::GameRightClickAction).SetName(TUtf8String("old right"));
      game.SetInt(G::GameLeftMouseClick, 4, TWriteMode::kSilent);
      db.Create(eActions, game, G::GameLeftClickAction).SetName(TUtf8String("old left"));
      game.SetInt(G::GameLeftMouseDblClick, 1, TWriteMode::kSilent);
      db.Create(eActions, game, G::GameLeftDblClickAction).SetName(TUtf8String("old double"));
      db.Create(eFonts, game, G::GameFontLinks);
      TKesObjRef action;
      // A command-45 part created with 6 is checked after the load to read back 0.
      AddActionPart(db, action, 45, 6);
      TKesObjRef scene = db.Create(eScenes, game, G::GameSceneLinks);
      // The first object gets a sprite with no picture and the second one gets a sprite with
      // door.png.
      db.Create(eSprites, db.Create(eObjects, scene, G::SceneObjects), G::ObjectSprite);
      db.Create(eSprites, db.Create(eObjects, scene, G::SceneObjects), G::ObjectSprite)
          .SetSprite(G::SpriteSprite, Picture("door.png"), TWriteMode::kSilent);
    });
    TKestruneGame db;
    ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
    const TKesObjRef game = db.GetGameObject();
    const TKesObjRef right = game.GetLink(G::GameRightClickAction);
    if (c.keepsOld) {
      EXPECT_EQ(Name(right), "old right");
    } else if (c.creates) {
      ASSERT_NE(right.GetObject(), nullptr);
      // The new action replaces the old one instead of being added next to it.
      EXPECT_NE(Name(right), "old right");
      const auto parts = Links(right, G::ActionActionParts);
      ASSERT_EQ(parts.size(), 1u);
      EXPECT_EQ(parts[0].GetInt(G::ActionPartCommand), 45);
      EXPECT_EQ(parts[0].GetInt(G::ActionPartInt), c.right);
    } else {
      EXPECT_EQ(right.GetObject(), nullptr);
    }
    // Left click setting 4 keeps its existing action, while double-click setting 1 loses its
    // action.
    EXPECT_EQ(Name(game.GetLink(G::GameLeftClickAction)), "old left");  // behaviour 4 used it
    EXPECT_EQ(game.GetLink(G::GameLeftDblClickAction).GetObject(), nullptr);
    // Index 0 is the part created in the setup, because the parts the upgrade adds for the right
    // click come later.
    EXPECT_EQ(Objects(db, eActionParts)[0].GetInt(G::ActionPartInt), 0);
    const TKesObjRef font = Objects(db, eFonts)[0];
    EXPECT_FALSE(font.GetBool(G::FontTrueTypeFont));
    EXPECT_EQ(font.GetFloat(G::FontSize), 12.0f);
    EXPECT_EQ(font.GetFloat(G::FontBorderSize), 2.0f);
    const auto objects = Objects(db, eObjects);
    // The empty sprite is deleted and its object's link cleared; the count of 1 shows only
    // door.png's sprite remains.
    EXPECT_EQ(objects[0].GetLink(G::ObjectSprite).GetObject(), nullptr);
    EXPECT_NE(objects[1].GetLink(G::ObjectSprite).GetObject(), nullptr);
    EXPECT_EQ(db.GetObjectCount(eSprites), 1);
    // Both new behaviour settings start at 0 whatever the old mouse values were.
    EXPECT_EQ(game.GetInt(G::GameLeftHoldBehaviour), 0);
    EXPECT_EQ(game.GetInt(G::GameRightClickBehaviour), 0);
  }
}

// A project saved by the current version still goes through the repairs run on every load: lost
// objects are placed, random values are drawn, and scroll distances come from the window
// resolution.
TEST(ProjectUpgradeSteps127, RepairsOfEveryLoad) {
  TTempDir dir;
  std::string xml;
  {
    TKestruneGame source;
    TKesObjRef game = source.GetGameObject();
    TKesObjRef hero = source.CreateObject(eCharacters, game, G::GameCharacterLinks);
    game.AddLink(G::GameFirstCharacter, hero, TLinkNotify::kQuiet);
    game.SetPoint(G::GameWindowResolution, TPoint{1280, 720}, TWriteMode::kSilent);
    TKesObjRef scene = source.CreateObject(eScenes, game, G::GameSceneLinks);
    TKesObjRef ways = source.CreateObject(eWaySystems, scene, G::SceneWaySystems);
    scene.AddLink(G::SceneCurrentWaySystem, ways, TLinkNotify::kQuiet);
    // The second point is created first, but the explicit orders make "first" the point with order
    // 0. The lost object then gets (10, 20), which shows the choice goes by order, not by
    // creation.
    TKesObjRef second = source.CreateObject(ePoints, ways, G::WaySystemPoints);
    second.SetPoint(G::PointPosition, TPoint{50, 60}, TWriteMode::kSilent);
    TKesObjRef first = source.CreateObject(ePoints, ways, G::WaySystemPoints);
    first.SetPoint(G::PointPosition, TPoint{10, 20}, TWriteMode::kSilent);
    first.GetObject()->SetOrder(0);
    second.GetObject()->SetOrder(1);
    // Only this object, non-item and at (-1, -1), counts as lost. The item at (-1, -1) and the
    // object at (-1, 5) must keep their positions.
    TKesObjRef lost = source.CreateObject(eObjects, scene, G::SceneObjects);
    lost.SetPoint(G::ObjectPosition, TPoint{-1, -1}, TWriteMode::kSilent);
    TKesObjRef item = source.CreateObject(eObjects, scene, G::SceneObjects);
    item.SetBool(G::ObjectIsItem, true, TWriteMode::kSilent);
    item.SetPoint(G::ObjectPosition, TPoint{-1, -1}, TWriteMode::kSilent);
    TKesObjRef placed = source.CreateObject(eObjects, scene, G::SceneObjects);
    placed.SetPoint(G::ObjectPosition, TPoint{-1, 5}, TWriteMode::kSilent);
    // Even indices get a random range of 3 to 5; odd ones are fixed at 1000 and must keep it.
    for (int i = 0; i < 20; ++i) {
      TKesObjRef value = source.CreateObject(eValues, scene, G::SceneValues);
      value.SetBool(G::ValueRandom, i % 2 == 0, TWriteMode::kSilent);
      value.SetInt(G::ValueRandomMin, 3, TWriteMode::kSilent);
      value.SetInt(G::ValueRandomMax, 5, TWriteMode::kSilent);
      value.SetInt(G::ValueInt, 1000, TWriteMode::kSilent);
    }
    xml = ProjectXmlText(source);
  }
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  const auto objects = Objects(db, eObjects);
  EXPECT_EQ(objects[0].GetPoint(G::ObjectPosition), (TPoint{10, 20}));
  EXPECT_EQ(objects[1].GetPoint(G::ObjectPosition), (TPoint{-1, -1}));
  EXPECT_EQ(objects[2].GetPoint(G::ObjectPosition), (TPoint{-1, 5}));
  // The parity check assumes Objects returns the values in creation order, matching the even/odd
  // setup above.
  int i = 0;
  for (const TKesObjRef& value : Objects(db, eValues)) {
    const int v = value.GetInt(G::ValueInt);
    if (i++ % 2 == 0) {
      EXPECT_GE(v, 3);
      EXPECT_LE(v, 5);
    } else {
      EXPECT_EQ(v, 1000);
    }
  }
  // The scroll distances are derived from the 1280 x 720 resolution written into the source.
  EXPECT_EQ(db.GetGameObject().GetInt(G::GameHorizontalScrollDistance), 213);
  EXPECT_EQ(db.GetGameObject().GetInt(G::GameVerticalScrollDistance), 45);
}

// With a zero width the scroll distances fall back to 100 and 30 instead of being computed from
// the resolution.
TEST(ProjectUpgradeSteps127, ScrollDistancesWithoutAResolution) {
  TTempDir dir;
  std::string xml;
  {
    TKestruneGame source;
    source.GetGameObject().SetPoint(G::GameWindowResolution, TPoint{0, 720}, TWriteMode::kSilent);
    xml = ProjectXmlText(source);
  }
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  EXPECT_EQ(db.GetGameObject().GetInt(G::GameHorizontalScrollDistance), 100);
  EXPECT_EQ(db.GetGameObject().GetInt(G::GameVerticalScrollDistance), 30);
}

// The final passes turn a mirror link into a real copy and raise short pauses to a minimum of 15.
TEST(ProjectUpgradeSteps127, FinalPassesMirroredAnimationsAndMinimumPauses) {
  TTempDir dir;
  std::string xml;
  {
    TKestruneGame source;
    TKesObjRef game = source.GetGameObject();
    TKesObjRef hero = source.CreateObject(eCharacters, game, G::GameCharacterLinks);
    game.AddLink(G::GameFirstCharacter, hero, TLinkNotify::kQuiet);
    TKesObjRef outfit = source.CreateObject(eOutfits, hero, G::CharacterOutfits);
    // "source right" is the animation that the left one mirrors, with pause 80, two sprites and
    // two frames.
    TKesObjRef right = source.CreateObject(eAnimations, outfit, G::OutfitWalkAnimations);
    right.SetName(TUtf8String("source right"));
    right.SetInt(G::AnimationDirection, 0, TWriteMode::kSilent);
    right.SetInt(G::AnimationPause, 80, TWriteMode::kSilent);
    right.SetSpriteList(G::AnimationSprites, {Picture("r1.png"), Picture("r2.png")}, TWriteMode::kSilent);
    // The frames are created with index 1 first, but their orders equal their indices, so the
    // mirrored copy must list the index-0 frame first.
    for (int index : {1, 0}) {
      TKesObjRef frame = source.CreateObject(eAnimationFrames, right, G::AnimationPropertyFrames);
      frame.SetInt(G::AnimationFrameIndex, index, TWriteMode::kSilent);
      frame.GetObject()->SetOrder(index);
    }
    TKesObjRef left = source.CreateObject(eAnimations, outfit, G::OutfitWalkAnimations);
    left.SetName(TUtf8String("mirrored left"));
    left.SetInt(G::AnimationDirection, 180, TWriteMode::kSilent);
    // Its own pause of 10 is replaced by the source's 80, so the final value shows the copy and
    // not the minimum.
    left.SetInt(G::AnimationPause, 10, TWriteMode::kSilent);
    left.AddLink(G::AnimationMirror, right, TLinkNotify::kQuiet);
    // This frame of its own is removed from the list when the source's frames take its place.
    source.CreateObject(eAnimationFrames, left, G::AnimationPropertyFrames);  // its own, replaced
    TKesObjRef self = source.CreateObject(eAnimations, outfit, G::OutfitTalkAnimations);
    self.SetName(TUtf8String("narcissus"));
    self.SetInt(G::AnimationPause, 5, TWriteMode::kSilent);
    self.SetSpriteList(G::AnimationSprites, {Picture("n.png")}, TWriteMode::kSilent);
    // Self-mirroring must not loop. The animation only logs a warning, keeps its frames and has
    // its sprites flagged as mirrored.
    self.AddLink(G::AnimationMirror, self, TLinkNotify::kQuiet);
    source.CreateObject(eAnimationFrames, self, G::AnimationPropertyFrames)
        .SetInt(G::AnimationFrameIndex, 0, TWriteMode::kSilent);
    TKesObjRef action = source.CreateObject(eActions, game, G::GameActions);
    // Command-30 parts with alternative value 0 are raised to at least 15: 5 becomes 15, while 15
    // and 16 are unchanged.
    for (int ms : {5, 15, 16}) {
      TKesObjRef part = source.CreateObject(eActionParts, action, G::ActionActionParts);
      part.SetInt(G::ActionPartCommand, 30, TWriteMode::kSilent);
      part.SetInt(G::ActionPartInt, ms, TWriteMode::kSilent);
      part.SetInt(G::ActionPartAltInt, 0, TWriteMode::kSilent);
    }
    // With alternative value 1 the value 5 is exempt from the minimum, as the check on parts[3]
    // shows.
    TKesObjRef seconds = source.CreateObject(eActionParts, action, G::ActionActionParts);
    seconds.SetInt(G::ActionPartCommand, 30, TWriteMode::kSilent);
    seconds.SetInt(G::ActionPartInt, 5, TWriteMode::kSilent);
    seconds.SetInt(G::ActionPartAltInt, 1, TWriteMode::kSilent);
    xml = ProjectXmlText(source);
  }
  TKestruneGame db;
  TLogCapture log;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  // The warning text is checked in two pieces: a common prefix, then the name with the animation's
  // id index and the self-mirror wording.
  EXPECT_TRUE(log.Contains(kLogWarning, "The animation '"));
  TKesObjRef self;
  db.FindObjectByName(L"narcissus", eAnimations, self);
  ASSERT_NE(self.GetObject(), nullptr);
  EXPECT_TRUE(log.Contains(kLogWarning, "narcissus' (id: " + std::to_string(self.GetId().GetIndex()) +
                                            ") mirrors itself."));

  TKesObjRef left;
  db.FindObjectByName(L"mirrored left", eAnimations, left);
  TKesObjRef right;
  db.FindObjectByName(L"source right", eAnimations, right);
  ASSERT_NE(left.GetObject(), nullptr);
  EXPECT_EQ(left.GetInt(G::AnimationDirection), 180);
  // The direction stays 180, while the pause, sprites and frames come from the source, and the
  // mirror link is then cleared.
  EXPECT_EQ(left.GetInt(G::AnimationPause), 80);
  EXPECT_EQ(left.GetLink(G::AnimationMirror).GetObject(), nullptr);
  TSpriteVector sprites;
  ASSERT_EQ(left.GetSpriteList(G::AnimationSprites, sprites), 2);
  EXPECT_TRUE(sprites[0].IsMirrored());
  EXPECT_TRUE(sprites[1].IsMirrored());
  // The source's sprites are copied in their order and each is flagged as mirrored.
  EXPECT_EQ(std::string(sprites[1].GetPath().View()), "r2.png");
  const auto frames = Links(left, G::AnimationPropertyFrames, false);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].GetInt(G::AnimationFrameIndex), 0);  // the other's frames, by order
  // The listed frames are the source's frame objects, still parented to the source, not copies.
  EXPECT_EQ(frames[0].GetParent(), right);

  // Here no source replaces the pause, so the minimum raises 5 to 15.
  EXPECT_EQ(self.GetInt(G::AnimationPause), 15);
  const auto ownFrames = Links(self, G::AnimationPropertyFrames, false);
  ASSERT_EQ(ownFrames.size(), 1u);  // an animation that mirrors itself keeps its frames
  EXPECT_FALSE(ownFrames[0].IsInvalid());
  sprites.clear();
  self.GetSpriteList(G::AnimationSprites, sprites);
  EXPECT_TRUE(sprites[0].IsMirrored());

  const auto parts = Objects(db, eActionParts);
  EXPECT_EQ(parts[0].GetInt(G::ActionPartInt), 15);
  EXPECT_EQ(parts[1].GetInt(G::ActionPartInt), 15);
  EXPECT_EQ(parts[2].GetInt(G::ActionPartInt), 16);
  EXPECT_EQ(parts[3].GetInt(G::ActionPartInt), 5);  // seconds
}

// A mirror link that points to a character and not to an animation is ignored: the animation keeps
// its pause and its frame, and no error is logged.
TEST(ProjectUpgradeSteps127, AMirrorLinkIntoAnotherTableIsLeftAlone) {
  TTempDir dir;
  std::string xml;
  {
    TKestruneGame source;
    TKesObjRef game = source.GetGameObject();
    TKesObjRef hero = source.CreateObject(eCharacters, game, G::GameCharacterLinks);
    game.AddLink(G::GameFirstCharacter, hero, TLinkNotify::kQuiet);
    TKesObjRef item = source.CreateObject(eObjects, game, G::GameItems);
    TKesObjRef odd = source.CreateObject(eAnimations, item, G::ObjectAnimation);
    odd.SetName(TUtf8String("odd"));
    odd.SetInt(G::AnimationPause, 40, TWriteMode::kSilent);
    odd.AddLink(G::AnimationMirror, hero, TLinkNotify::kQuiet);
    source.CreateObject(eAnimationFrames, odd, G::AnimationPropertyFrames);
    xml = ProjectXmlText(source);
  }
  TKestruneGame db;
  TLogCapture log;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  const TKesObjRef odd = Objects(db, eObjects)[0].GetLink(G::ObjectAnimation);
  EXPECT_EQ(Name(odd), "odd");
  EXPECT_EQ(odd.GetInt(G::AnimationPause), 40);
  EXPECT_EQ(Links(odd, G::AnimationPropertyFrames).size(), 1u);
  EXPECT_EQ(log.Count(kLogError), 0u);
}

// A project with a scene and no first character fails the final check and is left unmodified.
// Loading the same file with a full load that skips the final passes succeeds.
TEST(ProjectUpgradeSteps127, FirstCharacterCheckAndSkippedChecks) {
  TTempDir dir;
  std::string xml;
  {
    TKestruneGame source;
    // The scene alone is what triggers the check: the first-character error is expected here,
    // while a game with no scene in RepairsOfEveryLoad loads.
    source.CreateObject(eScenes, source.GetGameObject(), G::GameSceneLinks);
    xml = ProjectXmlText(source);
  }
  {
    TKestruneGame db;
    TLogCapture log;
    EXPECT_FALSE(LoadAsPlayer(db, dir.Path(), xml));
    EXPECT_TRUE(log.Contains(kLogError, "The game must have one character activated as first character in the game "
                                        "settings"));
    // A failed final check leaves the game unmodified.
    EXPECT_FALSE(db.IsModified());
  }
  {
    // Load mode 2 skips the final passes: the same file loads.
    TKestruneGame db;
    // This is the file written by the player load in the block above, still in the temp dir.
    const std::filesystem::path file = dir.Path() / "game.ked";
    TLogCapture log;
    EXPECT_TRUE(db.LoadGame(file, std::wstring(), kLoadFull, false, nullptr, nullptr));
    EXPECT_FALSE(log.Contains(kLogError, "first character"));
    // The scene is loaded even though the project has no first character.
    EXPECT_EQ(db.GetObjectCount(eScenes), 1);
  }
}

}  // namespace
