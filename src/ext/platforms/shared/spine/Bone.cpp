/*
 * Keeps a bone's local pose and derives its world transform, from its parent or, for a root, from
 * the skeleton's flips. UpdateWorld reads the parent's world values, so parents must be updated
 * before their children. The y-down flag set through SetYDown is shared by every skeleton in the
 * process; it negates root y and the second matrix row. IK writes solvedRotation, which
 * UpdateWorld uses in place of rotation, and ResetToSetupPose sets both from the data.
 */
#include "ext/platforms/shared/spine/Bone.h"

#include <cmath>

#include "ext/platforms/shared/spine/BoneData.h"
#include "ext/platforms/shared/spine/MathUtil.h"
#include "ext/platforms/shared/spine/Skeleton.h"
#include "ext/platforms/shared/spine/extension.h"

namespace spine {

namespace {
int g_yDown = 0;
}

void Bone::SetYDown(int yDown) { g_yDown = yDown; }
int Bone::IsYDown() { return g_yDown; }

Bone* Bone::Create(BoneData* data, Skeleton* skeleton, Bone* parent) {
  Bone* self = SPINE_NEW(Bone);
  self->data = data;
  self->skeleton = skeleton;
  self->parent = parent;
  self->ResetToSetupPose();
  return self;
}

void Bone::Dispose(Bone* self) { SPINE_FREE(self); }

void Bone::ResetToSetupPose() {
  x = data->x;
  y = data->y;
  rotation = data->rotation;
  // solvedRotation starts equal to rotation, so a bone that IK never touches keeps its own
  // rotation.
  solvedRotation = rotation;
  scaleX = data->scaleX;
  scaleY = data->scaleY;
  flipX = data->flipX;
  flipY = data->flipY;
}

void Bone::UpdateWorld() {
  const int yDown = g_yDown;
  if (parent) {
    worldX = x * parent->m00 + y * parent->m01 + parent->worldX;
    worldY = x * parent->m10 + y * parent->m11 + parent->worldY;
    if (data->inheritScale) {
      worldScaleX = parent->worldScaleX * scaleX;
      worldScaleY = parent->worldScaleY * scaleY;
    } else {
      worldScaleX = scaleX;
      worldScaleY = scaleY;
    }
    worldRotation = data->inheritRotation ? parent->worldRotation + solvedRotation : solvedRotation;
    // Flips combine by exclusive or, so a flipped child under a flipped parent ends up unflipped.
    worldFlipX = (parent->worldFlipX != 0) != (flipX != 0);
    worldFlipY = (parent->worldFlipY != 0) != (flipY != 0);
  } else {
    const int skeletonFlipX = skeleton->flipX != 0;
    const int skeletonFlipY = skeleton->flipY != 0;
    worldX = skeletonFlipX ? -x : x;
    // Root y is negated when exactly one of the skeleton's flipY and the y-down flag is set.
    worldY = skeletonFlipY != yDown ? -y : y;
    worldScaleX = scaleX;
    worldScaleY = scaleY;
    worldRotation = solvedRotation;
    worldFlipX = skeletonFlipX != (flipX != 0);
    worldFlipY = skeletonFlipY != (flipY != 0);
  }
  const double radians = static_cast<double>(worldRotation) * static_cast<double>(kDegRad);
  const float c = static_cast<float>(std::cos(radians));
  const float s = static_cast<float>(std::sin(radians));
  // A world x flip negates the first row. The second row is negated when exactly one of world flip
  // y and y-down is set. Example: rotation 90, scales 1, no flips and y up give m00 0, m01 -1, m10
  // 1, m11 0.
  if (worldFlipX) {
    m00 = -c * worldScaleX;
    m01 = s * worldScaleY;
  } else {
    m00 = c * worldScaleX;
    m01 = -s * worldScaleY;
  }
  if (worldFlipY != yDown) {
    m10 = -s * worldScaleX;
    m11 = -c * worldScaleY;
  } else {
    m10 = s * worldScaleX;
    m11 = c * worldScaleY;
  }
}

// Inverts the 2x2 matrix on the offset from the world position. When an odd number of world flip
// x, world flip y and y-down are set, a and d are negated first. A zero determinant gives
// non-finite results.
void Bone::WorldToLocal(float wx, float wy, float* localX, float* localY) const {
  const float dx = wx - worldX, dy = wy - worldY;
  float a = m00, d = m11;
  if ((worldFlipX != 0) != ((worldFlipY != 0) != (g_yDown != 0))) {
    a = -a;
    d = -d;
  }
  const float invDet = 1 / (a * d - m01 * m10);
  *localX = a * dx * invDet - m01 * dy * invDet;
  *localY = d * dy * invDet - m10 * dx * invDet;
}

// Applies the matrix and world position directly, with no flip adjustment.
void Bone::LocalToWorld(float lx, float ly, float* wx, float* wy) const {
  *wx = lx * m00 + ly * m01 + worldX;
  *wy = lx * m10 + ly * m11 + worldY;
}

}  // namespace spine
