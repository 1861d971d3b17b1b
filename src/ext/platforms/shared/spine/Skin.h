// A skin: attachments filed by slot index and entry name, newest first. The skin owns them.
#pragma once

namespace spine {

struct Attachment;
struct Skeleton;

struct SkinEntry {
  int slotIndex;
  char* name;
  Attachment* attachment;  // owned
  SkinEntry* next;
};

struct Skin {
  char* name;
  SkinEntry* entries;  // newest first

  static Skin* Create(const char* name);
  static void Dispose(Skin* self);

  // Takes ownership of the attachment.
  void AddAttachment(int slotIndex, const char* name, Attachment* attachment);
  Attachment* GetAttachment(int slotIndex, const char* name) const;
  // The entry name of the n-th entry (from 0, newest first) of that slot, or null.
  const char* GetAttachmentName(int slotIndex, int n) const;
  // Where the skeleton's slot shows an attachment of the old skin, shows this skin's attachment of
  // the same slot and entry name instead (when this skin has one).
  void AttachAll(Skeleton* skeleton, const Skin* oldSkin) const;
};

}  // namespace spine
