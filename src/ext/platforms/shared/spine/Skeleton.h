// One posable instance of a SkeletonData: bones, slots, IK constraints, the draw order, the skin,
// colour, time, flips and position. Animations write local values; UpdateWorld computes the world
// transforms through bone lists prepared once by UpdateCache, so a frame allocates nothing.
#pragma once

namespace spine {

struct Attachment;
struct Bone;
struct IkConstraint;
struct SkeletonData;
struct Skin;
struct Slot;

struct Skeleton {
  SkeletonData* data;  // not owned
  int bonesCount;
  Bone** bones;
  Bone* root;
  int slotsCount;
  Slot** slots;
  Slot** drawOrder;
  int ikConstraintsCount;
  IkConstraint** ikConstraints;
  Skin* skin;
  float r, g, b, a;
  float time;
  int flipX, flipY;
  float x, y;
  // ikConstraintsCount + 1 bone lists, in bone order.
  int boneCacheCount;
  int* boneCacheCounts;
  Bone*** boneCache;

  static Skeleton* Create(SkeletonData* data);
  static void Dispose(Skeleton* self);

  void UpdateCache();
  void UpdateWorld();

  void ResetToSetupPose();
  void ResetBones();
  void ResetSlots();

  Bone* FindBone(const char* name) const;
  int FindBoneIndex(const char* name) const;
  Slot* FindSlot(const char* name) const;
  int FindSlotIndex(const char* name) const;
  IkConstraint* FindIkConstraint(const char* name) const;

  void SetSkin(Skin* skin);
  // Null sets no skin (nothing detached) and gives 1; an unknown name gives 0.
  int SetSkinByName(const char* name);

  Attachment* GetAttachmentForSlotIndex(int slotIndex, const char* attachmentName) const;
  Attachment* GetAttachmentForSlotName(const char* slotName, const char* attachmentName) const;
  // 1 when set (or cleared with a null name), 0 when the slot or the attachment is unknown.
  int SetAttachment(const char* slotName, const char* attachmentName);

  void Update(float delta);
};

}  // namespace spine
