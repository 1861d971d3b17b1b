/*
 * Builds a posable instance from SkeletonData and owns the bones, slots and IK constraints it
 * creates, each kept at the same index as its data. Create links each bone to its parent's
 * instance, starts the draw order as a copy of the slot list, resets the slots, then calls
 * UpdateCache, which needs the constraints to exist. UpdateCache sorts bones into one list before
 * each constraint plus a final list, and UpdateWorld walks those lists, applying constraint k
 * after list k. Attachment lookups go by slot index, first in the current skin, then in the
 * default skin.
 */
#include "ext/platforms/shared/spine/Skeleton.h"

#include <cstring>

#include "ext/platforms/shared/spine/Bone.h"
#include "ext/platforms/shared/spine/BoneData.h"
#include "ext/platforms/shared/spine/IkConstraint.h"
#include "ext/platforms/shared/spine/IkConstraintData.h"
#include "ext/platforms/shared/spine/SkeletonData.h"
#include "ext/platforms/shared/spine/Skin.h"
#include "ext/platforms/shared/spine/Slot.h"
#include "ext/platforms/shared/spine/SlotData.h"
#include "ext/platforms/shared/spine/extension.h"

namespace spine {

Skeleton* Skeleton::Create(SkeletonData* data) {
  Skeleton* self = SPINE_NEW(Skeleton);
  self->data = data;

  self->bonesCount = data->bonesCount;
  self->bones = SPINE_NEW_ARRAY(Bone*, data->bonesCount);
  for (int i = 0; i < data->bonesCount; ++i) {
    const BoneData* boneData = data->bones[i];
    Bone* parent = nullptr;
    if (boneData->parent) {
      // Only earlier bones are searched, so a parent must precede its child in data->bones.
      // SkeletonJson keeps that order, because it resolves a parent name only against bones
      // already read.
      for (int ii = 0; ii < i; ++ii) {
        if (data->bones[ii] == boneData->parent) {
          parent = self->bones[ii];
          break;
        }
      }
    }
    self->bones[i] = Bone::Create(data->bones[i], self, parent);
  }
  // The first bone is the root; with no bones the root is null.
  self->root = self->bonesCount > 0 ? self->bones[0] : nullptr;

  self->slotsCount = data->slotsCount;
  self->slots = SPINE_NEW_ARRAY(Slot*, data->slotsCount);
  for (int i = 0; i < data->slotsCount; ++i) {
    SlotData* slotData = data->slots[i];
    Bone* bone = nullptr;
    // A slot finds its bone by BoneData pointer, not by name; with no match the slot is created
    // with a null bone.
    for (int ii = 0; ii < data->bonesCount; ++ii) {
      if (data->bones[ii] == slotData->boneData) {
        bone = self->bones[ii];
        break;
      }
    }
    self->slots[i] = Slot::Create(slotData, bone);
  }
  self->drawOrder = SPINE_NEW_ARRAY(Slot*, data->slotsCount);
  // memcpy is skipped for zero slots. The draw order is its own array, so reordering it leaves
  // slots in data order.
  if (data->slotsCount) std::memcpy(self->drawOrder, self->slots, sizeof(Slot*) * static_cast<size_t>(data->slotsCount));

  self->r = self->g = self->b = self->a = 1;

  self->ikConstraintsCount = data->ikConstraintsCount;
  self->ikConstraints = SPINE_NEW_ARRAY(IkConstraint*, data->ikConstraintsCount);
  for (int i = 0; i < data->ikConstraintsCount; ++i)
    self->ikConstraints[i] = IkConstraint::Create(data->ikConstraints[i], self);

  // Slots look their set-up attachment up through the skeleton, so they are reset last.
  for (int i = 0; i < self->slotsCount; ++i) self->slots[i]->ResetToSetupPose();

  self->UpdateCache();
  return self;
}

namespace {

// Frees each list and then both arrays, and resets the count, so a second call frees nothing
// twice. Dispose after UpdateCache makes such a second call.
void FreeCache(Skeleton* self) {
  for (int i = 0; i < self->boneCacheCount; ++i) SPINE_FREE(self->boneCache[i]);
  SPINE_FREE(self->boneCache);
  SPINE_FREE(self->boneCacheCounts);
  self->boneCache = nullptr;
  self->boneCacheCounts = nullptr;
  self->boneCacheCount = 0;
}

}  // namespace

void Skeleton::Dispose(Skeleton* self) {
  if (!self) return;
  FreeCache(self);
  for (int i = 0; i < self->bonesCount; ++i) Bone::Dispose(self->bones[i]);
  SPINE_FREE(self->bones);
  for (int i = 0; i < self->slotsCount; ++i) Slot::Dispose(self->slots[i]);
  SPINE_FREE(self->slots);
  for (int i = 0; i < self->ikConstraintsCount; ++i) IkConstraint::Dispose(self->ikConstraints[i]);
  SPINE_FREE(self->ikConstraints);
  SPINE_FREE(self->drawOrder);
  SPINE_FREE(self);
}

void Skeleton::UpdateCache() {
  FreeCache(this);
  // There is one list before each constraint plus one after the last: with 2 constraints, 3 lists.
  boneCacheCount = ikConstraintsCount + 1;
  boneCache = SPINE_NEW_ARRAY(Bone**, boneCacheCount);
  // The increments below rely on these counts starting at zero.
  boneCacheCounts = SPINE_NEW_ARRAY(int, boneCacheCount);
  // Each list can hold every bone, since a bone enters a given list at most once.
  for (int i = 0; i < boneCacheCount; ++i) boneCache[i] = SPINE_NEW_ARRAY(Bone*, bonesCount);

  for (int i = 0; i < bonesCount; ++i) {
    Bone* bone = bones[i];
    bool placed = false;
    // Walks from the bone up through its ancestors. The nearest ancestor lying in some
    // constraint's chain decides, and among constraints the lowest index wins.
    for (Bone* walked = bone; walked && !placed; walked = walked->parent) {
      for (int k = 0; k < ikConstraintsCount && !placed; ++k) {
        const IkConstraint* ik = ikConstraints[k];
        if (ik->bonesCount < 1) continue;
        const Bone* first = ik->bones[0];
        // From the chain's child up to (and including) the chain's parent.
        for (const Bone* chain = ik->bones[ik->bonesCount - 1]; chain; chain = chain->parent) {
          if (chain == walked) {
            // A bone under chain k is updated in list k, before constraint k is applied, and again
            // in list k+1, after it. For constraint 0 of 2, that means lists 0 and 1.
            boneCache[k][boneCacheCounts[k]++] = bone;
            boneCache[k + 1][boneCacheCounts[k + 1]++] = bone;
            placed = true;
            break;
          }
          if (chain == first) break;
        }
      }
    }
    // Bones under no chain are updated once, before any constraint runs.
    if (!placed) boneCache[0][boneCacheCounts[0]++] = bone;
  }
}

void Skeleton::UpdateWorld() {
  // Each bone's solvedRotation is reset from its local rotation before any list or constraint runs
  // this frame.
  for (int i = 0; i < bonesCount; ++i) bones[i]->solvedRotation = bones[i]->rotation;
  for (int k = 0; k < boneCacheCount; ++k) {
    Bone** list = boneCache[k];
    for (int i = 0, n = boneCacheCounts[k]; i < n; ++i) list[i]->UpdateWorld();
    // The last list has no constraint after it.
    if (k < ikConstraintsCount) ikConstraints[k]->Apply();
  }
}

void Skeleton::ResetToSetupPose() {
  ResetBones();
  ResetSlots();
}

// Also restores each constraint's bend direction and mix from its data.
void Skeleton::ResetBones() {
  for (int i = 0; i < bonesCount; ++i) bones[i]->ResetToSetupPose();
  for (int i = 0; i < ikConstraintsCount; ++i) {
    ikConstraints[i]->bendDirection = ikConstraints[i]->data->bendDirection;
    ikConstraints[i]->mix = ikConstraints[i]->data->mix;
  }
}

void Skeleton::ResetSlots() {
  // The draw order goes back to slot order before the slots themselves are reset.
  if (slotsCount) std::memcpy(drawOrder, slots, sizeof(Slot*) * static_cast<size_t>(slotsCount));
  for (int i = 0; i < slotsCount; ++i) slots[i]->ResetToSetupPose();
}

Bone* Skeleton::FindBone(const char* name) const {
  const int i = FindBoneIndex(name);
  return i < 0 ? nullptr : bones[i];
}

// Match is exact and case-sensitive, and the first match wins; a null or unknown name gives -1.
int Skeleton::FindBoneIndex(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < bonesCount; ++i)
    if (std::strcmp(bones[i]->data->name, name) == 0) return i;
  return -1;
}

Slot* Skeleton::FindSlot(const char* name) const {
  const int i = FindSlotIndex(name);
  return i < 0 ? nullptr : slots[i];
}

int Skeleton::FindSlotIndex(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < slotsCount; ++i)
    if (std::strcmp(slots[i]->data->name, name) == 0) return i;
  return -1;
}

IkConstraint* Skeleton::FindIkConstraint(const char* name) const {
  if (!name) return nullptr;
  for (int i = 0; i < ikConstraintsCount; ++i)
    if (std::strcmp(ikConstraints[i]->data->name, name) == 0) return ikConstraints[i];
  return nullptr;
}

// With a previous skin, Skin::AttachAll is given the old skin. Without one, a slot changes only if
// it has a set-up attachment name and the new skin holds an attachment of that name; all other
// slots keep theirs. A null skin changes no attachment.
void Skeleton::SetSkin(Skin* newSkin) {
  if (newSkin) {
    if (skin) {
      newSkin->AttachAll(this, skin);
    } else {
      for (int i = 0; i < slotsCount; ++i) {
        Slot* slot = slots[i];
        if (!slot->data->attachmentName) continue;
        if (Attachment* attachment = newSkin->GetAttachment(i, slot->data->attachmentName))
          slot->SetAttachment(attachment);
      }
    }
  }
  skin = newSkin;
}

int Skeleton::SetSkinByName(const char* name) {
  if (!name) {
    SetSkin(nullptr);
    return 1;
  }
  Skin* found = data->FindSkin(name);
  if (!found) return 0;
  SetSkin(found);
  return 1;
}

// A slot index of -1, which GetAttachmentForSlotName passes for an unknown slot, gives null.
// Otherwise the current skin is searched first and the default skin second.
Attachment* Skeleton::GetAttachmentForSlotIndex(int slotIndex, const char* attachmentName) const {
  if (slotIndex == -1) return nullptr;
  if (skin) {
    if (Attachment* attachment = skin->GetAttachment(slotIndex, attachmentName)) return attachment;
  }
  if (data->defaultSkin) return data->defaultSkin->GetAttachment(slotIndex, attachmentName);
  return nullptr;
}

Attachment* Skeleton::GetAttachmentForSlotName(const char* slotName, const char* attachmentName) const {
  return GetAttachmentForSlotIndex(data->FindSlotIndex(slotName), attachmentName);
}

// The attachment is resolved through the skin, then the default skin; when 0 is returned, the slot
// keeps its attachment.
int Skeleton::SetAttachment(const char* slotName, const char* attachmentName) {
  const int i = FindSlotIndex(slotName);
  if (i < 0) return 0;
  if (!attachmentName) {
    slots[i]->SetAttachment(nullptr);
    return 1;
  }
  Attachment* attachment = GetAttachmentForSlotIndex(i, attachmentName);
  if (!attachment) return 0;
  slots[i]->SetAttachment(attachment);
  return 1;
}

// Only advances the clock; nothing is posed here.
void Skeleton::Update(float delta) { time += delta; }

}  // namespace spine
