// The set-up description of an IK constraint: a chain of one or two bones turned toward a target.
#pragma once

namespace spine {

struct BoneData;

struct IkConstraintData {
  char* name;
  int bonesCount;
  BoneData** bones;  // the chain's parent first, its child last (not owned)
  BoneData* target;  // not owned
  int bendDirection;
  float mix;

  static IkConstraintData* Create(const char* name);
  static void Dispose(IkConstraintData* self);
};

}  // namespace spine
