// The walking decisions of a character, kept apart from the character object so that they work on
// plain values: how a new destination becomes a path (or a turn, or standing still), how far one
// frame's step goes, and one step along the path. The character applies the results to its fields
// (CharacterDestination, CharacterDirection and CharacterPosition, all written silently), its state
// and its animations.
#pragma once

#include <vector>

#include "ruvarero/walking/CharacterPath.h"

// What a new destination means for the character.
struct TDestinationPlan {
  bool walk = false;            // the character walks (state 3); otherwise it stands
  bool setDestination = false;  // CharacterDestination becomes `destination`
  TPoint destination;
  int direction = -1;           // new CharacterDirection (the animation index follows it); -1: unchanged
};

// Turns a destination into a path on `path` as the character at `position` does when it is given
// one. `polygonMode` is the result of CharacterPath::Build. `standWhenRouted`: stand instead of
// walking a computed route; `direct`: walk only when the destination lies in the area's triangles
// and only turn towards it otherwise. In way-point mode the destination snaps to the nearest way
// point; without any way point the character stays where it is.
TDestinationPlan PlanDestination(CharacterPath& path, bool polygonMode, const TPoint& position,
                                 TPoint destination, bool standWhenRouted, bool direct);

// Where the walk on the path ends: the final destination when the route goes on to it after its
// last way point (or heads there already), else the path's end point.
// Two points could stand for the end of a routed walk: the path's end point
// (CharacterPath::GetEndPoint, the last route point until the walk turns towards the final
// destination) and the point where the character really stops. CharacterDestination and
// StopWalking take the second. The field is read back: a savegame restores a walking character by
// setting its destination again from it, and scripts can read it to learn where the character goes.
// With the path's end point there a restored walk would stop at the last way point, short of the
// point it was walking to, and a stopped walk would leave the character at that way point.
// Where the route ends at its last way point (the destination seen from no route point) the two
// are the same point.
TPoint GetWalkEndPoint(const CharacterPath& path);

// The walk animation's part in one frame's step.
struct TWalkAnimationFrame {
  bool present = false;                        // an animation is current
  const std::vector<float>* steps = nullptr;   // AnimationWalkSteps: speed per frame
  int frameIndex = 0;                          // the animation's current frame
  int framePause = 0;                          // pause of that frame in ms
  bool model = false;                          // a 3D-model animation
  int modelSpeed = 0;                          // AnimationModelAnimSpeed
  int defaultModelSpeed = 15;                  // the model's own ticks per second, used when modelSpeed <= 0
};

// Per-character memory of the walk animation between frames (reset when a walk animation starts).
struct TWalkFrameMemory {
  int lastWalkFrameIndex = 0;
  int previousFramePause = 0;
};

// Distance in pixels of this frame's step. False when the character does not move this frame (a
// frame-driven walk whose animation frame did not change); the step timer then keeps running.
// elapsedMs is the step timer's reading (capped at 500), outfitSpeed the pixels per second at
// size 100, slide the outfit's sliding-walk switch, characterSize CharacterSize in percent.
bool ComputeWalkDistance(int elapsedMs, int outfitSpeed, bool slide, float characterSize,
                         const TWalkAnimationFrame& frame, TWalkFrameMemory& memory, float& distance);

// One step: moves the exact position, truncates it into the integer position.
struct TWalkStep {
  bool arrived = false;
  int direction = -1;  // the direction this step sets, -1 when it sets none
};
TWalkStep StepWalk(CharacterPath& path, TDoublePoint& exactPosition, TPoint& position, float distance);
