// Walking decisions of a character. Built with -ffp-contract=off like the rest of the walking code.
#include "ruvarero/walking/CharacterWalk.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kMaxStepElapsedMs = 500;

}  // namespace

TPoint GetWalkEndPoint(const CharacterPath& path) {
  return path.IsStopAtRouteEnd() ? path.GetEndPoint() : path.GetFinalDestination();
}

TDestinationPlan PlanDestination(CharacterPath& path, bool polygonMode, const TPoint& position,
                                 TPoint destination, bool standWhenRouted, bool direct) {
  TDestinationPlan plan;
  if (!polygonMode) {
    // Way-point mode: snap to the nearest way point. With none at all there is nowhere to go.
    const int w = path.FindNearestWayPoint(destination);
    destination = w < 0 ? position : path.GetWayPointPosition(w);
    plan.setDestination = true;
    plan.destination = destination;
  }
  if (destination == position) return plan;  // stand

  auto standHere = [&]() {
    plan.walk = false;
    plan.setDestination = true;
    plan.destination = position;
    return plan;
  };

  if (direct) {
    if (path.TargetInArea(position, destination)) {
      plan.walk = true;
      plan.setDestination = true;
      plan.destination = GetWalkEndPoint(path);
      return plan;
    }
    // Only turn towards a destination outside the area.
    plan.direction = GetDirectionAngle(static_cast<float>(static_cast<int64_t>(destination.x) - position.x),
                                       static_cast<float>(static_cast<int64_t>(destination.y) - position.y));
    return standHere();
  }

  if (!path.IsSegmentBlocked(position, destination)) {
    path.SetDirectTarget(destination);
    plan.walk = true;
    plan.direction = path.GetDirectionToEnd(position);
    return plan;
  }
  const int w = path.FindNearestWayPoint(destination);
  if (w < 0 || !path.FindPath(w, position, destination) || standWhenRouted) return standHere();
  plan.walk = true;
  plan.setDestination = true;
  plan.destination = GetWalkEndPoint(path);
  plan.direction = path.GetDirectionToEnd(position);  // towards the end of the path, not its first point
  return plan;
}

bool ComputeWalkDistance(int elapsedMs, int outfitSpeed, bool slide, float characterSize,
                         const TWalkAnimationFrame& frame, TWalkFrameMemory& memory, float& distance) {
  int elapsed = std::min(elapsedMs, kMaxStepElapsedMs);
  float speed = static_cast<float>(outfitSpeed);
  if (frame.present) {
    const int count = frame.steps ? static_cast<int>(frame.steps->size()) : 0;
    if (slide) {
      if (frame.frameIndex >= 0 && frame.frameIndex < count) speed = (*frame.steps)[static_cast<size_t>(frame.frameIndex)];
    } else {
      // Frame-driven walk: move once per new animation frame by that frame's step.
      if (frame.frameIndex == memory.lastWalkFrameIndex) return false;
      if (memory.lastWalkFrameIndex >= 0 && memory.lastWalkFrameIndex < count)
        speed = (*frame.steps)[static_cast<size_t>(memory.lastWalkFrameIndex)];
      if (frame.model) {
        // A model animation without a speed of its own walks at the model's default speed.
        const int speed = frame.modelSpeed > 0 ? frame.modelSpeed : frame.defaultModelSpeed;
        if (speed > 0) elapsed = 1000 / speed;
      } else {
        elapsed = memory.previousFramePause;
        memory.previousFramePause = frame.framePause;
      }
      memory.lastWalkFrameIndex = frame.frameIndex;
    }
  }
  distance = characterSize / 100.0f * speed / 1000.0f * static_cast<float>(elapsed);
  return true;
}

TWalkStep StepWalk(CharacterPath& path, TDoublePoint& exactPosition, TPoint& position, float distance) {
  TWalkStep step;
  step.arrived = path.Step(exactPosition, step.direction, distance);
  position = TPoint{TruncToInt(exactPosition.x), TruncToInt(exactPosition.y)};
  return step;
}
