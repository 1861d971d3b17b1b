// Buttons in the headless world: visibility from the condition and its negation, the registered
// conditions and the cyclic-reference warning, re-evaluation through the interface, highlighting,
// command clicks and the item-scroll buttons.
#include "ruvarero/world/Button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/Format.h"
#include "baselib/Log.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "ruvarero/actions/Action.h"
#include "tests/support/WorldHarness.h"

namespace {

// An owner that only counts UpdateButtons calls, so a test can see how often a condition change
// reached the interface. The force flag plays no part in the count.
class TCountingOwner : public TButtonOwner {
 public:
  void UpdateButtons(bool force) override { ++updates; }
  int updates = 0;
};

class ButtonTest : public ::testing::Test {
 protected:
  // Every button of the fixture belongs to the interface named "verbs".
  ButtonTest() { face = h.Interface("verbs"); }
  // Makes a button of the given type whose polygon is the 20 by 20 square at the origin, so (5, 5)
  // lies inside it.
  TKesObjRef Button(const char* name, int type) {
    TKesObjRef button = h.CommandButton(face, name);
    button.SetInt(TGameXML::ButtonType, type, TWriteMode::kSilent);
    button.SetPointList(TGameXML::ButtonPolygon, {TPoint{0, 0}, TPoint{20, 0}, TPoint{20, 20}, TPoint{0, 20}},
                        TWriteMode::kSilent);
    return button;
  }
  // Makes a non-variable condition that combines up to two others. An empty handle leaves that
  // slot unlinked, which lets the cycle test build chains of one link each.
  TKesObjRef Combined(const char* name, const TKesObjRef& first, const TKesObjRef& second) {
    TKesObjRef c = h.Condition(name, false);
    c.SetBool(TGameXML::ConditionIsVariable, false, TWriteMode::kSilent);
    // Only a handle that holds an object is linked.
    if (first.GetObject()) c.AddLink(TGameXML::ConditionCondition1, first, TLinkNotify::kQuiet);
    if (second.GetObject()) c.AddLink(TGameXML::ConditionCondition2, second, TLinkNotify::kQuiet);
    return c;
  }
  TWorldHarness h;
  TKesObjRef face;
  TCountingOwner owner;
};

TEST_F(ButtonTest, VisibilityFollowsConditionAndNegation) {
  TKesObjRef plain = Button("plain", kButtonCommand);
  TKesObjRef negated = Button("negated", kButtonCommand);
  negated.SetBool(TGameXML::ButtonConditionNegate, true, TWriteMode::kSilent);
  TKesObjRef off = Button("off", kButtonCommand);
  off.AddLink(TGameXML::ButtonCondition, h.Condition("never", false), TLinkNotify::kQuiet);
  THButton a(plain, &owner), b(negated, &owner), c(off, &owner);
  EXPECT_TRUE(a.IsActive());
  EXPECT_FALSE(b.IsActive());  // negated without a condition: hidden from the start
  EXPECT_FALSE(c.IsActive());
  EXPECT_TRUE(a.ContainsPoint(TPoint{5, 5}));
  EXPECT_FALSE(c.ContainsPoint(TPoint{5, 5}));  // inactive buttons are never hit
}

TEST_F(ButtonTest, ConditionChangesReevaluateTheInterface) {
  TKesObjRef first = h.Condition("first", true);
  TKesObjRef second = h.Condition("second", false);
  TKesObjRef both = Combined("both", first, second);
  TKesObjRef button = Button("use", kButtonCommand);
  button.AddLink(TGameXML::ButtonCondition, both, TLinkNotify::kQuiet);
  THButton use(button, &owner);
  // The one combined condition on the button leads to two registered conditions.
  ASSERT_EQ(use.GetRegisteredConditions().size(), 2u);
  // Changing a registered condition in notify-on-change mode makes the owner update its buttons
  // once.
  second.SetBool(TGameXML::ConditionValue, true, TWriteMode::kNotifyOnChange);
  EXPECT_EQ(owner.updates, 1);

  // An empty condition leaves nothing registered and the active state as it was.
  const bool before = use.IsActive();
  // Clearing the button's condition link with notification drops every registration.
  button.ClearLink(TGameXML::ButtonCondition, TLinkNotify::kNotify);
  EXPECT_TRUE(use.GetRegisteredConditions().empty());
  EXPECT_EQ(use.IsActive(), before);
  // first was registered before the clear. Changing it now no longer reaches the owner, so the
  // count stays at 1.
  first.SetBool(TGameXML::ConditionValue, false, TWriteMode::kNotifyOnChange);
  EXPECT_EQ(owner.updates, 1);
}

// A links leaf and B, and B links back to A, so the chain A - B - A is a cycle. Registration must
// log it exactly once, starting from A, and still register leaf.
TEST_F(ButtonTest, CyclicConditionIsLoggedOnceNamingTheFirstOfTheChain) {
  TKesObjRef leaf = h.Condition("leaf", true);
  TKesObjRef a = Combined("A", leaf, TKesObjRef());
  TKesObjRef b = Combined("B", a, TKesObjRef());
  // This link closes the cycle.
  a.AddLink(TGameXML::ConditionCondition2, b, TLinkNotify::kQuiet);
  TKesObjRef button = Button("use", kButtonCommand);
  button.AddLink(TGameXML::ButtonCondition, a, TLinkNotify::kQuiet);
  TLogCapture log;
  THButton use(button, &owner);
  // Formats an object's id the way the log message shows it.
  auto id = [](const TKesObjRef& c) { return KesFormat("(id: %d)", c.GetId().GetIndex()); };
  const std::string expected = "Condition 'A' " + id(a) + " has a cyclic reference: 'A' " + id(a) + " - 'B' " +
                               id(b) + " - 'A' " + id(a);
  int found = 0;
  for (const TLogRecord& record : log.Records())
    if (record.message == expected && record.function == "THButton::RegisterConditions") ++found;
  EXPECT_EQ(found, 1) << log.Dump();
  // Past the cycle, registration still finds leaf, the only condition in the chain that combines
  // no others.
  ASSERT_EQ(use.GetRegisteredConditions().size(), 1u);
  EXPECT_EQ(use.GetRegisteredConditions()[0], leaf);
}

TEST_F(ButtonTest, HighlightingSwitchesBetweenTheTwoPictures) {
  THButton use(Button("use", kButtonCommand), &owner);
  // The picture getters return addresses, so the test compares pointers to tell which of the two
  // pictures is shown.
  EXPECT_EQ(use.GetShownPicture(), &use.GetInactivePicture());
  use.SetHighlighted(true);
  EXPECT_EQ(use.GetShownPicture(), &use.GetActivePicture());
  use.SetHighlighted(false);
  EXPECT_EQ(use.GetShownPicture(), &use.GetInactivePicture());
}

TEST_F(ButtonTest, CommandClickMakesItTheActiveCommandAndRunsItsActions) {
  TKesObjRef button = Button("use", kButtonCommand);
  h.OwnedAction(button, TGameXML::ButtonActions, "use clicked", 7, {TPartSpec{45}});
  TGCommand use(button, &owner);
  TInteractionEvent event;
  event.clickType = kClickRight;
  // Only one action is running after both clicks, so this right click started none.
  use.ExecuteCommand(event);
  EXPECT_TRUE(face.GetLink(TGameXML::InterfaceActiveCommand).IsInvalid());
  event.clickType = kClickLeft;
  use.ExecuteCommand(event);
  // The left click links the button as the interface's active command and starts its one owned
  // action.
  EXPECT_EQ(face.GetLink(TGameXML::InterfaceActiveCommand), button);
  ASSERT_EQ(TGAction::GetRunningActionList().size(), 1u);
  EXPECT_EQ((*TGAction::GetRunningActionList().begin())->GetActionDefinition().GetName().View(), "use clicked");
}

TEST_F(ButtonTest, ScrollButtonsMoveTheItemsByTheStep) {
  // The step of 3 is taken from the interface: down adds it and up subtracts it.
  face.SetInt(TGameXML::InterfaceScrollStepSize, 3, TWriteMode::kSilent);
  face.SetInt(TGameXML::InterfaceItemsScrollPosition, 0, TWriteMode::kSilent);
  TGScrollButton up(Button("up", kButtonScrollUp), &owner);
  TGScrollButton down(Button("down", kButtonScrollDown), &owner);
  EXPECT_TRUE(up.ScrollsUp());
  EXPECT_FALSE(down.ScrollsUp());
  TInteractionEvent event;
  event.clickType = kClickLeft;
  down.ExecuteCommand(event);
  EXPECT_EQ(face.GetInt(TGameXML::InterfaceItemsScrollPosition), 3);
  up.ExecuteCommand(event);
  up.ExecuteCommand(event);  // the interface corrects a negative position
  // The position read back is 0 + 3 - 3 - 3 = -3.
  EXPECT_EQ(face.GetInt(TGameXML::InterfaceItemsScrollPosition), -3);
  // A middle click leaves the position at -3.
  event.clickType = kClickMiddle;
  down.ExecuteCommand(event);
  EXPECT_EQ(face.GetInt(TGameXML::InterfaceItemsScrollPosition), -3);
}

}  // namespace
