// The switchable component: the content stands in for it, a switch slides the old content out
// and the new one in over 19 draws with a quadratic ease-in-out, the 20th draw deletes the old
// content, a second switch mid-way deletes the content sliding out (switching back to it swaps
// the two, switching to the content shown changes nothing), the parent's focus is lost and a
// capture of the outgoing content is released.
#include <gtest/gtest.h>

#include <algorithm>

#include "guilib/BaseContainer.h"
#include "guilib/SwitchableComponent.h"
#include "kscommon/Tween.h"
#include "tests/guilib/GuiTestSupport.h"

namespace {

using Log = std::vector<std::string>;

// Records where it is drawn and when it is deleted.
struct Slide : Component {
  std::string name;
  Log* log;
  std::vector<float>* xs;
  Slide(std::string n, Log* out, std::vector<float>* positions) : name(std::move(n)), log(out), xs(positions) {}
  ~Slide() override { log->push_back(name + " deleted"); }
  void Draw() override {
    if (xs) xs->push_back(DrawOriginX);
    log->push_back(name + " drawn");
  }
  bool HandleEvent(GuiEvent* event) override {
    if (event->type == FocusLost) log->push_back(name + " lost focus");
    return true;
  }
};

double Eased(double t) { return t < 0.5 ? 2.0 * t * t : 1.0 - 2.0 * (1.0 - t) * (1.0 - t); }

struct SwitchableTest : ::testing::Test {
  void SetUp() override {
    root.SetCursorSystem(&cursors);
    a = new Slide("A", &log, &aX);
    sw = new SwitchableComponent(a);
    sw->SetBounds(Rect(10, 0, 100, 50));
    root.AddChild(sw);
    sw->Layout();
  }
  // The log outlives the root: contents write into it when they are deleted.
  Log log;
  std::vector<float> aX, bX;
  RecordingCursorSystem cursors;
  BaseContainer root;
  Slide* a = nullptr;
  SwitchableComponent* sw = nullptr;
};

}  // namespace

TEST_F(SwitchableTest, TheContentStandsInForIt) {
  EXPECT_EQ(a->GetParent(), &root);
  EXPECT_EQ(a->x, 10.0f);
  EXPECT_EQ(a->width, 100.0f);
  root.Draw();
  EXPECT_EQ(aX, (std::vector<float>{10.0f})) << "without a switch the content draws alone";
  GuiEvent key = MakeGuiEvent(FocusLost);
  EXPECT_TRUE(sw->HandleEvent(&key));
  EXPECT_EQ(log.back(), "A lost focus");
  EXPECT_FALSE(a->IsHovered());
}

TEST_F(SwitchableTest, SlidesTheOldContentOutAndTheNewOneIn) {
  auto* focusHolder = new Slide("F", &log, nullptr);
  focusHolder->Hide();  // holds the focus, takes no part in drawing
  root.AddChild(focusHolder);
  focusHolder->RequestFocus();
  auto* b = new Slide("B", &log, &bX);
  sw->SwitchTo(b);
  EXPECT_EQ(log, (Log{"F lost focus"}));
  EXPECT_EQ(root.GetFocused(), nullptr);
  EXPECT_EQ(b->GetParent(), &root);
  EXPECT_EQ(b->x, 10.0f);

  for (int i = 0; i < 19; ++i) root.Draw();
  ASSERT_EQ(aX.size(), 19u);
  ASSERT_EQ(bX.size(), 19u);
  const double first = Eased(static_cast<double>(0.0166f) / 0.3);
  EXPECT_FLOAT_EQ(aX[0], static_cast<float>(10.0 - 100.0 * first));
  EXPECT_FLOAT_EQ(bX[0], static_cast<float>(10.0 - 100.0 * (first - 1.0)));
  EXPECT_LT(aX[8], aX[0]);
  EXPECT_FLOAT_EQ(aX[18], -90.0f) << "the 19th draw finishes the tween";
  EXPECT_FLOAT_EQ(bX[18], 10.0f);
  EXPECT_EQ(GetSwitchTween().GetValue(), 1.0);
  EXPECT_EQ(log.back(), "B drawn");

  root.Draw();
  EXPECT_EQ(log[log.size() - 2], "A deleted") << "the 20th draw deletes the old content";
  EXPECT_EQ(log.back(), "B drawn");
  EXPECT_EQ(sw->GetPrevious(), nullptr);
  EXPECT_EQ(aX.size(), 19u);
}

TEST_F(SwitchableTest, ASecondSwitchDeletesTheContentSlidingOut) {
  auto* b = new Slide("B", &log, &bX);
  sw->SwitchTo(b);
  root.Draw();
  root.Draw();
  auto* c = new Slide("C", &log, nullptr);
  sw->SwitchTo(c);
  EXPECT_EQ(log.back(), "A deleted");
  EXPECT_EQ(sw->GetPrevious(), b);
  EXPECT_EQ(GetSwitchTween().GetElapsed(), 0.0) << "the transition starts again";
  bX.clear();
  root.Draw();
  const double first = Eased(static_cast<double>(0.0166f) / 0.3);
  ASSERT_EQ(bX.size(), 1u);
  EXPECT_FLOAT_EQ(bX[0], static_cast<float>(10.0 - 100.0 * first)) << "the current content slides out";
  sw->SwitchTo(nullptr);
  EXPECT_EQ(sw->GetContent(), c) << "no content is no switch";
}

// Switching back to the content that is still sliding out keeps both contents: they swap roles, the
// transition starts again, and the one that was coming in is deleted once it has slid out.
TEST_F(SwitchableTest, SwitchingBackMidWayKeepsBothContentsAndSwapsTheirRoles) {
  auto* b = new Slide("B", &log, &bX);
  sw->SwitchTo(b);
  root.Draw();
  root.Draw();
  log.clear();
  aX.clear();
  bX.clear();
  sw->SwitchTo(a);
  EXPECT_EQ(log, Log{}) << "nothing is deleted";
  EXPECT_EQ(sw->GetContent(), a);
  EXPECT_EQ(sw->GetPrevious(), b);
  EXPECT_EQ(GetSwitchTween().GetElapsed(), 0.0) << "the transition starts again";
  EXPECT_EQ(a->GetParent(), &root);
  EXPECT_EQ(a->x, 10.0f);

  root.Draw();
  const double first = Eased(static_cast<double>(0.0166f) / 0.3);
  ASSERT_EQ(aX.size(), 1u);
  ASSERT_EQ(bX.size(), 1u);
  EXPECT_FLOAT_EQ(bX[0], static_cast<float>(10.0 - 100.0 * first)) << "B slides out";
  EXPECT_FLOAT_EQ(aX[0], static_cast<float>(10.0 - 100.0 * (first - 1.0))) << "A slides in";
  for (int i = 0; i < 19; ++i) root.Draw();
  EXPECT_EQ(sw->GetPrevious(), nullptr);
  EXPECT_EQ(std::count(log.begin(), log.end(), "B deleted"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "A deleted"), 0);
  EXPECT_EQ(log.back(), "A drawn");
}

// A switch to the content shown, steady or at the end of a transition, changes nothing: that
// content is never deleted, so no draw reaches a deleted component.
TEST_F(SwitchableTest, SwitchingToTheContentShownChangesNothing) {
  sw->SwitchTo(a);
  for (int i = 0; i < 25; ++i) root.Draw();
  EXPECT_EQ(sw->GetContent(), a);
  EXPECT_EQ(sw->GetPrevious(), nullptr);
  EXPECT_EQ(aX, std::vector<float>(25, 10.0f)) << "A is drawn alone where it stands, every time";
  EXPECT_EQ(std::count(log.begin(), log.end(), "A deleted"), 0);

  auto* b = new Slide("B", &log, &bX);
  sw->SwitchTo(b);
  root.Draw();
  root.Draw();
  const double elapsed = GetSwitchTween().GetElapsed();
  sw->SwitchTo(b);
  EXPECT_EQ(GetSwitchTween().GetElapsed(), elapsed) << "the transition goes on";
  EXPECT_EQ(sw->GetPrevious(), a);
  log.clear();
  for (int i = 0; i < 25; ++i) root.Draw();
  EXPECT_EQ(sw->GetContent(), b);
  EXPECT_EQ(sw->GetPrevious(), nullptr);
  EXPECT_EQ(std::count(log.begin(), log.end(), "A deleted"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "B deleted"), 0);
  EXPECT_EQ(log.back(), "B drawn");
}

TEST_F(SwitchableTest, SwitchingReleasesACaptureOfTheOutgoingContent) {
  a->CaptureMouse();
  ASSERT_EQ(root.GetCaptured(), a);
  sw->SwitchTo(new Slide("B", &log, nullptr));
  EXPECT_EQ(root.GetCaptured(), nullptr);
  for (int i = 0; i < 20; ++i) root.Draw();
  GuiEvent move = PointerEvent(MouseMove, 20, 20);
  root.HandleEvent(&move);  // must not reach the deleted content
  EXPECT_EQ(sw->GetPrevious(), nullptr);
}

TEST(SwitchableComponent, WithoutParentPlacesTheNewContentItself) {
  Log log;
  SwitchableComponent loose(new Slide("A", &log, nullptr));
  loose.SetBounds(Rect(5, 6, 70, 80));
  auto* b = new Slide("B", &log, nullptr);
  loose.SwitchTo(b);
  EXPECT_EQ(b->x, 5.0f);
  EXPECT_EQ(b->height, 80.0f);
}
