// Plays animations on numbered tracks: each track has a current entry, a queue of entries that
// follow it and optionally a previous entry being mixed out. Listeners hear when entries start,
// end, complete a loop or fire events. Fired events collect in one list owned by the state, which
// grows when needed and is reused, so a steady frame allocates nothing.
#pragma once

#include "ext/platforms/shared/spine/EventData.h"

namespace spine {

struct Animation;
struct AnimationState;
struct AnimationStateData;
struct Skeleton;

enum EventType : int {
  ANIMATION_START = 0,
  ANIMATION_END = 1,
  ANIMATION_COMPLETE = 2,
  ANIMATION_EVENT = 3,
};

// Called with the event for ANIMATION_EVENT (else null); loopCount only means something for
// ANIMATION_COMPLETE.
using AnimationStateListener = void (*)(AnimationState* state, int trackIndex, int type, Event* event, int loopCount);

struct TrackEntry {
  AnimationState* state;
  TrackEntry* next;
  TrackEntry* previous;
  Animation* animation;
  int loop;
  float delay, time, lastTime, endTime, timeScale;
  AnimationStateListener listener;
  float mixTime, mixDuration, mix;
};

struct AnimationState {
  AnimationStateData* data;  // not owned
  float timeScale;
  AnimationStateListener listener;
  void* userData;  // the host's object for its listener (not owned)
  int tracksCount;
  int tracksCapacity;
  TrackEntry** tracks;
  EventList events;
  TrackEntry* (*createEntry)(AnimationState* state);
  void (*disposeEntry)(AnimationState* state, TrackEntry* entry);

  static AnimationState* Create(AnimationStateData* data);
  static void Dispose(AnimationState* self);

  TrackEntry* GetCurrent(int trackIndex) const;
  // A null animation (an unknown name) changes nothing and gives null.
  TrackEntry* SetAnimation(int trackIndex, Animation* animation, int loop);
  TrackEntry* SetAnimationByName(int trackIndex, const char* animationName, int loop);
  TrackEntry* AddAnimation(int trackIndex, Animation* animation, int loop, float delay);
  TrackEntry* AddAnimationByName(int trackIndex, const char* animationName, int loop, float delay);
  void ClearTrack(int trackIndex);
  void ClearTracks();

  void Update(float delta);
  void Apply(Skeleton* skeleton);
};

}  // namespace spine
