/*
 * Owns a skeleton's shared definitions and finds them by name. Each lookup is a linear strcmp scan
 * through one owned array, done by two templates. Names are compared case-sensitively, unlike the
 * Json lookups. Dispose frees every element and then each array; defaultSkin gets no separate
 * free, since it is one of the skins.
 */
#include "ext/platforms/shared/spine/SkeletonData.h"

#include <cstring>

#include "ext/platforms/shared/spine/Animation.h"
#include "ext/platforms/shared/spine/BoneData.h"
#include "ext/platforms/shared/spine/EventData.h"
#include "ext/platforms/shared/spine/IkConstraintData.h"
#include "ext/platforms/shared/spine/Skin.h"
#include "ext/platforms/shared/spine/SlotData.h"
#include "ext/platforms/shared/spine/extension.h"

namespace spine {

namespace {

// T needs a name member. A null name or no exact match gives -1, and among duplicate names the
// first wins.
template <class T>
int FindIndex(int count, T* const* list, const char* name) {
  if (!name) return -1;
  for (int i = 0; i < count; ++i)
    if (std::strcmp(list[i]->name, name) == 0) return i;
  return -1;
}

// Same scan, giving the element or null.
template <class T>
T* FindByName(int count, T* const* list, const char* name) {
  const int i = FindIndex(count, list, name);
  return i < 0 ? nullptr : list[i];
}

}  // namespace

SkeletonData* SkeletonData::Create() { return SPINE_NEW(SkeletonData); }

// A null pointer is ignored.
void SkeletonData::Dispose(SkeletonData* self) {
  if (!self) return;
  for (int i = 0; i < self->bonesCount; ++i) BoneData::Dispose(self->bones[i]);
  SPINE_FREE(self->bones);
  for (int i = 0; i < self->slotsCount; ++i) SlotData::Dispose(self->slots[i]);
  SPINE_FREE(self->slots);
  for (int i = 0; i < self->skinsCount; ++i) Skin::Dispose(self->skins[i]);
  SPINE_FREE(self->skins);
  for (int i = 0; i < self->eventsCount; ++i) EventData::Dispose(self->events[i]);
  SPINE_FREE(self->events);
  for (int i = 0; i < self->animationsCount; ++i) Animation::Dispose(self->animations[i]);
  SPINE_FREE(self->animations);
  for (int i = 0; i < self->ikConstraintsCount; ++i) IkConstraintData::Dispose(self->ikConstraints[i]);
  SPINE_FREE(self->ikConstraints);
  SPINE_FREE(self);
}

BoneData* SkeletonData::FindBone(const char* name) const { return FindByName(bonesCount, bones, name); }
int SkeletonData::FindBoneIndex(const char* name) const { return FindIndex(bonesCount, bones, name); }
SlotData* SkeletonData::FindSlot(const char* name) const { return FindByName(slotsCount, slots, name); }
int SkeletonData::FindSlotIndex(const char* name) const { return FindIndex(slotsCount, slots, name); }
Skin* SkeletonData::FindSkin(const char* name) const { return FindByName(skinsCount, skins, name); }
EventData* SkeletonData::FindEvent(const char* name) const { return FindByName(eventsCount, events, name); }
Animation* SkeletonData::FindAnimation(const char* name) const {
  return FindByName(animationsCount, animations, name);
}
IkConstraintData* SkeletonData::FindIkConstraint(const char* name) const {
  return FindByName(ikConstraintsCount, ikConstraints, name);
}

}  // namespace spine
