// Conditions: variable values, the operator table of combined conditions, empty operands,
// cyclic references and setting values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/Format.h"
#include "baselib/Log.h"
#include "datastruct/Kestrune.h"
#include "kstables/Condition.h"
#include "kstables/KestruneGame.h"

namespace {

// Each condition is built as a free object with no parent and link -1, inside the fixture's own
// game.
class ConditionTest : public ::testing::Test {
 protected:
  TKestruneGame game;

  // Only the name and the stored value are set; the variable flag keeps its default, which is true
  // for new conditions.
  TKesObjRef Variable(const char* name, bool value) {
    TKesObjRef c = game.CreateObject(eConditions, TKesObjRef(), -1);
    c.SetName(TUtf8String(name));
    c.SetBool(TGameXML::ConditionValue, value, TWriteMode::kSilent);
    return c;
  }
  // Clears the variable flag and sets the operator. It links an operand only when its reference
  // holds an object, so passing an empty reference leaves that operand slot unlinked.
  TKesObjRef Combined(const char* name, const TKesObjRef& first, const TKesObjRef& second, int op) {
    TKesObjRef c = game.CreateObject(eConditions, TKesObjRef(), -1);
    c.SetName(TUtf8String(name));
    c.SetBool(TGameXML::ConditionIsVariable, false, TWriteMode::kSilent);
    c.SetInt(TGameXML::ConditionOperator, op, TWriteMode::kSilent);
    if (first.GetObject()) c.AddLink(TGameXML::ConditionCondition1, first, TLinkNotify::kQuiet);
    if (second.GetObject()) c.AddLink(TGameXML::ConditionCondition2, second, TLinkNotify::kQuiet);
    return c;
  }
  // The three flags negate operand 1, operand 2 and the final result, in that order.
  static void Negate(TKesObjRef& c, bool first, bool second, bool result) {
    c.SetBool(TGameXML::ConditionCondition1Negate, first, TWriteMode::kSilent);
    c.SetBool(TGameXML::ConditionCondition2Negate, second, TWriteMode::kSilent);
    c.SetBool(TGameXML::ConditionReturnNegate, result, TWriteMode::kSilent);
  }
  // Builds the id suffix the way cycle warnings print it, using the object's index.
  static std::string Id(const TKesObjRef& c) { return KesFormat("(id: %d)", c.GetId().GetIndex()); }
};

// A handle with no object counts as true, and so does one whose condition was deleted later.
TEST_F(ConditionTest, EmptyAndVariableConditions) {
  EXPECT_TRUE(TTCondition().IsTrue());
  EXPECT_TRUE(TTCondition(Variable("On", true)).IsTrue());
  EXPECT_FALSE(TTCondition(Variable("Off", false)).IsTrue());
  TKesObjRef gone = Variable("Gone", false);
  TTCondition handle(gone);
  gone.DeleteObject();
  EXPECT_TRUE(handle.IsTrue());  // a deleted condition counts as true

  TKesObjRef fresh = game.CreateObject(eConditions, TKesObjRef(), -1);
  EXPECT_TRUE(fresh.GetBool(TGameXML::ConditionIsVariable));  // new conditions are variable
}

// Rows with negations trace like this. Op 0 with a false, b true and operand 1 negated becomes
// true AND true, giving true. Op 1 with both operands false, operand 1 negated and the result
// negated becomes true OR false, which flips to false.
TEST_F(ConditionTest, CombinedConditionsFollowTheOperatorTable) {
  struct Case {
    int op;
    bool a, b;
    bool negA, negB, negResult;
    bool expected;
  };
  const std::vector<Case> cases = {
      {0, true, true, false, false, false, true},    {0, true, false, false, false, false, false},
      {0, false, true, false, false, false, false},  {0, false, false, false, false, false, false},
      {1, true, false, false, false, false, true},   {1, false, true, false, false, false, true},
      {1, false, false, false, false, false, false}, {0, false, true, true, false, false, true},
      {0, true, false, false, true, false, true},    {0, true, true, false, false, true, false},
      {1, false, false, true, false, true, false},   {5, true, false, false, false, false, true},
      {5, false, true, false, false, false, false},  {-1, false, true, true, false, false, true},
      {5, true, true, false, true, false, true},
  };
  // Each case builds fresh variables and a fresh combined condition, so no flags carry over. The
  // trace labels a failing row.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "op " << c.op << " a " << c.a << " b " << c.b << " negations " << c.negA
                                      << c.negB << c.negResult);
    TKesObjRef combined = Combined("C", Variable("A", c.a), Variable("B", c.b), c.op);
    Negate(combined, c.negA, c.negB, c.negResult);
    EXPECT_EQ(TTCondition(combined).IsTrue(), c.expected);
  }
}

TEST_F(ConditionTest, AnEmptyOperandDoesNotTakePart) {
  // Only operand 2: its (negated) result, then the result negation.
  TKesObjRef onlySecond = Combined("Second", TKesObjRef(), Variable("B", false), 0);
  // Operand 2 is false and operand 1 is absent, so the result is false. Negating operand 2 makes
  // it true, and negating the result as well makes it false again.
  EXPECT_FALSE(TTCondition(onlySecond).IsTrue());
  Negate(onlySecond, false, true, false);
  EXPECT_TRUE(TTCondition(onlySecond).IsTrue());
  Negate(onlySecond, false, true, true);
  EXPECT_FALSE(TTCondition(onlySecond).IsTrue());

  // Only operand 1 with OR: operand 2 does not make it true.
  TKesObjRef onlyFirst = Combined("First", Variable("A", false), TKesObjRef(), 1);
  // With OR, the missing operand 2 does not count as true, so false OR nothing stays false.
  EXPECT_FALSE(TTCondition(onlyFirst).IsTrue());

  // Neither: operand 1's empty result (true), negated by its flag.
  TKesObjRef neither = Combined("Neither", TKesObjRef(), TKesObjRef(), 0);
  // With no operands, operand 1's empty result of true decides the outcome, and its negation flag
  // flips it.
  EXPECT_TRUE(TTCondition(neither).IsTrue());
  Negate(neither, true, false, false);
  EXPECT_FALSE(TTCondition(neither).IsTrue());

  // A link to a deleted condition counts as empty.
  TKesObjRef target = Variable("Target", false);
  TKesObjRef pointing = Combined("Pointing", Variable("A", false), target, 1);
  target.DeleteObject();
  // Taken alone, a deleted condition counts as true. As a linked operand it counts as empty
  // instead, so false OR empty gives false.
  EXPECT_FALSE(TTCondition(pointing).IsTrue());
}

// Self is linked to itself as operand 1. The cycle makes the evaluation false and leaves the
// visited list empty afterwards. One warning is logged, with the path Self - Self.
TEST_F(ConditionTest, AConditionThatIsItsOwnOperandIsACycle) {
  TKesObjRef self = Combined("Self", TKesObjRef(), TKesObjRef(), 1);
  self.AddLink(TGameXML::ConditionCondition1, self, TLinkNotify::kQuiet);
  TLogCapture log;
  TConditionList visited;
  EXPECT_FALSE(TTCondition(self).IsTrue(visited));
  EXPECT_TRUE(visited.empty());
  const std::string who = "'Self' " + Id(self);
  EXPECT_TRUE(log.Contains(kLogWarning, "Tried to evaluate condition " + who + " which has a cyclic reference: " + who +
                                            " - " + who))
      << log.Dump();
  EXPECT_EQ(log.Count(kLogWarning), 1u);
}

// Starting from First, the loop runs First, Second, First. It is reported once, by Second, the
// condition whose operand closes the loop.
TEST_F(ConditionTest, TwoConditionsReferringToEachOtherReportThePathOnce) {
  TKesObjRef first = Combined("First", TKesObjRef(), TKesObjRef(), 0);
  TKesObjRef second = Combined("Second", first, TKesObjRef(), 0);
  first.AddLink(TGameXML::ConditionCondition1, second, TLinkNotify::kQuiet);
  TLogCapture log;
  EXPECT_FALSE(TTCondition(first).IsTrue());
  EXPECT_EQ(log.Count(kLogWarning), 1u);
  EXPECT_TRUE(log.Contains(kLogWarning, "Tried to evaluate condition 'Second' " + Id(second) +
                                            " which has a cyclic reference: 'First' " + Id(first) + " - 'Second' " +
                                            Id(second) + " - 'First' " + Id(first)))
      << log.Dump();

  // Negating the closing operand makes the whole true: the outer evaluation goes on normally.
  Negate(second, true, false, false);
  // Each IsTrue call starts a fresh visit, so First is evaluated again from the beginning.
  EXPECT_TRUE(TTCondition(first).IsTrue());
}

// OR is already true from Yes, yet the looping operand 2 is still evaluated, which produces the
// one warning.
TEST_F(ConditionTest, BothOperandsAreAlwaysEvaluated) {
  TKesObjRef loop = Combined("Loop", TKesObjRef(), TKesObjRef(), 0);
  loop.AddLink(TGameXML::ConditionCondition1, loop, TLinkNotify::kQuiet);
  TKesObjRef either = Combined("Either", Variable("Yes", true), loop, 1);
  TLogCapture log;
  EXPECT_TRUE(TTCondition(either).IsTrue());
  EXPECT_EQ(log.Count(kLogWarning), 1u);  // the cycle in operand 2 is still found
}

// SetValue returns true only when it changes the stored value of a variable condition. Writing an
// equal value returns false. A combined condition returns false and keeps its stored value, and an
// empty handle also returns false.
TEST_F(ConditionTest, SetValueChangesOnlyVariableConditions) {
  TKesObjRef variable = Variable("Door", false);
  TTCondition door(variable);
  EXPECT_TRUE(door.SetValue(true));
  EXPECT_TRUE(variable.GetBool(TGameXML::ConditionValue));
  EXPECT_FALSE(door.SetValue(true));  // equal value

  TKesObjRef combined = Combined("Both", variable, variable, 0);
  combined.SetBool(TGameXML::ConditionValue, false, TWriteMode::kSilent);
  EXPECT_FALSE(TTCondition(combined).SetValue(true));
  EXPECT_FALSE(combined.GetBool(TGameXML::ConditionValue));
  EXPECT_FALSE(TTCondition().SetValue(true));
}

}  // namespace
