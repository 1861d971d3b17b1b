// The action parts that change the world, run through the interpreter with the real part
// handler in the headless world: scene changes during a fade and in a skipped cut-scene, walking
// and turning characters, items and object tweens, texts, sounds and volumes, animations,
// dialogs, interfaces, the cursor, screen effects, videos and savegames.
#include "ruvarero/actions/ActionParts.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "kstables/ActionCommands.h"
#include "kstables/GameIds.h"
#include "kstables/TypedHandles.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/world/Character.h"
#include "ruvarero/world/Scene.h"
#include "tests/ruvarero/walking/WalkTestSupport.h"
#include "tests/support/WorldHarness.h"

namespace {

// Builds a part spec in the member order of TPartSpec, so the arguments read as command, Int,
// AltInt, link, alternative link, AltInt2 and path. The member between AltInt2 and the path is
// always left empty, and every argument not given stays zero, an empty link or an empty path.
TPartSpec P(int command, int intValue = 0, int altInt = 0, TKesObjRef link = {}, TKesObjRef altLink = {},
            int altInt2 = 0, std::string path = {}) {
  return TPartSpec{command, intValue, altInt, link, altLink, altInt2, {}, path};
}

// A pause of a second: keeps an action waiting.
TPartSpec Pause() { return P(30, 1000); }

// Each test gets its own headless world with the real part handler installed, two scenes, and a
// current character "hero" standing on "hall", which is also the control's current scene.
class ActionPartsTest : public ::testing::Test {
 protected:
  ActionPartsTest() {
    // The services are read, changed and written back whole, so every other service the harness
    // set up stays in place. Only the action part handler is replaced.
    TWorldServices services = GetWorldServices();
    services.actionParts = &parts;
    SetWorldServices(services);
    hall = world.Scene("hall");
    cellar = world.Scene("cellar");
    hero = world.Character("hero");
    // Quiet links and silent writes put the world in its starting state without notifying
    // anything. Hero's scene link is what the parts read as the current character's scene; for
    // example, the show-character part later reports "ChangeScene hall 1".
    hero.AddLink(TGameXML::CharacterScene, hall, TLinkNotify::kQuiet);
    world.control.currentScene = hall;
    // The current character is set both in the control and as the game's link, so parts that reach
    // it by either route find the same object.
    world.control.currentCharacterData = hero;
    world.Game().AddLink(TGameXML::GameCurrentCharacter, hero, TLinkNotify::kQuiet);
  }

  // Starts an action of these parts; null when it could not start.
  THAction* Start(const char* name, std::initializer_list<TPartSpec> specs) {
    // The returned pointer stays owned by the running-action list. Tests keep it only while that
    // action is still listed.
    return TGAction::AddRunningAction(world.Action(name, specs));
  }
  // Starts the action and runs one frame.
  void Run(std::initializer_list<TPartSpec> specs) {
    // A failed start returns from this helper before the frame, so the caller then sees no
    // recorded calls rather than a crash.
    ASSERT_NE(Start("run", specs), nullptr);
    // One frame executes parts in order until one of them waits or the action ends. That is why a
    // single Run covers a whole list of instant parts.
    world.Frame();
  }
  // A text object (owned as the name of a scene object of its own).
  TKesObjRef Text() { return world.database.CreateObject(eTexts, world.Object(cellar, "holder"), TGameXML::ObjectName); }
  // This is the zero-based position of the part the action currently stands on. For example, 4
  // means the fifth spec passed to Start.
  static int Index(THAction* action) { return action->GetInt(TGameXML::ActionActionPartIndex); }
  // This is returned by reference so tests can clear the record between runs. Each entry is one
  // call that reached the scene or game control, written as a name followed by its arguments.
  std::vector<std::string>& Calls() { return world.control.calls; }

  // Declared before world, so it is built first and destroyed last. The services installed in the
  // constructor point at it for the whole life of the world.
  TActionParts parts;
  TWorldHarness world;
  TKesObjRef hall;
  TKesObjRef cellar;
  TKesObjRef hero;
};

// ---- scenes ----

TEST_F(ActionPartsTest, SceneChangesDuringAFadeAreDroppedAndTheActionGoesOn) {
  // The door belongs to the other scene, so the first part would move hero into the cellar if it
  // were executed.
  TKesObjRef door = world.Object(cellar, "door");
  // While this flag is set, the four scene-changing parts are dropped instead of being delayed.
  world.control.fading = true;
  // The dropped-part warnings are written only while the action trace flag is on. The second half
  // of the test checks the untraced case.
  SetTraceFlags(kTraceActions);
  TLogCapture log(kLogWarning);
  THAction* run = Start("fade", {P(10, 1, -1, door), P(46, 0, 0, cellar), P(54, 0, 0, hero), P(12, 0, 0, hero), Pause()});
  ASSERT_NE(run, nullptr);
  world.Frame();
  SetTraceFlags(0);
  EXPECT_TRUE(Calls().empty()) << "nothing reached the scene control";
  // All four dropped parts pass in the same frame. The action then stands on the pause, which is
  // the fifth spec and so index 4.
  EXPECT_EQ(Index(run), 4) << "dropped, not delayed: the action waits on the pause after them";
  // The warnings name the action's data id, so each expected message is rebuilt from it.
  const std::string id = std::to_string(run->GetDataId());
  for (const char* what : {"Change scene", "Show scene", "Show character", "Change character"})
    EXPECT_TRUE(log.Contains(kLogWarning, std::string("'") + what + "' action part of action 'fade' (data id: " + id +
                                              ") was not executed because scene is currently faded."))
        << what << "\n"
        << log.Dump();

  // Without the action trace the parts are dropped silently.
  log.Clear();
  // The trace flag is off again here, so this part is dropped without a word.
  Start("fade quietly", {P(46, 0, 0, cellar)});
  world.Frame();
  EXPECT_EQ(log.Count(kLogWarning), 0u);
  EXPECT_TRUE(Calls().empty());

  // Once the transition is over the same parts reach the scene control and the game control.
  world.control.fading = false;
  // This is the same list with the third part's Int set to 1. Its recorded call carries hero's
  // scene ("hall") and that 1, while the first part's call carries the character, the door and
  // both Int values.
  Run({P(10, 1, -1, door), P(46, 0, 0, cellar), P(54, 1, 0, hero), P(12, 0, 0, hero)});
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ChangeSceneToObject hero door 1 -1", "ChangeScene cellar 0",
                                               "ChangeScene hall 1", "ChangeCurrentCharacter hero 0"}));
}

TEST_F(ActionPartsTest, AChangeCharacterPartWhileATextIsShownIsDropped) {
  TKesObjRef other = world.Character("other");
  // False means a text or dialog is showing, and a change-character part is then dropped without
  // reaching the control.
  world.control.noTextOrDialog = false;
  Run({P(12, 1, 0, other)});
  EXPECT_TRUE(Calls().empty());
  world.control.noTextOrDialog = true;
  // With the flag back to true, the same part reaches the game control with its link and its Int.
  Run({P(12, 1, 0, other)});
  EXPECT_EQ(Calls(), std::vector<std::string>{"ChangeCurrentCharacter other 1"});
}

TEST_F(ActionPartsTest, ASkippedCutsceneRecordsOnlyTheLastSceneAndItsMusicScenesOnce) {
  hall.SetPath(TGameXML::SceneBackgroundMusic, "old.ogg", TWriteMode::kSilent);
  // The two 144 parts open and close the cut-scene. The pause between them keeps the action
  // waiting so the skip can happen while it is inside. Both music parts target hall with Int 80,
  // and only the later path survives.
  TKesObjRef cutscene = world.Action("cutscene", {P(144), Pause(), P(46, 0, 0, hall), P(59, 80, 10, hall, {}, 0, "new.ogg"),
                                                  P(59, 80, 10, hall, {}, 0, "newer.ogg"), P(46, 0, 0, cellar), P(144, 1),
                                                  Pause()});
  THAction* run = TGAction::AddRunningAction(cutscene);
  ASSERT_NE(run, nullptr);
  world.Frame();
  ASSERT_EQ(Index(run), 1) << "waiting in the pause";
  // The skip runs the rest of the cut-scene in skip mode within this call. Scene changes are only
  // recorded there, and the last recorded one is applied.
  TGAction::SkipCutscene();
  EXPECT_EQ(world.control.currentScene, cellar) << "the last change-scene part wins";
  // The earlier change to hall never reached the scene control, not even briefly.
  EXPECT_TRUE(std::find(Calls().begin(), Calls().end(), "ChangeScene hall 0") == Calls().end());
  EXPECT_EQ(hall.GetPath(TGameXML::SceneBackgroundMusic), std::filesystem::path("newer.ogg"));
  // The Int of the music part ends up as the scene's music volume.
  EXPECT_EQ(hall.GetInt(TGameXML::SceneMusicVolume), 80);
  // Index 7 is the pause after the cut-scene end, so the action waits there again instead of
  // finishing.
  EXPECT_EQ(Index(run), 7) << "the rest of the action runs normally after the cut-scene end";
}

TEST_F(ActionPartsTest, ScrollAndSceneSettingsWriteTheirFields) {
  TKesObjRef lamp = world.Object(hall, "lamp");
  lamp.SetPoint(TGameXML::ObjectPosition, {500, 300}, TWriteMode::kSilent);
  TKesObjRef ways = world.database.CreateObject(eWaySystems, cellar, TGameXML::SceneWaySystems);
  hall.SetRect(TGameXML::SceneScrollableArea, TRect{1, 2, 3, 4}, TWriteMode::kSilent);
  // This runs before any scene is shown. With no view size to centre on, the scroll target is the
  // lamp's position unchanged.
  Run({P(48, 0, 0, lamp)});
  EXPECT_EQ(world.Game().GetPoint(TGameXML::GameScrollToPoint), (TPoint{500, 300})) << "no shown scene: no view size";
  // In order, the parts write a scroll point, scrolling with hero, a light map for the current
  // scene, a brightness of 70 for the cellar, and the horizontal and vertical ranges of the
  // scrollable area. The last part sets the cellar's current way system, because that way system
  // is owned by the cellar.
  Run({P(49, 12, 34), P(60, 0, 0, hero), P(114, 0, 0, {}, {}, 0, "light.png"), P(115, 70, 0, cellar), P(126, 10, 109),
       P(127, 20, 219), P(133, 0, 0, ways)});
  TKesObjRef game = world.Game();
  EXPECT_EQ(game.GetPoint(TGameXML::GameScrollToPoint), (TPoint{12, 34}));
  EXPECT_TRUE(game.GetBool(TGameXML::GameScrollCenterCharacter));
  EXPECT_EQ(game.GetLink(TGameXML::GameScrollCharacter), hero);
  EXPECT_EQ(hall.GetPath(TGameXML::SceneLightMap), std::filesystem::path("light.png"));
  EXPECT_EQ(cellar.GetInt(TGameXML::SceneBrightness), 70);
  const TRect area = hall.GetRect(TGameXML::SceneScrollableArea);
  // Each range part gives its first and last coordinate, and the size counts both ends. For
  // example, 10 to 109 gives width 109 - 10 + 1 = 100, and 20 to 219 gives height 200. The rect
  // set before the run is replaced completely.
  EXPECT_EQ((std::vector<int>{area.x, area.y, area.width, area.height}), (std::vector<int>{10, 20, 100, 200}));
  EXPECT_EQ(cellar.GetLink(TGameXML::SceneCurrentWaySystem), ways);
}

TEST_F(ActionPartsTest, TheHintPartFadesTheShownScenesHintsButASkipNeverShowsThem) {
  // The hint part acts on the scene the control shows, so a local TGScene is registered for the
  // length of the test.
  TGScene scene;
  scene.SetScene(hall);
  world.control.shownScene = &scene;
  TKesObjRef cutscene = world.Action("cutscene", {P(144), Pause(), P(153, 0, 300), P(144, 1)});
  ASSERT_NE(TGAction::AddRunningAction(cutscene), nullptr);
  world.Frame();
  TGAction::SkipCutscene();
  // In skip mode the showing hint part does nothing, so the hints stay hidden.
  EXPECT_EQ(scene.GetSnoopState(), kSnoopHidden) << "showing is left out in skip mode";
  // Outside a cut-scene, Int 0 with AltInt 300 starts fading the hints in over 300 ms.
  Run({P(153, 0, 300)});
  EXPECT_EQ(scene.GetSnoopState(), kSnoopFadingIn);
  // Advancing 400 ms, longer than the fade-in, lets the fade-in finish before the hiding part
  // runs.
  world.clock.Advance(400);
  // Int 1 hides the hints. With a time of 0 the change is immediate, so there is no fading-out
  // state and the alpha drops straight to zero.
  Run({P(153, 1, 0)});
  EXPECT_EQ(scene.GetSnoopState(), kSnoopHidden) << "hidden over 0 ms: done at once";
  EXPECT_FLOAT_EQ(scene.GetSnoopAlpha(), 0.0f);
  // The registered scene is a local of this test, so the pointer is cleared before the scene is
  // destroyed.
  world.control.shownScene = nullptr;
}

// ---- characters ----

class ActionPartsWalkTest : public ActionPartsTest {
 protected:
  // Gives hall a current way system whose border is a single 400 by 300 box, so walks inside it
  // have a walkable path.
  ActionPartsWalkTest() {
    TKesObjRef ws = world.database.CreateObject(eWaySystems, hall, TGameXML::SceneWaySystems);
    ws.SetPointList(TGameXML::WaySystemBorder, Border({Box(0, 0, 400, 300)}), TWriteMode::kSilent);
    hall.AddLink(TGameXML::SceneCurrentWaySystem, ws, TLinkNotify::kQuiet);
  }
  // Writes the character's data first (size, active flag, follow reach and an outfit with speed
  // 100) and only then builds the run-time character. LoadSettings and RebuildScaling read those
  // fields, so the order matters. The character is always placed on hall, whatever its scene link
  // says.
  THCharacter& Walker(TKesObjRef data, TPoint at) {
    data.SetFloat(TGameXML::CharacterSize, 100.0f, TWriteMode::kSilent);
    data.SetBool(TGameXML::CharacterActive, true, TWriteMode::kSilent);
    data.SetInt(TGameXML::CharacterFollowReachDistance, -1, TWriteMode::kSilent);
    TKesObjRef outfit = world.database.CreateObject(eOutfits, data, TGameXML::CharacterOutfits);
    outfit.SetInt(TGameXML::OutfitCharacterSpeed, 100, TWriteMode::kSilent);
    data.AddLink(TGameXML::CharacterCurrentOutfit, outfit, TLinkNotify::kQuiet);
    // Kept through unique_ptr so the character never moves in memory. The control's list holds raw
    // pointers to it.
    walkers.push_back(std::make_unique<THCharacter>(data, hall));
    THCharacter& c = *walkers.back();
    world.control.characters.push_back(&c);
    c.PlaceOnScene(hall, at, 0);
    c.LoadSettings();
    c.RebuildScaling();
    return c;
  }
  std::vector<std::unique_ptr<THCharacter>> walkers;
};

TEST_F(ActionPartsWalkTest, SkipModePlacesWalkingCharactersAtTheirTargetsWithoutWaiting) {
  THCharacter& walker = Walker(hero, {50, 150});
  TKesObjRef chair = world.Object(hall, "chair");
  chair.SetPoint(TGameXML::ObjectPosition, {300, 100}, TWriteMode::kSilent);
  chair.SetPoint(TGameXML::ObjectOffset, {10, 20}, TWriteMode::kSilent);
  // The first walk waits for its end because AltInt2 is 1, and it keeps the action on index 1. The
  // second walk targets the chair, whose target is its position plus its offset.
  THAction* run = Start("cutscene", {P(144), P(47, 200, 150, {}, {}, 1), P(31, 1, 0, {}, chair), Pause(), P(144, 1)});
  ASSERT_NE(run, nullptr);
  world.Frame();
  ASSERT_EQ(Index(run), 1) << "the waiting walk keeps the action";
  ASSERT_TRUE(walker.IsNotIdle());
  // Skipping finishes the waiting walk at once. The walk to the chair is only recorded, and the
  // character is put at that last target.
  TGAction::SkipCutscene();
  EXPECT_FALSE(walker.IsNotIdle());
  // The chair's position plus its offset: 300 + 10 and 100 + 20.
  EXPECT_EQ(hero.GetPoint(TGameXML::CharacterPosition), (TPoint{310, 120})) << "placed at the last walk's target";
  EXPECT_FALSE(run->GetBool(TGameXML::ActionActionPartStarted));
  // The pause inside the cut-scene does not hold the skip, so every part through the cut-scene end
  // is done and the action is over.
  EXPECT_TRUE(run->IsFinished()) << "the cut-scene end was the last part";
}

TEST_F(ActionPartsWalkTest, AWalkWithoutWaitingAdvancesWhileTheCharacterWalks) {
  THCharacter& walker = Walker(hero, {50, 150});
  // Without AltInt2 the walk part only sets the destination and passes. In the first frame the
  // action moves on to the pause while the character is still walking.
  THAction* run = Start("walk", {P(47, 350, 150), Pause()});
  world.Frame();
  EXPECT_EQ(Index(run), 1);
  EXPECT_TRUE(walker.IsNotIdle());
  EXPECT_EQ(hero.GetPoint(TGameXML::CharacterDestination), (TPoint{350, 150}));

  // The waiting form stays until the character stands; 32 waits for a character as well.
  TGAction::ClearRunningActions();
  // Here the walk waits for its end because AltInt2 is 1. The action stays on it with the started
  // flag set until the character stands.
  THAction* waiting = Start("walk and wait", {P(96, 60, 150, {}, {}, 1), P(32), Pause()});
  world.Frame();
  EXPECT_EQ(Index(waiting), 0);
  EXPECT_TRUE(waiting->GetBool(TGameXML::ActionActionPartStarted));
  // Forcing the character to stand makes it idle. The next frame then passes both the walk and the
  // following wait for the character.
  walker.SetStanding(true);
  world.Frame();
  EXPECT_EQ(Index(waiting), 2) << "idle: both the walk and the wait for the character pass";
  EXPECT_FALSE(waiting->GetBool(TGameXML::ActionActionPartStarted));
}

TEST_F(ActionPartsWalkTest, PlacingPartsPutCharactersAtObjectsAndPoints) {
  Walker(hero, {50, 50});
  TKesObjRef other = world.Character("other");
  other.AddLink(TGameXML::CharacterScene, cellar, TLinkNotify::kQuiet);
  THCharacter& second = Walker(other, {0, 0});
  // Walker places every character on hall, so other is linked back to the cellar to make the
  // placing part visibly move it.
  other.AddLink(TGameXML::CharacterScene, cellar, TLinkNotify::kQuiet);
  TKesObjRef stool = world.Object(hall, "stool");
  stool.SetPoint(TGameXML::ObjectPosition, {120, 80}, TWriteMode::kSilent);
  stool.SetInt(TGameXML::ObjectDirection, 180, TWriteMode::kSilent);
  TGScene scene;
  scene.SetScene(hall);
  world.control.shownScene = &scene;
  // Int -1 makes hero take the stool's direction along with its position. The second part moves
  // other to the alternative link's scene at the given Int and AltInt point.
  Run({P(50, -1, 0, {}, stool), P(132, 30, 40, other, hall)});
  EXPECT_EQ(hero.GetPoint(TGameXML::CharacterPosition), (TPoint{120, 80}));
  EXPECT_EQ(hero.GetInt(TGameXML::CharacterDirection), 180) << "-1 faces the object's direction";
  EXPECT_EQ(other.GetLink(TGameXML::CharacterScene), hall);
  EXPECT_EQ(other.GetPoint(TGameXML::CharacterPosition), (TPoint{30, 40}));

  // Preloading is refused for a character on the current scene (traced) and works elsewhere.
  other.AddLink(TGameXML::CharacterScene, cellar, TLinkNotify::kQuiet);
  SetTraceFlags(kTraceActions);
  TLogCapture log(kLogMessage);
  // Only hero stands on the current scene, so only the first of these parts is refused and traced.
  // The parts for other run without a message.
  Run({P(154, 0, 0, hero), P(154, 0, 0, other), P(154, 1, 0, other), P(87, 0, 0, other)});
  SetTraceFlags(0);
  EXPECT_TRUE(log.Contains(kLogMessage, "'Preload/Unload character' action part of action 'run' (data id: "));
  EXPECT_TRUE(log.Contains(kLogMessage, "was not executed because character 'hero' (id: 0) is on current scene."));
  EXPECT_FALSE(log.Contains("character 'other'"));
  EXPECT_FALSE(second.IsNotIdle());
  world.control.shownScene = nullptr;
}

TEST_F(ActionPartsWalkTest, OutfitAnimationsArePlayedAndStoppedAsCharacterAnimations) {
  THCharacter& walker = Walker(hero, {50, 50});
  TKesObjRef outfit = hero.GetLink(TGameXML::CharacterCurrentOutfit);
  TKesObjRef wave = world.Animation(outfit, TGameXML::OutfitCharacterAnimations, "wave", 3, 100, 1);
  TKesObjRef bow = world.Animation(outfit, TGameXML::OutfitCharacterAnimations, "bow", 3, 100, 1);
  // The false argument starts the animation as an ordinary entry. The outfit's animation then
  // counts as the character's own animation.
  ASSERT_NE(StartAnimationByUser(wave, false), nullptr);
  EXPECT_TRUE(walker.IsPlayingCharacterAnimation());
  EXPECT_TRUE(IsAnimationRunning(hero));
  // A character plays one character animation at a time, so a second start is refused and returns
  // null.
  EXPECT_EQ(StartAnimationByUser(bow, false), nullptr) << "the character already plays one";
  // Stopping an animation the character is not playing leaves its current one untouched.
  StopAnimationByUser(bow);
  EXPECT_TRUE(walker.IsPlayingCharacterAnimation()) << "bow is not the one it plays";
  // With the character as its link and Int 1, the animation part stops that character's character
  // animation.
  Run({P(19, 1, 0, hero)});
  EXPECT_FALSE(walker.IsPlayingCharacterAnimation()) << "stopping the character ends its character animation";
  // A preloaded animation is played in the same way, and its entry is marked as started by the user.
  TGAnimation::PreloadAnimation(bow);
  TGAnimation* preloaded = TGAnimation::FindRunningAnimation(bow);
  ASSERT_NE(preloaded, nullptr);
  EXPECT_EQ(preloaded->GetBool(TGameXML::AnimationStartedByUser), false);
  // Starting with true reuses the preloaded entry instead of creating a second one, and marks that
  // same entry as started by the user.
  EXPECT_EQ(StartAnimationByUser(bow, true), preloaded);
  EXPECT_EQ(walker.IsPlayingCharacterAnimation(), true);
  EXPECT_EQ(preloaded->GetBool(TGameXML::AnimationStartedByUser), true);
  StopAnimationByUser(bow);
  EXPECT_FALSE(IsAnimationRunning(hero));
}

TEST_F(ActionPartsWalkTest, TheTurnPartTurnsOnlyAStandingCharacter) {
  THCharacter& walker = Walker(hero, {100, 100});
  struct Case {
    TPoint target;
    int expected;
  };
  // Each target is 50 or 100 pixels from hero at (100, 100), and screen y grows downward. Up gives
  // 90 and down gives 270. Right gives 360, never 0, and the diagonals fall halfway between their
  // neighbours, for example up-right gives 45.
  const std::vector<Case> cases = {
      {{100, 50}, 90}, {{100, 150}, 270}, {{200, 100}, 360}, {{200, 0}, 45},
      {{0, 100}, 180}, {{0, 0}, 135},     {{0, 200}, 225},   {{200, 200}, 315},
  };
  TKesObjRef mark = world.Object(hall, "mark");
  for (const Case& c : cases) {
    mark.SetPoint(TGameXML::ObjectPosition, c.target, TWriteMode::kSilent);
    Run({P(58, 0, 0, {}, mark)});
    EXPECT_EQ(hero.GetInt(TGameXML::CharacterDirection), c.expected) << c.target.x << "," << c.target.y;
  }
  // With no object link, the part turns the character to the direction given in Int.
  Run({P(58, 45)});
  EXPECT_EQ(hero.GetInt(TGameXML::CharacterDirection), 45);

  // Notifying the destination change starts the walk, so the run-time character is busy before the
  // turn part runs.
  hero.SetPoint(TGameXML::CharacterDestination, {300, 100}, TWriteMode::kNotifyOnChange);
  ASSERT_TRUE(walker.IsNotIdle());
  const int walking = hero.GetInt(TGameXML::CharacterDirection);
  ASSERT_NE(walking, 180);
  Run({P(58, 180)});
  // The walking direction is kept, which shows that the turn part left a moving character alone.
  EXPECT_EQ(hero.GetInt(TGameXML::CharacterDirection), walking) << "a walking character is not turned";
}

TEST_F(ActionPartsTest, CharacterSettingPartsWriteTheirFields) {
  TKesObjRef other = world.Character("other");
  TKesObjRef follow = world.Action("follow", {});
  // The outfit is owned by other but worn by hero. The speed part writes to the current
  // character's worn outfit, and the outfit part later hands the outfit to its owner.
  TKesObjRef outfit = world.database.CreateObject(eOutfits, other, TGameXML::CharacterOutfits);
  hero.AddLink(TGameXML::CharacterCurrentOutfit, outfit, TLinkNotify::kQuiet);
  TKesObjRef font = world.database.CreateObject(eFonts, world.Game(), TGameXML::GameFontLinks);
  TKesObjRef half = world.Value("half", 50);
  // In order, these parts set the animation index, walking speed, the active flag of other, other
  // following with an action and a reach distance, a walking sound, a font, a visibility fade of
  // other, and the outfit. Each part without a character link acts on hero.
  Run({P(124, 3), P(82, 7), P(98, 1, 0, other), P(85, 0, 40, other, follow), P(88, 0, 0, {}, {}, 0, "steps.ogg"),
       P(89, 0, 0, font), P(116, 10, 250, other, half), P(51, 0, 0, outfit)});
  EXPECT_EQ(hero.GetInt(TGameXML::CharacterAnimIndex), 3);
  EXPECT_EQ(outfit.GetInt(TGameXML::OutfitCharacterSpeed), 7);
  EXPECT_FALSE(other.GetBool(TGameXML::CharacterActive));
  EXPECT_EQ(other.GetLink(TGameXML::CharacterFollowCharacter), hero) << "Int 0: the character follows the current one";
  EXPECT_EQ(other.GetLink(TGameXML::CharacterFollowAction), follow);
  EXPECT_EQ(other.GetInt(TGameXML::CharacterFollowReachDistance), 40);
  EXPECT_EQ(hero.GetPath(TGameXML::CharacterWalkingSound), std::filesystem::path("steps.ogg"));
  EXPECT_EQ(hero.GetLink(TGameXML::CharacterFont), font);
  EXPECT_EQ(other.GetInt(TGameXML::CharacterTimeToDestVisibility), 250);
  // The visibility part takes its target from the linked value "half" (50) instead of its Int of
  // 10, and its AltInt becomes the fade time.
  EXPECT_EQ(other.GetInt(TGameXML::CharacterDestVisibility), 50) << "the value wins over Int";
  EXPECT_EQ(other.GetLink(TGameXML::CharacterCurrentOutfit), outfit) << "the outfit's owner wears it";
  // Int 1 reverses the follow: the current character follows the linked one. The next part clears
  // other's own follow link.
  Run({P(85, 1, 5, other), P(86, 0, 0, other)});
  EXPECT_EQ(hero.GetLink(TGameXML::CharacterFollowCharacter), other) << "Int 1: the current character follows";
  EXPECT_FALSE(other.GetLink(TGameXML::CharacterFollowCharacter).GetObject());
}

// ---- items and objects ----

TEST_F(ActionPartsTest, ItemPartsMoveItemsBetweenCharacters) {
  TKesObjRef other = world.Character("other");
  TKesObjRef key = world.Item("key");
  TKesObjRef coin = world.Item("coin");
  // Each item part without an alternative link gives the item to hero. The third gives the coin to
  // other as well, so both characters now hold it.
  Run({P(150, 0, 0, key), P(150, 0, 0, coin), P(150, 0, 0, coin, other)});
  EXPECT_EQ(hero.GetListCount(TGameXML::CharacterItems), 2);
  EXPECT_TRUE(other.HasLinkTo(TGameXML::CharacterItems, coin));
  // Int 1 removes the item. The control is asked to clear it as the used item if it is that one.
  Run({P(150, 1, 0, key)});
  EXPECT_FALSE(hero.HasLinkTo(TGameXML::CharacterItems, key));
  EXPECT_EQ(Calls(), std::vector<std::string>{"ClearUsedItemIfEqual key"});
  Calls().clear();
  // The part hands the link's items to the alternative link's character. Hero already holds the
  // coin, so the coin is not added a second time.
  Run({P(81, 0, 0, other, hero)});
  EXPECT_EQ(other.GetListCount(TGameXML::CharacterItems), 0);
  EXPECT_EQ(hero.GetListCount(TGameXML::CharacterItems), 1) << "the coin is held once";
  // Handing items from hero to hero, or with no links at all, leaves hero's list as it was.
  Run({P(81, 0, 0, hero, hero), P(81)});
  EXPECT_EQ(hero.GetListCount(TGameXML::CharacterItems), 1) << "handing the items to their holder loses none";
  // Removing all of the current character's items also drops the used item, and that is the first
  // recorded call. Then come setting the used item and saving and restoring the current object.
  Run({P(80), P(117, 1, 0, key), P(99), P(100)});
  EXPECT_EQ(hero.GetListCount(TGameXML::CharacterItems), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"DropUsedItem", "SetUsedItem key 1", "SaveCurrentObject",
                                               "RestoreSavedObject"}));
}

TEST_F(ActionPartsTest, ObjectPartsFadeAndTweenTheObject) {
  TKesObjRef box = world.Object(hall, "box");
  box.SetPoint(TGameXML::ObjectPosition, {100, 200}, TWriteMode::kSilent);
  box.SetPoint(TGameXML::ObjectOffset, {5, 6}, TWriteMode::kSilent);
  // The first part fades the box to visibility 30 over 400 ms. The move parts take their time from
  // AltInt2 and are handed to the control as tweens of the box's offset, not applied at once.
  Run({P(111, 30, 400, box), P(158, 10, -20, box, {}, 500), P(159, 150, 150, box, {}, 100)});
  EXPECT_EQ(box.GetInt(TGameXML::ObjectTimeToDestVisibility), 400);
  EXPECT_EQ(box.GetInt(TGameXML::ObjectDestVisibility), 30);
  ASSERT_EQ(world.control.objectTweens.size(), 2u);
  ObjectTween by = world.control.objectTweens[0];
  EXPECT_EQ(by.field, TGameXML::ObjectOffset);
  // Step returns true while time remains. At 250 of 500 ms the offset is halfway along, (5, 6)
  // plus half of (10, -20).
  EXPECT_TRUE(by.Step(250.0f));
  EXPECT_EQ(box.GetPoint(TGameXML::ObjectOffset), (TPoint{10, -4})) << "halfway from (5, 6) to (15, -14)";
  EXPECT_FALSE(by.Step(250.0f));
  EXPECT_EQ(box.GetPoint(TGameXML::ObjectOffset), (TPoint{15, -14}));
  // Restores the offset the box had when both tweens were created, so the second tween starts from
  // the same state.
  box.SetPoint(TGameXML::ObjectOffset, {5, 6}, TWriteMode::kSilent);
  ObjectTween to = world.control.objectTweens[1];
  to.Step(100.0f);
  // A move-to tween aims the offset at the target minus the position: (150, 150) - (100, 200) =
  // (50, -50). After its full 100 ms the offset lies exactly there.
  EXPECT_EQ(box.GetPoint(TGameXML::ObjectOffset), (TPoint{50, -50})) << "position plus offset reaches (150, 150)";
}

// ---- texts ----

TEST_F(ActionPartsTest, AWaitingTextKeepsTheActionWhileItIsTheActiveCurrentText) {
  TKesObjRef hello = Text();
  hello.SetName(TUtf8String("hello"));
  TKesObjRef bye = Text();
  bye.SetName(TUtf8String("bye"));
  world.Game().SetInt(TGameXML::GameTextAlignment, 2, TWriteMode::kSilent);
  // With Int 0 the text is shown as the current text of hero. It takes the game's text alignment
  // of 2, and its font field is empty.
  THAction* run = Start("talk", {P(23, 0, 0, hello), Pause()});
  world.Frame();
  EXPECT_EQ(Calls(), std::vector<std::string>{"StartCurrentText hello hero 2  0,0"});
  EXPECT_EQ(Index(run), 0);
  // Two more frames neither start the text again nor advance the action, because hello is still
  // the control's active text.
  world.Frame();
  world.Frame();
  EXPECT_EQ(Index(run), 0) << "still the active current text";
  EXPECT_EQ(Calls().size(), 1u) << "started once";
  // The part waits only while its own text is the active one. Once another text is active, the
  // action passes the text part and clears its started flag.
  world.control.activeText = bye;  // another text replaces it
  world.Frame();
  EXPECT_EQ(Index(run), 1);
  EXPECT_FALSE(run->GetBool(TGameXML::ActionActionPartStarted));

  Calls().clear();
  world.Game().SetInt(TGameXML::GameSpeakerTextAlignment, 0, TWriteMode::kSilent);
  // Int 1 turns the character text into a background text. The first positioned text has AltInt2 1
  // and goes to the background too, with speaker alignment 0 at (10, 20) in hall.
  Run({P(23, 1, 0, bye, hero), P(71, 10, 20, hello, hall, 1)});
  world.Game().SetInt(TGameXML::GameSpeakerTextAlignment, 1, TWriteMode::kSilent);
  // AltInt2 0 shows the positioned text as the current text. It takes the speaker alignment read
  // when this part runs (1), while the character text above kept the game's text alignment.
  Run({P(71, 30, 40, hello, hall, 0)});
  EXPECT_EQ(Calls(), (std::vector<std::string>{"StartBackgroundText bye hero 2  0,0",
                                               "StartBackgroundText hello  0 hall 10,20",
                                               "StartCurrentText hello  1 hall 30,40"}));
}

TEST_F(ActionPartsTest, ObjectTextAlignmentsAndTheirWarnings) {
  TKesObjRef text = Text();
  text.SetName(TUtf8String("sign"));
  TKesObjRef board = world.Object(hall, "board");
  TKesObjRef font = world.database.CreateObject(eFonts, world.Game(), TGameXML::GameFontLinks);
  font.SetName(TUtf8String("small"));
  world.Game().AddLink(TGameXML::GameObjectFont, font, TLinkNotify::kQuiet);
  struct Case {
    int altInt2;
    int alignment;
    bool warned;
  };
  // Cases are AltInt2, expected alignment and whether a warning is due. AltInt2 1 gives 2 and 2
  // gives 1, and any value outside 0..2 falls back to 0 with a warning.
  for (const Case& c : std::vector<Case>{{0, 0, false}, {1, 2, false}, {2, 1, false}, {3, 0, true}, {-1, 0, true}}) {
    SCOPED_TRACE(c.altInt2);
    Calls().clear();
    TLogCapture log(kLogWarning);
    // A new action for each case, so the data id in the warning changes with it.
    TKesObjRef action = world.Action("show sign", {P(155, 5, 6, text, board, c.altInt2)});
    ASSERT_NE(TGAction::AddRunningAction(action), nullptr);
    world.Frame();
    EXPECT_EQ(Calls(), std::vector<std::string>{"StartObjectText sign board " + std::to_string(c.alignment) +
                                                " small 5,6"});
    EXPECT_EQ(log.Contains(kLogWarning, "Invalid alignment for text in 'Display object text' action part of action "
                                        "'show sign' (data id: " +
                                            std::to_string(action.GetId().GetIndex()) + ")."),
              c.warned);
  }
  // Without a game object font, the object text still starts with an empty font field, but a
  // warning is logged.
  world.Game().ClearLink(TGameXML::GameObjectFont, TLinkNotify::kQuiet);
  TLogCapture log(kLogWarning);
  Calls().clear();
  // Both text-output parts run, yet the output ends as 2, so Int 3 leaves the setting unchanged.
  Run({P(155, 0, 0, text, board), P(156, 0, 0, board), P(107), P(131, 2), P(131, 3), P(136, 9)});
  EXPECT_TRUE(log.Contains(kLogWarning, "No object font set. The text in 'Display object text' action part of action 'run'"));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"StartObjectText sign board 0  0,0", "StopObjectText board",
                                               "SkipCurrentText"}))
      << "started all the same";
  EXPECT_EQ(world.Game().GetInt(TGameXML::GameTextOutput), 2);
  EXPECT_EQ(world.Game().GetInt(TGameXML::GameTextSpeed), 9);
}

// ---- sounds ----

TEST_F(ActionPartsTest, VolumePartsStayWithinZeroToHundred) {
  struct Case {
    int kind, op, amount, start, expected;
  };
  const std::vector<Case> cases = {
      {0, 1, 10, 100, 100}, {0, 1, 10, 95, 100}, {1, 2, 30, 20, 0}, {2, 0, 150, 50, 100},
      {3, 0, -5, 50, 0},    {4, 1, 5, 40, 45},   {1, 7, 5, 40, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.op) + " " + std::to_string(c.amount));
    world.sound.SetVolumes(60, 60, 60, 60, 60);
    int start[5] = {60, 60, 60, 60, 60};  // music, sound, speech, movie, global
    // The part's kind numbers put sound first, while SetVolumes and the reads below put music
    // first. This table maps one onto the other.
    const int slot[5] = {1, 0, 2, 3, 4};   // part kind -> position in SetVolumes
    start[slot[c.kind]] = c.start;
    world.sound.SetVolumes(start[0], start[1], start[2], start[3], start[4]);
    Run({P(147, c.kind, c.op, {}, {}, c.amount)});
    const TSoundInterface& sound = world.sound;
    const int now[5] = {sound.GetMusicVolume(), sound.GetSoundVolume(), sound.GetSpeechVolume(),
                        sound.GetMovieVolume(), sound.GetGlobalVolume()};
    // Only the chosen volume may change. Every other volume must still read the common start of
    // 60.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(now[i], i == slot[c.kind] ? c.expected : 60) << "volume " << i;
  }
}

TEST_F(ActionPartsTest, SoundPartsPlayStopWaitAndSetProperties) {
  hall.SetPath(TGameXML::SceneBackgroundMusic, "theme.ogg", TWriteMode::kSilent);
  // Music volume 50 and sound volume 80 are the factors that scale the property parts further
  // down.
  world.sound.SetVolumes(50, 80, 100, 100, 100);
  Run({P(24, 70, -20, {}, {}, 0, "bell.ogg"), P(72, 60, 0, {}, {}, 1, "rain.ogg")});
  EXPECT_EQ(world.sound.played, (std::vector<std::wstring>{L"bell.ogg 70 -20 1", L"rain.ogg 60 0 1"}));
  world.sound.playing.insert(L"bell.ogg");
  // The first part waits while bell.ogg is in the fake player's playing set. The next part has no
  // wait, so the action reaches the pause as soon as the bell stops.
  THAction* run = Start("wait", {P(125, 0, 0, {}, {}, 0, "bell.ogg"), P(73, 0, 0, {}, {}, 0, "rain.ogg"), Pause()});
  world.Frame();
  EXPECT_EQ(Index(run), 0);
  world.sound.playing.erase(L"bell.ogg");
  world.Frame();
  EXPECT_EQ(Index(run), 2);

  // A started sound is kept through fades unless AltInt2 says otherwise; the properties of the
  // scene's music scale with the music volume, any other sound's with the sound volume.
  world.sound.playId = 7;
  // Both played sounds differ only in AltInt2, and only the one with 0 is recorded as kept. The
  // property volume 50 is scaled by the matching volume: 50 × 50 / 100 = 25 for the scene's music
  // and 50 × 80 / 100 = 40 for the bell.
  Run({P(24, 10, 0, {}, {}, 0, "kept.ogg"), P(24, 10, 0, {}, {}, 1, "faded.ogg"), P(77, 50, 30, {}, {}, 0, "theme.ogg"),
       P(77, 50, -30, {}, {}, 0, "bell.ogg")});
  EXPECT_EQ(world.sound.kept, std::vector<std::wstring>{L"kept.ogg"});
  EXPECT_EQ(world.sound.properties, (std::vector<std::wstring>{L"theme.ogg 25 30 0 0 0", L"bell.ogg 40 -30 1 0 0"}));

  // Skip mode plays nothing.
  world.sound.played.clear();
  // The sound part lies inside the cut-scene after the pause, so only the skip reaches it.
  TKesObjRef cutscene = world.Action("cutscene", {P(144), Pause(), P(24, 70, 0, {}, {}, 0, "door.ogg"), P(144, 1)});
  ASSERT_NE(TGAction::AddRunningAction(cutscene), nullptr);
  world.Frame();
  TGAction::SkipCutscene();
  EXPECT_TRUE(world.sound.played.empty());
}

// ---- animations ----

TEST_F(ActionPartsTest, AStartAnimationPartWaitsForAnAnimationThatAlreadyRuns) {
  TKesObjRef gulls = world.Object(hall, "gulls");
  TKesObjRef flap = world.Animation(gulls, TGameXML::ObjectAnimations, "flap", 3, 100, 1);
  // The false argument starts the animation as an ordinary entry, and starting it again while it
  // is active returns null.
  ASSERT_NE(StartAnimationByUser(flap, false), nullptr);
  EXPECT_EQ(StartAnimationByUser(flap, false), nullptr) << "already active: nothing starts";
  ASSERT_EQ(TGAnimation::GetRunningAnimationList().size(), 1u);
  // With AltInt2 1, the start part does not start a second copy of a running animation. It waits
  // for that animation to end, and the running list keeps one entry.
  THAction* run = Start("watch", {P(19, 0, 0, flap, {}, 1), Pause()});
  world.Frame(100);
  EXPECT_EQ(Index(run), 0);
  EXPECT_TRUE(run->GetBool(TGameXML::ActionActionPartStarted));
  EXPECT_EQ(TGAnimation::GetRunningAnimationList().size(), 1u);
  // Four 100 ms frames in all let the animation end. The waiting start part then passes and clears
  // its started flag.
  world.Frame(100);
  world.Frame(100);
  world.Frame(100);
  EXPECT_FALSE(IsAnimationRunning(flap));
  EXPECT_EQ(Index(run), 1);
  EXPECT_FALSE(run->GetBool(TGameXML::ActionActionPartStarted));

  // Start, move, frame range, wait and stop.
  THAction* second = Start("again", {P(19, 0, 0, flap), P(134, 1, 0, flap), P(135, 2, 0, flap), P(152, 5, 6, flap),
                                      P(152, 1, 1, flap, {}, 1), P(22, 0, 0, flap), P(19, 1, 0, flap)});
  world.Frame(10);
  ASSERT_TRUE(IsAnimationRunning(flap));
  EXPECT_EQ(Index(second), 5) << "waiting for the animation";
  // The run-time state of a running animation lives in the active object keyed by the animation's
  // id.
  TKesObjRef active = world.database.GetActiveObject(eActiveAnimations, flap.GetId());
  EXPECT_EQ(active.GetInt(TGameXML::AnimationFirstFrame), 1);
  EXPECT_EQ(active.GetInt(TGameXML::AnimationLastFrame), 2);
  EXPECT_EQ(active.GetPoint(TGameXML::AnimationCurrentPosition), (TPoint{6, 7}));
  EXPECT_TRUE(active.GetBool(TGameXML::AnimationStartedByUser));
  Run({P(19, 1, 0, flap)});
  EXPECT_FALSE(IsAnimationRunning(flap)) << "stopped";
  // Int 0 preloads, which creates a running entry that is not marked as started by the user.
  Run({P(149, 0, 0, flap)});
  TGAnimation* preloaded = TGAnimation::FindRunningAnimation(flap);
  ASSERT_NE(preloaded, nullptr);
  EXPECT_EQ(preloaded->IsPreloaded(), true);
  EXPECT_EQ(preloaded->GetBool(TGameXML::AnimationStartedByUser), false);
  // Shown by a start part, the preloaded entry is started by the user like any other.
  Run({P(19, 0, 0, flap)});
  ASSERT_EQ(TGAnimation::FindRunningAnimation(flap), preloaded);
  EXPECT_EQ(IsAnimationRunning(flap), true);
  EXPECT_EQ(preloaded->GetBool(TGameXML::AnimationStartedByUser), true);
  // Int 1 unloads. The entry is gone only after the next frame, which is why the frame comes
  // before the lookup.
  Run({P(149, 1, 0, flap)});
  world.Frame();
  EXPECT_EQ(TGAnimation::FindRunningAnimation(flap), nullptr) << "unloaded";
  // An empty reference and a character without a run-time character both report no running
  // animation.
  EXPECT_FALSE(IsAnimationRunning(TKesObjRef()));
  EXPECT_FALSE(IsAnimationRunning(hero)) << "a character without a run-time object plays nothing";
}

// ---- dialogs, interfaces, cursor, screen ----

TEST_F(ActionPartsTest, AStartDialogAfterAnEndDialogInOneCallIsIgnored) {
  TKesObjRef dialog = world.database.CreateObject(eDialogs, hero, TGameXML::CharacterDialogs);
  dialog.SetName(TUtf8String("chat"));
  // The end-dialog part comes first in the same call, so the following start-dialog part is
  // ignored without a recorded call. The second start, after the one-second pause, lies in a later
  // call.
  Run({P(14), P(13, 0, 0, dialog), Pause(), P(13, 0, 0, dialog)});
  EXPECT_EQ(Calls(), std::vector<std::string>{"EndDialog"});
  // 1001 ms is just past the pause's 1000 ms, so this frame reaches the second start.
  world.clock.Advance(1001);
  world.Frame();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"EndDialog", "StartDialog chat"})) << "a later call starts it";
}

TEST_F(ActionPartsTest, InterfacePartsShowHideAndExchangeTheCurrentCharactersInterfaces) {
  TKesObjRef verbs = world.database.CreateObject(eInterfaceClasses, world.Game(), TGameXML::GameInterfaceClasses);
  verbs.SetName(TUtf8String("verbs"));
  TKesObjRef bag = world.database.CreateObject(eInterfaceClasses, world.Game(), TGameXML::GameInterfaceClasses);
  bag.SetName(TUtf8String("bag"));
  TKesObjRef bar = world.Interface("bar");
  bar.AddLink(TGameXML::InterfaceInterfaceClass, verbs, TLinkNotify::kQuiet);
  TKesObjRef pocket = world.Interface("pocket");
  pocket.AddLink(TGameXML::InterfaceInterfaceClass, bag, TLinkNotify::kQuiet);
  // The two interfaces of class bag carry different scroll positions, so the exchange below shows
  // which value the new interface keeps.
  pocket.SetInt(TGameXML::InterfaceItemsScrollPosition, 4, TWriteMode::kSilent);
  TKesObjRef sack = world.Interface("sack");
  sack.AddLink(TGameXML::InterfaceInterfaceClass, bag, TLinkNotify::kQuiet);
  sack.SetInt(TGameXML::InterfaceItemsScrollPosition, 0, TWriteMode::kSilent);
  hero.AddLink(TGameXML::CharacterInterfaces, pocket, TLinkNotify::kQuiet);
  hero.AddLink(TGameXML::CharacterInterfaces, bar, TLinkNotify::kQuiet);

  // The part finds the current character's interface by class. With Int 1 it hides bar, which
  // belongs to class verbs.
  Run({P(56, 1, 0, verbs)});
  EXPECT_FALSE(bar.GetBool(TGameXML::InterfaceVisible));
  Run({P(56, 2, 0, verbs), P(56, 0, 0, bag)});
  EXPECT_TRUE(bar.GetBool(TGameXML::InterfaceVisible));
  EXPECT_TRUE(pocket.GetBool(TGameXML::InterfaceVisible));

  SetTraceFlags(kTraceActions);
  TLogCapture log(kLogWarning);
  // A part with no class link and a fade of class bag both fail to find an interface and warn. The
  // first warning names the class as 'Empty' and also names the current character.
  Run({P(56, 0, 0, {}), P(112, 100, 50, bag)});
  SetTraceFlags(0);
  EXPECT_TRUE(log.Contains(kLogWarning, "Could not find interface with class 'Empty' for action part SHOW_HIDE_INTERFACE "
                                        "in action 'run'"));
  EXPECT_TRUE(log.Contains(kLogWarning, "Current character is 'hero'"));
  EXPECT_TRUE(log.Contains(kLogWarning, "Could not find interface with class 'bag' for action part FADE_INTERFACE"))
      << "no interface is shown";

  // Sack replaces hero's interface of the same class, pocket. Bar keeps its place, sack is
  // appended, and sack takes over pocket's scroll position.
  Run({P(90, 0, 0, sack)});
  std::vector<TKesObjRef> faces;
  {
    // GetLinks fills a vector of raw objects, which is released once they are copied into
    // references.
    TObjectVector linked;
    hero.GetLinks(TGameXML::CharacterInterfaces, 0, linked);
    for (TKestruneObject* o : linked) faces.emplace_back(o);
    ReleaseObjectVector(linked);
  }
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0], bar) << "another class keeps its place";
  EXPECT_EQ(faces[1], sack) << "the new one is appended";
  EXPECT_EQ(sack.GetInt(TGameXML::InterfaceItemsScrollPosition), 4) << "it takes the dropped one's scroll position";
}

TEST_F(ActionPartsTest, CommandCursorAndScreenPartsWriteTheGame) {
  TKesObjRef bar = world.Interface("bar");
  TKesObjRef walk = world.CommandButton(bar, "walk", true);
  TKesObjRef look = world.CommandButton(bar, "look");
  TKesObjRef language = world.database.CreateObject(eLanguages, world.Game(), TGameXML::GameLanguages);
  TKesObjRef game = world.Game();
  // The command part sets the game's active command to look. The first cursor part has no link and
  // records the active command, and the second records walk. The remaining parts hide the cursor,
  // show interfaces, set the fade effect and delay, start a quake with force 8 and speed 20 taken
  // from AltInt and AltInt2, and set the standard language.
  Run({P(45, 0, 0, look), P(94), P(94, 0, 0, walk), P(141, 1), P(142, 0), P(110, 3, 700), P(143, 0, 8, {}, {}, 20),
       P(53, 0, 0, language)});
  EXPECT_EQ(game.GetLink(TGameXML::GameActiveCommand), look);
  EXPECT_EQ(world.control.cursorSelections, (std::vector<std::string>{"look 0", "walk 1"}));
  EXPECT_TRUE(game.GetBool(TGameXML::GameHideCursor));
  EXPECT_FALSE(game.GetBool(TGameXML::GameHideInterfaces));
  EXPECT_EQ(game.GetInt(TGameXML::GameFadeEffect), 3);
  EXPECT_EQ(game.GetInt(TGameXML::GameFadeDelay), 700);
  EXPECT_TRUE(game.GetBool(TGameXML::GameQuake));
  EXPECT_EQ(game.GetInt(TGameXML::GameQuakeForce), 8);
  EXPECT_EQ(game.GetInt(TGameXML::GameQuakeSpeed), 20);
  EXPECT_EQ(game.GetLink(TGameXML::GameStandardLanguage), language);
  // Gives bar a non-standard active command, so the reset below has something to change.
  bar.AddLink(TGameXML::InterfaceActiveCommand, look, TLinkNotify::kQuiet);
  // Int 1 on the command part returns each interface to its standard command, walk here. Int 1 on
  // the quake part stops the quake.
  Run({P(45, 1), P(143, 1)});
  EXPECT_EQ(bar.GetLink(TGameXML::InterfaceActiveCommand), walk) << "back to the standard command";
  EXPECT_FALSE(game.GetBool(TGameXML::GameQuake));
}

// ---- videos and savegames ----

TEST_F(ActionPartsTest, TheVideoPartAlwaysReturnsAndChoosesItsMode) {
  // Each video part ends the frame after the video starts, so this four-part action needs three
  // frames to reach its end.
  THAction* run = Start("film", {P(66, 1, 0, {}, {}, 0, "intro.ogv"), P(46, 0, 0, cellar), P(66, 0, 2, {}, {}, 0, "b.ogv"),
                                 P(66, 0, 0, {}, {}, 0, "c.ogv")});
  world.Frame();
  EXPECT_EQ(Index(run), 1) << "the part after the video runs in the next frame";
  // The last number is the mode. A video followed directly by a scene change plays in mode 3.
  EXPECT_EQ(Calls(), std::vector<std::string>{"PlayVideo intro.ogv 1 3"}) << "a scene change follows: mode 3";
  world.Frame();
  world.Frame();
  // b.ogv plays in mode 2, the value of its AltInt. c.ogv is the last part and plays in mode 1.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"PlayVideo intro.ogv 1 3", "ChangeScene cellar 0",
                                               "PlayVideo b.ogv 0 2", "PlayVideo c.ogv 0 1"}));
  EXPECT_TRUE(TGAction::GetRunningActionList().empty()) << "finished after the last video";

  // Without the player service, the video part only logs a warning, and the action still goes past
  // it.
  world.control.servicesAvailable = false;
  TLogCapture log(kLogWarning);
  Run({P(66, 0, 0, {}, {}, 0, "d.ogv")});
  EXPECT_TRUE(log.Contains(kLogWarning, "'Play video' action part of action 'run' (data id: "));
  EXPECT_TRUE(log.Contains(kLogWarning, "the cut-scene player is not available."));
}

TEST_F(ActionPartsTest, SavingFinishesOrResumesTheSavingAction) {
  THAction* saving = nullptr;
  std::vector<std::string> seen;
  // The callback runs during the save. It records the slot, the action's index and whether the
  // action has already finished at that moment.
  world.control.onSave = [&](int slot) {
    seen.push_back(std::to_string(slot) + " index " + std::to_string(Index(saving)) + (saving->IsFinished() ? " finished" : ""));
  };
  // AltInt 1 asks for the action to resume. The index has moved past the save part before saving,
  // so a loaded savegame continues with the following part.
  saving = Start("save and go on", {P(146, 1, 1), P(45), Pause()});
  world.Frame();
  EXPECT_EQ(seen, std::vector<std::string>{"-1 index 1"}) << "the savegame resumes after the save part";
  EXPECT_EQ(Index(saving), 2);
  EXPECT_FALSE(saving->IsFinished());

  seen.clear();
  // AltInt 0 ends the action before the save, so the savegame does not contain it and the part
  // after it never runs.
  saving = Start("save and end", {P(146, 1, 0), P(45)});
  world.Frame();
  EXPECT_EQ(seen, std::vector<std::string>{"-1 index 0 finished"});
  EXPECT_TRUE(TGAction::FindRunningActionByName("save and end").IsInvalid()) << "ended, the part after it never ran";

  seen.clear();
  // The autosave writes slot 7 from AltInt. The following autosave to slot 100 is outside 0..99
  // and makes no save call.
  saving = Start("autosave", {P(145, 1, 7, {}, {}, 1), P(145, 1, 100), Pause()});
  world.Frame();
  EXPECT_EQ(seen, std::vector<std::string>{"7 index 1"}) << "slot 100 is outside 0..99";
  EXPECT_FALSE(saving->IsFinished()) << "the autosaving action goes on";

  Calls().clear();
  THAction* loading = Start("load", {P(146, 0), P(45)});
  world.Frame();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"LoadGame -1"}));
  EXPECT_TRUE(TGAction::FindRunningActionByName("load").IsInvalid());
  (void)loading;
  Calls().clear();
  // The load of autosave slot 150, outside 0..99, ends the action without loading, so the two
  // delete parts after it never run.
  Run({P(145, 0, 150), P(121, 0), P(121, 1, 3)});
  EXPECT_EQ(Calls(), (std::vector<std::string>{})) << "an autoload of another slot ends the action without loading";
  // Int 0 deletes the savegame slot -1, and Int 1 deletes the slot given in AltInt.
  Run({P(121, 0), P(121, 1, 3)});
  EXPECT_EQ(Calls(), (std::vector<std::string>{"DeleteSavegame -1", "DeleteSavegame 3"}));
}

TEST_F(ActionPartsTest, SavegamePartsDuringAFadeOrWithoutSavegamesOnlyLog) {
  world.control.fading = true;
  SetTraceFlags(kTraceActions);
  TLogCapture log(kLogWarning);
  // While fading, both the save and the autosave part are dropped, with the same traced warning
  // used for scene changes.
  Run({P(146, 1, 0), P(145, 1, 2)});
  SetTraceFlags(0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(log.Contains(kLogWarning, "'Load/Save game' action part of action 'run' (data id: "));
  EXPECT_TRUE(log.Contains(kLogWarning, "'Load/Save autosave' action part of action 'run' (data id: "));
  EXPECT_TRUE(log.Contains(kLogWarning, ") was not executed because scene is currently faded."));

  world.control.fading = false;
  // With services unavailable, the save and delete parts are attempted and fail, each logging its
  // own failure reason.
  world.control.servicesAvailable = false;
  log.Clear();
  Run({P(146, 1, 1), P(121, 1, 4)});
  EXPECT_TRUE(log.Contains(kLogWarning, "'Load/Save game' action part of action 'run' (data id: "));
  EXPECT_TRUE(log.Contains(kLogWarning, "was not executed because the game could not be saved."));
  EXPECT_FALSE(log.Contains(kLogWarning, "savegames are not available")) << "a save that fails is not a missing service";
  EXPECT_TRUE(log.Contains(kLogWarning, "'Delete savegame' action part of action 'run' (data id: "));
  EXPECT_TRUE(log.Contains(kLogWarning, "was not executed because the game could not be deleted."));
  log.Clear();
  Run({P(145, 0, 2)});  // the autosave slot 2 loaded: an empty or unreadable slot
  EXPECT_TRUE(log.Contains(kLogWarning, "'Load/Save autosave' action part of action 'run' (data id: "));
  EXPECT_TRUE(log.Contains(kLogWarning, "was not executed because the game could not be loaded."));

  // A world without savegames at all.
  world.control.servicesAvailable = true;
  // The services are copied before the savegames are removed. They are put back right after the
  // run so the rest of the world stays intact.
  TWorldServices services = GetWorldServices();
  const TWorldServices withSavegames = services;
  services.savegames = nullptr;
  SetWorldServices(services);
  log.Clear();
  Run({P(146, 1, 1)});
  SetWorldServices(withSavegames);
  EXPECT_TRUE(log.Contains(kLogWarning, "was not executed because savegames are not available."));
}

// ---- the dispatch ----

// Every command from -1 to past the highest is taken by exactly one of: the interpreter itself
// (the parts that steer the action, and the conditional blocks), the world's parts, the media
// parts, or the commands without effect; the two part tables answer true for their own commands
// only, so the interpreter never hands a part to a table that drops it.
TEST_F(ActionPartsTest, EveryCommandHasExactlyOneHandlerOrNoEffect) {
  using C = TActionCommand;
  // The commands the interpreter executes itself. Each one must be rejected by both part tables
  // below.
  const std::set<int> steering = {C::Else,      C::EndOfBlock,    C::StopAction,   C::Pause,
                                  C::Quit,      C::SetValue,      C::Jump,         C::RandomValue,
                                  C::RunScript, C::RunScriptText, C::SetCondition, C::Cutscene,
                                  C::StartStopAction};
  const std::set<int> blocks = {C::IfValue,          C::IfCharacter, C::IfCharacterOnScene,
                                C::IfLanguage,       C::IfCommand,   C::IfObjectUnderCursor,
                                C::Block,            C::IfSavegameExists, C::IfCondition,
                                C::IfCharacterDirection};
  const std::set<int> worldParts = {
      C::ChangeSceneToObject, C::ChangeCharacter, C::ShowScene, C::ShowCharacterScene, C::ScrollToObject,
      C::ScrollToPoint, C::SceneMusic, C::ScrollWithCharacter, C::LightMap, C::Brightness,
      C::HorizontalScrollRange, C::VerticalScrollRange, C::WaySystem, C::ObjectHints, C::WalkToObject,
      C::WalkToObject2, C::WalkToPoint, C::WalkToPoint2, C::WalkToObjectPosition, C::WaitForCharacter,
      C::WaitWhileSpeaking, C::CharacterToObject, C::CharacterToPosition, C::Turn, C::AnimationIndex,
      C::WalkSpeed, C::CharacterActive, C::Follow, C::StopFollowing, C::StopCharacter, C::Outfit,
      C::CommentSet, C::WalkingSound, C::CharacterFont, C::FadeCharacter, C::PreloadCharacter, C::Item,
      C::RemoveAllItems, C::HandOverItems, C::UsedItem, C::SaveCurrentObject, C::RestoreSavedObject,
      C::ForgetSavedObject, C::Highlight, C::FadeObject, C::MoveObjectBy, C::MoveObjectTo};
  const std::set<int> mediaParts = {
      C::CharacterText, C::TextAtPosition, C::ObjectText, C::StopObjectText, C::SkipText, C::TextOutput,
      C::TextSpeed, C::PlaySound, C::PlaySoundLooped, C::WaitForSound, C::StopSound, C::SoundProperties,
      C::Volume, C::StartStopAnimation, C::WaitForAnimation, C::PreloadAnimation, C::FirstFrame, C::LastFrame,
      C::AnimationPosition, C::StartDialog, C::EndDialog, C::HideCursor, C::HideInterfaces, C::Cursor,
      C::ShowHideInterface, C::FadeInterface, C::ChangeInterface, C::Command, C::Transition, C::Quake,
      C::Language, C::Video, C::LoadSaveGame, C::Autosave, C::DeleteSavegame, C::ScrollSavegames};
  // A retired command still counts as a known command without effect.
  EXPECT_TRUE(IsCommandWithoutEffect(C::RetiredSceneMusic));

  // An empty part of a run that is never executed; skip mode keeps the parts from starting sounds,
  // videos and texts.
  THAction* run = Start("probe", {P(0)});
  ASSERT_NE(run, nullptr);
  // The one empty part of the probe action is passed with every command number. The handlers
  // therefore run against a part that has no links and no values.
  const TKesObjRef part = run->GetParts().at(0);
  TLogCapture quiet(kLogWarning);  // the parts' warnings about the empty part
  for (int command = -1; command <= C::kLast + 40; ++command) {
    const bool own = steering.count(command) == 1 || blocks.count(command) == 1;
    const bool world = worldParts.count(command) == 1;
    const bool media = mediaParts.count(command) == 1;
    // For each number the four answers must add up to exactly one. That covers unknown numbers
    // beyond the highest command, which may only count as having no effect.
    EXPECT_EQ(int(own) + int(world) + int(media) + int(IsCommandWithoutEffect(command)), 1) << command;
    EXPECT_EQ(IsBlockCommand(command), blocks.count(command) == 1) << command;

    CutsceneSkipResult result;
    TActionPartOutcome outcome;
    // Both tables are called with true, the skip flag, so no sound, video or text starts during
    // the probe. Each table must return true for exactly its own commands.
    EXPECT_EQ(TActionParts::ExecuteWorldPart(*run, part, command, true, &result, outcome), world) << command;
    EXPECT_EQ(TActionParts::ExecuteMediaPart(*run, part, command, true, &result, outcome), media) << command;
  }
}

}  // namespace
