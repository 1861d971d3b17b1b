/*
 * Creates, frees and renames a slot's set-up data; colour starts at 1 in every channel.
 */
#include "ext/platforms/shared/spine/SlotData.h"

#include "ext/platforms/shared/spine/extension.h"

namespace spine {

SlotData* SlotData::Create(const char* name, BoneData* boneData) {
  SlotData* self = SPINE_NEW(SlotData);
  self->name = SPINE_STRDUP(name);
  self->boneData = boneData;
  self->r = self->g = self->b = self->a = 1;
  return self;
}

void SlotData::Dispose(SlotData* self) {
  if (!self) return;
  SPINE_FREE(self->name);
  SPINE_FREE(self->attachmentName);
  SPINE_FREE(self);
}

void SlotData::SetAttachmentName(const char* newName) {
  // The old name is freed before the copy is taken; a null argument leaves the name null.
  SPINE_FREE(attachmentName);
  attachmentName = SPINE_STRDUP(newName);
}

}  // namespace spine
