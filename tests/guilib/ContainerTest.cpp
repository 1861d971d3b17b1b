// Container: drawing at the shared origin, hover tracking with enter and leave, routing of
// buttons, keys, wheel, focus and capture, layout notices and ownership of children.
#include <gtest/gtest.h>

#include "guilib/Container.h"
#include "guilib/Sizer.h"
#include "tests/guilib/GuiTestSupport.h"

namespace {

using Log = std::vector<std::string>;

// Records the drawing origin at which it is drawn.
struct OriginProbe : Component {
  std::string name;
  Log* log;
  OriginProbe(std::string n, Log* out, float px, float py) : name(std::move(n)), log(out) {
    x = px;
    y = py;
  }
  // to_string prints six decimals and only the first four characters are kept, so 105 shows as
  // "105." and 16 as "16.0".
  void Draw() override {
    log->push_back(name + " " + std::to_string(DrawOriginX).substr(0, 4) + "," +
                   std::to_string(DrawOriginY).substr(0, 4));
  }
};

// Logs its deletion so the order in which the container deletes its children can be checked.
struct Destructed : Component {
  Log* log;
  std::string name;
  Destructed(std::string n, Log* out) : log(out), name(std::move(n)) {}
  ~Destructed() override { log->push_back("delete " + name); }
};

// Logs layout and deletion and reports a fixed maximum size of 70 x 80.
struct CountingSizer : Sizer {
  Log* log;
  explicit CountingSizer(Log* out) : log(out) {}
  ~CountingSizer() override { log->push_back("delete sizer"); }
  void Layout() override { log->push_back("sizer layout"); }
  void ComputeMaximumSize(bool) override {
    maxWidth = 70;
    maxHeight = 80;
  }
  bool HasVisibleItems() override { return true; }
};

}  // namespace

TEST(ContainerTest, OverlappingChildrenGetEnterMoveLeaveAndTheLastOneStaysHovered) {
  Log log;
  Container box;
  auto* a = new Probe("A", &log, 0, 0, 50, 50);
  auto* b = new Probe("B", &log, 20, 20, 50, 50);
  box.AddChild(a);
  box.AddChild(b);

  // 30,30 lies in both children and each is tried in order. A is entered, moved and left, then B,
  // the last hit, is entered and keeps the hover. B gets 30 - 20 = 10,10.
  GuiEvent move = PointerEvent(MouseMove, 30, 30);
  EXPECT_TRUE(box.HandleEvent(&move));
  EXPECT_EQ(log, (Log{"A Enter", "A Move 30,30", "A Leave", "B Enter", "B Move 10,10"}));
  EXPECT_EQ(move.x, 30) << "the event's position is moved back";

  log.clear();
  // B is hovered, so it is left before A is tried, and the pass ends with B hovered again.
  move = PointerEvent(MouseMove, 31, 32);
  box.HandleEvent(&move);
  EXPECT_EQ(log, (Log{"B Leave", "A Enter", "A Move 31,32", "A Leave", "B Enter", "B Move 11,12"}));
  EXPECT_EQ(box.GetHovered(), b);

  log.clear();
  // The button is not hit-tested and goes only to the hovered B.
  GuiEvent down = PointerEvent(LeftDown, 31, 32);
  EXPECT_TRUE(box.HandleEvent(&down));
  EXPECT_EQ(log, Log{"B LeftDown 11,12"});
}

TEST(ContainerTest, ButtonsGoToTheHoveredChildOnlyAfterAMove) {
  Log log;
  Container box;
  auto* a = new Probe("A", &log, 0, 0, 50, 50);
  box.AddChild(a);
  GuiEvent down = PointerEvent(LeftDown, 10, 10);
  EXPECT_FALSE(box.HandleEvent(&down)) << "no MouseMove before it: nobody is hovered";
  EXPECT_TRUE(log.empty());

  GuiEvent move = PointerEvent(MouseMove, 10, 10);
  box.HandleEvent(&move);
  // A now answers false, and the container passes that answer on.
  a->answer = false;
  log.clear();
  EXPECT_FALSE(box.HandleEvent(&down)) << "the hovered child's answer";
  // Buttons are not hit-tested: a click outside still goes to the hovered child.
  GuiEvent far = PointerEvent(LeftUp, 400, 400);
  box.HandleEvent(&far);
  EXPECT_EQ(log, (Log{"A LeftDown 10,10", "A LeftUp 400,400"}));

  log.clear();
  // Leaving every child sends Leave to A, clears the hover and answers false.
  GuiEvent away = PointerEvent(MouseMove, 200, 200);
  EXPECT_FALSE(box.HandleEvent(&away));
  EXPECT_EQ(log, Log{"A Leave"});
  EXPECT_EQ(box.GetHovered(), nullptr);
}

TEST(ContainerTest, HiddenChildrenAreNeitherDrawnNorHitButStillGetLayoutDone) {
  Log log;
  Container box;
  auto* hidden = new Probe("H", &log, 0, 0, 50, 50);
  hidden->Hide();
  box.AddChild(hidden);
  GuiEvent move = PointerEvent(MouseMove, 5, 5);
  // The hidden child is not hit, so nothing is hovered and the move answers false.
  EXPECT_FALSE(box.HandleEvent(&move));
  EXPECT_TRUE(log.empty());
  // SetSize sets the size and sends LayoutDone to the children, hidden ones too.
  box.SetSize(300, 200);
  EXPECT_FLOAT_EQ(box.width, 300);
  EXPECT_FLOAT_EQ(box.height, 200);
  EXPECT_EQ(log, Log{"H LayoutDone"});
}

TEST(ContainerTest, DrawMovesTheOriginByEachVisibleChild) {
  Log log;
  Container outer;
  auto* inner = new Container;
  inner->x = 100;
  inner->y = 10;
  outer.AddChild(inner);
  inner->AddChild(new OriginProbe("a", &log, 5, 6));
  auto* invisible = new OriginProbe("b", &log, 1, 1);
  invisible->Hide();
  inner->AddChild(invisible);
  outer.AddChild(new OriginProbe("c", &log, 2, 3));
  DrawOriginX = 0;
  DrawOriginY = 0;
  // a is drawn at inner's 100,10 plus its own 5,6. The hidden b is skipped, and c is drawn at its
  // own 2,3.
  outer.Draw();
  EXPECT_EQ(log, (Log{"a 105.,16.0", "c 2.00,3.00"}));
  // Draw puts the origin back after each child.
  EXPECT_FLOAT_EQ(DrawOriginX, 0);
  EXPECT_FLOAT_EQ(DrawOriginY, 0);
}

TEST(ContainerTest, CaptureTakesEveryPointerEventWithoutEnterOrLeave) {
  Log log;
  Container box;
  auto* a = new Probe("A", &log, 10, 10, 20, 20);
  auto* b = new Probe("B", &log, 100, 100, 20, 20);
  box.AddChild(a);
  box.AddChild(b);
  a->CaptureMouse();
  EXPECT_EQ(box.GetCaptured(), a);
  // 110,110 lies over B, but the captured A gets it at 110 - 10 = 100, and B hears no Enter.
  GuiEvent move = PointerEvent(MouseMove, 110, 110);
  EXPECT_TRUE(box.HandleEvent(&move));
  a->answer = false;
  GuiEvent up = PointerEvent(LeftUp, 500, 5);
  EXPECT_TRUE(box.HandleEvent(&up)) << "a captured child always takes the event";
  EXPECT_EQ(log, (Log{"A Move 100,100", "A LeftUp 490,-5"}));
  a->ReleaseMouse();
  log.clear();
  // After release the same move is hit-tested again, and B is entered at 110 - 100 = 10.
  box.HandleEvent(&move);
  EXPECT_EQ(log, (Log{"B Enter", "B Move 10,10"}));
}

TEST(ContainerTest, FocusRequestsTravelUpAndKeysFollowTheChainDown) {
  Log log;
  Container outer;
  std::vector<int> outerSaw;
  outer.AddListener(-1, [&](GuiEvent* e) { outerSaw.push_back(e->type); });
  auto* inner = new Container;
  outer.AddChild(inner);
  auto* a = new Probe("A", &log);
  auto* b = new Probe("B", &log);
  inner->AddChild(a);
  inner->AddChild(b);

  // The request goes up: inner focuses a, and outer focuses inner.
  a->RequestFocus();
  EXPECT_EQ(inner->GetFocused(), a);
  EXPECT_EQ(outer.GetFocused(), inner);
  GuiEvent key = MakeGuiEvent(KeyDown);
  EXPECT_FALSE(outer.HandleEvent(&key)) << "key events answer false";
  EXPECT_EQ(log, Log{"A KeyDown"});

  log.clear();
  // A focus request for a while a already holds focus.
  GuiEvent again = MakeGuiEvent(FocusRequest, a);
  inner->HandleEvent(&again);  // already focused: no FocusLost, but passed on
  EXPECT_TRUE(log.empty());
  // outer's -1 listener heard the first request passed up, then the key, then the repeated request
  // passed up again.
  EXPECT_EQ(outerSaw, (std::vector<int>{FocusRequest, KeyDown, FocusRequest}));

  b->RequestFocus();
  EXPECT_EQ(log, Log{"A FocusLost"});
  EXPECT_EQ(inner->GetFocused(), b);

  log.clear();
  // FocusLost sent to the top goes down the focus chain to B and clears focus at both levels, so
  // the next key reaches no one.
  GuiEvent lost = MakeGuiEvent(FocusLost);
  outer.HandleEvent(&lost);
  EXPECT_EQ(log, Log{"B FocusLost"});
  EXPECT_EQ(outer.GetFocused(), nullptr);
  EXPECT_EQ(inner->GetFocused(), nullptr);
  outer.HandleEvent(&key);
  EXPECT_EQ(log, Log{"B FocusLost"});
}

TEST(ContainerTest, WheelGoesToTheHoveredChildUnmovedAndAnswersFalse) {
  Log log;
  Container box;
  box.AddChild(new Probe("A", &log, 10, 10, 50, 50));
  GuiEvent move = PointerEvent(MouseMove, 20, 20);
  box.HandleEvent(&move);
  log.clear();
  // The wheel keeps the container's 20,20, where a button would get 10,10.
  GuiEvent wheel = PointerEvent(WheelDown, 20, 20);
  wheel.wheelDelta = -1;
  EXPECT_FALSE(box.HandleEvent(&wheel));
  EXPECT_EQ(log, Log{"A WheelDown 20,20"});
  // None of these codes is routed to a child, and each one answers false.
  for (int type : {int(UnroutedButton), 19, 20, 21, 27, int(MouseEnter)}) {
    GuiEvent e = PointerEvent(type, 20, 20);
    EXPECT_FALSE(box.HandleEvent(&e)) << type;
  }
  EXPECT_EQ(log.size(), 1u) << "unrouted codes reach no child";
}

TEST(ContainerTest, LayoutRunsTheSizerAndEveryDescendantHearsLayoutDone) {
  Log log;
  Container box;
  box.SetSizer(new CountingSizer(&log));
  auto* inner = new Container;
  box.AddChild(inner);
  inner->AddChild(new Probe("deep", &log));
  // SetSize runs the sizer's layout, and then LayoutDone reaches the grandchild.
  box.SetSize(300, 200);
  EXPECT_EQ(log, (Log{"sizer layout", "deep LayoutDone"}));
  // UpdateMaximumSize copies the sizer's 70 x 80.
  box.UpdateMaximumSize();
  EXPECT_FLOAT_EQ(box.maxWidth, 70);
  EXPECT_FLOAT_EQ(box.maxHeight, 80);
  inner->UpdateMaximumSize();  // no sizer: unchanged
  EXPECT_FLOAT_EQ(inner->maxWidth, kNoMaximum);
}

TEST(ContainerTest, CursorComesFromTheDeepestHoveredPreference) {
  Log log;
  Container outer;
  outer.SetCursor(4);
  auto* inner = new Container;
  inner->SetBounds(Rect(0, 0, 100, 100));
  outer.AddChild(inner);
  auto* leaf = new Probe("L", &log, 0, 0, 10, 10);
  inner->AddChild(leaf);
  CursorShape* shape = nullptr;
  // Nothing is hovered yet, so the container's own kind 4 is returned.
  EXPECT_EQ(outer.GetCursor(&shape), 4);
  GuiEvent move = PointerEvent(MouseMove, 5, 5);
  outer.HandleEvent(&move);
  EXPECT_EQ(outer.GetCursor(&shape), 4) << "no preference below: the container's own";
  CursorShape hand{"hand", 3, 4};
  // A custom shape on the hovered leaf wins over the outer container's 4 and is handed back
  // through shape.
  leaf->SetCustomCursor(&hand);
  EXPECT_EQ(outer.GetCursor(&shape), kCursorCustom);
  EXPECT_EQ(shape, &hand);
}

TEST(ContainerTest, DeletesChildrenInOrderThenTheSizer) {
  Log log;
  {
    Container box;
    box.AddChild(new Destructed("first", &log));
    box.AddChild(new Destructed("second", &log));
    box.SetSizer(new CountingSizer(&log));
    box.SetSizer(new CountingSizer(&log));  // the replaced sizer is deleted at once
    EXPECT_EQ(log, Log{"delete sizer"});
    log.clear();
  }
  EXPECT_EQ(log, (Log{"delete first", "delete second", "delete sizer"}));
}
