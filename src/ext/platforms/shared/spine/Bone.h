// One bone of a skeleton instance: local values written by animations and the world transform
// computed from them. The y-down flag is process-wide: with it set, world y grows downward.
#pragma once

namespace spine {

struct BoneData;
struct Skeleton;

struct Bone {
  BoneData* data;
  Skeleton* skeleton;
  Bone* parent;
  float x, y, rotation, scaleX, scaleY;
  int flipX, flipY;
  float solvedRotation;
  float m00, m01, m10, m11;
  float worldX, worldY;
  float worldRotation, worldScaleX, worldScaleY;
  int worldFlipX, worldFlipY;

  static void SetYDown(int yDown);
  static int IsYDown();

  static Bone* Create(BoneData* data, Skeleton* skeleton, Bone* parent);
  static void Dispose(Bone* self);

  void ResetToSetupPose();
  void UpdateWorld();
  void WorldToLocal(float worldX, float worldY, float* localX, float* localY) const;
  void LocalToWorld(float localX, float localY, float* worldX, float* worldY) const;
};

}  // namespace spine
