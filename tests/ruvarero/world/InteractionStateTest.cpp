// The interaction state in the headless world: enter and leave events as the cursor moves, the
// hit filter of the active command (the player character skipped by "Use"), the action text, the
// used item, the destination interaction of a walk and forgotten objects.
#include "ruvarero/world/InteractionState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "kstables/TextLanguage.h"
#include "ruvarero/world/Character.h"
#include "ruvarero/world/Scene.h"
#include "ruvarero/world/SceneObject.h"
#include "tests/support/WorldHarness.h"

namespace {

// Records every interaction it receives as "name:click".
class TRecordingObject : public TManagedObject {
 public:
  // Keeps a reference to the test's log, so the log must outlive the object.
  TRecordingObject(const TKesObjRef& data, std::vector<std::string>& log) : TManagedObject(data), m_log(log) {}
  // Logs the object's name with the click type. The tests show 5 for entering, 6 for leaving and 1
  // for a left click.
  void ExecuteCommand(const TInteractionEvent& event) override {
    m_log.push_back(std::string(TKesObjRef::GetName().View()) + ":" + std::to_string(event.clickType));
    last = event;
  }
  // A copy of the newest event, kept so tests can check its command, used item and character.
  TInteractionEvent last;

 private:
  std::vector<std::string>& m_log;
};

// A character hit inside a fixed box (run-time characters are hit on their drawn picture).
class TBoxCharacter : public TGCharacter {
 public:
  TBoxCharacter(const TKesObjRef& data, const TKesObjRef& scene, const TRect& box)
      : TGCharacter(data, scene), m_box(box) {}
  // A half-open box: the right and bottom edges fall outside, so {40, 40, 20, 20} covers 40 to 59
  // on each axis.
  bool ContainsPoint(const TPoint& p) override {
    return p.x >= m_box.x && p.x < m_box.x + m_box.width && p.y >= m_box.y && p.y < m_box.y + m_box.height;
  }

 private:
  TRect m_box;
};

// Fixture: a current scene "hall", an interface "verbs" that holds the command buttons, an
// interaction state, and a log shared by the recording objects.
class InteractionStateTest : public ::testing::Test {
 protected:
  InteractionStateTest() {
    scene = h.Scene("hall");
    h.control.currentScene = scene;
    face = h.Interface("verbs");
  }
  // The words are stored under the current text language, the same entry the action text is built
  // from.
  TKesObjRef Text(const char* value) {
    TKesObjRef text = h.database.CreateObject(eTexts, TKesObjRef(), -1);
    TTText(text).GetOrAddLanguageEntry(GetCurrentTextLanguage()).text = TUtf8String(value);
    return text;
  }
  // use sets what the command may act on, as the hit filter test maps it. A conjunction is linked
  // only when one is given; without it the action text leaves out the used item.
  TKesObjRef Command(const char* name, int use, const char* conjunction = "") {
    TKesObjRef command = h.CommandButton(face, name);
    command.SetInt(TGameXML::ButtonUse, use, TWriteMode::kSilent);
    command.AddLink(TGameXML::ButtonName, Text(name), TLinkNotify::kQuiet);
    if (*conjunction) command.AddLink(TGameXML::ButtonConjunction, Text(conjunction), TLinkNotify::kQuiet);
    return command;
  }
  // Linking a later command makes it the active one; the action text test relies on this to switch
  // from "Look at" to "Use".
  void Activate(const TKesObjRef& command) {
    h.Game().AddLink(TGameXML::GameActiveCommand, command, TLinkNotify::kQuiet);
  }
  // The linked text is the name shown in the action text.
  TKesObjRef Named(TKesObjRef object, const char* shown) {
    object.AddLink(TGameXML::ObjectName, Text(shown), TLinkNotify::kQuiet);
    return object;
  }

  TWorldHarness h;
  TKesObjRef scene;
  TKesObjRef face;
  TInteractionState state;
  std::vector<std::string> events;
};

// Switching objects leaves the old one before entering the new one. Setting the same object again
// sends nothing, and nullptr leaves the last object and clears the game's current object.
TEST_F(InteractionStateTest, MovingFromAToBLeavesABeforeEnteringB) {
  TRecordingObject a(h.Object(scene, "A"), events);
  TRecordingObject b(h.Object(scene, "B"), events);
  state.SetCurrentObject(&a);
  state.SetCurrentObject(&b);
  EXPECT_EQ(events, (std::vector<std::string>{"A:5", "A:6", "B:5"}));
  EXPECT_EQ(h.Game().GetLink(TGameXML::GameCurrentObject), b);
  EXPECT_TRUE(b.last.command.IsInvalid());  // hover events carry no command
  state.SetCurrentObject(&b);
  EXPECT_EQ(events.size(), 3u);  // the same object again: nothing
  state.SetCurrentObject(nullptr);
  EXPECT_EQ(events.back(), "B:6");
  EXPECT_TRUE(h.Game().GetLink(TGameXML::GameCurrentObject).IsInvalid());
}

// Use 0 allows objects and characters, 1 only characters, 2 only objects, and any other value
// nothing. The current character is excluded unless ButtonUseOnCurrentCharacter is set. With no
// active command, only objects are hit.
TEST_F(InteractionStateTest, HitFilterFollowsTheActiveCommand) {
  EXPECT_EQ(state.GetHitFilter(), kHitObjects);  // no command
  struct Case {
    int use;
    bool onCurrent;
    int filter;
  } cases[] = {
      {0, false, kHitObjects | kHitCharacters | kHitExcludeCurrentCharacter},
      {0, true, kHitObjects | kHitCharacters},
      {1, false, kHitCharacters | kHitExcludeCurrentCharacter},
      {1, true, kHitCharacters},
      {2, false, kHitObjects},
      {7, false, 0},  // no defined use: nothing allowed
      {-1, true, 0},
  };
  TKesObjRef command = Command("Use", 0);
  Activate(command);
  for (const Case& c : cases) {
    command.SetInt(TGameXML::ButtonUse, c.use, TWriteMode::kSilent);
    command.SetBool(TGameXML::ButtonUseOnCurrentCharacter, c.onCurrent, TWriteMode::kSilent);
    EXPECT_EQ(state.GetHitFilter(), c.filter) << c.use << " " << c.onCurrent;
  }
}

// The hero's box, 40 to 59, lies inside the door's square at 50,50 and is drawn on top. Without
// ButtonUseOnCurrentCharacter, Use skips the hero and finds the door; with it set, the hero is
// hit.
TEST_F(InteractionStateTest, UseSkipsThePlayerCharacterUnderTheCursor) {
  TKesObjRef door = h.Object(scene, "door");
  door.SetPointList(TGameXML::ObjectPolygon, {TPoint{0, 0}, TPoint{100, 0}, TPoint{100, 100}, TPoint{0, 100}},
                    TWriteMode::kSilent);
  door.SetInt(TGameXML::ObjectScrollFactorX, 100, TWriteMode::kSilent);
  door.SetInt(TGameXML::ObjectScrollFactorY, 100, TWriteMode::kSilent);
  TKesObjRef heroData = h.Character("hero");
  TBoxCharacter hero(heroData, scene, TRect{40, 40, 20, 20});
  hero.PlaceOnScene(scene, TPoint{50, 200}, 270);  // drawn after the door
  h.control.gameCharacters = {&hero};
  h.control.currentCharacterData = heroData;
  THScene shown;
  shown.SetScene(scene);
  shown.Enter();
  TKesObjRef use = Command("Use", 0);
  Activate(use);
  TManagedObject* found = shown.GetObjectAtPoint(TPoint{50, 50}, state.GetHitFilter());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, door);
  use.SetBool(TGameXML::ButtonUseOnCurrentCharacter, true, TWriteMode::kSilent);
  EXPECT_EQ(shown.GetObjectAtPoint(TPoint{50, 50}, state.GetHitFilter()), &hero);
  // Cleared because hero is a local that goes away when the test ends.
  h.control.gameCharacters.clear();
}

// The action text is the command name, then the used item and conjunction when the command has
// one, then the target's shown name.
TEST_F(InteractionStateTest, ActionTextNamesCommandItemAndTarget) {
  THObject door(Named(h.Object(scene, "door"), "door"));
  TKesObjRef key = Named(h.Item("key"), "key");
  TKesObjRef look = Command("Look at", 0);
  TKesObjRef use = Command("Use", 0, "with");
  TKesObjRef push = Command("Push", 0);
  state.SetCurrentObject(&door);
  Activate(look);
  EXPECT_EQ(state.GetActionText(), L"Look at door");
  Activate(use);
  h.Game().AddLink(TGameXML::GameUsedItem, key, TLinkNotify::kQuiet);
  EXPECT_EQ(state.GetActionText(), L"Use key with door");
  Activate(push);  // no conjunction: the item is left out
  EXPECT_EQ(state.GetActionText(), L"Push door");

  // A saved object takes the place of the current one.
  THObject window(Named(h.Object(scene, "window"), "window"));
  // Saving the window keeps it as the target even after the door becomes current again.
  state.SetCurrentObject(&window);
  state.SaveCurrentObject();
  state.SetCurrentObject(&door);
  EXPECT_EQ(state.GetActionText(), L"Push window");

  // Menu scenes show no text; a hook decides on its own.
  h.control.currentScene = h.Scene("menu", true);
  // A menu scene shows no action text, even with a command and object set.
  EXPECT_EQ(state.GetActionText(), L"");
  h.control.mousePosition = TPoint{7, 9};
  state.SetActionTextHook(L"getActionText");
  // The hook gets the mouse position, and its string output becomes the whole action text.
  h.scripting.stringHook = [](const TPoint& p, std::wstring& out) {
    out = L"at " + std::to_wstring(p.x);
    return true;
  };
  EXPECT_EQ(state.GetActionText(), L"at 7");
  EXPECT_EQ(h.scripting.calls.back(), "getActionText(7, 9)");
  h.scripting.stringHook = nullptr;  // a failing hook: empty
  EXPECT_EQ(state.GetActionText(), L"");
}

TEST_F(InteractionStateTest, UsedItemAndItemCursor) {
  TKesObjRef key = h.Item("key");
  // Picking nothing leaves the picked flag false but still sets the item cursor, while an unpicked
  // key removes it.
  state.SetUsedItem(TKesObjRef(), true);
  EXPECT_FALSE(h.Game().GetBool(TGameXML::GameUsedItemPicked));
  EXPECT_EQ(h.control.calls.back(), "SetItemCursor");

  state.SetUsedItem(key, false);
  EXPECT_EQ(h.control.calls.back(), "RemoveItemCursor");
  state.DropUsedItem(true);  // only when picked: kept
  EXPECT_EQ(h.Game().GetLink(TGameXML::GameUsedItem), key);
  // With false the item is dropped whatever the picked flag says.
  state.DropUsedItem(false);
  EXPECT_TRUE(h.Game().GetLink(TGameXML::GameUsedItem).IsInvalid());

  state.SetUsedItem(key, true);
  EXPECT_TRUE(h.Game().GetBool(TGameXML::GameUsedItemPicked));
  // ClearUsedItemIfEqual clears only for the same item, and clearing also resets the picked flag.
  state.ClearUsedItemIfEqual(h.Item("other"));
  EXPECT_EQ(h.Game().GetLink(TGameXML::GameUsedItem), key);
  state.ClearUsedItemIfEqual(key);
  EXPECT_TRUE(h.Game().GetLink(TGameXML::GameUsedItem).IsInvalid());
  EXPECT_FALSE(h.Game().GetBool(TGameXML::GameUsedItemPicked));
}

// StoreDestinationEvent copies the active command and used item at the moment of the click. Both
// are then changed in the game, so the checks show that the later state does not reach the stored
// event.
TEST_F(InteractionStateTest, DestinationEventReachesTheObjectWhenTheCharacterArrives) {
  TKesObjRef doorData = h.Object(scene, "door");
  TKesObjRef key = h.Item("key");
  TKesObjRef use = Command("Use", 0, "with");
  Activate(use);
  h.Game().AddLink(TGameXML::GameUsedItem, key, TLinkNotify::kQuiet);
  state.StoreDestinationEvent(kClickLeft);
  h.Game().ClearLink(TGameXML::GameUsedItem, TLinkNotify::kQuiet);
  Activate(Command("Look", 0));

  TKesObjRef heroData = h.Character("hero");
  TGCharacter hero(heroData, scene);
  h.control.currentCharacter = &hero;
  h.control.currentCharacterData = heroData;
  THScene shown;
  shown.SetScene(scene);
  shown.Enter();
  h.control.shownScene = &shown;
  // Only the current character's arrival counts; another character's arrival returns false below.
  ASSERT_TRUE(state.SendArrival(&hero, doorData));
  // The recorded interaction arrives, not the present one: the object runs its "use key" check.
  TRecordingObject target(doorData, events);
  state.ExecuteDestinationEvent(&target);
  EXPECT_EQ(events, (std::vector<std::string>{"door:1"}));
  EXPECT_EQ(target.last.command, use);
  EXPECT_EQ(target.last.usedItem, key);
  EXPECT_EQ(target.last.character, &hero);
  // Another character arriving sends nothing.
  TGCharacter other(h.Character("other"), scene);
  EXPECT_FALSE(state.SendArrival(&other, doorData));
  h.control.currentCharacter = nullptr;
}

// Forgetting an object that is both current and saved clears both, inside the state and in the
// game's links.
TEST_F(InteractionStateTest, ForgottenObjectsAreNoLongerCurrentOrSaved) {
  TRecordingObject a(h.Object(scene, "A"), events);
  state.SetCurrentObject(&a);
  state.SaveCurrentObject();
  EXPECT_EQ(h.Game().GetLink(TGameXML::GameSavedObject), a);
  state.ForgetObject(a);
  EXPECT_EQ(state.GetCurrentManagedObject(), nullptr);
  EXPECT_EQ(state.GetSavedObject(), nullptr);
  EXPECT_TRUE(h.Game().GetLink(TGameXML::GameSavedObject).IsInvalid());
  EXPECT_TRUE(h.Game().GetLink(TGameXML::GameCurrentObject).IsInvalid());
}

// Restoring leaves the current object B, then sends a left click, logged as 1, to the saved A,
// which becomes current.
TEST_F(InteractionStateTest, RestoringTheSavedObjectLeavesTheCurrentAndClicksTheSaved) {
  TRecordingObject a(h.Object(scene, "A"), events);
  TRecordingObject b(h.Object(scene, "B"), events);
  state.SetCurrentObject(&a);
  state.SaveCurrentObject();
  state.SetCurrentObject(&b);
  events.clear();
  state.RestoreSavedObject();
  EXPECT_EQ(events, (std::vector<std::string>{"B:6", "A:1"}));
  EXPECT_EQ(h.Game().GetLink(TGameXML::GameCurrentObject), a);
}

}  // namespace
