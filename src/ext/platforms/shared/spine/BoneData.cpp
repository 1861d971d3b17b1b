/*
 * Creates and frees bone set-up records. A new bone starts at scale 1 and inherits both scale and
 * rotation; Dispose ignores null and frees the copied name.
 */
#include "ext/platforms/shared/spine/BoneData.h"

#include "ext/platforms/shared/spine/extension.h"

namespace spine {

BoneData* BoneData::Create(const char* name, BoneData* parent) {
  BoneData* self = SPINE_NEW(BoneData);
  self->name = SPINE_STRDUP(name);
  self->parent = parent;
  self->scaleX = self->scaleY = 1;
  self->inheritScale = self->inheritRotation = 1;
  return self;
}

void BoneData::Dispose(BoneData* self) {
  if (!self) return;
  SPINE_FREE(self->name);
  SPINE_FREE(self);
}

}  // namespace spine
