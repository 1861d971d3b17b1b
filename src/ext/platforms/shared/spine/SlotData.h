// The set-up description of one slot: the bone it hangs on, its colour and its set-up attachment.
#pragma once

namespace spine {

struct BoneData;

struct SlotData {
  char* name;
  BoneData* boneData;  // not owned
  char* attachmentName;  // owned, or null
  float r, g, b, a;
  int additiveBlending;

  static SlotData* Create(const char* name, BoneData* boneData);
  static void Dispose(SlotData* self);
  // Frees the old name and keeps a copy of the new one (or null).
  void SetAttachmentName(const char* attachmentName);
};

}  // namespace spine
