// Interfaces in the headless world: the item window over the active placeholders, the scroll
// buttons, hits on placeholders, the item list and its scroll position, the active command and
// its propagation, visibility and the interface fade.
#include "ruvarero/world/Interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "tests/support/WorldHarness.h"

namespace {

class InterfaceTest : public ::testing::Test {
 protected:
  InterfaceTest() {
    face = h.Interface("inventory");
    // Both writes use kSilent before any THInterface exists, so each test starts from a shown
    // interface, and only its own later kNotifyOnChange writes are what the interface is seen
    // reacting to.
    face.SetBool(TGameXML::InterfaceVisible, true, TWriteMode::kSilent);
    // Visibility is a percentage: the fade test reads 50 as alpha 0.5, so 100 here means full
    // alpha.
    face.SetInt(TGameXML::InterfaceVisibility, 100, TWriteMode::kSilent);
  }
  // A button of the type with a 20 x 20 outline at (x, 0).
  TKesObjRef Button(const char* name, int type, int x) {
    TKesObjRef button = h.CommandButton(face, name);
    button.SetInt(TGameXML::ButtonType, type, TWriteMode::kSilent);
    // The corners run clockwise from (x, 0), so a point such as (x + 5, 5) lies inside; the hit
    // tests below rely on that.
    button.SetPointList(TGameXML::ButtonPolygon, {TPoint{x, 0}, TPoint{x + 20, 0}, TPoint{x + 20, 20}, TPoint{x, 20}},
                        TWriteMode::kSilent);
    return button;
  }
  std::vector<TKesObjRef> Items(int count) {
    std::vector<TKesObjRef> items;
    // Each item gets its own name (item0, item1, ...), and the vector order is the order later
    // handed to SetItems.
    for (int i = 0; i < count; ++i) items.push_back(h.Item(("item" + std::to_string(i)).c_str()));
    return items;
  }
  std::vector<int> ActiveItems(const TGInterface& inventory) {
    std::vector<int> active;
    // Collects indices into GetItems(), so the expected vectors in the tests are item indices, not
    // placeholder indices.
    for (size_t i = 0; i < inventory.GetItems().size(); ++i)
      if (inventory.GetItems()[i]->IsActive()) active.push_back(static_cast<int>(i));
    return active;
  }

  TWorldHarness h;
  TKesObjRef face;
};

TEST_F(InterfaceTest, ThreePlaceholdersShowTheLastTwoOfTenItems) {
  Button("up", kButtonScrollUp, 100);
  Button("down", kButtonScrollDown, 130);
  TKesObjRef first = Button("slot0", kButtonPlaceholder, 0);
  Button("slot1", kButtonPlaceholder, 30);
  TKesObjRef third = Button("slot2", kButtonPlaceholder, 60);
  THInterface inventory(face);
  const std::vector<TKesObjRef> items = Items(10);
  // Position 8 is written silently before SetItems, and the test checks SetItems keeps it even
  // though three placeholders then show only two items.
  face.SetInt(TGameXML::InterfaceItemsScrollPosition, 8, TWriteMode::kSilent);
  inventory.SetItems(items);
  EXPECT_EQ(face.GetInt(TGameXML::InterfaceItemsScrollPosition), 8);
  // The two scroll buttons are not placeholders, so only the three slot buttons count.
  EXPECT_EQ(inventory.GetActivePlaceholderCount(), 3);
  EXPECT_EQ(ActiveItems(inventory), (std::vector<int>{8, 9}));
  // Up is usable because items before position 8 exist; down is not because item 9, the last, is
  // already shown.
  EXPECT_TRUE(inventory.GetScrollUp()->IsActive());
  EXPECT_FALSE(inventory.GetScrollDown()->IsActive());

  // Placeholders map to items s + j; the empty third answers itself.
  EXPECT_EQ(inventory.GetObjectAtPoint(TPoint{5, 5}), inventory.GetItems()[8].get());
  // (35, 5) lies in slot1 (x 30 to 50), the second placeholder, so it maps to item 8 + 1.
  EXPECT_EQ(inventory.GetObjectAtPoint(TPoint{35, 5}), inventory.GetItems()[9].get());
  // Slot2 would hold item 8 + 2 = 10, past the ten items, so the hit returns the placeholder
  // itself, compared by its data.
  ASSERT_NE(inventory.GetObjectAtPoint(TPoint{65, 5}), nullptr);
  EXPECT_EQ(*inventory.GetObjectAtPoint(TPoint{65, 5}), third);
  EXPECT_EQ(*inventory.FindPlaceholder(inventory.GetItems()[8].get()), first);
  // Item 7 is scrolled out of the window, so no placeholder holds it.
  EXPECT_EQ(inventory.FindPlaceholder(inventory.GetItems()[7].get()), nullptr);

  // Painting centres the shown items on their placeholders.
  inventory.Paint();
  // Slot0 spans 0 to 20, so its centre is (10, 10); slot1 at x = 30 gives (40, 10).
  EXPECT_EQ(inventory.GetItems()[8]->GetItemPosition(), (TPoint{10, 10}));
  EXPECT_EQ(inventory.GetItems()[9]->GetItemPosition(), (TPoint{40, 10}));

  // Scrolling to the top: the down button becomes usable, the up button not.
  face.SetInt(TGameXML::InterfaceItemsScrollPosition, 0, TWriteMode::kNotifyOnChange);
  EXPECT_EQ(ActiveItems(inventory), (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(inventory.GetScrollUp()->IsActive());
  EXPECT_TRUE(inventory.GetScrollDown()->IsActive());
}

TEST_F(InterfaceTest, AnInactivePlaceholderIsNotCounted) {
  Button("slot0", kButtonPlaceholder, 0);
  TKesObjRef hidden = Button("slot1", kButtonPlaceholder, 30);
  // With the negate flag set on slot1, it is inactive, so the count skips it and slot2 becomes the
  // second active placeholder.
  hidden.SetBool(TGameXML::ButtonConditionNegate, true, TWriteMode::kSilent);
  TKesObjRef next = Button("slot2", kButtonPlaceholder, 60);
  THInterface inventory(face);
  inventory.SetItems(Items(4));
  EXPECT_EQ(inventory.GetActivePlaceholderCount(), 2);
  EXPECT_EQ(ActiveItems(inventory), (std::vector<int>{0, 1}));
  // (65, 5) is in slot2, the second active placeholder, so it holds item 1 rather than item 2.
  EXPECT_EQ(inventory.GetObjectAtPoint(TPoint{65, 5}), inventory.GetItems()[1].get());
  EXPECT_EQ(*inventory.FindPlaceholder(inventory.GetItems()[1].get()), next);
}

TEST_F(InterfaceTest, SetItemsKeepsShownItemsAndCorrectsTheScrollPosition) {
  Button("slot0", kButtonPlaceholder, 0);
  THInterface inventory(face);
  const std::vector<TKesObjRef> items = Items(6);
  inventory.SetItems({items[0], items[1]});
  TGItem* kept = inventory.GetItems()[1].get();
  // Cleared so that only what the second SetItems forgets is checked.
  h.control.forgotten.clear();
  inventory.SetItems({items[1], items[2]});
  // Item 1 is in both lists, and the second SetItems reuses its TGItem, so the pointer taken
  // before is now at index 0.
  EXPECT_EQ(inventory.GetItems()[0].get(), kept);
  ASSERT_FALSE(h.control.forgotten.empty());  // the removed item, and only it, is forgotten
  for (const TKesObjRef& gone : h.control.forgotten) EXPECT_EQ(gone, items[0]);

  struct Case {
    int step, count, position, expected;
  } cases[] = {{3, 5, 6, 3}, {0, 5, 6, 6}, {2, 0, 4, 0}, {4, 3, 3, -1 /* 3 - 4 < 0 */}};
  for (const Case& c : cases) {
    face.SetInt(TGameXML::InterfaceScrollStepSize, c.step, TWriteMode::kSilent);
    face.SetInt(TGameXML::InterfaceItemsScrollPosition, c.position, TWriteMode::kSilent);
    inventory.SetItems(std::vector<TKesObjRef>(items.begin(), items.begin() + c.count));
    EXPECT_EQ(face.GetInt(TGameXML::InterfaceItemsScrollPosition), c.expected < 0 ? 0 : c.expected) << c.step;
  }
}

TEST_F(InterfaceTest, ScrollPositionChangesAreClampedToTheItems) {
  Button("slot0", kButtonPlaceholder, 0);
  THInterface inventory(face);
  inventory.SetItems(Items(5));
  struct Case {
    int set, stored;
  } cases[] = {{-3, 0}, {20, 4}, {2, 2}};
  for (const Case& c : cases) {
    face.SetInt(TGameXML::InterfaceItemsScrollPosition, c.set, TWriteMode::kNotifyOnChange);
    EXPECT_EQ(face.GetInt(TGameXML::InterfaceItemsScrollPosition), c.stored) << c.set;
  }
  // One placeholder at position 2 shows item 2 alone.
  EXPECT_EQ(ActiveItems(inventory), (std::vector<int>{2}));
}

TEST_F(InterfaceTest, ActiveCommandIsHighlightedAndPropagated) {
  TKesObjRef look = Button("look", kButtonCommand, 0);
  TKesObjRef use = Button("use", kButtonCommand, 30);
  // The standard command is linked quietly before the THInterface is built, and the constructor
  // then makes it the active command.
  face.AddLink(TGameXML::InterfaceStandardCommand, look, TLinkNotify::kQuiet);
  TKesObjRef hero = h.Character("hero");
  h.control.currentCharacterData = hero;
  THInterface verbs(face);
  EXPECT_EQ(face.GetLink(TGameXML::InterfaceActiveCommand), look);
  ASSERT_NE(verbs.GetActiveCommandButton(), nullptr);
  EXPECT_EQ(*verbs.GetActiveCommandButton(), look);
  // The active button shows its active picture; the check compares the addresses of the two
  // pictures.
  EXPECT_EQ(verbs.GetActiveCommandButton()->GetShownPicture(), &verbs.GetActiveCommandButton()->GetActivePicture());

  // A notifying change of the active command is passed on to the game's GameActiveCommand and the
  // current character's CharacterActiveCommand.
  face.AddLink(TGameXML::InterfaceActiveCommand, use, TLinkNotify::kNotify);
  EXPECT_EQ(*verbs.GetActiveCommandButton(), use);
  EXPECT_EQ(h.Game().GetLink(TGameXML::GameActiveCommand), use);
  EXPECT_EQ(hero.GetLink(TGameXML::CharacterActiveCommand), use);

  // The active command losing its condition moves on to the next usable command.
  TKesObjRef never = h.Condition("never", false);
  use.AddLink(TGameXML::ButtonCondition, never, TLinkNotify::kQuiet);
  // The condition was linked quietly, so nothing changes until UpdateButtons re-evaluates; then
  // use is unusable and look becomes active again.
  verbs.UpdateButtons(false);
  EXPECT_EQ(face.GetLink(TGameXML::InterfaceActiveCommand), look);
  EXPECT_EQ(*verbs.GetActiveCommandButton(), look);
}

TEST_F(InterfaceTest, WithoutAStandardCommandTheFirstCommandIsActive) {
  Button("slot0", kButtonPlaceholder, 0);
  TKesObjRef walk = Button("walk", kButtonCommand, 30);
  THInterface verbs(face);
  // The placeholder comes first but is no command, so walk, the first command button, becomes
  // active.
  EXPECT_EQ(face.GetLink(TGameXML::InterfaceActiveCommand), walk);
}

TEST_F(InterfaceTest, HidingDeactivatesEverythingAndShowingReevaluates) {
  TKesObjRef slot = Button("slot0", kButtonPlaceholder, 0);
  THInterface inventory(face);
  inventory.SetItems(Items(1));
  face.SetBool(TGameXML::InterfaceVisible, false, TWriteMode::kNotifyOnChange);
  EXPECT_FALSE(inventory.IsVisible());
  EXPECT_FALSE(inventory.GetButtons()[0]->IsActive());
  EXPECT_FALSE(inventory.GetItems()[0]->IsActive());
  // Hidden, the interface reports no hit even inside slot0's outline.
  EXPECT_EQ(inventory.GetObjectAtPoint(TPoint{5, 5}), nullptr);
  face.SetBool(TGameXML::InterfaceVisible, true, TWriteMode::kNotifyOnChange);
  EXPECT_TRUE(inventory.GetButtons()[0]->IsActive());
  EXPECT_TRUE(inventory.GetItems()[0]->IsActive());
}

TEST_F(InterfaceTest, FadeIsHandedToButtonsAndItems) {
  Button("slot0", kButtonPlaceholder, 0);
  THInterface inventory(face);
  inventory.SetItems(Items(1));
  face.SetInt(TGameXML::InterfaceVisibility, 50, TWriteMode::kNotifyOnChange);
  EXPECT_FLOAT_EQ(inventory.GetAlpha(), 0.5f);
  EXPECT_FLOAT_EQ(inventory.GetButtons()[0]->GetAlpha(), 0.5f);
  EXPECT_FLOAT_EQ(inventory.GetItems()[0]->GetAlpha(), 0.5f);
  // The duration is written before the destination, whose notifying write starts the fade. After
  // 500 of 1000 ms from 0.5 towards 1.0: 0.5 + 0.5 × 500 / 1000 = 0.75.
  face.SetInt(TGameXML::InterfaceTimeToDestVisibility, 1000, TWriteMode::kSilent);
  face.SetInt(TGameXML::InterfaceDestVisibility, 100, TWriteMode::kNotifyOnChange);
  h.clock.Advance(500);
  inventory.UpdateFade();
  EXPECT_NEAR(inventory.GetAlpha(), 0.75f, 1e-5f);
  EXPECT_NEAR(inventory.GetItems()[0]->GetAlpha(), 0.75f, 1e-5f);
}

}  // namespace
