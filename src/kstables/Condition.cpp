/*
 * Evaluates Conditions objects: a variable condition yields its stored value, while a combined one
 * evaluates its two linked operands recursively, negates each if asked, joins them by the operator
 * field and may negate the outcome. The public IsTrue starts an empty chain that the recursive
 * overload extends, so a condition that is reached again through its own operands is logged and
 * counts as false. SetValue writes only variable conditions.
 */
#include "kstables/Condition.h"

#include <algorithm>
#include <string>

#include "baselib/Format.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "kstables/GameIds.h"

namespace {

// ConditionOperator values.
enum : int { kOperatorAnd = 0, kOperatorOr = 1 };

// Forms one step of the cycle path in the warning, for example 'Door open' (id: 12).
std::string Describe(const TKesObjRef& condition) {
  return KesFormat("'%s' (id: %d)", condition.GetName(), condition.GetId().GetIndex());
}

}  // namespace

bool TTCondition::IsTrue() const {
  TConditionList visited;
  return IsTrue(visited);
}

bool TTCondition::IsTrue(TConditionList& visited) const {
  if (IsInvalid()) return true;
  if (GetBool(TGameXML::ConditionIsVariable)) return GetBool(TGameXML::ConditionValue);

  // The chain holds only the conditions being evaluated above this one, so finding this one there
  // means a loop; for A linking B and B linking A, the chain is [A, B] when A comes round again,
  // the path reads A - B - A, and the warning names B, whose operand closed the loop.
  if (std::find(visited.begin(), visited.end(), static_cast<const TKesObjRef&>(*this)) != visited.end()) {
    std::string path;
    for (const TKesObjRef& condition : visited) path += Describe(condition) + " - ";
    path += Describe(*this);
    const TKesObjRef& last = visited.back();
    KES_LOG_WARNING("Tried to evaluate condition '%s' (id: %d) which has a cyclic reference: %s", last.GetName(),
                    last.GetId().GetIndex(), path);
    return false;
  }

  const TTCondition first(GetLink(TGameXML::ConditionCondition1));
  const TTCondition second(GetLink(TGameXML::ConditionCondition2));
  // Pushed before both operands and popped after, so the chain is restored on return; both
  // operands see the same chain, and a condition reached by two separate branches without a loop
  // is not taken for a cycle.
  visited.push_back(*this);
  bool result1 = first.IsTrue(visited);
  bool result2 = second.IsTrue(visited);
  visited.pop_back();

  if (GetBool(TGameXML::ConditionCondition1Negate)) result1 = !result1;
  if (GetBool(TGameXML::ConditionCondition2Negate)) result2 = !result2;

  bool result;
  switch (GetInt(TGameXML::ConditionOperator)) {
    case kOperatorAnd: result = result1 && result2; break;
    case kOperatorOr: result = result1 || result2; break;
    // An operator value other than AND or OR uses the first operand alone.
    default: result = result1; break;
  }
  // An empty operand does not take part.
  if (first.IsInvalid()) result = result2;
  // When both operands are empty this line decides: result1 is true from the invalid handle, or
  // false if Condition1Negate is set.
  if (second.IsInvalid()) result = result1;

  if (GetBool(TGameXML::ConditionReturnNegate)) result = !result;
  return result;
}

bool TTCondition::SetValue(bool value) {
  if (IsInvalid() || !GetBool(TGameXML::ConditionIsVariable)) return false;
  // An unchanged value returns false here, so SetBool runs only for a real change.
  if (GetBool(TGameXML::ConditionValue) == value) return false;
  return SetBool(TGameXML::ConditionValue, value, TWriteMode::kNotifyOnChange);
}
