/*
 * Creates and frees IK set-up records. A new constraint bends in direction 1 with mix 1; Dispose
 * frees the name and the bones array but not the bones.
 */
#include "ext/platforms/shared/spine/IkConstraintData.h"

#include "ext/platforms/shared/spine/extension.h"

namespace spine {

IkConstraintData* IkConstraintData::Create(const char* name) {
  IkConstraintData* self = SPINE_NEW(IkConstraintData);
  self->name = SPINE_STRDUP(name);
  self->bendDirection = 1;
  self->mix = 1;
  return self;
}

void IkConstraintData::Dispose(IkConstraintData* self) {
  if (!self) return;
  SPINE_FREE(self->name);
  SPINE_FREE(self->bones);
  SPINE_FREE(self);
}

}  // namespace spine
