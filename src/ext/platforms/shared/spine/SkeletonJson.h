// Reads skeleton JSON text into a SkeletonData with its animations, creating attachments through
// an attachment loader. Every failure leaves null and an error text: a message followed by the
// offending value, at most 255 characters.
#pragma once

namespace spine {

struct Atlas;
struct AttachmentLoader;
struct SkeletonData;

struct SkeletonJson {
  float scale;
  AttachmentLoader* attachmentLoader;
  char* error;
  int ownsLoader;

  static SkeletonJson* Create(AttachmentLoader* attachmentLoader);
  // Reads through an atlas attachment loader on the atlas, owned by the reader.
  static SkeletonJson* CreateWithAtlas(Atlas* atlas);
  static void Dispose(SkeletonJson* self);

  SkeletonData* ReadSkeletonData(const char* json);
  SkeletonData* ReadSkeletonDataFile(const char* path);

  void SetError(const char* message, const char* value);
};

}  // namespace spine
