// The interface through which the skeleton reader creates every attachment of every skin. A null
// result with error1 set is a failure the reader reports (error1 + error2); a null result without
// an error makes the reader skip the attachment.
#pragma once

namespace spine {

struct Attachment;
struct AttachmentLoader;
struct Skin;

struct AttachmentLoaderOps {
  Attachment* (*createAttachment)(AttachmentLoader* self, Skin* skin, int type, const char* name, const char* path);
  void (*dispose)(AttachmentLoader* self);
};

struct AttachmentLoader {
  char* error1;
  char* error2;
  const AttachmentLoaderOps* ops;

  // Sets the operations (a loader embeds this head first and is allocated by its creator).
  static void Init(AttachmentLoader* self, void (*dispose)(AttachmentLoader*),
                   Attachment* (*createAttachment)(AttachmentLoader*, Skin*, int, const char*, const char*));
  // Frees both error texts and the operation table.
  static void Deinit(AttachmentLoader* self);
  // Calls the dispose operation, then frees the loader.
  static void Dispose(AttachmentLoader* self);

  // Clears both error texts, then calls the create operation.
  Attachment* CreateAttachment(Skin* skin, int type, const char* name, const char* path);
  void SetError(const char* error1, const char* error2);
  // "Unknown attachment type: " and the type in decimal.
  void SetUnknownTypeError(int type);
};

}  // namespace spine
