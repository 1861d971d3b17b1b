// The scroll pane: the vertical bar joins and leaves with the content's height, the wheel scrolls
// 15 a notch (and redraws), dragging the bar scrolls the content, events reach the bar in its own
// coordinates, and a pane without content does nothing.
#include <gtest/gtest.h>

#include "guilib/BaseContainer.h"
#include "guilib/ScrollBar.h"
#include "guilib/ScrollPane.h"
#include "tests/guilib/GuiPaintSupport.h"
#include "tests/guilib/GuiTestSupport.h"

namespace {

// Scans the pane's children, so the tests can tell whether the bar is attached rather than merely
// created.
bool HasChild(const Container& c, const Component* child) {
  for (const Component* k : c.GetChildren())
    if (k == child) return true;
  return false;
}

// A content whose maximum height is refreshed from `wanted`, as a container's from its sizer.
struct GrowingContent : Probe {
  float wanted = 250.0f;
  explicit GrowingContent(std::vector<std::string>* out) : Probe("C", out) {}
  // The pane calls this before laying out, so a change to wanted shows up in the bar's range at
  // the next draw.
  void UpdateMaximumSize() override { maxHeight = wanted; }
};

struct ScrollPaneTest : ::testing::Test {
  void SetUp() override {
    content = new GrowingContent(&log);
    content->maxHeight = 250.0f;
    pane = new ScrollPane(content);
    root.AddChild(pane);
    root.SetCursorSystem(&cursors);
    // The 250-high content is taller than the 100-high pane, so this first layout attaches the
    // vertical bar.
    pane->SetSize(200, 100);
  }
  // Builds a wheel event of the given type carrying the notch count in wheelDelta.
  GuiEvent Wheel(int type, int delta) {
    GuiEvent e = MakeGuiEvent(type);
    e.wheelDelta = delta;
    return e;
  }
  std::vector<std::string> log;
  RecordingCursorSystem cursors;
  BaseContainer root;
  GrowingContent* content = nullptr;
  ScrollPane* pane = nullptr;
};

}  // namespace

TEST_F(ScrollPaneTest, ShowsTheBarWhileTheContentIsTaller) {
  ScrollBar* bar = pane->GetVerticalBar();
  ASSERT_TRUE(pane->IsVerticalBarShown());
  EXPECT_TRUE(HasChild(*pane, bar));
  EXPECT_FALSE(HasChild(*pane, pane->GetHorizontalBar()));
  // The bar takes the rightmost 10 pixels, at x 200 - 10 = 190, and the content is narrowed to the
  // remaining 190. The range is the content's height and the page is the pane's height.
  EXPECT_EQ(bar->x, 190.0f);
  EXPECT_EQ(bar->y, 0.0f);
  EXPECT_EQ(bar->width, 10.0f);
  EXPECT_EQ(bar->height, 100.0f);
  EXPECT_EQ(bar->range, 250);
  EXPECT_EQ(bar->pageSize, 100);
  EXPECT_EQ(content->width, 190.0f);
  EXPECT_EQ(pane->maxHeight, 250.0f) << "the pane took the content's limits";

  root.Draw();
  for (int i = 0; i < 3; ++i) {
    GuiEvent down = Wheel(WheelDown, -1);
    EXPECT_TRUE(pane->HandleEvent(&down));
  }
  // Three notches of 15 make 45, and the content's scrollY is the negated value.
  EXPECT_EQ(bar->value, 45);
  EXPECT_EQ(content->scrollY, -45);
  EXPECT_EQ(content->scrollX, 0);
  EXPECT_TRUE(root.IsDirty()) << "wheel scrolling redraws";
  // Twenty more notches would reach 345, far past the limit.
  for (int i = 0; i < 20; ++i) {
    GuiEvent down = Wheel(WheelDown, -1);
    pane->HandleEvent(&down);
  }
  EXPECT_EQ(bar->value, 150) << "clamped at range - page";

  // At 300 high the pane outgrows the 250 content. The bar is detached and the content gets the
  // full width back.
  pane->SetSize(200, 300);
  EXPECT_FALSE(pane->IsVerticalBarShown());
  EXPECT_FALSE(HasChild(*pane, bar));
  EXPECT_EQ(content->width, 200.0f);
  EXPECT_EQ(content->scrollY, -150) << "hiding the bar keeps the offset";
  pane->SetSize(200, 100);
  EXPECT_TRUE(HasChild(*pane, bar));
  // Attaching the bar again leaves exactly the content and one bar as children.
  EXPECT_EQ(pane->GetChildren().size(), 2u) << "the bar is a child once";
}

TEST_F(ScrollPaneTest, RoutesEventsToTheBarAndDraggingScrolls) {
  pane->x = 0;
  // With the pane at x 0, x 195 falls inside the bar's 190..200 strip.
  GuiEvent move = PointerEvent(MouseMove, 195, 50);
  root.HandleEvent(&move);
  EXPECT_EQ(pane->GetHovered(), pane->GetVerticalBar());
  // The thumb covers 0..40 of 100; press on it and drag by 20 pixels = 50 units.
  GuiEvent press = PointerEvent(LeftDown, 195, 10);
  root.HandleEvent(&press);
  ASSERT_TRUE(pane->GetVerticalBar()->IsDragging());
  GuiEvent drag = PointerEvent(MouseMove, 195, 30);
  root.HandleEvent(&drag);
  EXPECT_EQ(pane->GetVerticalBar()->value, 50);
  EXPECT_EQ(content->scrollY, -50);
  GuiEvent up = PointerEvent(LeftUp, 195, 30);
  root.HandleEvent(&up);
  EXPECT_EQ(root.GetCaptured(), nullptr);
  // Away from the bar the event reaches the content unchanged, because the pane sits at the root's
  // origin.
  GuiEvent onContent = PointerEvent(MouseMove, 20, 30);
  root.HandleEvent(&onContent);
  EXPECT_EQ(log.back(), "C Move 20,30") << "the content lies at the pane's own position";
}

TEST_F(ScrollPaneTest, DrawsTheContentAndTheBarAtThePanesOrigin) {
  PaintRecorder paint;
  pane->x = 30.0f;
  pane->y = 40.0f;
  // After moving the pane, laying it out again places the bar at 30 + 190 = 220, level with the
  // pane at row 40. The thumb is 100 × 100 / 250 = 40 long.
  pane->SetSize(200, 100);
  root.Draw();
  EXPECT_EQ(paint.calls, (std::vector<std::string>{"fill 220,40 10x100 c=0x555555 a=0.5",
                                                   "fill 220,40 10x40 c=0x555555 a=1"}));
  // A content that grows redoes the layout at the next draw.
  content->wanted = 500.0f;
  root.Draw();
  EXPECT_EQ(pane->GetVerticalBar()->range, 500);
}

TEST(ScrollPane, WithoutContentDoesNothing) {
  BaseContainer root;
  // A pane built without content creates no bar. Wheel events are still consumed, drawing does
  // nothing, and setting null content is accepted.
  auto* pane = new ScrollPane();
  root.AddChild(pane);
  pane->SetSize(100, 100);
  GuiEvent wheel = MakeGuiEvent(WheelDown);
  wheel.wheelDelta = -1;
  EXPECT_TRUE(pane->HandleEvent(&wheel));
  pane->Draw();
  EXPECT_EQ(pane->GetVerticalBar(), nullptr);
  pane->SetContent(nullptr);
  EXPECT_EQ(pane->GetContent(), nullptr);
}
