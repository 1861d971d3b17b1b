// Tweens and easing: the eased value of every kind against a table of reference points, the
// documented values, duration 0, the last step, loops and ping-pong.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kscommon/Tween.h"

namespace {

// Reference values worked out by hand from the formulas (x = 0.25, 0.5, 0.75, 1.0).
struct EaseCase {
  // An easing kind number, the input given to it, and the value it must return.
  int kind;
  double x;
  double expected;
};

// Each case goes through both entry points, EaseValue and the function GetEasingFunction returns,
// so the two must agree on every kind.
TEST(EasingTest, EveryKindMatchesTheReferenceTable) {
  const double bounceOutQuarter = 7.5625 * 0.25 * 0.25;                                // 0.47265625
  const double bounceOutThreeQuarter = 7.5625 * std::pow(0.75 - 2.25 / 2.75, 2) + 0.9375;  // 0.97265625
  // Built from the same terms as the formula: 2^-5 is 1/32, and the sine's argument is (0.5 - 1 -
  // 0.075) * 2π / 0.3.
  const double elasticIn05 = -(std::pow(2.0, -5.0) * std::sin((0.5 - 1.0 - 0.075) * 2.0 * M_PI / 0.3));
  // InOut entries are derived from the In and Out values, e.g. Cubic InOut at 0.25 is half of
  // Cubic In at 0.5: 0.5 * 0.125 = 0.0625.
  const std::vector<EaseCase> cases = {
      // Back
      {0, 0.5, -0.0876975}, {0, 1.0, 1.0}, {1, 0.5, 1.0 - (-0.0876975)}, {2, 0.25, 0.5 * -0.0876975},
      {2, 0.75, 0.5 * 1.0876975 + 0.5}, {2, 0.5, 0.5},
      // Bounce
      {3, 0.5, 1.0 - 0.765625}, {4, 0.5, 0.765625}, {4, 1.0, 1.0}, {4, 0.25, bounceOutQuarter},
      {4, 0.75, bounceOutThreeQuarter}, {3, 0.0, 0.0}, {5, 0.25, 0.5 * (1.0 - 0.765625)},
      {5, 0.75, 0.5 * 0.765625 + 0.5},
      // Circ
      {6, 0.5, 1.0 - std::sqrt(0.75)}, {7, 0.5, std::sqrt(0.75)}, {8, 0.25, 0.5 * (1.0 - std::sqrt(0.75))},
      // Cubic
      {9, 0.5, 0.125}, {10, 0.5, 0.875}, {11, 0.25, 0.0625}, {11, 0.75, 0.9375},
      // Elastic: no special case at 0, exactly 1 at 1
      {12, 1.0, 1.0}, {12, 0.5, elasticIn05}, {13, 0.5, 1.0 - elasticIn05}, {13, 0.0, 1.0 - 1.0},
      // Linear: all three give x
      {15, 0.3, 0.3}, {16, 0.3, 0.3}, {17, 0.3, 0.3}, {17, 1.0, 1.0},
      // None: 0 until exactly 1
      {18, 0.99, 0.0}, {18, 1.0, 1.0}, {19, 0.99, 0.0}, {19, 1.0, 1.0}, {20, 0.99, 0.0}, {20, 1.0, 1.0},
      {20, 0.0, 0.0},
      // Quad, Quart, Quint
      {21, 0.5, 0.25}, {22, 0.5, 0.75}, {23, 0.25, 0.125}, {24, 0.5, 0.0625}, {25, 0.5, 0.9375},
      {26, 0.75, 0.96875}, {27, 0.5, 0.03125}, {28, 0.5, 0.96875}, {29, 0.25, 0.015625},
      // Sine
      {30, 0.5, 1.0 - std::cos(M_PI / 4.0)}, {31, 0.5, std::sin(M_PI / 4.0)}, {32, 0.5, 0.5},
      {32, 0.25, 0.5 * (1.0 - std::cos(M_PI / 4.0))},
      // Out of range: Linear InOut
      {-1, 0.4, 0.4}, {33, 0.4, 0.4},
  };
  for (const EaseCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " at " << c.x);
    EXPECT_NEAR(EaseValue(c.kind, c.x), c.expected, 1e-9);
    EXPECT_NEAR(GetEasingFunction(c.kind)(c.x), c.expected, 1e-9);
  }
}

TEST(EasingTest, EveryKindEndsAtOneAndOnlyElasticInStartsOffZero) {
  // The 1e-3 tolerance lets a kind end a hair off 1 and still pass, while kinds 12 and 14 must be
  // exactly non-zero at 0.
  for (int kind = 0; kind < kEasingKindCount; ++kind) {
    SCOPED_TRACE(::testing::Message() << "kind " << kind);
    EXPECT_NEAR(EaseValue(kind, 1.0), 1.0, 1e-3);  // Elastic Out ends a hair off 1
    if (kind == 12 || kind == 14)
      EXPECT_NE(EaseValue(kind, 0.0), 0.0);  // In(0) is a tiny non-zero value
    else
      EXPECT_NEAR(EaseValue(kind, 0.0), 0.0, 1e-3);
  }
}

TEST(TweenTest, DurationZeroBehavesAsOneMillisecond) {
  // A duration of 0 is raised to 1, so an update of 0.5 reaches half the range, 5 + 0.5 * 10 = 10,
  // and the second 0.5 finishes at 15.
  Tween tween(5.0, 15.0, 0.0, false, false, GetEasingFunction(kEaseLinearInOut));
  EXPECT_EQ(tween.GetDuration(), 1.0);
  EXPECT_FALSE(tween.IsFinished());
  tween.Update(0.5f);
  EXPECT_DOUBLE_EQ(tween.GetValue(), 10.0);
  tween.Update(0.5f);
  EXPECT_TRUE(tween.IsFinished());
  EXPECT_DOUBLE_EQ(tween.GetValue(), 15.0);
  // A negative duration is raised to 1 as well.
  Tween negative(0.0, 1.0, -20.0, false, false, GetLinearEasing());
  EXPECT_EQ(negative.GetDuration(), 1.0);
}

TEST(TweenTest, AStepPastTheEndStopsExactlyAtTheEndValue) {
  Tween tween(0.0, 100.0, 300.0, false, false, GetEasingFunction(4));  // Bounce Out
  // After 100 of 300 the tween is still running; the next update of 1000 is clamped, so elapsed
  // stops at 300 instead of 1100.
  tween.Update(100.0f);
  EXPECT_FALSE(tween.IsFinished());
  tween.Update(1000.0f);
  EXPECT_TRUE(tween.IsFinished());
  EXPECT_EQ(tween.GetElapsed(), 300.0);
  EXPECT_DOUBLE_EQ(tween.GetValue(), 100.0);
  tween.Update(50.0f);  // a finished tween keeps its end value
  EXPECT_DOUBLE_EQ(tween.GetValue(), 100.0);
}

TEST(TweenTest, NoneEasingJumpsToTheEndOnlyWhenFinished) {
  // Kind 19 gives 0 until its input is exactly 1, so after 99 of 100 the value is still the start,
  // 2, and only the last step jumps to 8.
  Tween tween(2.0, 8.0, 100.0, false, false, GetEasingFunction(19));
  tween.Update(99.0f);
  EXPECT_DOUBLE_EQ(tween.GetValue(), 2.0);
  tween.Update(1.0f);
  EXPECT_DOUBLE_EQ(tween.GetValue(), 8.0);
}

TEST(TweenTest, LoopingPingPongRunsBackFromTheEnd) {
  // Ping-pong swaps start and end at each end of the range: after 100 the run goes from 10 to 0,
  // so 25 more gives 10 - 2.5 = 7.5, 75 more gives 0, and a further 10 climbs back to 1.
  Tween tween(0.0, 10.0, 100.0, true, true, GetLinearEasing());
  tween.Update(50.0f);
  EXPECT_DOUBLE_EQ(tween.GetValue(), 5.0);
  tween.Update(50.0f);
  EXPECT_DOUBLE_EQ(tween.GetValue(), 10.0);
  EXPECT_FALSE(tween.IsFinished());  // a looping tween never finishes
  EXPECT_EQ(tween.GetStartValue(), 10.0);
  EXPECT_EQ(tween.GetEndValue(), 0.0);
  tween.Update(25.0f);
  EXPECT_DOUBLE_EQ(tween.GetValue(), 7.5);
  tween.Update(75.0f);
  EXPECT_DOUBLE_EQ(tween.GetValue(), 0.0);
  tween.Update(10.0f);
  EXPECT_DOUBLE_EQ(tween.GetValue(), 1.0);
}

TEST(TweenTest, LoopingWithoutPingPongStartsOverFromTheStart) {
  // Without ping-pong the next cycle starts again from 0, so 30 past the end gives 30 / 100 * 10 =
  // 3, and the start value stays 0.
  Tween tween(0.0, 10.0, 100.0, true, false, GetLinearEasing());
  tween.Update(100.0f);
  EXPECT_DOUBLE_EQ(tween.GetValue(), 10.0);
  tween.Update(30.0f);
  EXPECT_DOUBLE_EQ(tween.GetValue(), 3.0);
  EXPECT_EQ(tween.GetStartValue(), 0.0);
}

TEST(TweenTest, CopyingATweenCopiesItsEasingAndState) {
  Tween tween(0.0, 1.0, 100.0, false, false, GetEasingFunction(21));  // Quad In
  tween.Update(50.0f);
  // The copy keeps the elapsed 50 and the Quad In easing, so an update of 0 gives 0.5^2 = 0.25;
  // updating the original afterwards leaves the copy unchanged.
  Tween copy = tween;
  copy.Update(0.0f);
  EXPECT_DOUBLE_EQ(copy.GetValue(), 0.25);
  tween.Update(50.0f);
  EXPECT_DOUBLE_EQ(copy.GetValue(), 0.25);
  EXPECT_DOUBLE_EQ(tween.GetValue(), 1.0);
}

}  // namespace
