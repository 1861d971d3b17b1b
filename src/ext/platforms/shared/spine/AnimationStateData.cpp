/*
 * Stores mix durations as a two-level list: one node per from animation, each holding its own list
 * of to animations with durations, new nodes pushed at the front. SetMix reuses an existing pair
 * and overwrites its duration, GetMix falls back to defaultMix when the pair is missing, and
 * Dispose frees both levels.
 */
#include "ext/platforms/shared/spine/AnimationStateData.h"

#include "ext/platforms/shared/spine/SkeletonData.h"
#include "ext/platforms/shared/spine/extension.h"

namespace spine {

AnimationStateData* AnimationStateData::Create(SkeletonData* skeletonData) {
  AnimationStateData* self = SPINE_NEW(AnimationStateData);
  self->skeletonData = skeletonData;
  return self;
}

void AnimationStateData::Dispose(AnimationStateData* self) {
  if (!self) return;
  MixFrom* from = self->entries;
  while (from) {
    MixTo* to = from->toEntries;
    while (to) {
      MixTo* nextTo = to->next;
      SPINE_FREE(to);
      to = nextTo;
    }
    MixFrom* next = from->next;
    SPINE_FREE(from);
    from = next;
  }
  SPINE_FREE(self);
}

void AnimationStateData::SetMix(Animation* fromAnimation, Animation* toAnimation, float duration) {
  MixFrom* from = entries;
  while (from && from->animation != fromAnimation) from = from->next;
  if (!from) {
    from = SPINE_NEW(MixFrom);
    from->animation = fromAnimation;
    from->next = entries;
    entries = from;
  }
  // Setting an existing pair overwrites its duration, so each pair appears once.
  for (MixTo* to = from->toEntries; to; to = to->next) {
    if (to->animation == toAnimation) {
      to->duration = duration;
      return;
    }
  }
  MixTo* to = SPINE_NEW(MixTo);
  to->animation = toAnimation;
  to->duration = duration;
  to->next = from->toEntries;
  from->toEntries = to;
}

void AnimationStateData::SetMixByName(const char* fromName, const char* toName, float duration) {
  Animation* from = skeletonData->FindAnimation(fromName);
  Animation* to = skeletonData->FindAnimation(toName);
  if (!from || !to) return;
  SetMix(from, to, duration);
}

float AnimationStateData::GetMix(const Animation* fromAnimation, const Animation* toAnimation) const {
  for (const MixFrom* from = entries; from; from = from->next) {
    if (from->animation != fromAnimation) continue;
    for (const MixTo* to = from->toEntries; to; to = to->next)
      if (to->animation == toAnimation) return to->duration;
    // Each from animation has one node, so the search ends at the first match.
    break;
  }
  return defaultMix;
}

}  // namespace spine
