// Managed scene objects: command matching for every click type (retries, reversed item use, the
// any-object fixture, menus), the walking and command state after an interaction, fades, drawing,
// outlines and animation ownership.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/Log.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/walking/PolygonGeometry.h"
#include "ruvarero/world/GameText.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WorldHarness.h"

namespace {

// A scene object or item as the tests need it: its actions are its ObjectActions.
class TTestObject : public TManagedObject {
 public:
  // The position set here is compared with the character's position to decide whether an action
  // runs at once or the character walks first.
  TTestObject(const TKesObjRef& data, bool offScene, TPoint position = {}) : TManagedObject(data) {
    m_offScene = offScene;
    m_position = position;
  }
  void GetActions(std::vector<TKesObjRef>& actions) override {
    TObjectList list;
    // The actions are the object's ObjectActions links in sorted order, which is where the
    // fixture's Action helper adds them.
    GetSortedLinks(TGameXML::ObjectActions, list.objects);
    actions.assign(list.objects.begin(), list.objects.end());
  }
  // Counts the stores, so the fade test can see when SetVisibilityFade or Update stores the
  // visibility.
  void StoreVisibility() override { ++stores; }
  int stores = 0;
};

// The acting character: its position is CharacterPosition.
class TTestCharacter : public TManagedObject {
 public:
  explicit TTestCharacter(const TKesObjRef& data) : TManagedObject(data) {}
  // CharacterPosition is what StandAt writes, so moving the character is a silent data write.
  TPoint GetPosition() override { return GetPoint(TGameXML::CharacterPosition); }
};

class ManagedObjectTest : public ::testing::Test {
 protected:
  TWorldHarness world;
  TKesObjRef hall = world.Scene("hall");
  // The menu scene is made with true; tests switch currentScene to it to get the matching rules
  // for menus.
  TKesObjRef menu = world.Scene("menu", true);
  TKesObjRef face = world.Interface("verbs");
  // walk is the command that successful or failed commands reset to in the tests below.
  TKesObjRef walk = world.CommandButton(face, "walk", true);
  TKesObjRef look = world.CommandButton(face, "look");
  TKesObjRef heroData = world.Character("hero");
  // Members are built in declaration order, so heroData exists before hero is constructed from it;
  // lampData and lamp follow the same order.
  TTestCharacter hero{heroData};
  TKesObjRef lampData = world.Object(hall, "lamp");
  TTestObject lamp{lampData, false, TPoint{100, 50}};

  void SetUp() override {
    world.control.currentScene = hall;
    face.AddLink(TGameXML::InterfaceActiveCommand, look, TLinkNotify::kQuiet);
    // The interface and the game both start with look active, linked quietly, so a reset to walk
    // shows up as a change.
    world.Game().AddLink(TGameXML::GameActiveCommand, look, TLinkNotify::kQuiet);
    // (0, 0) is away from the lamp at (100, 50), so by default actions that need the character at
    // the object make it walk first.
    StandAt({0, 0});
  }
  // An animation of the lamp with one frame of a real picture.
  TKesObjRef LampAnimation(const char* name) {
    TKesObjRef animation = world.Animation(lampData, TGameXML::ObjectAnimations, name, 1, 100, 0);
    TSpriteVector sprites(1);
    sprites[0].SetPath(TUtf8String(TestDataPath("pictures/png_rgb24.png").c_str()));
    animation.SetSpriteList(TGameXML::AnimationSprites, sprites, TWriteMode::kSilent);
    return animation;
  }
  void StandAt(TPoint position) { heroData.SetPoint(TGameXML::CharacterPosition, position, TWriteMode::kSilent); }
  TKesObjRef Action(TKesObjRef owner, const char* name, int type, TKesObjRef command = {}, TKesObjRef fixture = {}) {
    // Each action gets one part; the command and fixture links are added only when the given
    // reference holds an object.
    TKesObjRef action = world.OwnedAction(owner, TGameXML::ObjectActions, name, type, {TPartSpec{45}});
    if (command.GetObject()) action.AddLink(TGameXML::ActionCommand, command, TLinkNotify::kQuiet);
    if (fixture.GetObject()) action.AddLink(TGameXML::ActionFixture, fixture, TLinkNotify::kQuiet);
    return action;
  }
  TInteractionEvent Click(int type, TKesObjRef command = {}, TKesObjRef item = {}, bool picked = false) {
    TInteractionEvent event;
    event.clickType = type;
    event.command = TTButton(command);
    event.usedItem = TTObject(item);
    event.usedItemPicked = picked;
    // The event points at the fixture's hero, which lives as long as the fixture does.
    event.character = &hero;
    return event;
  }
  // The names of the running actions, in start order.
  static std::vector<std::string> Started() {
    std::vector<std::string> names;
    // The running action list is global, so tests and cases clear it with ClearRunningActions
    // before expecting a fresh list.
    for (THAction* run : TGAction::GetRunningActionList())
      names.emplace_back(run->GetActionDefinition().GetName().View());
    return names;
  }
};

using Names = std::vector<std::string>;

TEST_F(ManagedObjectTest, EachClickTypeLooksForItsExecutionTypes) {
  struct Case {
    int click;
    int actionType;
    bool menuScene;
    bool runs;
  };
  // Each case gives the click type, the type of the object's only action, whether the menu scene
  // is current, and whether that action starts. In the menu a right click still finds type 16 and
  // a hold still finds 15, but a double click no longer finds 12.
  const std::vector<Case> cases = {
      {kClickLeft, 7, false, true},      {kClickRight, 0, false, false},  // 0 waits for the walk
      {kClickRight, 16, false, true},    {kClickLeftDouble, 13, false, true},
      {kClickLeftHold, 15, false, true}, {kClickEnter, 1, false, true},   {kClickLeave, 2, false, true},
      {kClickMiddle, 34, false, true},   {kClickWheelUp, 35, false, true}, {kClickWheelDown, 36, false, true},
      {kClickEnter, 2, false, false},    {kClickRight, 16, true, true},   {kClickRight, 0, true, false},
      {kClickLeftDouble, 12, true, false}, {kClickLeftHold, 15, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "click " << c.click << " action type " << c.actionType << " menu "
                                      << c.menuScene);
    TKesObjRef data = world.Object(hall, "thing");
    Action(data, "answer", c.actionType);
    // Each case gets a new object at (300, 300), far from the character at (0, 0), so an action
    // that needs a walk starts nothing.
    TTestObject thing(data, false, TPoint{300, 300});
    world.control.currentScene = c.menuScene ? menu : hall;
    thing.ExecuteCommand(Click(c.click));
    EXPECT_EQ(Started(), c.runs ? Names{"answer"} : Names{});
    // Without this the next case would still see this case's action in the list.
    TGAction::ClearRunningActions();
  }
}

TEST_F(ManagedObjectTest, ADoubleClickWithOnlyALeftClickActionIsRetriedAsALeftClick) {
  Action(lampData, "use", 7);
  // The lamp has only a type 7 action and no double click action, so the retried left click finds
  // it.
  lamp.ExecuteCommand(Click(kClickLeftDouble, look));
  EXPECT_EQ(Started(), Names{"use"});

  // A command action (type 6, found through type 10) waits for the walk when the character is away.
  TKesObjRef stoveData = world.Object(hall, "stove");
  Action(stoveData, "look at stove", 6, look);
  TTestObject stove(stoveData, false, TPoint{40, 40});
  // Cleared so that the next expectation sees only what the stove starts.
  TGAction::ClearRunningActions();
  stove.ExecuteCommand(Click(kClickLeftDouble, look));
  EXPECT_EQ(Started(), Names{});
  // The destination event keeps the double click type, and the character's destination object is
  // the stove.
  EXPECT_EQ(world.control.destinationEvents, std::vector<int>{kClickLeftDouble});
  EXPECT_TRUE(heroData.GetLink(TGameXML::CharacterDestinationObject) == stoveData);
  // ... and runs at once when the character stands there.
  StandAt({40, 40});
  stove.ExecuteCommand(Click(kClickLeftDouble, look));
  EXPECT_EQ(Started(), Names{"look at stove"});
}

TEST_F(ManagedObjectTest, AnItemUsedWithACommandRunsTheItemsOwnActionForThatObject) {
  TKesObjRef key = world.Item("key");
  Action(lampData, "lamp's own use-other", 23, look, key);  // never matches a click on the lamp
  // The key's own action names the lamp as its fixture, so this is the one that matches when the
  // key is used on the lamp.
  Action(key, "key with other object", 23, look, lampData);
  // Standing at the lamp's position lets the matched action run without a walk.
  StandAt({100, 50});
  lamp.ExecuteCommand(Click(kClickLeft, look, key));
  EXPECT_EQ(Started(), Names{"key with other object"});

  // Type 21 (both ways) answers too; when the character is away it walks first.
  TGAction::ClearRunningActions();
  TKesObjRef coin = world.Item("coin");
  Action(coin, "coin both", 21, look, lampData);
  StandAt({0, 0});
  lamp.ExecuteCommand(Click(kClickLeft, look, coin));
  EXPECT_EQ(Started(), Names{});
  EXPECT_EQ(world.control.destinationEvents, std::vector<int>{kClickLeft});
  // A match was found, so the character walks instead of commenting.
  EXPECT_TRUE(world.control.comments.empty());
}

TEST_F(ManagedObjectTest, InAMenuALeftClickOnlyLooksForType7AndLeavesTheCommandStateAlone) {
  world.control.currentScene = menu;
  Action(lampData, "command click", 17, look);  // type 18 outside menus
  // The type 17 command action is not found in a menu, and the click neither walks nor comments.
  lamp.ExecuteCommand(Click(kClickLeft, look));
  EXPECT_EQ(Started(), Names{});
  EXPECT_TRUE(world.control.destinationEvents.empty());
  EXPECT_TRUE(world.control.comments.empty());
  Action(lampData, "menu click", 7);
  lamp.ExecuteCommand(Click(kClickLeft, look));
  EXPECT_EQ(Started(), Names{"menu click"});
  EXPECT_TRUE(face.GetLink(TGameXML::InterfaceActiveCommand) == look);  // not reset in menus
}

TEST_F(ManagedObjectTest, WithoutAMatchTheCharacterWalksOrComments) {
  // The standard command without an item: no comment, a walk to the object.
  lamp.ExecuteCommand(Click(kClickLeft, walk));
  EXPECT_TRUE(world.control.comments.empty());
  EXPECT_EQ(world.control.destinationEvents, std::vector<int>{kClickLeft});
  EXPECT_TRUE(heroData.GetLink(TGameXML::CharacterDestinationObject) == lampData);

  // Another command while standing at the object: the character comments and the command resets.
  StandAt({100, 50});
  // Under behaviour 0 a failed command resets to walk; behaviour 1 keeps it, as a later test
  // shows.
  world.Game().SetInt(TGameXML::GameCommandBehaviour, 0, TWriteMode::kSilent);
  lamp.ExecuteCommand(Click(kClickLeft, look));
  ASSERT_EQ(world.control.comments.size(), 1u);
  // The comment is made for the command used, look.
  EXPECT_TRUE(world.control.comments[0] == look);
  EXPECT_TRUE(face.GetLink(TGameXML::InterfaceActiveCommand) == walk);
}

TEST_F(ManagedObjectTest, ANonImmediateAnyObjectMatchWhileAwayLetsALaterActionWin) {
  TKesObjRef key = world.Item("key");
  TKesObjRef anyDrop = Action(lampData, "drop anything", 3);
  anyDrop.SetLinkAny(TGameXML::ActionFixture, TLinkNotify::kQuiet);
  Action(lampData, "drop key at once", 20, {}, key);
  // The last argument marks the key as picked up (dragged). The any-object type 3 action matches
  // first, but it does not run at once while the character is away, so the later type 20 action
  // for the key runs.
  lamp.ExecuteCommand(Click(kClickLeft, look, key, true));
  EXPECT_EQ(Started(), Names{"drop key at once"});
}

TEST_F(ManagedObjectTest, ImmediateCommandActionsTurnTheCharacterWhenTheGameAsksForIt) {
  world.Game().SetBool(TGameXML::GameAlignCharacterOnImExecution, true, TWriteMode::kSilent);
  Action(lampData, "look now", 17, look);
  // From (0, 50) the lamp at (100, 50) lies straight along +x, so the expected direction is
  // GetDirectionAngle of the offset (100, 0).
  StandAt({0, 50});
  lamp.ExecuteCommand(Click(kClickLeft, look));
  EXPECT_EQ(Started(), Names{"look now"});
  ASSERT_EQ(world.control.standing.size(), 1u);
  // The hero is set standing exactly once.
  EXPECT_EQ(world.control.standing[0], &hero);
  EXPECT_EQ(heroData.GetInt(TGameXML::CharacterDirection), GetDirectionAngle(100.0f, 0.0f));
}

TEST_F(ManagedObjectTest, ASuccessfulCommandResetsToTheStandardCommandAndDropsTheItem) {
  TKesObjRef key = world.Item("key");
  // The key is the game's used item without being picked, so it counts as selected rather than
  // dragged.
  world.Game().AddLink(TGameXML::GameUsedItem, key, TLinkNotify::kQuiet);
  // Behaviour 2 resets the command to walk after the action starts.
  world.Game().SetInt(TGameXML::GameCommandBehaviour, 2, TWriteMode::kSilent);
  Action(lampData, "key on lamp", 17, look, key);  // found through type 19
  lamp.ExecuteCommand(Click(kClickLeft, look, key));
  EXPECT_EQ(Started(), Names{"key on lamp"});
  EXPECT_TRUE(world.Game().GetLink(TGameXML::GameUsedItem).IsInvalid());
  EXPECT_TRUE(face.GetLink(TGameXML::InterfaceActiveCommand) == walk);
  EXPECT_TRUE(world.control.calls.empty());  // a selected item is not dropped

  // A dragged item is dropped through the interaction state; "never" keeps the command.
  TGAction::ClearRunningActions();
  // Set back to look quietly, because the first part reset it to walk.
  face.AddLink(TGameXML::InterfaceActiveCommand, look, TLinkNotify::kQuiet);
  world.Game().SetInt(TGameXML::GameCommandBehaviour, 1, TWriteMode::kSilent);
  Action(lampData, "key dropped", 3, {}, key);
  StandAt({100, 50});
  lamp.ExecuteCommand(Click(kClickLeft, look, key, true));
  EXPECT_EQ(Started(), Names{"key dropped"});
  EXPECT_TRUE(face.GetLink(TGameXML::InterfaceActiveCommand) == look);
  world.Game().SetInt(TGameXML::GameCommandBehaviour, 0, TWriteMode::kSilent);
  TGAction::ClearRunningActions();
  lamp.ExecuteCommand(Click(kClickLeft, look, key, true));
  EXPECT_TRUE(face.GetLink(TGameXML::InterfaceActiveCommand) == walk);
  // Behaviour 0 resets to walk, and for the dragged key it asks the control once for DropUsedItem.
  EXPECT_EQ(world.control.calls, std::vector<std::string>{"DropUsedItem"});
}

TEST_F(ManagedObjectTest, FadesMoveTheAlphaByTheClockAndDrawWithIt) {
  int picture = 0;
  lamp.SetPicture(reinterpret_cast<TPictureIO*>(&picture));
  // The fade goes from alpha 1 to 50 over 1000 ms. After 500 ms, 1 - 0.5 × 500 / 1000 = 0.75.
  lamp.SetVisibilityFade(50, 1000);
  world.clock.Advance(500);
  lamp.Update();
  EXPECT_FLOAT_EQ(lamp.GetAlpha(), 0.75f);
  EXPECT_EQ(lamp.stores, 1);
  // 1100 ms in total is past the 1000 ms duration, so the alpha stops at 0.5.
  world.clock.Advance(600);
  lamp.Update();
  EXPECT_FLOAT_EQ(lamp.GetAlpha(), 0.5f);
  // Each Update drew once: at its current alpha with two decimals, and in opaque white.
  EXPECT_EQ(world.drawing.calls, (std::vector<std::string>{"picture 0.75 ffffffff", "picture 0.50 ffffffff"}));

  // Duration 0: at once; to the current alpha: nothing stored.
  lamp.SetVisibilityFade(50, 0);
  EXPECT_EQ(lamp.stores, 2);
  lamp.SetVisibilityFade(150, 0);
  // 150 is clamped: the alpha ends at 1.0, not 1.5.
  EXPECT_FLOAT_EQ(lamp.GetAlpha(), 1.0f);
  EXPECT_EQ(lamp.stores, 3);

  // Inactive objects draw only their other animations, which draw themselves at full alpha.
  world.drawing.calls.clear();
  TRecordingRenderer renderer;
  TGAnimation* other = TGAnimation::StartAnimation(LampAnimation("flicker"), &lamp, false, 100.0f);
  ASSERT_NE(other, nullptr);
  lamp.SetCurrentAnimation(other);  // not the ObjectAnimation: an other animation
  lamp.SetActive(false);
  lamp.Update();
  EXPECT_EQ(world.drawing.calls, std::vector<std::string>{});
  ASSERT_EQ(renderer.draws.size(), 1u);
  EXPECT_FLOAT_EQ(renderer.draws[0].alpha, 1.0f);
  EXPECT_EQ(renderer.draws[0].colour, 0xFFFFFFFFu);
  TGAnimation::ClearRunningAnimations();  // its frames go while their renderer lives
}

TEST_F(ManagedObjectTest, TheOutlineDecidesHitsAndAnIllegalBorderIsReported) {
  const TPoint d = DIVIDING_POINT;
  lamp.SetPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // The width counts both end columns, so 0 to 10 gives 11.
  EXPECT_EQ(lamp.GetBoundingRect().width, 11);
  EXPECT_TRUE(lamp.ContainsPoint({5, 5}));
  EXPECT_FALSE(lamp.ContainsPoint({20, 5}));
  lamp.SetActive(false);
  // An inactive object contains no point, even one inside its outline.
  EXPECT_FALSE(lamp.ContainsPoint({5, 5}));
  lamp.SetActive(true);

  TLogCapture log(kLogWarning);
  // A DIVIDING_POINT after only three border points makes the border illegal, and a warning names
  // the object and its id index.
  lamp.SetPolygon({{0, 0}, {10, 0}, {10, 10}, d, {50, 50}, {60, 60}});
  EXPECT_TRUE(log.Contains("Illegal polygon border for object 'lamp' (id: " +
                           std::to_string(lampData.GetId().GetIndex()) + ")"))
      << log.Dump();
  lamp.SetPolygon({});
  EXPECT_EQ(lamp.GetBoundingRect().width, 0);
  // An empty outline gives width 0 and no hits.
  EXPECT_FALSE(lamp.ContainsPoint({0, 0}));
}

TEST_F(ManagedObjectTest, AnimationsAndTextsAreOwnedAndReleased) {
  TKesObjRef definition = LampAnimation("glow");
  lampData.AddLink(TGameXML::ObjectAnimation, definition, TLinkNotify::kQuiet);
  TKesObjRef extraDefinition = LampAnimation("sparks");
  TKesObjRef said = world.database.CreateObject(eTexts, TKesObjRef(), -1);
  TGText text(world.database.CreateActiveObject(eActiveTexts, said), said);
  // Two active texts of the same text object; only text gets attached, so another checks that
  // removing an unattached text changes nothing.
  TGText another(world.database.CreateActiveObject(eActiveTexts, said), said);
  TGAnimation* extra = nullptr;
  {
    // candle shares lampData with the fixture's lamp, and it is destroyed at the end of the block,
    // which releases what it holds.
    TTestObject candle(lampData, false);
    TGAnimation* own = TGAnimation::StartAnimation(definition, &candle, false, 100.0f);
    extra = TGAnimation::StartAnimation(extraDefinition, &candle, false, 100.0f);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(extra, nullptr);
    candle.SetCurrentAnimation(own);
    // own became current first; setting extra afterwards leaves own current and files extra among
    // the other animations once, even when it is set twice.
    candle.SetCurrentAnimation(extra);
    candle.SetCurrentAnimation(extra);
    EXPECT_EQ(candle.GetCurrentAnimation(), own);
    EXPECT_EQ(candle.GetOtherAnimations().size(), 1u);
    candle.SetText(&text);
    EXPECT_EQ(text.GetOwner(), &candle);
    candle.RemoveText(&another);  // another text: the attached one stays
    EXPECT_EQ(candle.GetText(), &text);
    candle.RemoveAnimation(extra);
    EXPECT_TRUE(candle.GetOtherAnimations().empty());
    // After RemoveAnimation, extra is made an other animation again, so destroying candle must
    // release it as well.
    candle.SetCurrentAnimation(extra);
  }
  // The own animation had no other owner and is hidden; the other one only loses its owner; the
  // text forgets it.
  EXPECT_FALSE(TGAnimation::IsAnimationActive(definition));
  EXPECT_TRUE(TGAnimation::IsAnimationActive(extraDefinition));
  EXPECT_EQ(extra->GetOwners().size(), 0u);
  EXPECT_EQ(text.GetOwner(), nullptr);
  ASSERT_EQ(world.control.forgotten.size(), 1u);
  // The destroyed candle's data is forgotten exactly once.
  EXPECT_TRUE(world.control.forgotten[0] == lampData);
}

}  // namespace
