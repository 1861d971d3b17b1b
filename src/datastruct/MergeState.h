// The state of a stepwise merge of two copies of one project: where the merge stands (table and
// object position), and the conflicting pair of objects with their differences when the last step
// stopped at an object that both copies changed. Owned by the caller, passed to every step.
#pragma once

#include <vector>

#include "datastruct/DataGroup.h"
#include "datastruct/KesObjRef.h"

struct TMergeState {
  // -1 before the game object has been merged and again once the merge is complete; otherwise
  // the position (table-id order) of the table being merged.
  int tablePosition = -1;
  // Position, in the other table's object list, of the conflicting object; -1 when the table is done.
  int objectPosition = -1;
  // The conflicting objects of this and of the other database; empty without a conflict.
  TKesObjRef thisObject;
  TKesObjRef otherObject;
  // The fields in which the two objects differ.
  std::vector<TDifferenceRecord> differences;
  // The other object's last-modified revision is at least this one's.
  bool otherIsNewer = false;
};
