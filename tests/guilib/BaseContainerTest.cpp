// The root container: dirty flag, scissor box, popups above the children, the modal component
// (with requests from inside it), forgetting removed popups and modal components, and the cursor.
#include <gtest/gtest.h>

#include "guilib/BaseContainer.h"
#include "tests/guilib/GuiPaintSupport.h"
#include "tests/guilib/GuiTestSupport.h"

namespace {

using Log = std::vector<std::string>;

// Members are built in declaration order and destroyed in reverse, so the root is destroyed before
// the cursor system it was given and before the recording renderer.
class BaseContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root.SetCursorSystem(&cursors);
    // Clip rectangles are flipped against this 600 height, because a scissor box's y is measured
    // up from the bottom.
    root.SetSize(800, 600);
  }
  ScopedRecordingRenderer gpu;
  RecordingCursorSystem cursors;
  BaseContainer root;
  Log log;
};

// A popup that takes itself off the root's list when it sees a key and answers false.
struct SelfRemovingPopup : Probe {
  // Not owned; the popup uses it only to take itself off the root's list.
  BaseContainer* root;
  SelfRemovingPopup(Log* out, BaseContainer* r) : Probe("P", out, 0, 0, 10, 10), root(r) {}
  // Probe logs the event first, so the log shows that the key reached this popup before it removed
  // itself while the root was still going through its popups.
  bool HandleEvent(GuiEvent* e) override {
    Probe::HandleEvent(e);
    if (e->type == KeyDown) root->RemovePopup(this);
    return false;
  }
};

}  // namespace

TEST_F(BaseContainerTest, AFreshRootIsDirtyAndDrawCleansIt) {
  BaseContainer fresh;
  EXPECT_TRUE(fresh.IsDirty());
  fresh.SetCursorSystem(&cursors);
  fresh.Draw();
  EXPECT_FALSE(fresh.IsDirty());
  auto* box = new Container;
  fresh.AddChild(box);
  auto* grandchild = new Component;
  box->AddChild(grandchild);
  grandchild->SetEnabled(false);
  // Disabling a component two levels down dirties the root, not just its own parent.
  EXPECT_TRUE(fresh.IsDirty());
  fresh.Draw();
  fresh.Layout();
  EXPECT_TRUE(fresh.IsDirty()) << "laying out the root dirties it";
}

// Each SetClipRect records one scissor box and the SetSize in between records none, which is why
// exactly two boxes are expected.
TEST_F(BaseContainerTest, ClipRectBecomesAnUpwardScissorBox) {
  Rect r(10, 20, 100, 50);
  root.SetClipRect(&r);
  root.SetSize(800, 601);
  Rect fractional(0.9f, 0.5f, 10.7f, 10.2f);
  root.SetClipRect(&fractional);
  ASSERT_EQ(gpu.renderer.scissors.size(), 2u);
  // Flipped: y = 600 - 20 - 50 = 530.
  EXPECT_EQ(gpu.renderer.scissors[0], (RecordingRenderer::Box{10, 530, 100, 50}));
  // This matches working y out in floats and truncating it: 601 - 10.2 - 0.5 = 590.3 gives 590,
  // where truncating each part first would give 591. x 0.9 becomes 0, and 10.7 and 10.2 become 10.
  EXPECT_EQ(gpu.renderer.scissors[1], (RecordingRenderer::Box{0, 590, 10, 10}));
}

TEST_F(BaseContainerTest, APopupTakesPointerEventsOverAChild) {
  auto* child = new Probe("C", &log, 0, 0, 100, 100);
  root.AddChild(child);
  Probe popup("P", &log, 50, 50, 40, 40);
  root.AddPopup(&popup);
  // Adding the same popup a second time leaves one entry.
  root.AddPopup(&popup);
  EXPECT_EQ(root.GetPopups().size(), 1u);
  EXPECT_EQ(popup.GetParent(), &root);

  // No MouseMove has come first, yet the popup is entered and gets the button at 60 - 50, 70 - 50
  // = 10,20.
  GuiEvent down = PointerEvent(LeftDown, 60, 70);
  EXPECT_TRUE(root.HandleEvent(&down)) << "popups are hit-tested at every pointer event";
  EXPECT_EQ(log, (Log{"P Enter", "P LeftDown 10,20"}));
  EXPECT_EQ(root.GetHovered(), &popup);

  log.clear();
  // 20,20 lies outside the popup's 50..90 square, so the popup is left and the child, which sits
  // at the origin, gets the position unchanged.
  GuiEvent move = PointerEvent(MouseMove, 20, 20);
  root.HandleEvent(&move);
  EXPECT_EQ(log, (Log{"P Leave", "C Enter", "C Move 20,20"}));
  EXPECT_FLOAT_EQ(root.GetMouseX(), 20);
  // The popup is a local that goes out of scope before the fixture's root is destroyed, so it is
  // taken off the root first.
  root.RemovePopup(&popup);
}

TEST_F(BaseContainerTest, APopupRemovingItselfStopsThePopupLoop) {
  auto* child = new Probe("C", &log);
  root.AddChild(child);
  child->RequestFocus();
  SelfRemovingPopup first(&log, &root);
  Probe second("Q", &log, 0, 0, 10, 10);
  root.AddPopup(&first);
  root.AddPopup(&second);
  GuiEvent key = MakeGuiEvent(KeyDown);
  // The first popup answers false and removes itself, and the loop over popups stops there. The
  // key still goes on to the focused child, and key events answer false at a container.
  EXPECT_FALSE(root.HandleEvent(&key));
  EXPECT_EQ(log, (Log{"P KeyDown", "C KeyDown"})) << "the second popup is skipped, the children go on";
  root.RemovePopup(&second);
}

TEST_F(BaseContainerTest, WithoutPopupsPointerEventsFollowTheContainerRouting) {
  auto* child = new Probe("C", &log, 100, 100, 50, 50);
  root.AddChild(child);
  // The captured child gets the move although 10,10 is outside its 100..150 square: 10 - 100 = -90
  // on each axis. The root still records the pointer position.
  child->CaptureMouse();
  EXPECT_EQ(root.GetCaptured(), child);
  GuiEvent move = PointerEvent(MouseMove, 10, 10);
  EXPECT_TRUE(root.HandleEvent(&move));
  EXPECT_EQ(log, Log{"C Move -90,-90"});
  EXPECT_FLOAT_EQ(root.GetMouseX(), 10);
}

TEST_F(BaseContainerTest, ACapturedChildTakesPointerEventsBeforeAnyPopup) {
  auto* child = new Probe("C", &log, 100, 100, 50, 50);
  root.AddChild(child);
  Probe popup("P", &log, 0, 0, 50, 50);
  root.AddPopup(&popup);
  // The popup covers 10,10, but capture is checked first, so the popup logs nothing.
  child->CaptureMouse();
  GuiEvent down = PointerEvent(LeftDown, 10, 10);
  EXPECT_TRUE(root.HandleEvent(&down));
  EXPECT_EQ(log, Log{"C LeftDown -90,-90"});
  root.RemovePopup(&popup);
}

TEST_F(BaseContainerTest, AModalComponentGetsEveryEventInItsOwnCoordinates) {
  std::vector<int> rootSaw;
  // -1 hears every event type, so anything that passes through the root's own listeners shows up
  // here.
  root.AddListener(-1, [&](GuiEvent* e) { rootSaw.push_back(e->type); });
  auto* child = new Probe("C", &log, 0, 0, 800, 600);
  root.AddChild(child);
  // This first move hovers the child and sets the root's pointer x to 5. Both are checked again
  // once the modal component is gone.
  GuiEvent first = PointerEvent(MouseMove, 5, 5);
  root.HandleEvent(&first);
  rootSaw.clear();
  log.clear();

  // Half a pixel off: 250 - 200.5 = 49.5 is logged as 49.
  Probe dialog("M", &log, 200.5f, 100, 300, 200);
  dialog.answer = false;
  root.SetModal(&dialog);
  EXPECT_EQ(dialog.GetParent(), &root);
  GuiEvent move = PointerEvent(MouseMove, 250, 150);
  EXPECT_FALSE(root.HandleEvent(&move)) << "the modal component's answer";
  GuiEvent key = MakeGuiEvent(KeyDown);
  // The key reaches the modal component although nothing asked for focus.
  root.HandleEvent(&key);
  EXPECT_EQ(log, (Log{"M Move 49,50", "M KeyDown"}));
  EXPECT_TRUE(rootSaw.empty()) << "the root's listeners and children see nothing";
  EXPECT_FLOAT_EQ(root.GetMouseX(), 5) << "the pointer position is not recorded";

  root.SetModal(nullptr);
  log.clear();
  GuiEvent after = PointerEvent(MouseMove, 250, 150);
  // The child is still hovered from the first move, so it gets no Enter. With no modal component
  // it sees the root's coordinates.
  root.HandleEvent(&after);
  EXPECT_EQ(log, Log{"C Move 250,150"});
}

TEST_F(BaseContainerTest, FocusAndCaptureRequestsFromInsideAModalContainerEnd) {
  auto* background = new Probe("B", &log);
  root.AddChild(background);
  // The background holds the root's focus and has to lose it when the dialog takes focus.
  background->RequestFocus();

  Container dialog;
  dialog.SetBounds(Rect(100, 100, 300, 200));
  auto* textBox = new Probe("T", &log, 10, 10, 100, 20);
  dialog.AddChild(textBox);
  // The dialog is a local, while the text box is heap-allocated and owned by the dialog.
  root.SetModal(&dialog);

  textBox->RequestFocus();  // used to bounce between the root and the dialog without end
  // Focus is held at both levels: the dialog points at the text box and the root points at the
  // dialog.
  EXPECT_EQ(dialog.GetFocused(), textBox);
  EXPECT_EQ(root.GetFocused(), &dialog);
  EXPECT_EQ(log, Log{"B FocusLost"});

  textBox->CaptureMouse();
  EXPECT_EQ(dialog.GetCaptured(), textBox);
  log.clear();
  GuiEvent key = MakeGuiEvent(KeyDown);
  root.HandleEvent(&key);
  // 700,10 lies outside the dialog, yet the captured text box gets it: 700 - 100 - 10 = 590 and 10
  // - 100 - 10 = -100.
  GuiEvent move = PointerEvent(MouseMove, 700, 10);
  root.HandleEvent(&move);
  EXPECT_EQ(log, (Log{"T KeyDown", "T Move 590,-100"}));
  textBox->ReleaseMouse();
  EXPECT_EQ(dialog.GetCaptured(), nullptr);

  // The root's focus pointed at the dialog, and ending the modal state clears it together with
  // capture.
  root.SetModal(nullptr);
  EXPECT_EQ(root.GetFocused(), nullptr) << "the former modal component is forgotten";
  EXPECT_EQ(root.GetCaptured(), nullptr);
}

TEST_F(BaseContainerTest, RemovedPopupsAndModalsLeaveNoPointersBehind) {
  // Owned here, so it can be deleted while the root may still point at it.
  auto popup = std::make_unique<Probe>("P", &log, 0, 0, 50, 50);
  root.AddPopup(popup.get());
  GuiEvent move = PointerEvent(MouseMove, 10, 10);
  root.HandleEvent(&move);
  popup->RequestFocus();
  popup->CaptureMouse();
  // Hover, focus and capture all point at the popup before it is removed.
  ASSERT_EQ(root.GetHovered(), popup.get());
  ASSERT_EQ(root.GetFocused(), popup.get());
  ASSERT_EQ(root.GetCaptured(), popup.get());
  // Removal has to clear all three, because the object is deleted right after.
  root.RemovePopup(popup.get());
  popup.reset();
  EXPECT_EQ(root.GetHovered(), nullptr);
  EXPECT_EQ(root.GetFocused(), nullptr);
  EXPECT_EQ(root.GetCaptured(), nullptr);
  // The next events and frame touch nothing that was deleted (AddressSanitizer would say so).
  GuiEvent down = PointerEvent(LeftDown, 10, 10);
  // Nothing is hovered any more and no popup is left, so the button reaches no one.
  EXPECT_FALSE(root.HandleEvent(&down));
  GuiEvent key = MakeGuiEvent(KeyDown);
  root.HandleEvent(&key);
  root.Draw();

  auto modal = std::make_unique<Probe>("M", &log, 0, 0, 50, 50);
  root.SetModal(modal.get());
  modal->RequestFocus();
  modal->CaptureMouse();
  EXPECT_EQ(root.GetFocused(), modal.get());
  // Ending the modal state clears focus and capture in the same way before the object is deleted.
  root.SetModal(nullptr);
  modal.reset();
  EXPECT_EQ(root.GetFocused(), nullptr);
  EXPECT_EQ(root.GetCaptured(), nullptr);
  root.HandleEvent(&key);
  root.HandleEvent(&down);
  root.Draw();
}

TEST_F(BaseContainerTest, DrawsChildrenThenPopupsThenTheModalComponent) {
  // Logs the drawing origin it is drawn at, cut to whole numbers.
  struct Drawn : Component {
    Log* log;
    std::string name;
    Drawn(std::string n, Log* out, float px, float py) : log(out), name(std::move(n)) {
      x = px;
      y = py;
    }
    void Draw() override {
      log->push_back(name + " " + std::to_string(static_cast<int>(DrawOriginX)) + "," +
                     std::to_string(static_cast<int>(DrawOriginY)));
    }
  };
  root.AddChild(new Drawn("child", &log, 1, 2));
  Drawn popup("popup", &log, 30, 40);
  popup.Hide();  // popups are drawn visible or not
  Drawn modal("modal", &log, 300, 400);
  root.AddPopup(&popup);
  root.SetModal(&modal);
  // A stray origin. None of the logged origins include it, so each component is drawn at its own
  // position.
  DrawOriginX = 77;
  root.Draw();
  EXPECT_EQ(log, (Log{"child 1,2", "popup 30,40", "modal 300,400"}));
  // Both are locals; detaching them before they go out of scope leaves the root no pointer to
  // them.
  root.SetModal(nullptr);
  root.RemovePopup(&popup);
}

TEST_F(BaseContainerTest, CursorFollowsTheHoveredChainAndSystemCursorsChangeOnlyOnChange) {
  std::vector<std::string> faces;
  // The skin records each custom cursor face it paints and the position it paints it at.
  root.SetSkinManager(std::make_unique<RecordingSkin>(&faces));
  auto* editor = new Probe("E", &log, 0, 0, 100, 100);
  // These listeners set the editor's cursor preference on enter and clear it on leave.
  editor->AddListener(MouseEnter, [editor](GuiEvent*) { editor->SetCursor(kCursorIBeam); });
  editor->AddListener(MouseLeave, [editor](GuiEvent*) { editor->SetCursor(kCursorNone); });
  auto* grip = new Probe("G", &log, 200, 200, 50, 50);
  CursorShape hand{"hand", 4, 6};
  // The hotspot 4,6 is subtracted from the pointer position when the face is drawn.
  grip->SetCustomCursor(&hand);
  root.AddChild(editor);
  root.AddChild(grip);

  // Nothing is hovered, and the wanted kind equals the starting kind 0, so no call is made.
  root.Draw();
  EXPECT_TRUE(cursors.calls.empty()) << "kind 0 is what the root starts with";
  GuiEvent move = PointerEvent(MouseMove, 50, 50);
  root.HandleEvent(&move);
  root.Draw();
  // The second Draw finds the I-beam already set and calls nothing.
  root.Draw();
  EXPECT_EQ(cursors.calls, Log{"set 2"}) << "the I-beam is set once";
  EXPECT_EQ(root.GetCurrentCursorKind(), kCursorIBeam);

  // Entering the grip leaves the editor, whose listener clears its cursor. The grip's custom shape
  // hides the system cursor and paints the face at 210 - 4, 220 - 6 = 206,214.
  move = PointerEvent(MouseMove, 210, 220);
  root.HandleEvent(&move);
  root.Draw();
  EXPECT_EQ(cursors.calls, (Log{"set 2", "hide"}));
  EXPECT_EQ(faces, Log{"hand at 206,214"});
  move = PointerEvent(MouseMove, 211, 221);
  root.HandleEvent(&move);
  root.Draw();
  EXPECT_EQ(faces, (Log{"hand at 206,214", "hand at 207,215"})) << "the face follows the pointer";

  // Back over the editor, the system cursor is shown and the I-beam is set again, and no face is
  // painted.
  move = PointerEvent(MouseMove, 50, 50);
  root.HandleEvent(&move);
  root.Draw();
  EXPECT_EQ(cursors.calls, (Log{"set 2", "hide", "show", "set 2"}));
  EXPECT_EQ(faces.size(), 2u);
}

TEST_F(BaseContainerTest, ACustomCursorOfAnEmptySkinDrawsNothing) {
  PaintRecorder paint;
  auto* grip = new Probe("G", &log, 0, 0, 50, 50);
  CursorShape hand{"hand", 0, 0};
  grip->SetCustomCursor(&hand);
  root.AddChild(grip);
  GuiEvent move = PointerEvent(MouseMove, 5, 5);
  root.HandleEvent(&move);
  // With the empty skin a root starts with, the system cursor is still hidden, but no paint call
  // is recorded.
  root.Draw();
  EXPECT_EQ(cursors.calls, Log{"hide"});
  ASSERT_NE(root.GetSkinManager(), nullptr) << "a root starts with an empty skin manager";
  EXPECT_TRUE(paint.calls.empty());
}
