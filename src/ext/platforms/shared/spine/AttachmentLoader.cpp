/*
 * Routes attachment creation through an operation table that Init allocates and Deinit frees, and
 * keeps the last failure as two copied strings. CreateAttachment clears the previous error before
 * each call, so afterwards error1 describes only that call.
 */
#include "ext/platforms/shared/spine/AttachmentLoader.h"

#include <cstdio>

#include "ext/platforms/shared/spine/extension.h"

namespace spine {

void AttachmentLoader::Init(AttachmentLoader* self, void (*dispose)(AttachmentLoader*),
                            Attachment* (*createAttachment)(AttachmentLoader*, Skin*, int, const char*, const char*)) {
  auto* ops = SPINE_NEW(AttachmentLoaderOps);
  ops->dispose = dispose;
  ops->createAttachment = createAttachment;
  self->ops = ops;
}

void AttachmentLoader::Deinit(AttachmentLoader* self) {
  SPINE_FREE(self->error1);
  SPINE_FREE(self->error2);
  // The const_cast is needed because ops is held through a const pointer, although Init allocated
  // it for this loader.
  SPINE_FREE(const_cast<AttachmentLoaderOps*>(self->ops));
  self->error1 = self->error2 = nullptr;
  self->ops = nullptr;
}

// The dispose operation runs before the record is freed; with Deinit as that operation, the errors
// and the table are freed first.
void AttachmentLoader::Dispose(AttachmentLoader* self) {
  if (!self) return;
  if (self->ops && self->ops->dispose) self->ops->dispose(self);
  SPINE_FREE(self);
}

Attachment* AttachmentLoader::CreateAttachment(Skin* skin, int type, const char* name, const char* path) {
  SPINE_FREE(error1);
  SPINE_FREE(error2);
  error1 = error2 = nullptr;
  return ops->createAttachment(this, skin, type, name, path);
}

void AttachmentLoader::SetError(const char* message, const char* value) {
  SPINE_FREE(error1);
  SPINE_FREE(error2);
  error1 = SPINE_STRDUP(message);
  error2 = SPINE_STRDUP(value);
}

void AttachmentLoader::SetUnknownTypeError(int type) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", type);
  SetError("Unknown attachment type: ", number);
}

}  // namespace spine
