/*
 * Runs animations on numbered tracks: SetAnimation replaces a track's current entry at once,
 * AddAnimation appends to the queue hanging off its next pointer, Update advances times and
 * promotes the head of that queue once its delay has passed, and Apply poses the skeleton and
 * reports events and completions. A replaced entry becomes the new entry's previous and is mixed
 * out over the duration the state data gives for the pair. Listeners may change tracks from inside
 * a callback, so after each notification the code checks that the entry is still current before
 * touching it again.
 */
#include "ext/platforms/shared/spine/AnimationState.h"

#include <cmath>

#include "ext/platforms/shared/spine/Animation.h"
#include "ext/platforms/shared/spine/AnimationStateData.h"
#include "ext/platforms/shared/spine/SkeletonData.h"
#include "ext/platforms/shared/spine/extension.h"

namespace spine {

namespace {

TrackEntry* DefaultCreateEntry(AnimationState* state) {
  TrackEntry* entry = SPINE_NEW(TrackEntry);
  entry->state = state;
  // -1 keeps the first Apply from reporting a loop completion: std::fmod(-1, endTime) is negative,
  // so it is never greater than the fmod of a time at or after 0.
  entry->lastTime = -1;
  entry->timeScale = 1;
  entry->mix = 1;
  return entry;
}

void DefaultDisposeEntry(AnimationState* state, TrackEntry* entry) {
  if (!entry) return;
  // Freeing an entry also frees its previous chain through the hook, but not its next queue;
  // DisposeQueue handles that.
  if (entry->previous) state->disposeEntry(state, entry->previous);
  SPINE_FREE(entry);
}

void DisposeQueue(AnimationState* state, TrackEntry* entry) {
  while (entry) {
    // next is read before the entry is freed.
    TrackEntry* next = entry->next;
    state->disposeEntry(state, entry);
    entry = next;
  }
}

TrackEntry* NewEntry(AnimationState* state, Animation* animation, int loop) {
  TrackEntry* entry = state->createEntry(state);
  entry->animation = animation;
  entry->loop = loop;
  entry->endTime = animation->duration;
  return entry;
}

void ExpandToIndex(AnimationState* self, int index) {
  if (index < self->tracksCount) return;
  // Capacity grows to exactly index + 1 and new slots start null; e.g. tracksCount 1 and index 3
  // give four slots with slots 1 to 3 empty.
  if (index >= self->tracksCapacity) {
    TrackEntry** grown = SPINE_NEW_ARRAY(TrackEntry*, index + 1);
    for (int i = 0; i < self->tracksCount; ++i) grown[i] = self->tracks[i];
    SPINE_FREE(self->tracks);
    self->tracks = grown;
    self->tracksCapacity = index + 1;
  }
  for (int i = self->tracksCount; i <= index; ++i) self->tracks[i] = nullptr;
  self->tracksCount = index + 1;
}

void Notify(AnimationState* self, TrackEntry* entry, int index, int type, Event* event, int loopCount) {
  if (entry->listener) entry->listener(self, index, type, event, loopCount);
}

// Calls the entry's listener and then the state's; false when the entry was replaced meanwhile.
bool NotifyBoth(AnimationState* self, TrackEntry* entry, int index, int type, Event* event, int loopCount) {
  Notify(self, entry, index, type, event, loopCount);
  // Checked before the state listener because the entry's listener may have cleared or replaced
  // the track; the final check covers the state listener doing the same.
  if (index >= self->tracksCount || self->tracks[index] != entry) return false;
  if (self->listener) self->listener(self, index, type, event, loopCount);
  return index < self->tracksCount && self->tracks[index] == entry;
}

void SetCurrent(AnimationState* self, int index, TrackEntry* entry) {
  ExpandToIndex(self, index);
  if (TrackEntry* current = self->tracks[index]) {
    TrackEntry* previous = current->previous;
    // Cleared first because disposeEntry frees an entry's previous chain, and that previous may be
    // kept as the new entry's previous below.
    current->previous = nullptr;
    current->next = nullptr;
    Notify(self, current, index, ANIMATION_END, nullptr, 0);
    if (self->listener) self->listener(self, index, ANIMATION_END, nullptr, 0);
    entry->mixDuration = self->data->GetMix(current->animation, entry->animation);
    if (entry->mixDuration > 0) {
      entry->mixTime = 0;
      // At most one previous is kept: if current was less than halfway into its own mix, the older
      // previous still dominates and stays while current is dropped; e.g. mixTime 0.1 of
      // mixDuration 0.4 is 0.25, so current is freed.
      if (previous && current->mixTime / current->mixDuration < 0.5f) {
        entry->previous = previous;
        self->disposeEntry(self, current);
      } else {
        entry->previous = current;
        if (previous) self->disposeEntry(self, previous);
      }
    } else {
      // No mix for this pair, so both old entries go at once.
      self->disposeEntry(self, current);
      if (previous) self->disposeEntry(self, previous);
    }
  }
  self->tracks[index] = entry;
  Notify(self, entry, index, ANIMATION_START, nullptr, 0);
  // The start listener may have replaced the entry; then the state listener is skipped.
  if (self->tracks[index] != entry) return;
  if (self->listener) self->listener(self, index, ANIMATION_START, nullptr, 0);
}

// The whole loops in time / endTime, kept inside the int range.
int LoopCount(float time, float endTime) {
  // Zero, negative and NaN end times give 0; e.g. time 7.5 with endTime 2 gives 3.
  if (!(endTime > 0)) return 0;
  const double loops = std::trunc(static_cast<double>(time) / static_cast<double>(endTime));
  // NaN gives 0, and values at or below the int minimum saturate to it.
  if (!(loops > -2147483648.0)) return loops != loops ? 0 : -2147483647 - 1;
  if (loops > 2147483647.0) return 2147483647;
  return static_cast<int>(loops);
}

}  // namespace

AnimationState* AnimationState::Create(AnimationStateData* data) {
  AnimationState* self = SPINE_NEW(AnimationState);
  self->data = data;
  self->timeScale = 1;
  self->createEntry = DefaultCreateEntry;
  self->disposeEntry = DefaultDisposeEntry;
  return self;
}

void AnimationState::Dispose(AnimationState* self) {
  if (!self) return;
  // disposeEntry frees each entry's previous as well; no end notifications are sent here.
  for (int i = 0; i < self->tracksCount; ++i) DisposeQueue(self, self->tracks[i]);
  SPINE_FREE(self->tracks);
  self->events.Release();
  SPINE_FREE(self);
}

TrackEntry* AnimationState::GetCurrent(int trackIndex) const {
  if (trackIndex < 0 || trackIndex >= tracksCount) return nullptr;
  return tracks[trackIndex];
}

TrackEntry* AnimationState::SetAnimation(int trackIndex, Animation* animation, int loop) {
  if (!animation || trackIndex < 0) return nullptr;
  ExpandToIndex(this, trackIndex);
  if (TrackEntry* current = tracks[trackIndex]) {
    // Queued entries after the current one are dropped; the replacement then goes through
    // SetCurrent so the old entry can mix out.
    DisposeQueue(this, current->next);
    current->next = nullptr;
  }
  TrackEntry* entry = NewEntry(this, animation, loop);
  SetCurrent(this, trackIndex, entry);
  return entry;
}

TrackEntry* AnimationState::SetAnimationByName(int trackIndex, const char* animationName, int loop) {
  return SetAnimation(trackIndex, data->skeletonData->FindAnimation(animationName), loop);
}

TrackEntry* AnimationState::AddAnimation(int trackIndex, Animation* animation, int loop, float delay) {
  if (!animation || trackIndex < 0) return nullptr;
  TrackEntry* entry = NewEntry(this, animation, loop);
  ExpandToIndex(this, trackIndex);
  TrackEntry* last = tracks[trackIndex];
  if (last) {
    while (last->next) last = last->next;
    last->next = entry;
  } else {
    // On an empty track the entry becomes current directly, with no start notification.
    tracks[trackIndex] = entry;
  }
  if (delay <= 0) {
    // A delay of 0 or less counts from the end of the last queued entry less the mix: endTime 2,
    // mix 0.2 and delay 0 give 1.8; delay -0.5 gives 1.3.
    if (last)
      delay += last->endTime - data->GetMix(last->animation, animation);
    else
      delay = 0;
  }
  entry->delay = delay;
  return entry;
}

TrackEntry* AnimationState::AddAnimationByName(int trackIndex, const char* animationName, int loop, float delay) {
  return AddAnimation(trackIndex, data->skeletonData->FindAnimation(animationName), loop, delay);
}

void AnimationState::ClearTrack(int trackIndex) {
  if (trackIndex < 0 || trackIndex >= tracksCount) return;
  TrackEntry* current = tracks[trackIndex];
  if (!current) return;
  Notify(this, current, trackIndex, ANIMATION_END, nullptr, 0);
  if (listener) listener(this, trackIndex, ANIMATION_END, nullptr, 0);
  // A listener may already have replaced or cleared the slot, so only the same entry is nulled.
  if (trackIndex < tracksCount && tracks[trackIndex] == current) tracks[trackIndex] = nullptr;
  DisposeQueue(this, current);
}

void AnimationState::ClearTracks() {
  for (int i = 0; i < tracksCount; ++i) ClearTrack(i);
  // The array and its capacity are kept for reuse.
  tracksCount = 0;
}

void AnimationState::Update(float delta) {
  delta *= timeScale;
  for (int i = 0; i < tracksCount; ++i) {
    TrackEntry* current = tracks[i];
    if (!current) continue;
    current->time += delta * current->timeScale;
    // The previous entry advances by its own time scale, and the mix progresses at that same rate.
    if (current->previous) {
      const float previousDelta = delta * current->previous->timeScale;
      current->previous->time += previousDelta;
      current->mixTime += previousDelta;
    }
    if (TrackEntry* next = current->next) {
      // Only the head of the queue is checked, against the time the last Apply used: delay 1.8 and
      // lastTime 2.0 give next->time 0.2, so it is promoted starting at 0.2.
      next->time = current->lastTime - next->delay;
      if (next->time >= 0) SetCurrent(this, i, next);
    } else if (!current->loop && current->lastTime >= current->endTime) {
      ClearTrack(i);
    }
  }
}

void AnimationState::Apply(Skeleton* skeleton) {
  for (int i = 0; i < tracksCount; ++i) {
    TrackEntry* current = tracks[i];
    if (!current) continue;
    // The shared event list is emptied per track, so it holds only this track's events.
    events.Clear();
    float time = current->time;
    // A non-looping entry holds its last pose past its end.
    if (!current->loop && time > current->endTime) time = current->endTime;

    if (TrackEntry* previous = current->previous) {
      // Alpha is the mix progress scaled by the entry's mix; e.g. mixTime 0.1 of 0.4 with mix 1
      // gives 0.25. The previous is posed fully first and current is mixed over it.
      float alpha = current->mixTime / current->mixDuration * current->mix;
      float previousTime = previous->time;
      if (!previous->loop && previousTime > previous->endTime) previousTime = previous->endTime;
      // Equal last and current times and no event list, so the outgoing animation reports no
      // events.
      previous->animation->Apply(skeleton, previousTime, previousTime, previous->loop, nullptr);
      // Once the mix is done the previous is freed and later frames apply current alone.
      if (alpha >= 1) {
        alpha = 1;
        disposeEntry(this, previous);
        current->previous = nullptr;
      }
      current->animation->Mix(skeleton, current->lastTime, time, current->loop, &events, alpha);
    } else if (current->mix == 1) {
      current->animation->Apply(skeleton, current->lastTime, time, current->loop, &events);
    } else {
      current->animation->Mix(skeleton, current->lastTime, time, current->loop, &events, current->mix);
    }

    bool replaced = false;
    // Dispatch stops as soon as a listener replaces the entry, and the rest of the loop is skipped
    // because current may no longer be valid.
    for (int ii = 0; ii < events.count && !replaced; ++ii)
      replaced = !NotifyBoth(this, current, i, ANIMATION_EVENT, events.items[ii], 0);
    if (replaced) continue;

    bool complete;
    if (current->loop) {
      // A loop completes when the position within the loop wraps: endTime 2, lastTime 1.9 and time
      // 2.1 give 1.9 > 0.1.
      complete = std::fmod(static_cast<double>(current->lastTime), static_cast<double>(current->endTime)) >
                 std::fmod(static_cast<double>(time), static_cast<double>(current->endTime));
    } else {
      // A non-looping entry completes once, on the Apply that first reaches its end.
      complete = current->lastTime < current->endTime && time >= current->endTime;
    }
    if (complete && !NotifyBoth(this, current, i, ANIMATION_COMPLETE, nullptr, LoopCount(time, current->endTime)))
      continue;
    // The unclamped time is stored, so a finished non-looping entry keeps lastTime at or past
    // endTime, which Update uses to clear it.
    current->lastTime = current->time;
  }
}

}  // namespace spine
