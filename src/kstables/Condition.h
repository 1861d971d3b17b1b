// TTCondition: a handle on a Conditions object that evaluates it and sets variable conditions.
// A variable condition holds its value; a combined one joins two operand conditions with AND or
// OR, each optionally negated, and may negate the result. Cyclic references are caught, logged
// and count as false.
#pragma once

#include <vector>

#include "datastruct/KesObjRef.h"

// The chain of combined conditions being evaluated, outermost first.
using TConditionList = std::vector<TKesObjRef>;

class TTCondition : public TKesObjRef {
 public:
  TTCondition() = default;
  explicit TTCondition(const TKesObjRef& condition) : TKesObjRef(condition) {}

  // An empty or invalid handle is true.
  bool IsTrue() const;
  // The evaluation inside the chain `visited`; the list is the same on return as on entry.
  bool IsTrue(TConditionList& visited) const;

  // Stores a changed value of a variable condition (with notification) and returns true; false
  // for an empty or invalid handle, a combined condition or an equal value.
  bool SetValue(bool value);
};
