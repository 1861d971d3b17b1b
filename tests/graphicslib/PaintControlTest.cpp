/*
 * Exercises TPaintControl, whose scroll position is clamped between the origin of a limit
 * rectangle and that rectangle's far edge less the view size. The limit rectangle is itself
 * corrected into the content size it is given. SetScrollX and SetScrollY clamp, and SetScrollArea
 * corrects the limits and then reclamps the stored position. SetScrollPosition and SetContentSize
 * store their values unchecked. Further tests cover ResetArea, the mapping from screen points to
 * content points, the static current control and the virtual Paint.
 */
#include "graphicslib/PaintControl.h"

#include <gtest/gtest.h>

#include <memory>

TEST(PaintControlTest, FreshControlClampsEverythingToZero) {
  // With no content or view size the limits are empty, so every request, negative or huge, lands
  // on 0 in both the int and the double position.
  TPaintControl c;
  EXPECT_TRUE(c.IsVisible());
  EXPECT_FALSE(c.IsEdgeScrolling());
  for (float request : {-5.0f, 0.0f, 0.4f, 12.0f, 1e6f}) {
    c.SetScrollX(request);
    c.SetScrollY(request);
    EXPECT_EQ(c.GetScrollPosition(), (TPoint{0, 0})) << request;
    EXPECT_EQ(c.GetScrollPositionD().x, 0.0) << request;
    EXPECT_EQ(c.GetScrollPositionD().y, 0.0) << request;
  }
  c.SetVisible(false);
  c.SetEdgeScrolling(true);
  EXPECT_FALSE(c.IsVisible());
  EXPECT_TRUE(c.IsEdgeScrolling());
}

TEST(PaintControlTest, ScrollRequestsAreClampedToTheLimits) {
  TPaintControl c;
  // The x range is 0 to 1000 - 640 = 360; the int position truncates (358.6 gives 358) while the
  // double one keeps the float request as given.
  c.SetContentSize(1000, 600);
  c.SetViewSize(640, 480);
  struct Case {
    float request;
    int expectedInt;
    double expectedDouble;
  } cases[] = {
      {0.0f, 0, 0.0},
      {-20.0f, 0, 0.0},
      {358.6f, 358, static_cast<double>(358.6f)},
      {359.0f, 359, 359.0},
      // The upper test compares with limits x + limits width - 1, so 359.2 already snaps to 360.
      {359.2f, 360, 360.0},
      {360.4f, 360, 360.0},
      {5000.0f, 360, 360.0},
  };
  for (const Case& k : cases) {
    c.SetScrollX(k.request);
    EXPECT_EQ(c.GetScrollPosition().x, k.expectedInt) << k.request;
    EXPECT_EQ(c.GetScrollPositionD().x, k.expectedDouble) << k.request;
  }
  // y runs from 0 to 120; above 119 it snaps to 120.
  c.SetScrollY(118.5f);
  EXPECT_EQ(c.GetScrollPosition().y, 118);
  c.SetScrollY(119.5f);
  EXPECT_EQ(c.GetScrollPosition().y, 120);
  c.SetScrollY(200.0f);
  EXPECT_EQ(c.GetScrollPosition().y, 120);
}

TEST(PaintControlTest, ViewWiderThanTheLimitsStaysAtTheirOrigin) {
  TPaintControl c;
  // The 300-pixel-wide limits are narrower than the 640-pixel view, so no request moves the
  // position off the limits' origin (50, 20).
  c.SetScrollArea(TRect{50, 20, 300, 200}, 800, 600);
  c.SetViewSize(640, 480);
  for (float request : {0.0f, 50.0f, 100.0f, 700.0f}) {
    c.SetScrollX(request);
    c.SetScrollY(request);
    EXPECT_EQ(c.GetScrollPosition(), (TPoint{50, 20})) << request;
  }
}

TEST(PaintControlTest, ScrollAreaIsCorrectedIntoTheContent) {
  struct Case {
    TRect area;
    int32_t w, h;
    TRect expected;
  } cases[] = {
      {{-10, 0, 500, 500}, 800, 600, {0, 0, 500, 500}},
      {{100, 0, 800, 600}, 800, 600, {100, 0, 800, 600}},  // 100 + 800 - 1 exceeds 800: width := 800
      {{100, 0, 600, 600}, 800, 600, {100, 0, 600, 600}},
      {{900, 0, 100, 100}, 800, 600, {0, 0, 800, 100}},    // x and the end both beyond: (0, 800)
      {{0, -5, 10, 3}, 800, 600, {0, 0, 10, 600}},         // -5 + 3 - 1 is negative
      {{0, 601, 10, 10}, 800, 600, {0, 0, 10, 600}},
      {{2147483000, 0, 2000, 10}, 800, 600, {0, 0, 800, 10}},  // no overflow in the end test
  };
  // A negative start is moved to 0 with its size kept, as in the first case, while a start or end
  // outside the content resets that axis to the whole content; the content size is stored as
  // given.
  for (const Case& k : cases) {
    TPaintControl c;
    c.SetScrollArea(k.area, k.w, k.h);
    TRect got;
    c.GetScrollArea(got);
    EXPECT_EQ(got.x, k.expected.x) << k.area.x << "," << k.area.y;
    EXPECT_EQ(got.y, k.expected.y) << k.area.x << "," << k.area.y;
    EXPECT_EQ(got.width, k.expected.width) << k.area.x << "," << k.area.y;
    EXPECT_EQ(got.height, k.expected.height) << k.area.x << "," << k.area.y;
    EXPECT_EQ(c.GetContentWidth(), k.w);
    EXPECT_EQ(c.GetContentHeight(), k.h);
  }
}

TEST(PaintControlTest, ScrollAreaReclampsTheScrollPosition) {
  TPaintControl c;
  c.SetContentSize(2000, 1000);
  c.SetViewSize(500, 400);
  c.SetScrollX(1200.7f);
  c.SetScrollY(300.0f);
  EXPECT_EQ(c.GetScrollPosition(), (TPoint{1200, 300}));
  // Limits of 1000 x 600 with a 500 x 400 view give maxima of 500 and 200, so (1200, 300) is
  // pulled back to (500, 200).
  c.SetScrollArea(TRect{0, 0, 1000, 600}, 2000, 1000);
  EXPECT_EQ(c.GetScrollPosition(), (TPoint{500, 200}));
  // Now x runs from 700 to 700 + 1200 - 500 = 1400, so 500 is raised to 700, while y 200 lies
  // within 0 to 600.
  c.SetScrollArea(TRect{700, 0, 1200, 1000}, 2000, 1000);
  EXPECT_EQ(c.GetScrollPosition(), (TPoint{700, 200}));
}

TEST(PaintControlTest, SetScrollPositionAndContentSizeDoNotClamp) {
  TPaintControl c;
  c.SetScrollPosition(TPoint{-300, 5000});
  EXPECT_EQ(c.GetScrollPosition(), (TPoint{-300, 5000}));
  EXPECT_EQ(c.GetScrollPositionD().x, -300.0);
  EXPECT_EQ(c.GetScrollPositionD().y, 5000.0);
  // The content size is not checked against the scroll position, yet it still sizes the limits to
  // 100 x 100.
  c.SetContentSize(100, 100);
  EXPECT_EQ(c.GetScrollPosition(), (TPoint{-300, 5000}));
  TRect limits;
  c.GetScrollArea(limits);
  EXPECT_EQ(limits.width, 100);
  EXPECT_EQ(limits.height, 100);
}

TEST(PaintControlTest, ResetAreaAndContentPosition) {
  TPaintControl c;
  c.SetPosition(TPoint{30, 40});
  c.SetScrollArea(TRect{10, 10, 50, 50}, 300, 300);
  c.SetScrollPosition(TPoint{7, 9});
  // A content point is the screen point minus the control's position plus the scroll: 100 - 30 + 7
  // = 77 and 100 - 40 + 9 = 69.
  EXPECT_EQ(c.ToContentPosition(TPoint{100, 100}), (TPoint{77, 69}));
  c.GetPosition().x = 0;  // the position is handed out by reference
  EXPECT_EQ(c.ToContentPosition(TPoint{100, 100}), (TPoint{107, 69}));

  // ResetArea zeroes both the position and the scroll, and gives the view, the content and the
  // limits all the given size.
  c.ResetArea(640, 480);
  EXPECT_EQ(c.GetPosition(), (TPoint{0, 0}));
  EXPECT_EQ(c.GetScrollPosition(), (TPoint{0, 0}));
  EXPECT_EQ(c.GetScrollPositionD().x, 0.0);
  EXPECT_EQ(c.GetViewSize(), (TPoint{640, 480}));
  EXPECT_EQ(c.GetContentWidth(), 640);
  EXPECT_EQ(c.GetContentHeight(), 480);
  TRect limits;
  c.GetScrollArea(limits);
  EXPECT_EQ(limits.x, 0);
  EXPECT_EQ(limits.y, 0);
  EXPECT_EQ(limits.width, 640);
  EXPECT_EQ(limits.height, 480);
}

TEST(PaintControlTest, CurrentControlFollowsMakeCurrentAndDestruction) {
  auto a = std::make_unique<TPaintControl>();
  auto b = std::make_unique<TPaintControl>();
  a->MakeCurrent();
  EXPECT_EQ(TPaintControl::GetCurrent(), a.get());
  b.reset();  // not current: the current control stays
  EXPECT_EQ(TPaintControl::GetCurrent(), a.get());
  // Destroying the current control clears the static pointer to null.
  a.reset();
  EXPECT_EQ(TPaintControl::GetCurrent(), nullptr);
}

TEST(PaintControlTest, PaintIsVirtual) {
  struct TCounting : TPaintControl {
    int painted = 0;
    void Paint() override { ++painted; }
  } derived;
  TPaintControl& base = derived;
  // The call through the base reference reaches the override.
  base.Paint();
  EXPECT_EQ(derived.painted, 1);
}
