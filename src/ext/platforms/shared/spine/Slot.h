// One slot of a skeleton instance: its colour, the attachment it shows and the mesh deformation
// that deform timelines write for that attachment.
#pragma once

namespace spine {

struct Attachment;
struct Bone;
struct SlotData;

struct Slot {
  SlotData* data;
  Bone* bone;
  float r, g, b, a;
  Attachment* attachment;  // not owned
  int ffdCapacity;
  int ffdVertexCount;
  float* ffdVertices;  // owned
  float attachmentStartTime;

  static Slot* Create(SlotData* data, Bone* bone);
  static void Dispose(Slot* self);

  // Sets the attachment (or none), restarts its time and drops the deformation.
  void SetAttachment(Attachment* attachment);
  float GetAttachmentTime() const;
  void SetAttachmentTime(float time);
  void ResetToSetupPose();
};

}  // namespace spine
