// Scenes in the headless world: scene actions on enter and leave, the switch to a menu and back,
// draw order and hit order, brightness, the object-hint fade, character placement and the
// savegame slots of a menu scene.
#include "ruvarero/world/Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/world/Character.h"
#include "ruvarero/world/SceneObject.h"
#include "tests/support/WorldHarness.h"

namespace {

// Slot double for the menu test: it keeps the last area the scene gives it, draws no name and
// reports the number it was created with, so the test can tell which savegame sits in which area.
class TTestSlot : public TSavegameSlot {
 public:
  TTestSlot(const TKesObjRef& data, int number) : TSavegameSlot(data), m_number(number) {}
  void SetArea(const TRect& area) override { lastArea = area; }
  void DrawName() override {}
  int GetNumber() const override { return m_number; }
  TRect lastArea;

 private:
  int m_number;
};

// Each test starts with the scene "hall" as the control's current scene, and every action part
// that runs is logged by its action's name in `ran`, so tests can check which actions ran and in
// what order.
class SceneTest : public ::testing::Test {
 protected:
  SceneTest() {
    sceneData = h.Scene("hall");
    h.control.currentScene = sceneData;
    // Each call appends the name of the action whose part runs; every action in these tests has
    // one part, so it shows up once per run.
    h.actionParts.handler = [this](THAction& action, const TKesObjRef&, int, bool, TActionPartOutcome&) {
      ran.emplace_back(action.GetActionDefinition().GetName().View());
    };
  }
  // The characters listed in the control are pointers to objects local to a test body, so the list
  // is emptied before the harness goes.
  ~SceneTest() override { h.control.gameCharacters.clear(); }

  // A scene object with a square outline.
  TKesObjRef Object(const char* name, const TPoint& at, int size, int center) {
    // The outline runs clockwise from `at` as a size × size square, and `center` is the value the
    // draw-order test compares with the characters' y.
    TKesObjRef object = h.Object(sceneData, name);
    object.SetPointList(TGameXML::ObjectPolygon,
                        {at, TPoint{at.x + size, at.y}, TPoint{at.x + size, at.y + size}, TPoint{at.x, at.y + size}},
                        TWriteMode::kSilent);
    object.SetInt(TGameXML::ObjectScrollFactorX, 100, TWriteMode::kSilent);
    object.SetInt(TGameXML::ObjectScrollFactorY, 100, TWriteMode::kSilent);
    object.SetInt(TGameXML::ObjectCenter, center, TWriteMode::kSilent);
    object.SetPoint(TGameXML::ObjectPosition, at, TWriteMode::kSilent);
    return object;
  }
  // Observing the data before Enter is what lets later notified writes, such as brightness
  // changes, reach the scene.
  void EnterScene() {
    scene.SetScene(sceneData);
    scene.ObserveScene(sceneData);
    scene.Enter();
  }

  TWorldHarness h;
  TKesObjRef sceneData;
  THScene scene;
  std::vector<std::string> ran;
};

// The actions created with 31 run on Enter and the one with 32 on Leave, while the one with 7 runs
// on neither; "first" and "second" keep their list order although two other actions sit between
// them.
TEST_F(SceneTest, EnterRunsTheBeginningActionsInListOrderAndLeaveTheEndActions) {
  h.OwnedAction(sceneData, TGameXML::SceneActions, "first", 31, {TPartSpec{45}});
  h.OwnedAction(sceneData, TGameXML::SceneActions, "leaving", 32, {TPartSpec{45}});
  h.OwnedAction(sceneData, TGameXML::SceneActions, "clicked", 7, {TPartSpec{45}});
  h.OwnedAction(sceneData, TGameXML::SceneActions, "second", 31, {TPartSpec{45}});
  EnterScene();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  ran.clear();
  scene.Leave();
  EXPECT_EQ(ran, (std::vector<std::string>{"leaving"}));
}

// Entering a menu scene while a dialog runs stores that dialog in the game's hidden-dialog link,
// ends it and pauses texts; entering a normal scene on the way back clears the link, starts the
// dialog again by its name and resumes texts.
TEST_F(SceneTest, MenuSwitchStoresTheDialogAndTheWayBackRestartsIt) {
  TKesObjRef menu = h.Scene("menu", true);
  TKesObjRef dialog = h.database.CreateObject(eDialogs, h.Game(), -1);
  dialog.SetName(TUtf8String("chat"));
  h.control.runningDialog = dialog;
  THScene menuScene;
  menuScene.SetScene(menu);
  menuScene.Enter();
  EXPECT_EQ(h.Game().GetLink(TGameXML::GameHiddenDialog), dialog);
  EXPECT_NE(std::find(h.control.calls.begin(), h.control.calls.end(), "EndDialog"), h.control.calls.end());
  EXPECT_NE(std::find(h.control.calls.begin(), h.control.calls.end(), "PauseTexts"), h.control.calls.end());

  h.control.calls.clear();
  // Marks the control as returning from the menu, which the following Enter of "hall" acts on.
  h.control.leftSceneMenu = true;
  EnterScene();
  EXPECT_TRUE(h.Game().GetLink(TGameXML::GameHiddenDialog).IsInvalid());
  EXPECT_NE(std::find(h.control.calls.begin(), h.control.calls.end(), "StartDialog chat"), h.control.calls.end());
  EXPECT_NE(std::find(h.control.calls.begin(), h.control.calls.end(), "ResumeTexts"), h.control.calls.end());

  // Menu to menu does none of it.
  h.control.calls.clear();
  menuScene.Enter();
  EXPECT_EQ(std::find(h.control.calls.begin(), h.control.calls.end(), "PauseTexts"), h.control.calls.end());
}

// The lamp (center 100) comes first; both characters stand at y 200, equal to the table's center
// 200, and are put before it, so they are drawn behind it. Anna before Ben follows the order of
// `gameCharacters`.
TEST_F(SceneTest, DrawOrderPutsCharactersBehindEqualStaticObjectsAndKeepsGameOrder) {
  Object("table", TPoint{0, 0}, 10, 200);
  Object("lamp", TPoint{0, 0}, 10, 100);
  TKesObjRef annaData = h.Character("anna");
  TKesObjRef benData = h.Character("ben");
  TGCharacter anna(annaData, sceneData);
  TGCharacter ben(benData, sceneData);
  anna.PlaceOnScene(sceneData, TPoint{50, 200}, 270);
  ben.PlaceOnScene(sceneData, TPoint{60, 200}, 270);
  h.control.gameCharacters = {&anna, &ben};
  EnterScene();
  std::vector<std::string> order;
  // The qualified call selects TKesObjRef's GetName for each draw-list entry.
  for (TManagedObject* entry : scene.GetDrawList()) order.emplace_back(entry->TKesObjRef::GetName().View());
  EXPECT_EQ(order, (std::vector<std::string>{"lamp", "anna", "ben", "table"}));
}

// Both squares have center 50 and overlap on 50..100 in x and y. "front" was created first, ends
// last in the draw list (drawn on top) and is the hit at (75,75). The point (140,140) lies only
// inside "back" (50..150), and a characters-only hit finds nothing because no character is on the
// scene.
TEST_F(SceneTest, EarlierOfTwoOverlappingObjectsIsOnTopAndHitFirst) {
  Object("front", TPoint{0, 0}, 100, 50);
  Object("back", TPoint{50, 50}, 100, 50);
  EnterScene();
  ASSERT_EQ(scene.GetDrawList().size(), 2u);
  EXPECT_EQ(scene.GetDrawList().back()->TKesObjRef::GetName().View(), "front");
  TManagedObject* hit = scene.GetObjectAtPoint(TPoint{75, 75}, kHitObjects);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->TKesObjRef::GetName().View(), "front");
  EXPECT_EQ(scene.GetObjectAtPoint(TPoint{75, 75}, kHitCharacters), nullptr);
  EXPECT_EQ(scene.GetObjectAtPoint(TPoint{140, 140}, kHitObjects)->TKesObjRef::GetName().View(), "back");
}

TEST_F(SceneTest, BrightnessIsClampedAndWrittenBack) {
  sceneData.SetInt(TGameXML::SceneBrightness, 50, TWriteMode::kSilent);
  EnterScene();
  EXPECT_FLOAT_EQ(scene.GetBrightness(), 0.5f);
  // Brightness 0.5 gives 255 × 0.5 = 127.5, cut to 127 (0x7F), in each of the three low bytes; the
  // top byte is 0xFF.
  EXPECT_EQ(scene.GetLightColor(TPoint{10, 10}), 0xFF7F7F7Fu);  // no light map: the brightness grey
  struct Case {
    int set, stored;
  } cases[] = {{150, 100}, {-5, 0}, {30, 30}};
  for (const Case& c : cases) {
    sceneData.SetInt(TGameXML::SceneBrightness, c.set, TWriteMode::kNotifyOnChange);
    EXPECT_EQ(sceneData.GetInt(TGameXML::SceneBrightness), c.stored) << c.set;
    EXPECT_FLOAT_EQ(scene.GetBrightness(), static_cast<float>(c.stored) / 100.0f) << c.set;
  }
}

// After Leave and the switch to "street", writes to the old "hall" data no longer reach the scene
// (brightness stays 1.0 from street's 100), while writes to "street" do (40 → 0.4).
TEST_F(SceneTest, ReusedSceneObjectStopsObservingTheLeftScene) {
  EnterScene();
  TKesObjRef next = h.Scene("street");
  next.SetInt(TGameXML::SceneBrightness, 100, TWriteMode::kSilent);
  scene.Leave();
  scene.SetScene(next);  // the data reference moves first, then the handler
  scene.ObserveScene(next);
  scene.Enter();
  sceneData.SetInt(TGameXML::SceneBrightness, 20, TWriteMode::kNotifyOnChange);
  EXPECT_FLOAT_EQ(scene.GetBrightness(), 1.0f);
  next.SetInt(TGameXML::SceneBrightness, 40, TWriteMode::kNotifyOnChange);
  EXPECT_FLOAT_EQ(scene.GetBrightness(), 0.4f);
}

// After 400 ms of a 1000 ms fade-in the alpha is 0.4. A fade-out started then begins at 0.4 and is
// scaled by it, 0.4 × 1000 = 400 ms, so alpha is 0.2 after 200 ms and 0 after another 200 ms.
TEST_F(SceneTest, HidingHintsDuringTheFadeInStartsFromTheReachedAlpha) {
  EnterScene();
  scene.StartSnoopFade(true, 1000);
  EXPECT_EQ(scene.GetSnoopState(), kSnoopFadingIn);
  h.clock.Advance(400);
  scene.UpdateSnoopFade();
  EXPECT_NEAR(scene.GetSnoopAlpha(), 0.4f, 1e-5f);
  scene.StartSnoopFade(false, 1000);
  EXPECT_EQ(scene.GetSnoopState(), kSnoopFadingOut);
  EXPECT_NEAR(scene.GetSnoopAlpha(), 0.4f, 1e-5f);
  h.clock.Advance(200);  // half of the 400 ms fade-out
  scene.UpdateSnoopFade();
  EXPECT_NEAR(scene.GetSnoopAlpha(), 0.2f, 1e-5f);
  scene.StartSnoopFade(false, 1000);  // hiding again while fading out does nothing
  h.clock.Advance(200);
  scene.UpdateSnoopFade();
  EXPECT_FLOAT_EQ(scene.GetSnoopAlpha(), 0.0f);
  scene.UpdateSnoopFade();
  // The state is checked as hidden only after a further update once the alpha has reached 0.
  EXPECT_EQ(scene.GetSnoopState(), kSnoopHidden);
}

// (0,0) is not used as a position: the character goes to the position of "door", the first object
// created, at (120,300). Any other point, such as (33,44), is used as given.
TEST_F(SceneTest, PlacingAtTheOriginUsesTheFirstObjectsPosition) {
  Object("door", TPoint{120, 300}, 10, 0);
  Object("window", TPoint{400, 100}, 10, 0);
  TKesObjRef annaData = h.Character("anna");
  TGCharacter anna(annaData, sceneData);
  scene.PlaceCharacter(&anna, TPoint{0, 0}, 90, sceneData);
  EXPECT_EQ(annaData.GetPoint(TGameXML::CharacterPosition), (TPoint{120, 300}));
  scene.PlaceCharacter(&anna, TPoint{33, 44}, 90, sceneData);
  EXPECT_EQ(annaData.GetPoint(TGameXML::CharacterPosition), (TPoint{33, 44}));
}

// A character placed at an object stands at its position moved by its offset, whether it already
// stands on the object's scene or comes from another scene.
TEST_F(SceneTest, PlacingAtAnObjectAddsItsOffsetOnEveryScene) {
  TKesObjRef door = Object("door", TPoint{120, 300}, 10, 0);
  door.SetPoint(TGameXML::ObjectOffset, TPoint{15, -5}, TWriteMode::kSilent);
  TKesObjRef annaData = h.Character("anna");
  const TKesObjRef yard = h.Scene("yard");
  struct Case {
    const char* from;
    TKesObjRef start;
  } cases[] = {{"the same scene", sceneData}, {"another scene", yard}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    // A fresh character for each case, built on that case's start scene, with its data's scene
    // link set to the same scene.
    TGCharacter anna(annaData, c.start);
    annaData.AddLink(TGameXML::CharacterScene, c.start, TLinkNotify::kQuiet);
    scene.SetCharacterToObject(&anna, door, 90);
    // (120 + 15, 300 − 5); in both cases the character's scene link also ends on the object's
    // scene, "hall".
    EXPECT_EQ(annaData.GetPoint(TGameXML::CharacterPosition), (TPoint{135, 295}));
    EXPECT_TRUE(annaData.GetLink(TGameXML::CharacterScene) == sceneData);
  }
}

// The frame painted for a transition: the scene, the interfaces unless a slide moves them, the texts.
TEST_F(SceneTest, TheTransitionFrameLeavesTheInterfacesOutOfTheSlides) {
  TRecordingRenderer renderer;
  EnterScene();
  // Only the control's calls are recorded, so the scene's own painting does not show in the
  // expected lists; with effect 5 or 6 PaintInterfaces is left out, with 1, 4 and 7 it comes
  // before PaintTexts.
  for (int effect : {1, 4, 5, 6, 7}) {
    SCOPED_TRACE(effect);
    h.database.GetGameObject().SetInt(TGameXML::GameFadeEffect, effect, TWriteMode::kSilent);
    h.control.calls.clear();
    scene.PaintForTransition();
    const bool slide = effect == 5 || effect == 6;
    const std::vector<std::string> expected =
        slide ? std::vector<std::string>{"PaintTexts"} : std::vector<std::string>{"PaintInterfaces", "PaintTexts"};
    EXPECT_EQ(h.control.calls, expected);
  }
}

// Three areas of 100 × 50, a scroll step of 3 and eight savegames numbered 0..7: the menu opens at
// index 6, so slots 6 and 7 fill the first two areas and the third area is left empty.
TEST_F(SceneTest, MenuOpensOnTheLastSavegamePageAndCreatesTheNextNumber) {
  TKesObjRef menu = h.Scene("load", true);
  menu.SetRectList(TGameXML::SceneSavegameAreas,
                   {TRect{0, 0, 100, 50}, TRect{0, 60, 100, 50}, TRect{0, 120, 100, 50}}, TWriteMode::kSilent);
  menu.SetInt(TGameXML::SceneSavegameScrollStep, 3, TWriteMode::kSilent);
  h.control.savegameNumbers = {0, 1, 2, 3, 4, 5, 6, 7};
  // Called with each slot's area size, which here is always 100 × 50.
  h.control.createSlot = [&](int number, int width, int height) -> TSavegameSlot* {
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 50);
    return new TTestSlot(menu, number);
  };
  THScene menuScene;
  menuScene.SetScene(menu);
  menuScene.Enter();
  ASSERT_EQ(menuScene.GetSavegames().size(), 8u);
  EXPECT_EQ(menuScene.GetFirstVisibleIndex(), 6);
  // Only the slots inside the areas' window are active.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(menuScene.GetSavegames()[i]->IsActive(), i >= 6) << i;
  // (10,70) lies in the second area (y 60..110), which shows index 7 and therefore number 7.
  EXPECT_EQ(menuScene.GetSavegameAtPoint(TPoint{10, 70})->GetNumber(), 7);
  EXPECT_EQ(menuScene.GetSavegameAtPoint(TPoint{10, 130}), nullptr);  // the third area is empty

  // A click on the empty third area selects index 8, one past the last slot. Asking without
  // creation gives nothing there; asking with creation makes a slot numbered 8, so there are now
  // nine slots.
  menuScene.SelectSavegameAtPoint(TPoint{10, 130});
  EXPECT_EQ(menuScene.GetSelectedIndex(), 8);
  EXPECT_EQ(menuScene.GetSelectedSavegame(false), nullptr);
  TSavegameSlot* created = menuScene.GetSelectedSavegame(true);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->GetNumber(), 8);

  // Scrolling up by the step, then below 0 stops at 0; past the count restores the old value.
  menuScene.ScrollSavegames(true);
  EXPECT_EQ(menuScene.GetFirstVisibleIndex(), 3);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(menuScene.GetSavegames()[i]->IsActive(), i >= 3 && i <= 5) << i;
  menuScene.ScrollSavegames(true);
  menuScene.ScrollSavegames(true);
  EXPECT_EQ(menuScene.GetFirstVisibleIndex(), 0);
  // Going down from 0 gives 3, 6 and 9; 9 equals the count and is kept, and the next step, 12, is
  // past the count and restores 9.
  for (int i = 0; i < 4; ++i) menuScene.ScrollSavegames(false);
  EXPECT_EQ(menuScene.GetFirstVisibleIndex(), 9);  // equal to the count stays
  menuScene.ScrollSavegames(false);
  EXPECT_EQ(menuScene.GetFirstVisibleIndex(), 9);

  // Back at index 0 the first slot (number 0) is selected and deleted, so nine slots become eight
  // and index 0 now holds number 1.
  for (int i = 0; i < 3; ++i) menuScene.ScrollSavegames(true);
  EXPECT_EQ(menuScene.GetFirstVisibleIndex(), 0);
  menuScene.SelectSavegameAtPoint(TPoint{10, 10});
  menuScene.DeleteSelectedSavegame();
  ASSERT_EQ(menuScene.GetSavegames().size(), 8u);
  EXPECT_EQ(menuScene.GetSavegames()[0]->GetNumber(), 1);
}

}  // namespace
