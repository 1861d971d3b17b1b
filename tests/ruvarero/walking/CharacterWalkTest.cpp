/*
 * Tests the walking layer in three stages. PlanDestination takes a CharacterPath already built
 * from a way system, the flag that Build returned, the current position and the clicked
 * destination. It reports whether to walk, which destination to store and which direction to face.
 * StepWalk then moves a double-precision position along the planned path in fixed-size steps.
 * ComputeWalkDistance turns elapsed time, speed and the current animation frame into a distance,
 * and keeps the last frame index and pause between calls in a TWalkFrameMemory.
 */
#include "ruvarero/walking/CharacterWalk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ruvarero/walking/WalkTestSupport.h"

namespace {

const TPolygon kRoom = Box(0, 0, 400, 300);
// The wall spans x 180 to 220 and y 50 to 250. That leaves open strips at y 0 to 50 and y 250 to
// 300, where w1 and w3 sit.
const TPolygon kWall = Box(180, 50, 220, 250);

// The room with its wall and four way points around the wall, related both ways.
TWaySystem WallRoom() {
  TWaySystem ws;
  ws.border = Border({kRoom, kWall});
  const int w0 = ws.AddWayPoint({100, 150});
  const int w1 = ws.AddWayPoint({200, 25});
  const int w2 = ws.AddWayPoint({300, 150});
  const int w3 = ws.AddWayPoint({200, 275});
  // The four links form a ring w0-w1-w2-w3 around the wall, so a route from left to right can pass
  // either above or below it.
  for (auto [a, b] : {std::pair{w0, w1}, {w1, w2}, {w0, w3}, {w3, w2}}) {
    ws.Relate(a, b);
    ws.Relate(b, a);
  }
  return ws;
}

struct TPlanCase {
  std::string name;
  TWaySystem ws;
  TPoint position, destination;
  // standWhenRouted refuses a walk that needs a route, and direct asks for a straight walk. The
  // fields after them are the expected plan, where direction -1 means no turn.
  bool standWhenRouted = false, direct = false;
  // expected
  bool walk;
  bool setDestination;
  TPoint destinationField;
  int direction;
  TPoint endPoint;
};

}  // namespace

TEST(CharacterWalkTest, PlanDestination) {
  // This way system has no border, which the cases call way-point mode: the destination snaps to a
  // way point.
  TWaySystem wayPointsOnly;
  wayPointsOnly.AddWayPoint({100, 100});
  wayPointsOnly.AddWayPoint({300, 100});
  TWaySystem borderOnly;
  borderOnly.border = Border({kRoom, kWall});
  TWaySystem hiddenWayPoint = borderOnly;
  hiddenWayPoint.AddWayPoint({390, 290});  // not visible from the left of the wall

  const TPoint none{-1, -1};
  // Directions are whole degrees with y pointing down, and 360 means due east. From (0,0) to the
  // snapped (300,100) gives 342, and from (50,150) to (200,25) gives 39. The destination (350,400)
  // lies outside the room, so the plan ends at w3 (200,275), the way point closest to it. A routed
  // end point is the end of the first leg.
  const std::vector<TPlanCase> cases = {
      {"own position", WallRoom(), {50, 150}, {50, 150}, false, false, false, false, {}, -1, none},
      {"straight inside", WallRoom(), {50, 20}, {350, 20}, false, false, true, false, {}, 360, {350, 20}},
      {"way-point mode snaps", wayPointsOnly, {0, 0}, {280, 90}, false, false, true, true, {300, 100}, 342, {300, 100}},
      {"way-point mode, click on the point it stands on", wayPointsOnly, {100, 100}, {120, 90}, false, false, false, true, {100, 100}, -1, none},
      {"way-point mode without way points stays", TWaySystem{}, {40, 50}, {280, 90}, false, false, false, true, {40, 50}, -1, none},
      {"blocked without way points stands", borderOnly, {50, 150}, {350, 150}, false, false, false, true, {50, 150}, -1, none},
      {"route", WallRoom(), {50, 150}, {350, 150}, false, false, true, true, {350, 150}, 39, {200, 25}},
      {"route refused", WallRoom(), {50, 150}, {350, 150}, true, false, false, true, {50, 150}, -1, {200, 25}},
      {"route to a hidden destination", WallRoom(), {50, 150}, {350, 400}, false, false, true, true, {200, 275}, 321, {200, 275}},
      {"area search, facing the end", hiddenWayPoint, {50, 140}, {350, 150}, false, false, true, true, {350, 150}, 359, {350, 150}},
      {"area search fails", hiddenWayPoint, {50, 140}, {200, 150}, false, false, false, true, {50, 140}, -1, none},
      {"direct inside", WallRoom(), {50, 150}, {350, 150}, false, true, true, true, {350, 150}, -1, {350, 150}},
      {"direct into the wall turns only", WallRoom(), {50, 150}, {200, 150}, false, true, false, true, {50, 150}, 360, none},
      {"direct outside turns only", WallRoom(), {50, 150}, {50, 400}, false, true, false, true, {50, 150}, 270, none},
  };
  for (const TPlanCase& c : cases) {
    CharacterPath path;
    // Build's result is the polygon-mode flag, and the path it fills is the one PlanDestination
    // plans into.
    const bool polygonMode = path.Build(c.ws);
    const TDestinationPlan plan = PlanDestination(path, polygonMode, c.position, c.destination, c.standWhenRouted, c.direct);
    EXPECT_EQ(plan.walk, c.walk) << c.name;
    EXPECT_EQ(plan.setDestination, c.setDestination) << c.name;
    // The destination is compared only when the plan sets one, and the end point only when the
    // character walks.
    if (c.setDestination) EXPECT_EQ(plan.destination, c.destinationField) << c.name;
    EXPECT_EQ(plan.direction, c.direction) << c.name;
    if (c.walk) EXPECT_EQ(path.GetEndPoint(), c.endPoint) << c.name;
  }
}

TEST(CharacterWalkTest, WalkAlongAPlannedRoute) {
  CharacterPath path;
  const TWaySystem ws = WallRoom();
  const TPoint start{50, 150};
  const TDestinationPlan plan = PlanDestination(path, path.Build(ws), start, {350, 150}, false, false);
  ASSERT_TRUE(plan.walk);
  TDoublePoint exact = ToDoublePoint(start);
  TPoint position = start;
  std::vector<int> turns;
  int steps = 0;
  // Each StepWalk call advances 12.5 units. The 1000-step cap ends the loop if arrival never
  // comes.
  for (TWalkStep step; !step.arrived && steps < 1000; ++steps) {
    step = StepWalk(path, exact, position, 12.5f);
    EXPECT_EQ(position, (TPoint{TruncToInt(exact.x), TruncToInt(exact.y)}));
    // StepWalk reports -1 while the heading stays the same, so turns collects only real changes of
    // direction.
    if (step.direction != -1) turns.push_back(step.direction);
  }
  EXPECT_EQ(position, (TPoint{350, 150}));
  // The first turn is 39, toward (200,25). The second is 321, for the leg (150,125) from there
  // straight to (350,150); that leg passes above the wall and skips w2.
  EXPECT_EQ(turns, (std::vector<int>{39, GetDirectionAngle(150, 125)}));
  // The two legs are about 195 units each, roughly 31 steps of 12.5.
  EXPECT_LT(steps, 50);
}

TEST(CharacterWalkTest, WalkDistancePerFrame) {
  TWalkAnimationFrame noAnimation;
  TWalkFrameMemory memory;
  float distance = -1;
  // Without animation steps, distance is elapsed ms times speed over 1000, scaled by the
  // percentage: 40 × 100 / 1000 × 100% = 4.
  ASSERT_TRUE(ComputeWalkDistance(40, 100, false, 100.0f, noAnimation, memory, distance));
  EXPECT_FLOAT_EQ(distance, 4.0f);
  ASSERT_TRUE(ComputeWalkDistance(900, 100, false, 100.0f, noAnimation, memory, distance));
  EXPECT_FLOAT_EQ(distance, 50.0f);  // a long stall counts as 500 ms
  ASSERT_TRUE(ComputeWalkDistance(40, 100, false, 50.0f, noAnimation, memory, distance));
  EXPECT_FLOAT_EQ(distance, 2.0f);

  const std::vector<float> steps = {2.0f, 4.0f, 6.0f};
  TWalkAnimationFrame slide{true, &steps, 1, 80, false, 0};
  // With the per-frame flag set, the frame's step replaces the speed: steps[1] = 4, so 4 × 100 /
  // 1000 = 0.4.
  ASSERT_TRUE(ComputeWalkDistance(100, 100, true, 100.0f, slide, memory, distance));
  EXPECT_FLOAT_EQ(distance, 0.4f);  // the frame's own step speed, every frame
  slide.frameIndex = 5;
  ASSERT_TRUE(ComputeWalkDistance(100, 100, true, 100.0f, slide, memory, distance));
  EXPECT_FLOAT_EQ(distance, 10.0f);  // no step for that frame: the outfit speed

  // Frame-driven: a step per new frame, with the previous frame's step and pause.
  TWalkFrameMemory frames;  // a walk animation just started: last index 0, pause 0
  TWalkAnimationFrame frame{true, &steps, 0, 70, false, 0};
  // Frame 0 equals the remembered index 0, so no step is taken and the call returns false.
  EXPECT_FALSE(ComputeWalkDistance(30, 100, false, 100.0f, frame, frames, distance));
  frame.frameIndex = 1;
  frame.framePause = 80;
  ASSERT_TRUE(ComputeWalkDistance(30, 100, false, 100.0f, frame, frames, distance));
  EXPECT_FLOAT_EQ(distance, 0.0f);  // the pause before was 0
  EXPECT_EQ(frames.lastWalkFrameIndex, 1);
  EXPECT_EQ(frames.previousFramePause, 80);
  EXPECT_FALSE(ComputeWalkDistance(30, 100, false, 100.0f, frame, frames, distance));  // same frame: no step
  frame.frameIndex = 2;
  frame.framePause = 90;
  ASSERT_TRUE(ComputeWalkDistance(30, 100, false, 100.0f, frame, frames, distance));
  // Frame 2 moves with frame 1's step 4 over frame 1's pause 80, not with its own values. The
  // elapsed 30 ms plays no part.
  EXPECT_FLOAT_EQ(distance, 4.0f / 1000.0f * 80.0f);
  frame.frameIndex = 0;
  ASSERT_TRUE(ComputeWalkDistance(30, 100, false, 50.0f, frame, frames, distance));
  // Wrapping back to frame 0 uses frame 2's step 6 and pause 90, halved by the percentage 50.
  EXPECT_FLOAT_EQ(distance, 0.5f * 6.0f / 1000.0f * 90.0f);

  // A model animation takes its time from its speed; without one (0 or below), from the
  // model's default speed: never a division by zero.
  TWalkFrameMemory modelFrames;
  TWalkAnimationFrame model{true, &steps, 1, 0, true, 25};
  ASSERT_TRUE(ComputeWalkDistance(30, 100, false, 100.0f, model, modelFrames, distance));
  // A model frame's pause is 1000 divided by its speed: 1000 / 25 = 40, applied to steps[0] = 2
  // from the frame before.
  EXPECT_FLOAT_EQ(distance, 2.0f / 1000.0f * 40.0f);
  model.frameIndex = 2;
  model.modelSpeed = 0;
  model.defaultModelSpeed = 20;
  ASSERT_TRUE(ComputeWalkDistance(30, 100, false, 100.0f, model, modelFrames, distance));
  EXPECT_FLOAT_EQ(distance, 4.0f / 1000.0f * 50.0f);
  model.frameIndex = 3;
  model.modelSpeed = -5;
  ASSERT_TRUE(ComputeWalkDistance(30, 100, false, 100.0f, model, modelFrames, distance));
  EXPECT_FLOAT_EQ(distance, steps[2] / 1000.0f * 50.0f);
  // Model frames leave the remembered pause at 0.
  EXPECT_EQ(modelFrames.previousFramePause, 0);

  // Without walk steps the outfit speed drives the frames too.
  TWalkFrameMemory plain;
  TWalkAnimationFrame noSteps{true, nullptr, 1, 50, false, 0};
  plain.previousFramePause = 60;
  ASSERT_TRUE(ComputeWalkDistance(30, 200, false, 100.0f, noSteps, plain, distance));
  // Outfit speed 200 over the remembered pause 60 gives 200 × 60 / 1000 = 12.
  EXPECT_FLOAT_EQ(distance, 12.0f);
}
