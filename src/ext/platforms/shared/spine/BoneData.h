// The set-up description of one bone: its parent, length and local transform in the parent's frame.
#pragma once

namespace spine {

struct BoneData {
  char* name;
  BoneData* parent;  // not owned; always read before its children
  float length;
  float x, y;
  float rotation;  // degrees
  float scaleX, scaleY;
  int flipX, flipY;
  int inheritScale;
  int inheritRotation;

  static BoneData* Create(const char* name, BoneData* parent);
  static void Dispose(BoneData* self);
};

}  // namespace spine
