// Scene objects and items in the headless world: brightness tints, placement and hit tests with
// offsets and scroll factors, visibility conditions and their cyclic references, object and item
// animations, the hint animation under the scripts' scene matrix, visibility fields and the used
// item of an inventory click.
#include "ruvarero/world/SceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "baselib/Format.h"
#include "baselib/Log.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/PictureIO.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/animations/AnimationGame.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WorldHarness.h"

namespace {

class SceneObjectTest : public ::testing::Test {
 protected:
  SceneObjectTest() {
    scene = h.Scene("hall");
    h.control.currentScene = scene;
  }

  // A scene object with a square outline of `size` at `at` (outline points are scene coordinates).
  TKesObjRef Door(const TPoint& at = TPoint{100, 100}, int size = 50) {
    TKesObjRef door = h.Object(scene, "door");
    door.SetPointList(TGameXML::ObjectPolygon,
                      {TPoint{at.x, at.y}, TPoint{at.x + size, at.y}, TPoint{at.x + size, at.y + size},
                       TPoint{at.x, at.y + size}},
                      TWriteMode::kSilent);
    door.SetInt(TGameXML::ObjectScrollFactorX, 100, TWriteMode::kSilent);
    door.SetInt(TGameXML::ObjectScrollFactorY, 100, TWriteMode::kSilent);
    door.SetInt(TGameXML::ObjectVisibility, 100, TWriteMode::kSilent);
    door.SetInt(TGameXML::ObjectDestVisibility, 100, TWriteMode::kSilent);
    return door;
  }
  TKesObjRef Variable(const char* name, bool value) { return h.Condition(name, value); }
  TKesObjRef Combined(const char* name, const TKesObjRef& first, const TKesObjRef& second) {
    TKesObjRef c = h.Condition(name, false);
    c.SetBool(TGameXML::ConditionIsVariable, false, TWriteMode::kSilent);
    c.SetInt(TGameXML::ConditionOperator, 0, TWriteMode::kSilent);
    if (first.GetObject()) c.AddLink(TGameXML::ConditionCondition1, first, TLinkNotify::kQuiet);
    if (second.GetObject()) c.AddLink(TGameXML::ConditionCondition2, second, TLinkNotify::kQuiet);
    return c;
  }
  TKesObjRef Sprite(const char* path) {
    TKesObjRef sprite = h.database.CreateObject(eSprites, TKesObjRef(), -1);
    TSprite picture;
    picture.SetPath(TUtf8String(path));
    sprite.SetSprite(TGameXML::SpriteSprite, picture, TWriteMode::kSilent);
    return sprite;
  }

  TWorldHarness h;
  TKesObjRef scene;
};

TEST(SceneObjectTint, BrightnessGivesAnOpaqueGrey) {
  struct Case {
    float brightness;
    uint32_t tint;
  } cases[] = {{1.0f, 0xFFFFFFFFu}, {0.5f, 0xFF7F7F7Fu}, {0.0f, 0xFF000000u}, {0.2f, 0xFF333333u}};
  for (const Case& c : cases) EXPECT_EQ(GetBrightnessTint(c.brightness), c.tint) << c.brightness;
}

TEST_F(SceneObjectTest, PositionDrawOrderAndHitTestFollowTheOffset) {
  TKesObjRef door = Door();
  door.SetPoint(TGameXML::ObjectPosition, TPoint{120, 300}, TWriteMode::kSilent);
  door.SetInt(TGameXML::ObjectCenter, 40, TWriteMode::kSilent);
  door.SetPoint(TGameXML::ObjectOffset, TPoint{10, 5}, TWriteMode::kSilent);
  THObject object(door);
  EXPECT_TRUE(object.IsActive());  // no condition: shown
  EXPECT_EQ(object.GetPosition(), (TPoint{130, 305}));
  EXPECT_EQ(object.GetDrawOrderY(), 45);
  EXPECT_FALSE(object.HasScrollFactor());
  // The outline moves with the offset.
  EXPECT_TRUE(object.HitTest(TPoint{112, 107}, kHitObjects));
  EXPECT_FALSE(object.HitTest(TPoint{105, 102}, kHitObjects));
  // A filter without objects never hits.
  EXPECT_FALSE(object.HitTest(TPoint{112, 107}, kHitCharacters));
}

// An object built from data that already holds an offset (a scene entered again after a script
// moved the object, or a loaded savegame) draws its sprite moved by that offset at once, as it
// does after a change of the offset.
TEST_F(SceneObjectTest, TheSpriteIsDrawnAtTheStoredOffsetFromTheStart) {
  TKesObjRef door = Door();
  TKesObjRef sprite = h.database.CreateObject(eSprites, TKesObjRef(), -1);
  TSprite picture;
  picture.SetPath(TUtf8String("door.png"));
  picture.SetPosition(TPoint{30, 40}, 1.0f);
  sprite.SetSprite(TGameXML::SpriteSprite, picture, TWriteMode::kSilent);
  door.AddLink(TGameXML::ObjectSprite, sprite, TLinkNotify::kQuiet);
  door.SetPoint(TGameXML::ObjectOffset, TPoint{-20, 5}, TWriteMode::kSilent);
  {
    THObject object(door);
    EXPECT_EQ(object.GetSpritePicture().GetPosition(), (TPoint{10, 45}));
    door.SetPoint(TGameXML::ObjectOffset, TPoint{-40, 0}, TWriteMode::kNotifyOnChange);
    EXPECT_EQ(object.GetSpritePicture().GetPosition(), (TPoint{-10, 40}));
  }
  // Built again (the scene is entered again) with the offset the script left.
  THObject again(door);
  EXPECT_EQ(again.GetSpritePicture().GetPosition(), (TPoint{-10, 40}));
  // The sprite's own place is unchanged in the data.
  EXPECT_EQ(sprite.GetSprite(TGameXML::SpriteSprite).GetPosition(), (TPoint{30, 40}));
}

TEST_F(SceneObjectTest, ScrollFactorShiftsTheHitTestAndNegativeChangesAreCorrected) {
  TKesObjRef door = Door(TPoint{100, 100}, 20);
  door.SetInt(TGameXML::ObjectScrollFactorY, 50, TWriteMode::kSilent);
  THObject object(door);
  EXPECT_TRUE(object.HasScrollFactor());
  h.control.scrollPosition = TPoint{0, 100};
  // y + (50 - 100) x 100 / 100 = y - 50: the point 160 tests 110.
  EXPECT_TRUE(object.HitTest(TPoint{105, 160}, kHitObjects));
  EXPECT_FALSE(object.HitTest(TPoint{105, 110}, kHitObjects));

  door.SetInt(TGameXML::ObjectScrollFactorX, -20, TWriteMode::kNotifyOnChange);
  EXPECT_EQ(door.GetInt(TGameXML::ObjectScrollFactorX), 0);
  door.SetInt(TGameXML::ObjectScrollFactorY, 100, TWriteMode::kNotifyOnChange);
  h.control.scrollPosition = TPoint{40, 0};
  // x + (0 - 100) x 40 / 100 = x - 40.
  EXPECT_TRUE(object.HitTest(TPoint{145, 105}, kHitObjects));
  EXPECT_FALSE(object.HitTest(TPoint{105, 105}, kHitObjects));
}

TEST_F(SceneObjectTest, ConditionSwitchesTheObjectAndRefreshesTheMouse) {
  TKesObjRef open = Variable("open", false);
  TKesObjRef door = Door();
  door.AddLink(TGameXML::ObjectCondition, open, TLinkNotify::kQuiet);
  THObject object(door);
  EXPECT_FALSE(object.IsActive());
  EXPECT_FALSE(object.HitTest(TPoint{110, 110}, kHitObjects));
  ASSERT_EQ(object.GetRegisteredConditions().size(), 1u);

  open.SetBool(TGameXML::ConditionValue, true, TWriteMode::kNotifyOnChange);
  EXPECT_TRUE(object.IsActive());
  EXPECT_TRUE(object.HitTest(TPoint{110, 110}, kHitObjects));
  EXPECT_EQ(h.control.calls.back(), "RefreshMousePosition");

  // Negated: shown while the condition is false.
  door.SetBool(TGameXML::ObjectConditionNegate, true, TWriteMode::kSilent);
  open.SetBool(TGameXML::ConditionValue, false, TWriteMode::kNotifyOnChange);
  EXPECT_TRUE(object.IsActive());

  // A new condition replaces the registrations.
  TKesObjRef lit = Variable("lit", true);
  TKesObjRef both = Combined("both", lit, open);
  door.AddLink(TGameXML::ObjectCondition, both, TLinkNotify::kNotify);
  ASSERT_EQ(object.GetRegisteredConditions().size(), 2u);
  EXPECT_EQ(object.GetRegisteredConditions()[0], lit);
  EXPECT_EQ(object.GetRegisteredConditions()[1], open);
}

TEST_F(SceneObjectTest, CyclicConditionIsLoggedOnceWithItsChain) {
  TKesObjRef leaf = Variable("leaf", true);
  TKesObjRef a = Combined("A", leaf, TKesObjRef());
  TKesObjRef b = Combined("B", a, TKesObjRef());
  a.AddLink(TGameXML::ConditionCondition2, b, TLinkNotify::kQuiet);
  TKesObjRef door = Door();
  door.AddLink(TGameXML::ObjectCondition, a, TLinkNotify::kQuiet);

  TLogCapture log;
  THObject object(door);
  auto id = [](const TKesObjRef& c) { return KesFormat("(id: %d)", c.GetId().GetIndex()); };
  const std::string expected = "Condition 'A' " + id(a) + " has a cyclic reference: 'A' " + id(a) + " - 'B' " +
                               id(b) + " - 'A' " + id(a);
  int found = 0;
  for (const TLogRecord& record : log.Records())
    if (record.message == expected) {
      ++found;
      EXPECT_EQ(record.level, kLogWarning);
      EXPECT_EQ(record.function, "THObject::RegisterConditions");
    }
  EXPECT_EQ(found, 1) << log.Dump();
  // The condition found before the cycle stays registered.
  ASSERT_EQ(object.GetRegisteredConditions().size(), 1u);
  EXPECT_EQ(object.GetRegisteredConditions()[0], leaf);
}

TEST_F(SceneObjectTest, ObjectAnimationRunsOnlyWhenListedAndAllowed) {
  TKesObjRef door = Door();
  door.AddLink(TGameXML::ObjectSprite, Sprite("door.png"), TLinkNotify::kQuiet);
  TKesObjRef swing = h.Animation(door, TGameXML::ObjectAnimations, "swing", 2);
  door.AddLink(TGameXML::ObjectAnimation, swing, TLinkNotify::kQuiet);
  {
    THObject object(door);  // scene objects always allow their animation
    ASSERT_NE(object.GetCurrentAnimation(), nullptr);
    EXPECT_EQ(object.GetCurrentAnimation(), TGAnimation::FindRunningAnimation(swing));
    object.SetActive(false);
    EXPECT_EQ(object.GetCurrentAnimation(), nullptr);
    object.SetActive(true);
    EXPECT_NE(object.GetCurrentAnimation(), nullptr);
  }
  {
    TGItem cursor(door, false);  // the item cursor with a sprite shows the sprite
    EXPECT_TRUE(cursor.IsActive());
    EXPECT_EQ(cursor.GetCurrentAnimation(), nullptr);
  }
  {
    TGItem shown(door, true);
    EXPECT_NE(shown.GetCurrentAnimation(), nullptr);
    EXPECT_EQ(swing.GetInt(TGameXML::AnimationNumberOfLoops), 0);  // items loop endlessly
  }
  // An animation that is not among the object's animations never starts.
  TKesObjRef stranger = h.Animation(h.Object(scene, "other"), TGameXML::ObjectAnimations, "stranger", 1);
  door.AddLink(TGameXML::ObjectAnimation, stranger, TLinkNotify::kQuiet);
  THObject object(door);
  EXPECT_EQ(object.GetCurrentAnimation(), nullptr);
}

TEST_F(SceneObjectTest, VisibilityChangesApplyAtOnceOrFade) {
  TKesObjRef door = Door();
  THObject object(door);
  EXPECT_FLOAT_EQ(object.GetAlpha(), 1.0f);
  door.SetInt(TGameXML::ObjectVisibility, 40, TWriteMode::kNotifyOnChange);
  EXPECT_FLOAT_EQ(object.GetAlpha(), 0.4f);

  door.SetInt(TGameXML::ObjectTimeToDestVisibility, 1000, TWriteMode::kSilent);
  door.SetInt(TGameXML::ObjectDestVisibility, 90, TWriteMode::kNotifyOnChange);
  h.clock.Advance(500);
  object.Update();
  EXPECT_NEAR(object.GetAlpha(), 0.65f, 0.001f);
  EXPECT_EQ(door.GetInt(TGameXML::ObjectVisibility), 65);
  h.clock.Advance(600);
  object.Update();
  EXPECT_FLOAT_EQ(object.GetAlpha(), 0.9f);

  // Items clamp a visibility out of range and write it back.
  TKesObjRef key = h.Item("key");
  THItem item(key, true);
  key.SetInt(TGameXML::ObjectVisibility, 150, TWriteMode::kNotifyOnChange);
  EXPECT_EQ(key.GetInt(TGameXML::ObjectVisibility), 100);
  EXPECT_FLOAT_EQ(item.GetAlpha(), 1.0f);
  key.SetInt(TGameXML::ObjectVisibility, 30, TWriteMode::kNotifyOnChange);
  EXPECT_FLOAT_EQ(item.GetAlpha(), 0.3f);
}

TEST_F(SceneObjectTest, UpdateTintsByTheSceneBrightness) {
  TKesObjRef door = Door();
  door.AddLink(TGameXML::ObjectSprite, Sprite("door.png"), TLinkNotify::kQuiet);
  THObject object(door);
  h.control.brightness = 0.5f;
  object.Update();
  ASSERT_FALSE(h.drawing.calls.empty());
  EXPECT_NE(h.drawing.calls.back().find("ff7f7f7f"), std::string::npos) << h.drawing.calls.back();
}

// An object with a matrix id places its hint animation through the scripts' scene matrix itself
// (the matrix's columns m0..m2, m3..m5, m6..m8, as the renderer reads it; around the scroll
// position) and draws it with the renderer's scene-matrix switch off, so that it is not moved a
// second time; the switch is restored. Without a matrix id, or without a matrix of nine numbers,
// the hint stands at its own position.
TEST_F(SceneObjectTest, TheHintStandsWhereTheSceneMatrixPutsItOnce) {
  TRecordingRenderer renderer;
  TKesObjRef door = Door();
  TKesObjRef hint = h.Animation(door, TGameXML::ObjectAnimations, "hint", 1);
  TSprite frame;
  frame.SetPath(TUtf8String(TestDataPath("pictures/png_rgb24.png").c_str()));  // 29 x 21
  hint.SetSpriteList(TGameXML::AnimationSprites, TSpriteVector{frame}, TWriteMode::kSilent);
  door.AddLink(TGameXML::ObjectSnoopAnimation, hint, TLinkNotify::kQuiet);
  door.SetPoint(TGameXML::ObjectSnoopAnimationPos, TPoint{100, 80}, TWriteMode::kSilent);
  h.control.scrollPosition = TPoint{10, 20};
  THObject object(door);
  object.SetSnoop(true);
  // The centre (114, 90) is (104, 70) from the scroll position.
  const struct {
    const char* what;
    int matrixId;
    std::vector<float> matrix;
    TPoint at;
  } cases[] = {
      {"scaled by 2 and moved by (-100, -50)", 1, {2, 0, 0, 0, 2, 0, -100, -50, 1}, TPoint{10 + 108 - 14, 20 + 90 - 10}},
      {"moved by (200, 100)", 1, {1, 0, 0, 0, 1, 0, 200, 100, 1}, TPoint{300, 180}},
      {"no matrix id", 0, {2, 0, 0, 0, 2, 0, -100, -50, 1}, TPoint{100, 80}},
      {"no matrix", 1, {}, TPoint{100, 80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    door.SetInt(TGameXML::ObjectMatrixId, c.matrixId, TWriteMode::kSilent);
    h.scripting.matrices["matrix1"] = c.matrix;
    renderer.draws.clear();
    renderer.SetSceneMatrixOn(true);
    object.UpdateSnoopAnimation();
    ASSERT_EQ(renderer.draws.size(), 1u);
    const TRecordingRenderer::SpriteDraw& draw = renderer.draws[0];
    EXPECT_EQ((TPoint{static_cast<int>(draw.dest.x), static_cast<int>(draw.dest.y)}), c.at);
    EXPECT_FLOAT_EQ(draw.dest.width, 29.0f) << "at its own size";
    EXPECT_FALSE(draw.sceneDrawing) << "the renderer does not move it again";
    EXPECT_TRUE(renderer.IsSceneMatrixOn()) << "the switch is restored";
  }
}

// Without a matrix id the object draws itself (its animation, picture and text) with the
// renderer's scene-matrix switch off; with one the switch stays as it is. It is restored after.
TEST_F(SceneObjectTest, OnlyAMatrixIdKeepsTheSceneMatrixWhileTheObjectDraws) {
  TRecordingRenderer renderer;
  TKesObjRef door = Door();
  TKesObjRef swing = h.Animation(door, TGameXML::ObjectAnimations, "swing", 2);
  TSprite frame;
  frame.SetPath(TUtf8String(TestDataPath("pictures/png_rgb24.png").c_str()));
  swing.SetSpriteList(TGameXML::AnimationSprites, TSpriteVector{frame, frame}, TWriteMode::kSilent);
  door.AddLink(TGameXML::ObjectAnimation, swing, TLinkNotify::kQuiet);
  {
    THObject object(door);
    ASSERT_NE(object.GetCurrentAnimation(), nullptr);
    for (int matrixId : {0, 1}) {
      SCOPED_TRACE(matrixId);
      door.SetInt(TGameXML::ObjectMatrixId, matrixId, TWriteMode::kNotifyOnChange);
      renderer.SetSceneMatrixOn(true);
      renderer.draws.clear();
      object.Update();
      ASSERT_EQ(renderer.draws.size(), 1u);
      EXPECT_EQ(renderer.draws[0].sceneDrawing, matrixId != 0);
      EXPECT_TRUE(renderer.IsSceneMatrixOn()) << "the switch is restored";
    }
  }
  TGAnimation::ClearRunningAnimations();  // its frames go while their renderer lives
}

TEST_F(SceneObjectTest, TurnCharacterUsesTheObjectDirection) {
  TKesObjRef hero = h.Character("hero");
  hero.SetInt(TGameXML::CharacterDirection, 270, TWriteMode::kSilent);
  TKesObjRef door = Door();
  door.SetInt(TGameXML::ObjectDirection, -1, TWriteMode::kSilent);
  THObject object(door);
  object.TurnCharacter(hero);
  EXPECT_EQ(hero.GetInt(TGameXML::CharacterDirection), 270);
  door.SetInt(TGameXML::ObjectDirection, 90, TWriteMode::kSilent);
  object.TurnCharacter(hero);
  EXPECT_EQ(hero.GetInt(TGameXML::CharacterDirection), 90);
}

TEST_F(SceneObjectTest, InventoryClickMakesTheItemUsedOrPicked) {
  TKesObjRef face = h.Interface("verbs");
  TKesObjRef use = h.CommandButton(face, "use", true);
  use.SetInt(TGameXML::ButtonCommandType, 1, TWriteMode::kSilent);  // combined
  TKesObjRef key = h.Item("key");
  TGItem item(key, true);
  TInteractionEvent event;
  event.clickType = kClickLeft;
  event.command = TTButton(use);
  item.ExecuteCommand(event);
  EXPECT_EQ(h.Game().GetLink(TGameXML::GameUsedItem), key);
  EXPECT_FALSE(h.Game().GetBool(TGameXML::GameUsedItemPicked));
  EXPECT_TRUE(std::find(h.control.calls.begin(), h.control.calls.end(), "SetItemCursor") == h.control.calls.end());

  // Draggable command in a game with draggable items: the item becomes the item cursor.
  h.Game().ClearLink(TGameXML::GameUsedItem, TLinkNotify::kQuiet);
  use.SetInt(TGameXML::ButtonCommandType, 0, TWriteMode::kSilent);
  use.SetBool(TGameXML::ButtonDraggable, true, TWriteMode::kSilent);
  h.Game().SetBool(TGameXML::GameDraggableItems, true, TWriteMode::kSilent);
  item.ExecuteCommand(event);
  EXPECT_EQ(h.Game().GetLink(TGameXML::GameUsedItem), key);
  EXPECT_TRUE(h.Game().GetBool(TGameXML::GameUsedItemPicked));
  EXPECT_EQ(h.control.calls.back(), "SetItemCursor");

  // A right click leaves the used item alone.
  h.Game().ClearLink(TGameXML::GameUsedItem, TLinkNotify::kQuiet);
  event.clickType = kClickRight;
  item.ExecuteCommand(event);
  EXPECT_TRUE(h.Game().GetLink(TGameXML::GameUsedItem).IsInvalid());
}

// A placeholder button as far as the item needs it: a managed object answering with its ButtonActions.
class TTestPlaceholder : public TManagedObject {
 public:
  explicit TTestPlaceholder(const TKesObjRef& data) : TManagedObject(data) { m_offScene = true; }
  void GetActions(std::vector<TKesObjRef>& actions) override {
    TObjectList links;
    GetSortedLinks(TGameXML::ButtonActions, links.objects);
    for (TKestruneObject* linked : links.objects) actions.emplace_back(linked);
  }
};

TEST_F(SceneObjectTest, ItemClickGoesToItsPlaceholderFirst) {
  TKesObjRef face = h.Interface("inventory");
  TKesObjRef slot = h.CommandButton(face, "slot");
  TKesObjRef look = h.CommandButton(face, "look", true);
  h.OwnedAction(slot, TGameXML::ButtonActions, "slot click", 7, {TPartSpec{45}});
  TKesObjRef key = h.Item("key");
  h.OwnedAction(key, TGameXML::ObjectActions, "key click", 7, {TPartSpec{45}});
  TTestPlaceholder placeholder(slot);
  TGItem item(key, true);
  TInteractionEvent event;
  event.clickType = kClickLeft;
  event.command = TTButton(look);

  item.ExecuteCommand(event);  // no placeholder shows the item: only its own action
  std::vector<std::string> names;
  for (THAction* run : TGAction::GetRunningActionList()) names.emplace_back(run->GetActionDefinition().GetName().View());
  EXPECT_EQ(names, (std::vector<std::string>{"key click"}));

  h.control.placeholder = &placeholder;
  item.ExecuteCommand(event);
  names.clear();
  for (THAction* run : TGAction::GetRunningActionList()) names.emplace_back(run->GetActionDefinition().GetName().View());
  // The placeholder's action starts first; the item's own is already running.
  EXPECT_EQ(names, (std::vector<std::string>{"key click", "slot click"}));
}

}  // namespace
