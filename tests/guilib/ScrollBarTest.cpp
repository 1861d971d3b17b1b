// The scroll bar's clamping, thumb, drag and drawing, and the resizer handle's drag of its target's
// maximum width.
#include <gtest/gtest.h>

#include "guilib/BaseContainer.h"
#include "guilib/ScrollBar.h"
#include "tests/guilib/GuiPaintSupport.h"
#include "tests/guilib/GuiTestSupport.h"

namespace {

// Wraps PointerEvent so each press, move and release reads as one call with its type and its
// position in the receiver's coordinates.
GuiEvent At(int type, int px, int py) { return PointerEvent(type, px, py); }

}  // namespace

TEST(ScrollBar, ClampsItsValue) {
  // Orientation 0 is a vertical bar, fixed at 10 pixels wide and unbounded in height. Orientation
  // 1 mirrors it: at least 10 high and unbounded in width.
  ScrollBar bar(0);
  EXPECT_EQ(bar.minWidth, 10.0f);
  EXPECT_EQ(bar.maxWidth, 10.0f);
  EXPECT_EQ(bar.maxHeight, kNoMaximum);
  ScrollBar across(1);
  EXPECT_EQ(across.minHeight, 10.0f);
  EXPECT_EQ(across.maxWidth, kNoMaximum);

  // With range 100 and page 30 the value is held to 0..70, so -5 gives 0 and 80 gives 70. When the
  // page exceeds the range, the upper bound 10 - 30 = -20 wins over the lower one, so both 5 and
  // -7 end at -20. A range of 0 or below gives 0 whatever the page.
  struct Case {
    int range, page, value, expected;
  } cases[] = {{100, 30, -5, 0}, {100, 30, 80, 70}, {100, 30, 50, 50}, {10, 30, 5, -20},
               {10, 30, -7, -20}, {0, 30, 12, 0},   {-5, 1, 3, 0}};
  for (const Case& c : cases) {
    bar.range = c.range;
    bar.pageSize = c.page;
    bar.SetValue(c.value);
    EXPECT_EQ(bar.value, c.expected) << c.range << "/" << c.page << "/" << c.value;
  }
}

TEST(ScrollBar, DragsTheThumb) {
  BaseContainer root;
  auto* bar = new ScrollBar(0);
  bar->SetBounds(Rect(0, 0, 10, 100));
  root.AddChild(bar);
  EXPECT_EQ(bar->ThumbLength(), 100) << "a new bar's thumb covers it";
  bar->range = 200;
  bar->pageSize = 50;
  // The thumb length is the bar's length times page over range: 100 × 50 / 200 = 25 pixels. At
  // value 0 the thumb spans rows 0..25.
  EXPECT_EQ(bar->ThumbLength(), 25);
  std::vector<int> heard;
  bar->changeListeners.push_back([&](int v) { heard.push_back(v); });

  // Row 26 is one past the thumb, so the press misses it. Row 25, the thumb's last row, still
  // starts a drag.
  GuiEvent below = At(LeftDown, 5, 26);
  bar->HandleEvent(&below);
  EXPECT_FALSE(bar->IsDragging()) << "a press below the thumb does not jump";
  GuiEvent edge = At(LeftDown, 5, 25);
  bar->HandleEvent(&edge);
  EXPECT_TRUE(bar->IsDragging()) << "the thumb's bottom edge counts";
  // While dragging, the bar holds the root's mouse capture, so moves reach it even off its bounds.
  // The release gives the capture back.
  EXPECT_EQ(root.GetCaptured(), bar);
  GuiEvent up = At(LeftUp, 5, 25);
  bar->HandleEvent(&up);
  EXPECT_EQ(root.GetCaptured(), nullptr);

  // Each pixel of drag is worth range / length = 200 / 100 = 2 units. Pressing at 10 and moving to
  // 60 is 50 pixels, which is 100 units.
  GuiEvent press = At(LeftDown, 5, 10);
  bar->HandleEvent(&press);
  GuiEvent move = At(MouseMove, 5, 60);
  EXPECT_TRUE(bar->HandleEvent(&move));
  EXPECT_EQ(bar->value, 100);
  bar->HandleEvent(&move);
  EXPECT_EQ(heard, (std::vector<int>{0, 0})) << "every drag step tells the listeners, with 0";
  // Row 200 is 190 pixels from the press, or 380 units, so it is clamped to range - page = 150.
  // Row -50 is clamped to 0.
  move.y = 200;
  bar->HandleEvent(&move);
  EXPECT_EQ(bar->value, 150);
  move.y = -50;
  bar->HandleEvent(&move);
  EXPECT_EQ(bar->value, 0);
  bar->HandleEvent(&up);
  move.y = 60;
  bar->HandleEvent(&move);
  EXPECT_EQ(bar->value, 0) << "no drag after the release";

  // No content to scroll: a full-length thumb, and dragging keeps the value at 0.
  bar->range = 0;
  EXPECT_EQ(bar->ThumbLength(), 100);
  EXPECT_EQ(bar->ThumbTop(), 0.0f);
  // With no range the thumb fills the bar, so the press at 50 lands on it. The 10-pixel move that
  // follows still leaves the value at 0.
  GuiEvent top = At(LeftDown, 5, 50);
  bar->HandleEvent(&top);
  bar->HandleEvent(&move);
  EXPECT_EQ(bar->value, 0);
}

TEST(ScrollBar, DrawsTrackAndThumbOrAnOutline) {
  PaintRecorder paint;
  ScrollBar bar(0);
  bar.SetBounds(Rect(0, 0, 12, 100));
  bar.range = 200;
  bar.pageSize = 50;
  bar.value = 100;
  // DrawOriginX and DrawOriginY offset every drawn position. They are reset before the check so
  // later tests draw from zero.
  DrawOriginX = 5.5f;
  DrawOriginY = 10.0f;
  bar.Draw();
  GuiEvent enter = MakeGuiEvent(MouseEnter);
  bar.HandleEvent(&enter);
  bar.Draw();
  ScrollBar across(1);
  across.SetBounds(Rect(0, 0, 80, 10));
  across.Draw();
  DrawOriginX = DrawOriginY = 0.0f;
  // The track is the bar's full 12×100 at half alpha, with the origin 5.5 truncated to 5. The
  // thumb is 2 pixels narrower, and at value 100 of 200 it sits 50 rows down, at 10 + 50 = 60.
  // Hovering lightens only the thumb, to 0x777777. A horizontal bar with nothing to scroll draws
  // just an outline.
  EXPECT_EQ(paint.calls, (std::vector<std::string>{
                             "fill 5,10 12x100 c=0x555555 a=0.5", "fill 5,60 10x25 c=0x555555 a=1",
                             "fill 5,10 12x100 c=0x555555 a=0.5", "fill 5,60 10x25 c=0x777777 a=1",
                             "rect 5,10 80x10 c=0xff00ffff a=0.5"}));
}

TEST(ResizerHandle, ChangesTheTargetsMaximumWidthOnRelease) {
  struct Case {
    bool invert;
    int moveTo;
    float expected;
  } cases[] = {{false, 30, 230.0f}, {true, 30, 170.0f}, {false, -300, 50.0f}};
  for (const Case& c : cases) {
    BaseContainer root;
    std::vector<std::string> log;
    auto* target = new Container;
    target->minWidth = 50.0f;
    target->maxWidth = 200.0f;
    root.AddChild(target);
    int layouts = 0;
    // Counts LayoutDone events on the root, the target's parent, to show that one release lays out
    // once.
    root.AddListener(LayoutDone, [&](GuiEvent*) { ++layouts; });
    auto* handle = new ResizerHandle(target, 0, c.invert);
    root.AddChild(handle);
    EXPECT_EQ(handle->minWidth, 3.0f);
    GuiEvent down = At(LeftDown, 1, 1);
    handle->HandleEvent(&down);
    EXPECT_EQ(root.GetCaptured(), handle);
    GuiEvent move = At(MouseMove, c.moveTo, 1);
    handle->HandleEvent(&move);
    EXPECT_EQ(target->maxWidth, 200.0f) << "nothing changes before the release";
    GuiEvent up = At(LeftUp, c.moveTo, 1);
    handle->HandleEvent(&up);
    EXPECT_EQ(target->maxWidth, c.expected);
    EXPECT_EQ(layouts, 1) << "the target's parent is laid out";
    EXPECT_EQ(root.GetCaptured(), nullptr);
    EXPECT_FALSE(handle->IsDragging());
  }
}

TEST(ResizerHandle, WithoutTargetOrParentReleasesOnly) {
  BaseContainer root;
  // Orientation 1 makes the handle at least 3 high, where orientation 0 gives a 3-wide minimum.
  auto* handle = new ResizerHandle(nullptr, 1, false);
  root.AddChild(handle);
  EXPECT_EQ(handle->minHeight, 3.0f);
  GuiEvent down = At(LeftDown, 0, 0);
  GuiEvent up = At(LeftUp, 0, 0);
  handle->HandleEvent(&down);
  EXPECT_TRUE(handle->HandleEvent(&up));
  EXPECT_EQ(root.GetCaptured(), nullptr);

  Component orphan;
  orphan.maxWidth = 20.0f;
  orphan.minWidth = 40.0f;
  // The handle is attached to no root, and the release arrives with no press before it. The stored
  // maximum 20 is still applied, raised to the minimum 40.
  ResizerHandle loose(&orphan, 0, false);
  loose.HandleEvent(&up);
  EXPECT_EQ(orphan.maxWidth, 40.0f) << "clamped to the minimum; no parent to lay out";
}

TEST(ResizerHandle, DrawsTheSkinsResizerAndWhereTheEdgeWillGo) {
  BaseContainer root;
  std::vector<std::string> log;
  root.SetSkinManager(std::make_unique<RecordingSkin>(&log));
  auto* handle = new ResizerHandle(nullptr, 0, false);
  handle->SetBounds(Rect(10, 0, 3, 50));
  root.AddChild(handle);
  RecordingCursorSystem cursors;
  root.SetCursorSystem(&cursors);
  root.Draw();
  GuiEvent move = At(MouseMove, 11, 5);
  root.HandleEvent(&move);
  GuiEvent down = At(LeftDown, 11, 5);
  root.HandleEvent(&down);
  GuiEvent drag = At(MouseMove, 40, 5);
  root.HandleEvent(&drag);
  root.Draw();
  // Control 17 is drawn at the handle's bounds, in state 1 before any hover and state 2 once
  // hovered. While dragging, a second copy is drawn at the pointer's x of 40.
  EXPECT_EQ(log, (std::vector<std::string>{"control 17 state 1 variant 0 at 10,0 3x50",
                                           "control 17 state 2 variant 0 at 10,0 3x50",
                                           "control 17 state 2 variant 0 at 40,0 3x50"}));
}
