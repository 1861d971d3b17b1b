// The shared, read-only description of a skeleton: bones, slots, skins, events, animations and IK
// constraints, all owned here. Skeletons and animation state data refer to it and must be
// disposed before it.
#pragma once

namespace spine {

struct Animation;
struct BoneData;
struct EventData;
struct IkConstraintData;
struct Skin;
struct SlotData;

struct SkeletonData {
  float width, height;
  int bonesCount;
  BoneData** bones;
  int slotsCount;
  SlotData** slots;
  int skinsCount;
  Skin** skins;
  Skin* defaultSkin;  // one of skins
  int eventsCount;
  EventData** events;
  int animationsCount;
  Animation** animations;
  int ikConstraintsCount;
  IkConstraintData** ikConstraints;

  static SkeletonData* Create();
  static void Dispose(SkeletonData* self);

  // Linear, exact lookups: the first match or null (-1 for the indexes).
  BoneData* FindBone(const char* name) const;
  int FindBoneIndex(const char* name) const;
  SlotData* FindSlot(const char* name) const;
  int FindSlotIndex(const char* name) const;
  Skin* FindSkin(const char* name) const;
  EventData* FindEvent(const char* name) const;
  Animation* FindAnimation(const char* name) const;
  IkConstraintData* FindIkConstraint(const char* name) const;
};

}  // namespace spine
