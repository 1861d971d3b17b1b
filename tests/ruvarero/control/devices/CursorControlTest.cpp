// The cursor control on a world built in code: registering cursors (renamed, endless, preloaded
// animations), selecting the cursor of a command or a cursor object, the active and inactive
// forms, the item in use standing in for the cursor, painting and the action-text position.
#include "ruvarero/control/devices/CursorControl.h"

#include <gtest/gtest.h>

#include <string>

#include "baselib/StringConv.h"
#include "kstables/GameIds.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/world/InteractionState.h"
#include "ruvarero/world/SceneObject.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WorldHarness.h"

namespace {

// Expected action-text positions are built from this width, e.g. 29 - 4 + 100 = 125 for a centre x
// of 4 and a mouse x of 100.
constexpr int kPictureWidth = 29;  // tests/data/pictures/png_rgb24.png is 29 x 21

// Fixture with one interface holding three command buttons and two cursor objects; the control
// starts empty, so each test registers what it needs.
class CursorControlTest : public ::testing::Test {
 protected:
  // The interface is made first because every command button is created inside it.
  CursorControlTest() {
    face = world.Interface("Verbs");
    walk = world.CommandButton(face, "Walk", true);
    look = world.CommandButton(face, "Look");
    take = world.CommandButton(face, "Take");
    arrow = Cursor("Arrow");
    eye = Cursor("Eye");
  }
  // The control is destroyed before the running animations are cleared, so it unloads its own
  // preloaded animations itself; the clear then leaves no animation behind for the next test.
  ~CursorControlTest() override {
    cursor.reset();
    TGAnimation::ClearRunningAnimations();
  }

  // A cursor with its two animations (made in the link fields), two frames of a real picture each.
  TKesObjRef Cursor(const char* name) {
    // The cursor object is created in the game's cursor list, which is where AddCursor reads it
    // from.
    TKesObjRef object = world.database.CreateObject(eCursors, world.Game(), TGameXML::GameCursors);
    object.SetName(TUtf8String(name));
    // Each form gets its own animation object, linked from the cursor through that form's field.
    for (TFieldId field : {TGameXML::CursorActiveAnimation, TGameXML::CursorInactiveAnimation}) {
      TKesObjRef animation = world.Animation(object, field, "frames", 2, 100, 3);
      TSpriteVector sprites(2);
      // Both frames point at the same real picture, so painting has a size to work with.
      for (TSprite& sprite : sprites) sprite.SetPath(TUtf8String(TestDataPath("pictures/png_rgb24.png").c_str()));
      animation.SetSpriteList(TGameXML::AnimationSprites, sprites, TWriteMode::kSilent);
    }
    return object;
  }
  // These read back the links, so assertions compare against the animation objects that Cursor()
  // actually linked.
  static TKesObjRef Active(const TKesObjRef& cursorObject) { return cursorObject.GetLink(TGameXML::CursorActiveAnimation); }
  static TKesObjRef Inactive(const TKesObjRef& cursorObject) {
    return cursorObject.GetLink(TGameXML::CursorInactiveAnimation);
  }
  // The integer overloads of AddCursorCommand, SelectCursor and SetCursor take object indices, not
  // references.
  static int Index(const TKesObjRef& object) { return object.GetId().GetIndex(); }
  // What the game loading does: every cursor, then every button with a cursor.
  void RegisterAll() {
    cursor->AddCursor(arrow);
    cursor->AddCursor(eye);
    cursor->AddCursorCommand(Index(arrow), Index(walk));
    cursor->AddCursorCommand(Index(eye), Index(look));
  }
  // Gives an empty reference when nothing is shown, so comparisons fail cleanly instead of
  // dereferencing null.
  TKesObjRef Shown() const {
    TGAnimation* animation = cursor->GetCurrentAnimation();
    return animation ? animation->GetAnimation() : TKesObjRef();
  }

  TWorldHarness world;
  TRecordingRenderer renderer;
  TKesObjRef face, walk, look, take, arrow, eye;
  // Held by pointer so that a test can destroy the control in the middle of the test, and the
  // destructor can destroy it first.
  std::unique_ptr<TCursorControl> cursor = std::make_unique<TCursorControl>();
};

TEST_F(CursorControlTest, AddingACursorPreparesAndPreloadsItsAnimations) {
  TCursorEntry* entry = cursor->AddCursor(arrow);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->cursorIndex, Index(arrow));
  EXPECT_EQ(entry->activeAnimation, Active(arrow));
  EXPECT_EQ(entry->inactiveAnimation, Inactive(arrow));
  EXPECT_FALSE(entry->activeShown);
  EXPECT_TRUE(entry->commands.empty());
  EXPECT_EQ(std::string(Active(arrow).GetName().View()), "Arrow (active)");
  EXPECT_EQ(std::string(Inactive(arrow).GetName().View()), "Arrow (inactive)");
  EXPECT_EQ(Active(arrow).GetInt(TGameXML::AnimationNumberOfLoops), 0) << "cursor animations loop endlessly";
  EXPECT_EQ(Inactive(arrow).GetInt(TGameXML::AnimationNumberOfLoops), 0);
  TGAnimation* preloaded = TGAnimation::FindRunningAnimation(Active(arrow));
  ASSERT_NE(preloaded, nullptr);
  EXPECT_TRUE(preloaded->IsPreloaded());
  EXPECT_TRUE(preloaded->IsInactive()) << "preloaded, not shown";
  EXPECT_EQ(cursor->GetCurrentCursor(), nullptr) << "no cursor is current until one is selected";

  // The running count is taken before the second AddCursor call, so any extra preload would show
  // up as a larger count.
  const int running = TGAnimation::GetRunningAnimationCount();
  EXPECT_EQ(cursor->AddCursor(arrow), entry) << "the same cursor object gives its first entry";
  EXPECT_EQ(TGAnimation::GetRunningAnimationCount(), running) << "and is not preloaded again";
  EXPECT_EQ(cursor->GetCursors().size(), 1u);
  // An empty object is rejected with null rather than given an entry.
  EXPECT_EQ(cursor->AddCursor(TKesObjRef()), nullptr);
}

TEST_F(CursorControlTest, CommandsAreListedWithTheirCursor) {
  RegisterAll();
  cursor->AddCursorCommand(Index(eye), Index(take));
  cursor->AddCursorCommand(12345, Index(take));  // no such cursor: nothing happens
  ASSERT_EQ(cursor->GetCursors().size(), 2u);
  // Each command list keeps the order in which its commands were registered.
  EXPECT_EQ(cursor->GetCursors()[0]->commands, (std::vector<int>{Index(walk)}));
  EXPECT_EQ(cursor->GetCursors()[1]->commands, (std::vector<int>{Index(look), Index(take)}));
}

TEST_F(CursorControlTest, TheCursorFollowsTheActiveCommand) {
  RegisterAll();
  // Going through the base interface picks the overload that takes an object; this overload maps a
  // command button to the cursor it was registered with.
  TWorldCursorControl& world_cursor = *cursor;  // how the world selects: by object
  world_cursor.SelectCursor(walk, false);
  ASSERT_NE(cursor->GetCurrentCursor(), nullptr);
  EXPECT_EQ(cursor->GetCurrentCursor()->cursorIndex, Index(arrow));
  EXPECT_EQ(Shown(), Inactive(arrow)) << "with no cursor before, the inactive form is shown";
  TGAnimation* shown = cursor->GetCurrentAnimation();
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->IsInactive());
  // The control must be among the animation's owners, so the animation keeps running while the
  // control shows it.
  EXPECT_NE(std::find(shown->GetOwners().begin(), shown->GetOwners().end(), cursor.get()), shown->GetOwners().end());

  world_cursor.SelectCursor(look, false);
  EXPECT_EQ(cursor->GetCurrentCursor()->cursorIndex, Index(eye));
  EXPECT_EQ(Shown(), Inactive(eye));
  // Switching cursors hides the previous cursor's animation instead of unloading it.
  EXPECT_TRUE(TGAnimation::FindRunningAnimation(Inactive(arrow))->IsInactive()) << "the arrow is hidden";

  // A menu scene or a dialog names a cursor object itself (whatever the flag says).
  world_cursor.SelectCursor(arrow, false);
  EXPECT_EQ(cursor->GetCurrentCursor()->cursorIndex, Index(arrow));
  // The integer overload with true also accepts a cursor index directly.
  cursor->SelectCursor(Index(eye), true);
  EXPECT_EQ(cursor->GetCurrentCursor()->cursorIndex, Index(eye));
}

// The control remembers whether the active form was shown and carries that choice over to the next
// cursor selected.
TEST_F(CursorControlTest, SelectingKeepsTheFormShown) {
  RegisterAll();
  cursor->SelectCursor(Index(walk), false);
  cursor->ShowActiveAnimation();
  EXPECT_EQ(Shown(), Active(arrow));
  cursor->SelectCursor(Index(look), false);
  EXPECT_EQ(Shown(), Active(eye)) << "after the active form, the new command's cursor starts active";
  cursor->ShowInactiveAnimation();
  EXPECT_EQ(Shown(), Inactive(eye));
  // Going back to the inactive form hides the active animation but keeps it loaded.
  EXPECT_TRUE(TGAnimation::FindRunningAnimation(Active(eye))->IsInactive());
  cursor->SelectCursor(Index(walk), false);
  EXPECT_EQ(Shown(), Inactive(arrow));

  // With true as the last argument, the active form is expected, and the entry's activeShown flag
  // is set to match.
  cursor->SetCursor(true, Index(eye), true);
  EXPECT_EQ(Shown(), Active(eye)) << "SetCursor shows the form asked for";
  EXPECT_TRUE(cursor->GetCurrentCursor()->activeShown);
}

TEST_F(CursorControlTest, SwitchingToTheFormShownDoesNotRestartIt) {
  RegisterAll();
  cursor->SetCursor(true, Index(walk), false);
  TGAnimation* shown = cursor->GetCurrentAnimation();
  ASSERT_NE(shown, nullptr);
  // Advancing the world moves the shown animation to frame 1; a restart would put it back to frame
  // 0, which the check on the last line of this test would catch.
  world.Frame(150);
  const int frame = shown->GetFrameIndex();
  EXPECT_EQ(frame, 1) << "the animation moved on";
  cursor->ShowActiveAnimation();  // the per-frame call of the game control
  // Asking again for the form already shown must return the same animation object, not a fresh
  // one.
  EXPECT_EQ(cursor->GetCurrentAnimation(), shown);
  EXPECT_EQ(shown->GetFrameIndex(), frame);
}

TEST_F(CursorControlTest, ACommandWithoutACursorLeavesNoCursorCurrent) {
  RegisterAll();
  // Take has no registered cursor, so selecting it clears the current cursor instead of keeping
  // the arrow.
  cursor->SelectCursor(Index(take), false);
  EXPECT_EQ(cursor->GetCurrentCursor(), nullptr);
  cursor->ShowActiveAnimation();
  EXPECT_EQ(cursor->GetCurrentAnimation(), nullptr);
  cursor->SetPosition(100, 50);
  cursor->Paint();
  EXPECT_TRUE(renderer.draws.empty()) << "nothing is painted";
  // Without a cursor picture, the action text falls back to the mouse position itself.
  EXPECT_EQ(cursor->GetActionTextPosition(), (TPoint{100, 50}));
}

TEST_F(CursorControlTest, TheCursorIsPaintedAtTheMousePosition) {
  RegisterAll();
  // With a centre of {4, 6} and the mouse at {100, 50}, the picture is drawn at {96, 44}.
  Inactive(arrow).SetPoint(TGameXML::AnimationCenter, TPoint{4, 6}, TWriteMode::kSilent);
  cursor->SelectCursor(Index(walk), false);
  cursor->SetPosition(100, 50);
  EXPECT_EQ(cursor->GetCursorPosition(), (TPoint{100, 50}));
  cursor->Paint();
  ASSERT_EQ(renderer.draws.size(), 1u);
  EXPECT_FLOAT_EQ(renderer.draws[0].dest.x, 96.0f) << "the animation's centre sits on the mouse";
  EXPECT_FLOAT_EQ(renderer.draws[0].dest.y, 44.0f);
  EXPECT_FLOAT_EQ(renderer.draws[0].alpha, 1.0f);
  EXPECT_EQ(renderer.draws[0].colour, 0xFFFFFFFFu);
  EXPECT_EQ(cursor->GetActionTextPosition(), (TPoint{kPictureWidth - 4 + 100, 50}))
      << "the action text starts at the right edge of the cursor picture";
}

TEST_F(CursorControlTest, TheItemInUseStandsInForTheCursor) {
  RegisterAll();
  cursor->SelectCursor(Index(walk), false);
  cursor->SetPosition(200, 120);
  TKesObjRef key = world.Item("Key");
  // The sprite object has no parent; it only carries the picture that the item links to.
  TKesObjRef sprite = world.database.CreateObject(eSprites, TKesObjRef(), -1);
  TSprite picture;
  picture.SetPath(TUtf8String(TestDataPath("pictures/png_rgb24.png").c_str()));
  sprite.SetSprite(TGameXML::SpriteSprite, picture, TWriteMode::kSilent);
  key.AddLink(TGameXML::ObjectSprite, sprite, TLinkNotify::kQuiet);
  // Both visibility fields are set to 100, matching the 1.00 expected in the recorded draw call.
  key.SetInt(TGameXML::ObjectVisibility, 100, TWriteMode::kSilent);
  key.SetInt(TGameXML::ObjectDestVisibility, 100, TWriteMode::kSilent);

  TWorldCursorControl& world_cursor = *cursor;
  world_cursor.SetItemCursor(key);
  ASSERT_TRUE(cursor->HasItemCursor());
  EXPECT_EQ(*cursor->GetItemCursor(), key);
  // Earlier setup may have recorded drawing calls, so they are cleared and only this Paint's calls
  // are compared.
  world.drawing.calls.clear();
  cursor->Paint();
  EXPECT_TRUE(renderer.draws.empty()) << "the cursor animation is not drawn";
  EXPECT_EQ(world.drawing.calls, (std::vector<std::string>{"picture 1.00 ffffffff"})) << "the item paints itself";
  EXPECT_EQ(cursor->GetItemCursor()->GetItemPosition(), (TPoint{200, 120}));
  EXPECT_FALSE(TGAnimation::FindRunningAnimation(Inactive(arrow))->IsInactive()) << "but keeps running";
  // Integer division gives 29 / 2 = 14, so the expected x is 214.
  EXPECT_EQ(cursor->GetActionTextPosition(), (TPoint{200 + kPictureWidth / 2, 120})) << "the item's anchor point";

  // Dropping the item shows the form that the object under the cursor asks for.
  world.control.currentObject = world.Object(world.Scene("Hall"), "Door");
  world_cursor.RemoveItemCursor();
  EXPECT_FALSE(cursor->HasItemCursor());
  EXPECT_EQ(Shown(), Active(arrow));
  world_cursor.SetItemCursor(key);
  world.control.currentObject = TKesObjRef();
  world_cursor.RemoveItemCursor();
  EXPECT_EQ(Shown(), Inactive(arrow));
  // A placeholder button (type 0) under the cursor is no target.
  TKesObjRef placeholder = world.CommandButton(face, "Slot");
  placeholder.SetInt(TGameXML::ButtonType, 0, TWriteMode::kSilent);
  world.control.currentObject = placeholder;
  world_cursor.SetItemCursor(key);
  world_cursor.RemoveItemCursor();
  EXPECT_EQ(Shown(), Inactive(arrow));

  world_cursor.SetItemCursor(key);
  // An empty item must behave like RemoveItemCursor, so there is no separate path for null items.
  world_cursor.SetItemCursor(TKesObjRef());
  EXPECT_FALSE(cursor->HasItemCursor()) << "an empty item removes the item cursor";
  world_cursor.RemoveItemCursor();  // without an item cursor nothing changes
  EXPECT_EQ(Shown(), Inactive(arrow));
}

// The world's own interaction state talks to the cursor control through the game control.
class CursorGameControl : public TFakeGameControl {
 public:
  CursorGameControl(TKestrune& database, TCursorControl& cursor) : TFakeGameControl(database), m_cursor(cursor) {}
  TWorldCursorControl* GetCursorControl() override { return &m_cursor; }
  TWorldInteraction* GetInteractionState() override { return &interaction; }
  TInteractionState interaction;

 private:
  TCursorControl& m_cursor;
};

TEST_F(CursorControlTest, TheCursorFollowsTheItemInUseThroughTheInteractionState) {
  RegisterAll();
  cursor->SelectCursor(Index(walk), false);
  CursorGameControl control(world.database, *cursor);
  TWorldServices services = GetWorldServices();
  // A copy of the harness services is kept so the test can restore them; otherwise later tests
  // would reach a game control that no longer exists.
  const TWorldServices harness = services;
  services.gameControl = &control;
  SetWorldServices(services);
  {
    TKesObjRef coin = world.Item("Coin");
    // True here means the item is picked up, which is the case that makes it the cursor.
    control.interaction.SetUsedItem(coin, true);
    ASSERT_TRUE(cursor->HasItemCursor()) << "a picked item becomes the cursor";
    EXPECT_EQ(*cursor->GetItemCursor(), coin);

    THObject door(world.Object(world.Scene("Hall"), "Door"));
    control.interaction.SetCurrentObject(&door);
    control.interaction.ClearUsedItem();
    EXPECT_FALSE(cursor->HasItemCursor());
    EXPECT_EQ(Shown(), Active(arrow)) << "something is under the cursor: the active form";

    control.interaction.SetUsedItem(coin, false);
    EXPECT_FALSE(cursor->HasItemCursor()) << "an item used without picking it up leaves the cursor alone";
    control.interaction.SetCurrentObject(nullptr);
  }
  SetWorldServices(harness);
}

TEST_F(CursorControlTest, AnEndedAnimationIsForgotten) {
  RegisterAll();
  cursor->SelectCursor(Index(walk), false);
  TGAnimation* shown = cursor->GetCurrentAnimation();
  ASSERT_NE(shown, nullptr);
  // Hiding the shown animation from outside must make the control forget it; otherwise Paint would
  // draw an animation that has ended.
  TGAnimation::HideAnimation(Inactive(arrow));
  EXPECT_EQ(cursor->GetCurrentAnimation(), nullptr);
  cursor->Paint();
  EXPECT_TRUE(renderer.draws.empty());
}

TEST_F(CursorControlTest, ClearingForgetsEveryCursor) {
  RegisterAll();
  cursor->SelectCursor(Index(walk), false);
  cursor->SetPosition(10, 20);
  cursor->SetItemCursor(world.Item("Coin"));
  // Clearing also resets the mouse position to {0, 0} and drops the item cursor, so a new game
  // starts from nothing.
  cursor->ClearCursors();
  EXPECT_TRUE(cursor->GetCursors().empty());
  EXPECT_EQ(cursor->GetCurrentCursor(), nullptr);
  EXPECT_EQ(cursor->GetCurrentAnimation(), nullptr);
  EXPECT_FALSE(cursor->HasItemCursor());
  EXPECT_EQ(cursor->GetCursorPosition(), (TPoint{0, 0}));
  EXPECT_EQ(TGAnimation::FindRunningAnimation(Active(eye)), nullptr) << "the preloaded animations are unloaded";
  // A new game registers its cursors again.
  cursor->AddCursor(eye);
  EXPECT_NE(TGAnimation::FindRunningAnimation(Active(eye)), nullptr);
}

TEST_F(CursorControlTest, DeletingTheControlUnloadsItsAnimations) {
  RegisterAll();
  cursor->SelectCursor(Index(walk), false);
  cursor.reset();
  // A count of zero means all four preloaded animations, two forms for each cursor, were unloaded
  // by the destructor, including the one being shown.
  EXPECT_EQ(TGAnimation::GetRunningAnimationCount(), 0);
}

TEST_F(CursorControlTest, TheCursorIsAnAnimationOwnerOfItsOwn) {
  // The control takes part as an animation owner with a fixed name, no object id, and always
  // visible.
  EXPECT_EQ(cursor->GetName(), L"Cursor");
  EXPECT_TRUE(cursor->GetObjectId().IsEmpty());
  EXPECT_TRUE(cursor->IsVisible());
}

}  // namespace
