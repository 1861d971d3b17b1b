// Mix durations between ordered pairs of animations of one skeleton data (newest first), with a
// default for every other pair.
#pragma once

namespace spine {

struct Animation;
struct SkeletonData;

struct MixTo {
  Animation* animation;
  float duration;
  MixTo* next;
};

struct MixFrom {
  Animation* animation;
  MixTo* toEntries;
  MixFrom* next;
};

struct AnimationStateData {
  SkeletonData* skeletonData;  // not owned
  float defaultMix;
  MixFrom* entries;

  static AnimationStateData* Create(SkeletonData* skeletonData);
  static void Dispose(AnimationStateData* self);

  void SetMix(Animation* from, Animation* to, float duration);
  // Does nothing when either name is not an animation of the skeleton data.
  void SetMixByName(const char* fromName, const char* toName, float duration);
  float GetMix(const Animation* from, const Animation* to) const;
};

}  // namespace spine
