// Bars and tabs (selection, strip colour, hover fill, tab width, the status bar's text), and the
// bitmap, the empty space and the viewport.
#include <gtest/gtest.h>

#include "guilib/Bars.h"
#include "guilib/BaseContainer.h"
#include "guilib/Bitmap.h"
#include "guilib/GuiFont.h"
#include "tests/guilib/GuiPaintSupport.h"
#include "tests/guilib/GuiTestSupport.h"
#include "tests/support/TestUtil.h"

namespace {

using Log = std::vector<std::string>;

// SetUp installs the font globally and TearDown removes it, so no test leaves its font behind. The
// members are destroyed in reverse order: root goes first, while skinLog, the cursors and the
// renderer that font draws through still exist.
class BarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGuiFont(&font);
    root.SetSkinManager(std::make_unique<RecordingSkin>(&skinLog));
    root.SetCursorSystem(&cursors);
    root.SetSize(400, 300);
  }
  void TearDown() override { SetGuiFont(nullptr); }
  // The event is built on the stack and passed to the root, which routes it by position.
  void Send(int type, int px, int py) {
    GuiEvent e = PointerEvent(type, px, py);
    root.HandleEvent(&e);
  }

  ScopedRecordingRenderer gpu;
  FakeFont font{&gpu.renderer};
  PaintRecorder paint;
  RecordingCursorSystem cursors;
  Log skinLog;
  BaseContainer root;
};

}  // namespace

// Child 0 is a 20 wide spacer, so tabs start at x 20 and the selection index counts from 1.
TEST_F(BarsTest, TabsSelectAndColourTheStrip) {
  auto* bar = new TabBar;
  ASSERT_EQ(bar->GetChildren().size(), 1u);
  EXPECT_NE(dynamic_cast<EmptySpace*>(bar->GetChildren()[0]), nullptr) << "the spacer is child 0";
  EXPECT_EQ(bar->GetChildren()[0]->maxWidth, 20.0f);
  EXPECT_EQ(bar->GetSelected(), 1);
  EXPECT_EQ(bar->maxHeight, 23.0f);
  root.AddChild(bar);
  bar->SetBounds(Rect(0, 0, 300, 23));

  // No tab yet: the background, and no strip.
  root.Draw();
  EXPECT_EQ(paint.calls, (Log{"fill 0,0 300x23 c=0x000000 a=1"}));

  int firstClicks = 0;
  auto* first = new TabButton("Szene", 0x202020, [&](int) { ++firstClicks; }, 0xFFFFFF);
  auto* second = new TabButton("Objekte", 0x0000AA, nullptr, 0x00FF00);
  // With no listener on the second tab, a click on it only changes the selection, and firstClicks
  // stays 0.
  second->clickListeners.clear();
  // The fake font is 8 units per character: "Szene" is 5 × 8 + 20 = 60 wide, so the second tab
  // starts at 20 + 60 = 80.
  EXPECT_EQ(first->maxWidth, 8.0f * 5 + 20) << "label width + 20";
  EXPECT_EQ(first->minWidth, first->maxWidth);
  bar->AddTab(first);
  bar->AddTab(second);
  ASSERT_EQ(bar->GetChildren().size(), 3u);
  EXPECT_EQ(bar->GetChildren()[2], second);
  bar->SetSize(300, 23);
  EXPECT_EQ(first->x, 20.0f);
  EXPECT_EQ(second->x, 80.0f);

  Send(MouseMove, second->x + 2, 5);
  Send(LeftDown, second->x + 2, 5);
  EXPECT_EQ(bar->GetSelected(), 2);
  EXPECT_EQ(firstClicks, 0);
  paint.calls.clear();
  font.placed.clear();
  root.Draw();
  EXPECT_EQ(paint.calls.back(), "fill 0,20 300x3 c=0x0000aa a=1") << "the strip takes the selected tab's colour";
  // Labels start 5 units into their tab: 20 + 5 = 25 and 80 + 5 = 85.
  EXPECT_EQ(font.placed, (Log{"Szene at 25,1 colour 16777215", "Objekte at 85,1 colour 65280"}));
  EXPECT_EQ(font.colour, 0xFFFFFF) << "the text colour is put back";

  Send(MouseMove, first->x + 2, 5);
  Send(LeftDown, first->x + 2, 5);
  EXPECT_EQ(bar->GetSelected(), 1);
  EXPECT_EQ(firstClicks, 1);
  paint.calls.clear();
  root.Draw();
  // The first tab is selected but hovered, so its fill becomes 0x202020 + 0x11111 = 0x213131.
  EXPECT_EQ(paint.calls[1], "fill 20,0 60x23 c=0x213131 a=1") << "a hovered tab adds 0x11111";
  // The second tab is drawn last, so its fill 0x0000AA stays as the font's LCD background.
  EXPECT_EQ(font.lcdBackground, 0x0000AA) << "the last tab drawn leaves its fill as the LCD background";
  EXPECT_EQ(paint.calls.back(), "fill 0,20 300x3 c=0x202020 a=1");
}

// The text sits 8 units right of and 9 units below the bar's corner at 10,200.
TEST_F(BarsTest, StatusBarWritesItsTextAndDrawsNoChild) {
  auto* status = new StatusBar;
  EXPECT_EQ(status->minHeight, 30.0f);
  status->SetBounds(Rect(10, 200, 300, 30));
  status->AddChild(new Bitmap("", Vec2(0, 0), Vec2(4, 4), 0, ""));
  root.AddChild(status);
  root.Draw();
  EXPECT_EQ(skinLog, (Log{"control 6 state 1 variant 0 at 10,200 300x30"}));
  EXPECT_EQ(font.placed, (Log{"Hilfetext at 18,209 colour 16777215"}));
  EXPECT_TRUE(paint.calls.empty()) << "the child is not drawn";
}

// The second argument of Add sorts the items: b (0) comes first, then a and c (both 1) in
// insertion order, each 30 high within the 90.
TEST_F(BarsTest, BarStacksItsComponentsOverTheSkinsBar) {
  auto* bar = new Bar(true);
  EXPECT_EQ(bar->maxWidth, 25.0f);
  root.AddChild(bar);
  bar->SetBounds(Rect(0, 0, 25, 90));
  auto* a = new EmptySpace(20, 30);
  auto* b = new EmptySpace(20, 30);
  auto* c = new EmptySpace(20, 30);
  bar->Add(a, 1);
  bar->Add(b, 0);
  bar->Add(c, 1);
  bar->SetSize(25, 90);
  EXPECT_EQ(b->y, 0.0f);
  EXPECT_EQ(a->y, 30.0f);
  EXPECT_EQ(c->y, 60.0f);
  skinLog.clear();
  root.Draw();
  EXPECT_EQ(skinLog, (Log{"control 5 state 1 variant 0 at 0,0 25x90"}));
}

// A border of 4 on both sides turns the 32 picture into 40.
TEST_F(BarsTest, BitmapFramesAndDrawsItsPicture) {
  const std::string picture = TestDataPath("guilib/picture64x32.png");
  auto* bitmap = new Bitmap(picture, Vec2(0, 0), Vec2(32, 32), 4, picture);
  EXPECT_EQ(bitmap->minWidth, 40.0f);
  EXPECT_EQ(bitmap->maxHeight, 40.0f);
  EXPECT_EQ(paint.uploads, 0) << "nothing is loaded before a draw";
  bitmap->SetBounds(Rect(100, 50, 40, 40));
  root.AddChild(bitmap);
  int clicks = 0;
  bitmap->clickListeners.push_back([&](Bitmap* b) { clicks += b == bitmap ? 1 : 100; });

  // The pointer-up lands inside the bounds 100..140 by 50..90, and that alone counts as a click.
  Send(MouseMove, 110, 60);
  Send(LeftUp, 110, 60);
  EXPECT_EQ(clicks, 1);
  root.Draw();
  // The sprite is drawn inset by the 4 unit border: 100 + 4 = 104 and 50 + 4 = 54.
  EXPECT_EQ(paint.calls, (Log{"rect 100,50 40x40 c=0xffffff a=1", "sprite src 0,0 32x32 dst 104,54 32x32 tint=0xffffff"}));

  // A condition that turns it off shows the disabled picture in the same draw and redraws once.
  Send(MouseMove, 300, 250);
  bitmap->hasEnabledCondition = true;
  bitmap->enabledCondition = [] { return false; };
  // The first draw finds the condition false, draws disabled and marks the root dirty. The second
  // draw clears that mark.
  root.Draw();
  EXPECT_FALSE(bitmap->IsEnabled());
  EXPECT_TRUE(root.IsDirty());
  root.Draw();
  EXPECT_FALSE(root.IsDirty());
  Send(MouseMove, 110, 60);
  Send(LeftUp, 110, 60);
  EXPECT_EQ(clicks, 2) << "a disabled bitmap still reports clicks";
  bitmap->SetHighlighted(true);
  Send(MouseMove, 300, 250);
  paint.calls.clear();
  root.Draw();
  EXPECT_EQ(paint.calls.front(), "rect 100,50 40x40 c=0xffffff a=1") << "highlighted is framed without the mouse";

  Bitmap sized(picture, Vec2(0, 0), Vec2(0, 50), 0, "");
  EXPECT_EQ(sized.GetSourceSize().x, 64.0f);
  EXPECT_EQ(sized.GetSourceSize().y, 32.0f) << "the picture's size; the 50 is ignored";
  Bitmap missing("no such picture.png", Vec2(0, 0), Vec2(0, 0), 2, "");
  // With no picture loaded, only the border remains: 2 × 2 = 4.
  EXPECT_EQ(missing.maxWidth, 4.0f) << "only the border remains";
}

TEST_F(BarsTest, EmptySpaceAndViewport) {
  EmptySpace space(20, 0);
  EXPECT_EQ(space.minWidth, 20.0f);
  EXPECT_EQ(space.maxWidth, 20.0f);
  EXPECT_EQ(space.maxHeight, 0.0f);

  auto* view = new Viewport;
  view->SetBounds(Rect(7, 8, 50, 50));
  root.AddChild(view);
  root.Draw();
  EXPECT_TRUE(paint.calls.empty()) << "a viewport without a function draws nothing";
  static Log* seen = nullptr;
  Log calls;
  seen = &calls;
  // The callback captures nothing, so it reaches the local log through the static pointer. It
  // records the draw origin, which equals the viewport's corner at 7,8.
  view->drawCallback = [](Viewport* v) {
    seen->push_back(std::to_string(static_cast<int>(DrawOriginX)) + "," + std::to_string(static_cast<int>(DrawOriginY)) +
                    " " + std::to_string(static_cast<int>(v->width)));
  };
  root.Draw();
  EXPECT_EQ(calls, (Log{"7,8 50"}));
}
