/*
 * Builds slot instances, changes their attachment with times measured on the owning skeleton's
 * clock, and restores the set-up colour and attachment.
 */
#include "ext/platforms/shared/spine/Slot.h"

#include "ext/platforms/shared/spine/Bone.h"
#include "ext/platforms/shared/spine/Skeleton.h"
#include "ext/platforms/shared/spine/SkeletonData.h"
#include "ext/platforms/shared/spine/SlotData.h"
#include "ext/platforms/shared/spine/extension.h"

namespace spine {

Slot* Slot::Create(SlotData* data, Bone* bone) {
  Slot* self = SPINE_NEW(Slot);
  self->data = data;
  self->bone = bone;
  self->r = self->g = self->b = self->a = 1;
  return self;
}

void Slot::Dispose(Slot* self) {
  if (!self) return;
  SPINE_FREE(self->ffdVertices);
  SPINE_FREE(self);
}

void Slot::SetAttachment(Attachment* newAttachment) {
  // The start time is the skeleton time at the change, so at skeleton time 5 an attachment set at
  // 3 reports 2, and SetAttachmentTime(2) at time 5 stores 3.
  attachment = newAttachment;
  attachmentStartTime = bone->skeleton->time;
  // Only the count is cleared, so the previous attachment's deformation no longer applies while
  // the buffer and its capacity stay.
  ffdVertexCount = 0;
}

float Slot::GetAttachmentTime() const { return bone->skeleton->time - attachmentStartTime; }

void Slot::SetAttachmentTime(float t) { attachmentStartTime = bone->skeleton->time - t; }

void Slot::ResetToSetupPose() {
  r = data->r;
  g = data->g;
  b = data->b;
  a = data->a;
  const Skeleton* skeleton = bone->skeleton;
  Attachment* setup = nullptr;
  if (data->attachmentName) {
    int index = -1;
    // The slot's index is found by pointer in the skeleton data's slots; if absent, -1 is passed,
    // and without a set-up name the slot ends up with no attachment.
    for (int i = 0; i < skeleton->data->slotsCount; ++i) {
      if (skeleton->data->slots[i] == data) {
        index = i;
        break;
      }
    }
    setup = skeleton->GetAttachmentForSlotIndex(index, data->attachmentName);
  }
  SetAttachment(setup);
}

}  // namespace spine
