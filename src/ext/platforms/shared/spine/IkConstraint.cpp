/*
 * Solves an IK constraint by writing solvedRotation on one or two bones, which UpdateWorld then
 * uses; rotation itself is never changed. Create resolves the data's bones and target by name in
 * the skeleton, so a missing name gives null, and Apply then skips that chain or the whole
 * constraint. Apply reads the world values of the target and of parents, so these must already be
 * updated. Chains of other lengths are ignored.
 */
#include "ext/platforms/shared/spine/IkConstraint.h"

#include <cmath>

#include "ext/platforms/shared/spine/Bone.h"
#include "ext/platforms/shared/spine/BoneData.h"
#include "ext/platforms/shared/spine/IkConstraintData.h"
#include "ext/platforms/shared/spine/MathUtil.h"
#include "ext/platforms/shared/spine/Skeleton.h"
#include "ext/platforms/shared/spine/extension.h"

namespace spine {

IkConstraint* IkConstraint::Create(IkConstraintData* data, const Skeleton* skeleton) {
  IkConstraint* self = SPINE_NEW(IkConstraint);
  self->data = data;
  self->bendDirection = data->bendDirection;
  self->mix = data->mix;
  self->bonesCount = data->bonesCount;
  self->bones = SPINE_NEW_ARRAY(Bone*, data->bonesCount);
  for (int i = 0; i < data->bonesCount; ++i) self->bones[i] = skeleton->FindBone(data->bones[i]->name);
  self->target = data->target ? skeleton->FindBone(data->target->name) : nullptr;
  return self;
}

void IkConstraint::Dispose(IkConstraint* self) {
  if (!self) return;
  SPINE_FREE(self->bones);
  SPINE_FREE(self);
}

void IkConstraint::Apply() {
  if (!target) return;
  switch (bonesCount) {
    case 1:
      if (bones[0]) ApplyOneBone(bones[0], target->worldX, target->worldY, mix);
      break;
    case 2:
      if (bones[0] && bones[1]) ApplyTwoBones(bones[0], bones[1], target->worldX, target->worldY, bendDirection, mix);
      break;
    default:
      break;
  }
}

// Aims the bone at the target in world space, removes the parent's world rotation to get a local
// angle, and mixes it with rotation by alpha. Example: bone at (0, 0), target (0, 10), parent
// rotation 30, rotation 0 and alpha 0.5 give angle 90 and solvedRotation 30.
void IkConstraint::ApplyOneBone(Bone* bone, float targetX, float targetY, float alpha) {
  const float parentRotation = (bone->data->inheritRotation && bone->parent) ? bone->parent->worldRotation : 0;
  const float rotation = bone->rotation;
  float angle = std::atan2(targetY - bone->worldY, targetX - bone->worldX) * kRadDeg;
  // The angle is mirrored when an odd number of world flip x, world flip y and y-down are set.
  if ((bone->worldFlipX != 0) != ((bone->worldFlipY != 0) != (Bone::IsYDown() != 0))) angle = -angle;
  bone->solvedRotation = rotation + (angle - parentRotation - rotation) * alpha;
}

namespace {

// Brings an angle into -180..180 with at most one turn of 360, which covers inputs within
// -540..540. For example, 270 becomes -90.
float WrapOnce(float r) {
  if (r > 180)
    r -= 360;
  else if (r < -180)
    r += 360;
  return r;
}

}  // namespace

void IkConstraint::ApplyTwoBones(Bone* parent, Bone* child, float targetX, float targetY, int bendDirection,
                                 float alpha) {
  const float childRotation = child->rotation, parentRotation = parent->rotation;
  // Mix 0 resets both bones to their own rotations and skips the solve.
  if (alpha == 0) {
    child->solvedRotation = childRotation;
    parent->solvedRotation = parentRotation;
    return;
  }
  float tx, ty;
  // The target is taken into the grandparent's frame, relative to the parent's position, then
  // scaled by the grandparent's world scale so it compares with the scaled lengths below. Without
  // a grandparent, world coordinates are used as they are.
  if (Bone* pp = parent->parent) {
    float px, py;
    pp->WorldToLocal(targetX, targetY, &px, &py);
    tx = (px - parent->x) * pp->worldScaleX;
    ty = (py - parent->y) * pp->worldScaleY;
  } else {
    tx = targetX - parent->x;
    ty = targetY - parent->y;
  }
  float cx, cy;
  // The child's position is needed in the parent's frame. When the child's parent is a different
  // bone, that position is carried through world space.
  if (child->parent == parent) {
    cx = child->x;
    cy = child->y;
  } else {
    float wx = child->x, wy = child->y;
    if (child->parent) child->parent->LocalToWorld(child->x, child->y, &wx, &wy);
    parent->WorldToLocal(wx, wy, &cx, &cy);
  }
  // len1 is the distance from parent to child and len2 is the child's length, both in world scale.
  // offset is the child's angle from the parent's x axis.
  const float childX = cx * parent->worldScaleX, childY = cy * parent->worldScaleY;
  const float offset = std::atan2(childY, childX);
  const float len1 = std::sqrt(childX * childX + childY * childY);
  const float len2 = child->data->length * child->worldScaleX;
  const float cosDenom = 2 * len1 * len2;
  // When either length is near zero or the product is negative, there is no triangle to solve.
  // Only the child is aimed at the target, and the parent's solvedRotation is left untouched.
  if (cosDenom < 0.0001f) {
    child->solvedRotation =
        childRotation + (std::atan2(ty, tx) * kRadDeg - parentRotation - childRotation) * alpha;
    return;
  }
  // Uses the law of cosines for the child's bend. Clamping makes an out-of-reach target straighten
  // the chain and a too-near one fold it. Example: len1 = len2 = 10 and a target at distance 10
  // give cos -0.5, a bend of 120 degrees times bendDirection.
  float cosAngle = (tx * tx + ty * ty - len1 * len1 - len2 * len2) / cosDenom;
  if (cosAngle < -1)
    cosAngle = -1;
  else if (cosAngle > 1)
    cosAngle = 1;
  const float childAngle = std::acos(cosAngle) * static_cast<float>(bendDirection);
  const float adjacent = len1 + len2 * cosAngle;
  const float opposite = len2 * std::sin(childAngle);
  // The parent's angle is the target's direction minus the turn the bent child adds. Both are
  // combined in one atan2 by rotating the target by the triangle's sides.
  const float parentAngle = std::atan2(ty * adjacent - tx * opposite, tx * adjacent + ty * opposite);
  float r = WrapOnce((parentAngle - offset) * kRadDeg - parentRotation);
  parent->solvedRotation = parentRotation + r * alpha;
  r = WrapOnce((childAngle + offset) * kRadDeg - childRotation);
  const float childParentRotation = child->parent ? child->parent->worldRotation : 0;
  // The child's result is measured from the parent's world rotation. The difference from the
  // child's own parent's world rotation is zero when the child's parent is the parent bone.
  child->solvedRotation = childRotation + (r + parent->worldRotation - childParentRotation) * alpha;
}

}  // namespace spine
