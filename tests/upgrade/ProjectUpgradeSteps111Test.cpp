// Steps 111 to 124 of the version upgrade. Where later steps would hide what one step did (step
// 129 renumbers the outfits' animations), the step runs alone on a project read in full.
#include <gtest/gtest.h>

#include "baselib/Log.h"
#include "kstables/ProjectUpgrade.h"
#include "tests/support/TestUtil.h"
#include "tests/upgrade/UpgradeTestSupport.h"

namespace {

// Builds a sprite with the given path and position. The -1.0f is passed on to SetPosition as it
// stands.
TSprite SpriteAt(const char* path, int x, int y) {
  TSprite sprite;
  sprite.GetPath() = TUtf8String(path);
  sprite.SetPosition(TPoint{x, y}, -1.0f);
  return sprite;
}

// A project read in full (load mode 2, no upgrade): the old values are still there, so single
// steps can run on it. The program's schema comes back when it goes.
class TReadOnly {
 public:
  // Writes the XML to read.ked in the folder and loads it with kLoadFull. The file's version goes
  // into `version` and success into `loaded`. No step runs, so a single step can be run on the old
  // values afterwards.
  TReadOnly(const std::filesystem::path& folder, const std::string& xml) {
    const std::filesystem::path file = folder / "read.ked";
    WriteAllBytes(file.string(), std::vector<uint8_t>(xml.begin(), xml.end()));
    loaded = db.Load(file, std::wstring(), kLoadProject, kLoadFull, &version, nullptr, nullptr);
  }
  // Registers the current version's tables before freeing the old values, so tests that follow see
  // the program's schema again.
  ~TReadOnly() {
    db.RegisterTables(kGameDataVersion);
    db.FreeOldVersionValues();
  }
  TKestruneGame db;
  // Stays -1 until Load writes the file's version into it.
  int32_t version = -1;
  bool loaded = false;
};

// The outfit has three walk animations. The first (direction 90) has a standing sprite and two
// walking sprites. The second (direction 180) has neither sprites nor mirror. The third (direction
// 270) mirrors the first. Only Step111 runs, on the project as read.
TEST(ProjectUpgradeSteps111, Step111StandingAnimationsFromWalkingAnimations) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(110, [](TOldVersionGame& db) {
    TKesObjRef character = db.Create(eCharacters, db.GetGameObject(), G::GameCharacterLinks);
    TKesObjRef outfit = db.Create(eOutfits, character, G::CharacterOutfits);
    TKesObjRef walk = db.Create(eAnimations, outfit, G::OutfitWalkAnimations);
    walk.SetName(TUtf8String("walk back"));
    walk.SetInt(G::AnimationDirection, 90, TWriteMode::kSilent);
    walk.SetPoint(G::AnimationCenter, TPoint{3, 4}, TWriteMode::kSilent);
    walk.SetSprite(G::AnimationStandingSprite, SpriteAt("stand_back.png", 0, 0), TWriteMode::kSilent);
    walk.SetSpriteList(G::AnimationSprites, {SpriteAt("w1.png", 0, 0), SpriteAt("w2.png", 0, 0)}, TWriteMode::kSilent);
    TKesObjRef empty = db.Create(eAnimations, outfit, G::OutfitWalkAnimations);
    empty.SetName(TUtf8String("walk nowhere"));
    empty.SetInt(G::AnimationDirection, 180, TWriteMode::kSilent);
    TKesObjRef mirrored = db.Create(eAnimations, outfit, G::OutfitWalkAnimations);
    mirrored.SetName(TUtf8String("walk front"));
    mirrored.SetInt(G::AnimationDirection, 270, TWriteMode::kSilent);
    mirrored.AddLink(G::AnimationMirror, walk, TLinkNotify::kQuiet);
  });
  TTempDir work;
  TReadOnly read(work.Path(), xml);
  ASSERT_TRUE(read.loaded);
  // The upgrade object takes the project's version, 110. Only this one step is called.
  TProjectUpgrade(read.db, 110).Step111();

  const TKesObjRef outfit = Objects(read.db, eOutfits)[0];
  const auto standing = Links(outfit, G::OutfitStandingAnimations);
  ASSERT_EQ(standing.size(), 2u);
  // (a) the unmirrored walk's standing picture, in its direction.
  const TKesObjRef back = standing[0];
  EXPECT_EQ(Name(back), "walk back");
  EXPECT_EQ(back.GetInt(G::AnimationDirection), 90);
  EXPECT_EQ(back.GetOrder(), 90);
  EXPECT_EQ(back.GetInt(G::AnimationNumberOfLoops), 0);
  EXPECT_EQ(back.GetPoint(G::AnimationCenter), (TPoint{3, 4}));
  TSpriteVector sprites;
  back.GetSpriteList(G::AnimationSprites, sprites);
  ASSERT_EQ(sprites.size(), 1u);
  EXPECT_EQ(std::string(sprites[0].GetPath().View()), "stand_back.png");
  // (b) the mirrored walk gets a standing animation that mirrors the one of its mirror's direction.
  const TKesObjRef front = standing[1];
  EXPECT_EQ(Name(front), "walk front");
  EXPECT_EQ(front.GetInt(G::AnimationDirection), 270);
  EXPECT_EQ(front.GetOrder(), 270);
  EXPECT_EQ(front.GetLink(G::AnimationMirror), back);
  // (c) the walk without pictures and mirror is gone, the others stay.
  const auto walking = Links(outfit, G::OutfitWalkAnimations, false);
  ASSERT_EQ(walking.size(), 2u);
  EXPECT_EQ(Name(walking[0]), "walk back");
  EXPECT_EQ(Name(walking[1]), "walk front");
}

// A standing animation for direction 90 already exists, so Step111 adds none for the walk at 90
// and the count stays 1.
TEST(ProjectUpgradeSteps111, Step111StandingAnimationAlreadyThere) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(110, [](TOldVersionGame& db) {
    TKesObjRef character = db.Create(eCharacters, db.GetGameObject(), G::GameCharacterLinks);
    TKesObjRef outfit = db.Create(eOutfits, character, G::CharacterOutfits);
    TKesObjRef walk = db.Create(eAnimations, outfit, G::OutfitWalkAnimations);
    walk.SetInt(G::AnimationDirection, 90, TWriteMode::kSilent);
    walk.SetSprite(G::AnimationStandingSprite, SpriteAt("stand.png", 0, 0), TWriteMode::kSilent);
    walk.SetSpriteList(G::AnimationSprites, {SpriteAt("w.png", 0, 0)}, TWriteMode::kSilent);
    db.Create(eAnimations, outfit, G::OutfitStandingAnimations).SetInt(G::AnimationDirection, 90, TWriteMode::kSilent);
  });
  TReadOnly read(dir.Path(), xml);
  ASSERT_TRUE(read.loaded);
  TProjectUpgrade(read.db, 110).Step111();
  EXPECT_EQ(Links(Objects(read.db, eOutfits)[0], G::OutfitStandingAnimations).size(), 1u);
}

// Four button animations each have two pictures. The last is at (5,-3), except for "still", whose
// last is at (0,0). "once" loops once and "reset" resets its position. An object's animation has
// one picture at (7,8). "jumps" already has a frame on its last picture.
TEST(ProjectUpgradeSteps111, Step111LastPicturePositionBecomesAFrameAction) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(110, [](TOldVersionGame& db) {
    TKesObjRef game = db.GetGameObject();
    TKesObjRef iface = db.Create(eInterfaces, game, G::GameInterfaces);
    TKesObjRef button = db.Create(eButtons, iface, G::InterfaceButtons);
    auto animation = [&](const char* name, TPoint last, int loops, bool reset) {
      TKesObjRef a = db.Create(eAnimations, button, G::ButtonAnimations);
      a.SetName(TUtf8String(name));
      a.SetSpriteList(G::AnimationSprites, {SpriteAt("a.png", 1, 1), SpriteAt("b.png", last.x, last.y)},
                      TWriteMode::kSilent);
      a.SetInt(G::AnimationNumberOfLoops, loops, TWriteMode::kSilent);
      a.SetBool(G::AnimationResetPosition, reset, TWriteMode::kSilent);
      return a;
    };
    TKesObjRef jumps = animation("jumps", {5, -3}, 0, false);
    // It already has a frame for the last picture, with an action of one part.
    TKesObjRef frame = db.Create(eAnimationFrames, jumps, G::AnimationPropertyFrames);
    frame.SetInt(G::AnimationFrameIndex, 1, TWriteMode::kSilent);
    TKesObjRef action = db.Create(eActions, frame, G::AnimationFrameAction);
    TKesObjRef first = db.Create(eActionParts, action, G::ActionActionParts);
    first.SetInt(G::ActionPartCommand, 24, TWriteMode::kSilent);
    animation("still", {0, 0}, 0, false);
    animation("once", {5, -3}, 1, false);
    animation("reset", {5, -3}, 0, true);
    TKesObjRef scene = db.Create(eScenes, game, G::GameSceneLinks);
    TKesObjRef object = db.Create(eObjects, scene, G::SceneObjects);
    TKesObjRef own = db.Create(eAnimations, object, G::ObjectAnimation);
    own.SetName(TUtf8String("object"));
    own.SetSpriteList(G::AnimationSprites, {SpriteAt("o.png", 7, 8)}, TWriteMode::kSilent);
  });
  TReadOnly read(dir.Path(), xml);
  ASSERT_TRUE(read.loaded);
  TProjectUpgrade(read.db, 110).Step111();

  for (const TKesObjRef& a : Objects(read.db, eAnimations)) {
    const auto frames = Links(a, G::AnimationPropertyFrames);
    const std::string name = Name(a);
    // A last picture at (0,0), a loop count of 1, or the reset flag: each of these means no frame
    // is added.
    if (name == "still" || name == "once" || name == "reset") {
      EXPECT_TRUE(frames.empty()) << name;
      continue;
    }
    ASSERT_EQ(frames.size(), 1u) << name;
    const bool jumps = name == "jumps";
    // The frame sits on the last picture's index: 1 for the two-picture "jumps", 0 for the
    // object's single picture.
    EXPECT_EQ(frames[0].GetInt(G::AnimationFrameIndex), jumps ? 1 : 0);
    const auto parts = Links(frames[0].GetLink(G::AnimationFrameAction), G::ActionActionParts);
    // In "jumps" the new part comes first and the existing part with command 24 second. The others
    // get a new frame with one part.
    ASSERT_EQ(parts.size(), jumps ? 2u : 1u) << name;
    EXPECT_EQ(parts[0].GetInt(G::ActionPartCommand), 152);
    // The new part carries the last picture's position, (5,-3) for "jumps" and (7,8) for the
    // object's animation, and 1 as its third value.
    EXPECT_EQ(parts[0].GetInt(G::ActionPartInt), jumps ? 5 : 7);
    EXPECT_EQ(parts[0].GetInt(G::ActionPartAltInt), jumps ? -3 : 8);
    EXPECT_EQ(parts[0].GetInt(G::ActionPartAltInt2), 1);
    if (jumps) EXPECT_EQ(parts[1].GetInt(G::ActionPartCommand), 24);
  }
}

// Runs the full upgrade from 110. It checks the game's action-text value, each talk animation's
// replay value as derived from its two flags, and the centers of an outfit's and a button's
// animation.
TEST(ProjectUpgradeSteps111, Steps111To113ActionTextReplayAndCenters) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(110, [](TOldVersionGame& db) {
    TKesObjRef game = db.GetGameObject();
    game.SetInt(G::GameDrawActionText, 5, TWriteMode::kSilent);
    TKesObjRef character = db.Create(eCharacters, game, G::GameCharacterLinks);
    TKesObjRef outfit = db.Create(eOutfits, character, G::CharacterOutfits);
    struct TAnim {
      bool random, opposite;
    };
    for (TAnim flags : {TAnim{true, true}, TAnim{false, true}, TAnim{false, false}}) {
      TKesObjRef a = db.Create(eAnimations, outfit, G::OutfitTalkAnimations);
      a.SetBool(G::AnimationRandomOrder, flags.random, TWriteMode::kSilent);
      a.SetBool(G::AnimationOppositeDirection, flags.opposite, TWriteMode::kSilent);
      a.SetPoint(G::AnimationCenter, TPoint{4, 4}, TWriteMode::kSilent);
    }
    TKesObjRef iface = db.Create(eInterfaces, game, G::GameInterfaces);
    TKesObjRef button = db.Create(eButtons, iface, G::InterfaceButtons);
    db.Create(eAnimations, button, G::ButtonAnimations).SetPoint(G::AnimationCenter, TPoint{9, 9}, TWriteMode::kSilent);
  });
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  EXPECT_EQ(db.GetGameObject().GetInt(G::GameDrawActionText), 0);
  const auto animations = Objects(db, eAnimations);
  ASSERT_EQ(animations.size(), 4u);
  // Random and opposite give 2, opposite alone gives 1, neither gives 0. Objects returns the
  // animations in the order they were created.
  EXPECT_EQ(animations[0].GetInt(G::AnimationReplay), 2);
  EXPECT_EQ(animations[1].GetInt(G::AnimationReplay), 1);
  EXPECT_EQ(animations[2].GetInt(G::AnimationReplay), 0);
  // Both started at (4,4) and (9,9). Only the button's animation is reset, to (0,0).
  EXPECT_EQ(animations[0].GetPoint(G::AnimationCenter), (TPoint{4, 4}));  // an outfit's: kept
  EXPECT_EQ(animations[3].GetPoint(G::AnimationCenter), (TPoint{0, 0}));  // a button's: reset
}

// The hero owns three interfaces, each with two buttons, three conditions and one value. A
// game-owned interface sits second in the hero's list. References into the hero's interfaces are
// placed on a shared button, action parts, an action, an interface and a scene object. After the
// full upgrade they must point into the copies.
TEST(ProjectUpgradeSteps111, Step114InterfaceClassesAndCopiedInterfaces) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(113, [](TOldVersionGame& db) {
    TKesObjRef game = db.GetGameObject();
    TKesObjRef hero = db.Create(eCharacters, game, G::GameCharacterLinks);
    hero.SetName(TUtf8String("hero"));
    game.AddLink(G::GameFirstCharacter, hero, TLinkNotify::kQuiet);
    TKesObjRef shared = db.Create(eInterfaces, game, G::GameInterfaces);
    shared.SetName(TUtf8String("shared"));
    std::vector<TKesObjRef> interfaces;
    for (int k = 0; k < 3; ++k) {
      TKesObjRef f = db.Create(eInterfaces, hero, G::CharacterInterfaces);
      f.SetName(TUtf8String(("own" + std::to_string(k)).c_str()));
      f.GetObject()->SetOrder(k);
      for (int b = 0; b < 2; ++b) {
        TKesObjRef button = db.Create(eButtons, f, G::InterfaceButtons);
        button.SetName(TUtf8String(("button" + std::to_string(k) + std::to_string(b)).c_str()));
        button.GetObject()->SetOrder(b);
      }
      for (int c = 0; c < 3; ++c) {
        TKesObjRef condition = db.Create(eConditions, f, G::InterfaceConditions);
        condition.SetName(TUtf8String(("condition" + std::to_string(k) + std::to_string(c)).c_str()));
        condition.GetObject()->SetOrder(c);
      }
      TKesObjRef value = db.Create(eValues, f, G::InterfaceValues);
      value.SetName(TUtf8String(("value" + std::to_string(k)).c_str()));
      interfaces.push_back(f);
    }
    // The shared interface (owned by the game) is the second in the hero's list.
    hero.AddLink(G::CharacterInterfaces, shared, TLinkNotify::kQuiet);
    // The orders become own0 0, shared 1, own1 2, own2 3. This is the list order the classes are
    // later assigned by.
    shared.GetObject()->SetOrder(1);
    interfaces[1].GetObject()->SetOrder(2);
    interfaces[2].GetObject()->SetOrder(3);

    auto child = [](const TKesObjRef& f, TFieldId field, size_t i) { return Links(f, field)[i]; };
    // References into the second own interface (order 2 in the hero's list).
    TKesObjRef button = db.Create(eButtons, shared, G::InterfaceButtons);
    button.SetName(TUtf8String("shared button"));
    button.AddLink(G::ButtonCondition, child(interfaces[1], G::InterfaceConditions, 2), TLinkNotify::kQuiet);
    button.AddLink(G::ButtonGroup, child(interfaces[1], G::InterfaceButtons, 1), TLinkNotify::kQuiet);
    // The button joins its own group after button11, yet the rebuilt group lists it first.
    button.AddLink(G::ButtonGroup, button, TLinkNotify::kQuiet);
    TKesObjRef action;
    TKesObjRef onButton = AddActionPart(db, action, 45);
    onButton.AddLink(G::ActionPartLink, child(interfaces[0], G::InterfaceButtons, 1), TLinkNotify::kQuiet);
    // Links to the interface own2 itself. After the upgrade this link becomes a link to the class
    // of own2's copy, while the int 3 stays.
    TKesObjRef onInterface = AddActionPart(db, action, 56, 0, 3, 0);
    onInterface.AddLink(G::ActionPartLink, interfaces[2], TLinkNotify::kQuiet);
    TKesObjRef onCondition = AddActionPart(db, action, 12);
    onCondition.AddLink(G::ActionPartLink, child(interfaces[0], G::InterfaceConditions, 1), TLinkNotify::kQuiet);
    onCondition.AddLink(G::ActionPartAltLink, child(interfaces[2], G::InterfaceValues, 0), TLinkNotify::kQuiet);
    action.AddLink(G::ActionCommand, child(interfaces[2], G::InterfaceButtons, 0), TLinkNotify::kQuiet);
    interfaces[0].AddLink(G::InterfaceStandardCommand, child(interfaces[0], G::InterfaceButtons, 1),
                          TLinkNotify::kQuiet);
    TKesObjRef scene = db.Create(eScenes, game, G::GameSceneLinks);
    db.Create(eObjects, scene, G::SceneObjects)
        .AddLink(G::ObjectCondition, child(interfaces[2], G::InterfaceConditions, 0), TLinkNotify::kQuiet);
  });
  ASSERT_FALSE(xml.empty());
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  const TKesObjRef game = db.GetGameObject();

  // The five classes, owned by the game.
  const auto classes = Links(game, G::GameInterfaceClasses, false);
  ASSERT_EQ(classes.size(), 5u);
  const wchar_t* names[] = {L"MainInterface", L"Inventory", L"SecondaryInterface", L"OptionsInterface",
                            L"Miscellaneous"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(classes[i].GetString(G::InterfaceClassName), names[i]);

  // The hero's list: copy of own0, the shared one, copies of own1 and own2; the sources are gone.
  const TKesObjRef hero = Objects(db, eCharacters)[0];
  const auto list = Links(hero, G::CharacterInterfaces, false);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(Name(list[0]), "own0");
  EXPECT_EQ(Name(list[1]), "shared");
  EXPECT_EQ(Name(list[2]), "own1");
  EXPECT_EQ(Name(list[3]), "own2");
  // The copies and the shared interface are all owned by the game. Only four interfaces are left,
  // so the hero's three sources are gone.
  for (const TKesObjRef& n : list) EXPECT_EQ(n.GetParent(), game) << Name(n);
  EXPECT_EQ(db.GetObjectCount(eInterfaces), 4);
  // The list positions 0 and 1 get the first two classes. Positions 2 and 3 both get the fifth,
  // Miscellaneous.
  EXPECT_EQ(list[0].GetLink(G::InterfaceInterfaceClass), classes[0]);
  EXPECT_EQ(list[1].GetLink(G::InterfaceInterfaceClass), classes[1]);
  EXPECT_EQ(list[2].GetLink(G::InterfaceInterfaceClass), classes[4]);
  EXPECT_EQ(list[3].GetLink(G::InterfaceInterfaceClass), classes[4]);

  // Every reference into a source interface now points into its copy.
  const TKesObjRef sharedButton = Links(list[1], G::InterfaceButtons)[0];
  // The condition that was third in own1 is now third in own1's copy, at list position 2.
  EXPECT_EQ(sharedButton.GetLink(G::ButtonCondition), Links(list[2], G::InterfaceConditions)[2]);
  const auto group = Links(sharedButton, G::ButtonGroup, false);
  ASSERT_EQ(group.size(), 2u);
  EXPECT_EQ(group[0], sharedButton);  // the list is rebuilt in the members' order
  EXPECT_EQ(Name(group[1]), "button11");
  EXPECT_EQ(group[1].GetParent(), list[2]);
  const auto parts = Objects(db, eActionParts);
  EXPECT_EQ(parts[0].GetLink(G::ActionPartLink), Links(list[0], G::InterfaceButtons)[1]);
  EXPECT_EQ(parts[1].GetLink(G::ActionPartLink), classes[4]);  // own2's copy has the class Miscellaneous
  EXPECT_EQ(parts[1].GetInt(G::ActionPartInt), 3);
  EXPECT_EQ(parts[2].GetLink(G::ActionPartLink), Links(list[0], G::InterfaceConditions)[1]);
  EXPECT_EQ(parts[2].GetLink(G::ActionPartAltLink), Links(list[3], G::InterfaceValues)[0]);
  // The action's command and the scene object's condition both followed own2's button and
  // condition into its copy, at list position 3.
  EXPECT_EQ(Objects(db, eActions)[0].GetLink(G::ActionCommand), Links(list[3], G::InterfaceButtons)[0]);
  EXPECT_EQ(list[0].GetLink(G::InterfaceStandardCommand), Links(list[0], G::InterfaceButtons)[1]);
  EXPECT_EQ(Objects(db, eObjects)[0].GetLink(G::ObjectCondition), Links(list[3], G::InterfaceConditions)[0]);
}

// Action parts with no interface link. Commands 56 and 112 get a link to a class chosen from their
// first value: 2 gives Inventory, 1 MainInterface, 8 Miscellaneous. Command 90 has its alternative
// link to the action removed.
TEST(ProjectUpgradeSteps111, Step114ClassesOfInterfaceCommands) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(113, [](TOldVersionGame& db) {
    TKesObjRef action;
    AddActionPart(db, action, 56, 2, 5, 6);
    AddActionPart(db, action, 112, 1, 7, 9);
    AddActionPart(db, action, 112, 8, 0, 0);
    TKesObjRef clear = AddActionPart(db, action, 90, 4);
    clear.AddLink(G::ActionPartAltLink, action, TLinkNotify::kQuiet);
  });
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  const auto parts = Objects(db, eActionParts);
  auto className = [](const TKesObjRef& part) { return part.GetLink(G::ActionPartLink).GetString(G::InterfaceClassName); };
  EXPECT_EQ(className(parts[0]), L"Inventory");
  // For 56 with 2, 5, 6, the int becomes 5 and the alt int 0. For 112 with 1, 7, 9, the 7 and 9
  // stay and the second alt int ends 0.
  EXPECT_EQ(parts[0].GetInt(G::ActionPartInt), 5);
  EXPECT_EQ(parts[0].GetInt(G::ActionPartAltInt), 0);
  EXPECT_EQ(className(parts[1]), L"MainInterface");
  EXPECT_EQ(parts[1].GetInt(G::ActionPartInt), 7);
  EXPECT_EQ(parts[1].GetInt(G::ActionPartAltInt), 9);
  EXPECT_EQ(parts[1].GetInt(G::ActionPartAltInt2), 0);
  EXPECT_EQ(className(parts[2]), L"Miscellaneous");
  EXPECT_EQ(parts[3].GetLink(G::ActionPartAltLink).GetObject(), nullptr);
  EXPECT_EQ(parts[3].GetInt(G::ActionPartInt), 0);
}

// The version to write, the action part's command, its starting int and alt int, the ints expected
// after the full upgrade, and whether a warning is expected.
struct TValueCase {
  int version, command, i, a;
  int newI, newA;
  bool warns;
};

TEST(ProjectUpgradeSteps111, Steps122To124) {
  // Command 123 from 121 maps 5 to 3. From 122 it maps 5 to 6 and keeps -4 and 2147483647. Command
  // 103 from 123 maps (int, alt) pairs, e.g. (0,2) to 3 and (1,5) to 0. The pairs (2,2) and (0,7)
  // end at -1 with a warning. The alt int ends 0 in every case.
  const TValueCase cases[] = {
      {121, 123, 5, 0, 3, 0, false},  {121, 123, 0, 0, 0, 0, false},  {122, 123, 5, 0, 6, 0, false},
      {122, 123, -4, 0, -4, 0, false}, {122, 123, 2147483647, 0, 2147483647, 0, false},
      {123, 103, 0, 2, 3, 0, false},  {123, 103, 0, 1, 2, 0, false},  {123, 103, 1, 3, 4, 0, false},
      {123, 103, 1, 5, 0, 0, false},  {123, 103, 2, 2, -1, 0, true},  {123, 103, 2, 0, 1, 0, false},
      {123, 103, 0, 7, -1, 0, true},  {123, 103, 7, 1, 7, 0, false},
  };
  TTempDir dir;
  for (const TValueCase& c : cases) {
    // Labels each failure with the case's version, command and starting pair, since all cases
    // share one test.
    SCOPED_TRACE(testing::Message() << "version " << c.version << " command " << c.command << " (" << c.i << ", "
                                    << c.a << ")");
    const std::string xml = MakeOldVersionXml(c.version, [&](TOldVersionGame& db) {
      TKesObjRef action;
      AddActionPart(db, action, c.command, c.i, c.a);
      // The action is named so the warning can be matched by the name it quotes.
      action.SetName(TUtf8String("Look"));
    });
    TKestruneGame db;
    TLogCapture log;
    ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
    const TKesObjRef part = Objects(db, eActionParts)[0];
    EXPECT_EQ(part.GetInt(G::ActionPartInt), c.newI);
    EXPECT_EQ(part.GetInt(G::ActionPartAltInt), c.newA);
    // The warning's first part names the part, the action and their ids. Its location part,
    // checked below only when a warning is expected, names the game object with id 1.
    EXPECT_EQ(log.Contains(kLogWarning, "IF_CURRENT_OBJECT action part (id: 0) of action 'Look' (id: 0) contains "
                                        "invalid settings. Action is stored in '"),
              c.warns);
    if (c.warns) EXPECT_TRUE(log.Contains(kLogWarning, "(id 1, table: Game). Please correct this settings."));
  }
}

// Starting from 114, the full upgrade sets a character's tint to -1, the picture cache size to 40,
// and both composed-file values to 0.
TEST(ProjectUpgradeSteps111, Steps115To121GameAndCharacterValues) {
  TTempDir dir;
  const std::string xml = MakeOldVersionXml(114, [](TOldVersionGame& db) {
    db.Create(eCharacters, db.GetGameObject(), G::GameCharacterLinks);
  });
  TKestruneGame db;
  ASSERT_TRUE(LoadAsPlayer(db, dir.Path(), xml));
  EXPECT_EQ(Objects(db, eCharacters)[0].GetInt(G::CharacterTint), -1);
  const TKesObjRef game = db.GetGameObject();
  EXPECT_EQ(game.GetInt(G::GamePictureCacheSize), 40);
  EXPECT_EQ(game.GetInt(G::GameInterfaceComposedFiles), 0);
  EXPECT_EQ(game.GetInt(G::GameGameComposedFiles), 0);
}

}  // namespace
