// An IK constraint of a skeleton instance: turns its one or two bones so that the chain reaches
// the target bone, weighted by mix.
#pragma once

namespace spine {

struct Bone;
struct IkConstraintData;
struct Skeleton;

struct IkConstraint {
  IkConstraintData* data;
  int bonesCount;
  Bone** bones;
  Bone* target;
  int bendDirection;
  float mix;

  static IkConstraint* Create(IkConstraintData* data, const Skeleton* skeleton);
  static void Dispose(IkConstraint* self);

  void Apply();
  static void ApplyOneBone(Bone* bone, float targetX, float targetY, float alpha);
  static void ApplyTwoBones(Bone* parent, Bone* child, float targetX, float targetY, int bendDirection, float alpha);
};

}  // namespace spine
