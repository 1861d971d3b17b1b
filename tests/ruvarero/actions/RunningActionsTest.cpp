// The running-action list: starting, stopping, the per-frame pass and removal, menus, savegames,
// the finders and the console listing, the click-type table and object tweens.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "kstables/GameIds.h"
#include "tests/support/WorldHarness.h"

namespace {

// Tests the running-action list through a world harness: each test builds an action from part
// specs, starts it with AddRunningAction, drives time with world.Frame, and checks the list, the
// rows of the active-action table and the commands the harness's part handler records. The list is
// reached only through TGAction's static functions. Some steps must come in order:
// StopRunningActions and the menu stopwatch before ContinueStoppedActions, and
// SaveRunningActionStates before LoadActions. The last tests cover the mouse-code-to-click-type
// table, object tweens on int, float and point fields, and trace logging.
constexpr int A = 45, B = 46;

// Builds a part spec from a command, its int value, an alternate int and a link, leaving the
// remaining fields empty or zero. In these tests command 30 acts as a wait on its int value in
// clock units, and A and B are the commands the harness records.
TPartSpec P(int command, int intValue = 0, int altInt = 0, TKesObjRef link = {}) {
  return TPartSpec{command, intValue, altInt, link, {}, 0, {}};
}

class RunningActionsTest : public ::testing::Test {
 protected:
  TWorldHarness world;
};

// Before any frame the part index is -1. Frame(0) moves it to 0, the wait, so the entry counts as
// running and adding the same action again returns it.
TEST_F(RunningActionsTest, AddingARunningActionAgainReturnsTheSameEntryUntilItFinished) {
  TKesObjRef action = world.Action("Walk", {P(30, 100), P(A)});
  THAction* first = TGAction::AddRunningAction(action);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName().View(), "Walk");  // the row carries the action's name
  EXPECT_EQ(first->GetInt(TGameXML::ActionActionPartIndex), -1);
  world.Frame(0);
  EXPECT_EQ(TGAction::AddRunningAction(action), first);
  EXPECT_EQ(first->GetInt(TGameXML::ActionActionPartIndex), 0);
  EXPECT_EQ(TGAction::GetRunningActionList().size(), 1u);

  first->SetFinished(true);  // finished, not yet removed: a second run starts
  THAction* second = TGAction::AddRunningAction(action);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(TGAction::GetRunningActionList().size(), 2u);
  // Only the finished first entry goes, so the second run is left as the front.
  TGAction::RemoveFinishedActions();
  EXPECT_EQ(TGAction::GetRunningActionList().size(), 1u);
  EXPECT_EQ(TGAction::GetRunningActionList().front(), second);

  EXPECT_EQ(TGAction::AddRunningAction(TKesObjRef()), nullptr);
}

// Deleting by definition stops only the front entry of a twice-running action; deleting by row
// stops just that run.
TEST_F(RunningActionsTest, DeletingATwiceRunningActionStopsOnlyTheFrontEntry) {
  TKesObjRef action = world.Action("Twice", {P(30, 100), P(A)});
  THAction* front = TGAction::AddRunningAction(action);
  front->SetFinished(true);
  THAction* back = TGAction::AddRunningAction(action);
  front->SetFinished(false);  // both running
  TGAction::DeleteRunningAction(action, true);
  EXPECT_TRUE(front->IsStopped());
  EXPECT_TRUE(front->IsFinished());
  EXPECT_FALSE(back->IsStopped());
  EXPECT_FALSE(back->IsFinished());

  // By row: only that run.
  TGAction::DeleteRunningAction(*back, false);
  EXPECT_TRUE(back->IsFinished());
  // Both runs still have their rows in the active-action table at this point; the counted objects
  // are released as at the end of the test.
  const int rowsBefore = [&] {
    TObjectVector rows;
    world.database.GetTableObjects(eActiveActions, rows, false);
    const int n = static_cast<int>(rows.size());
    ReleaseObjectVector(rows);
    return n;
  }();
  EXPECT_EQ(rowsBefore, 2);
  // The frame runs no part of either stopped entry, then removes both entries and deletes their
  // rows.
  world.Frame();  // a stopped entry does nothing and goes with its row
  EXPECT_TRUE(world.actionParts.commands.empty());
  EXPECT_TRUE(TGAction::GetRunningActionList().empty());
  TObjectVector rows;
  world.database.GetTableObjects(eActiveActions, rows, false);
  EXPECT_TRUE(rows.empty());
  ReleaseObjectVector(rows);
}

// While the control reports a video, the frame pass runs no parts; the same entry runs A on the
// next frame.
TEST_F(RunningActionsTest, TheFramePassStopsWhileAVideoPlays) {
  TGAction::AddRunningAction(world.Action("One", {P(A)}));
  world.control.videoPlaying = true;
  world.Frame();
  EXPECT_TRUE(world.actionParts.commands.empty());
  world.control.videoPlaying = false;
  world.Frame();
  EXPECT_EQ(world.actionParts.commands, std::vector<int>{A});
}

// The handler runs for each executed part. On A it stops and removes its own action, but the entry
// is still executing, so the list keeps one entry until the later removal.
TEST_F(RunningActionsTest, AnEntryThatIsStillExecutingSurvivesRemoval) {
  TKesObjRef action = world.Action("Nested", {P(A), P(B)});
  THAction* run = TGAction::AddRunningAction(action);
  int removalsSeen = 0;
  world.actionParts.handler = [&](THAction& self, const TKesObjRef&, int command, bool, TActionPartOutcome&) {
    if (command != A) return;
    TGAction::DeleteRunningAction(action, true);
    TGAction::RemoveFinishedActions();  // a nested removal keeps the executing entry
    removalsSeen = static_cast<int>(TGAction::GetRunningActionList().size());
  };
  TGAction::ExecuteRunningActions();
  EXPECT_EQ(removalsSeen, 1);
  EXPECT_TRUE(run->IsFinished());
  TGAction::RemoveFinishedActions();
  EXPECT_TRUE(TGAction::GetRunningActionList().empty());
}

// Frame(0) starts the 10-unit wait, and StopRunningActions halts it. The action started in the
// menu still runs B at once.
TEST_F(RunningActionsTest, ActionsStartedWhileTheMenuIsShownRunNormally) {
  TKesObjRef before = world.Action("Before", {P(30, 10), P(A)});
  TGAction::AddRunningAction(before);
  world.Frame(0);
  TGAction::StopRunningActions();
  TGAction::GetMenuStopwatch().Start();
  TGAction::AddRunningAction(world.Action("Menu", {P(B)}));
  world.Frame(100);
  EXPECT_EQ(world.actionParts.commands, std::vector<int>{B});
  TGAction::ContinueStoppedActions();
  // The 100 units spent in the menu do not count toward the wait, so only these 11 units do, and
  // 11 exceeds 10, so A runs.
  world.Frame(11);
  EXPECT_EQ(world.actionParts.commands, (std::vector<int>{B, A}));
}

// Frame(0) starts the 1000-unit wait and Frame(300) brings it to 300.
TEST_F(RunningActionsTest, SavegamesKeepWaitingActionsAndRebuildThem) {
  TKesObjRef action = world.Action("Waiting", {P(30, 1000), P(A)});
  THAction* waiting = TGAction::AddRunningAction(action);
  THAction* done = TGAction::AddRunningAction(world.Action("Done", {P(30, 100000)}));
  world.Frame(0);
  world.Frame(300);
  // Saved from a menu: the pause time counts without the time in the menu.
  TGAction::StopRunningActions();
  TGAction::GetMenuStopwatch().Start();
  // The 2000 units passed with the menu open are left out, so the saved pause time stays 300. The
  // finished entry's row is marked as not saved.
  world.clock.Advance(2000);
  done->SetFinished(true);
  TGAction::SaveRunningActionStates();
  EXPECT_EQ(waiting->GetInt(TGameXML::ActionPauseTime), 300);
  EXPECT_TRUE(done->GetObject()->GetDataGroup()->IsNotSaved());
  EXPECT_FALSE(waiting->GetObject()->GetDataGroup()->IsNotSaved());

  // Loading rebuilds a run for every row: the old entries finish, the new ones resume.
  TGAction::LoadActions();
  EXPECT_TRUE(waiting->IsFinished());
  // The two old entries are followed by the two rebuilt ones, so the resumed "Waiting" run sits
  // third.
  ASSERT_EQ(TGAction::GetRunningActionList().size(), 4u);
  THAction* resumed = *std::next(TGAction::GetRunningActionList().begin(), 2);
  EXPECT_EQ(resumed->GetActionDefinition().GetName().View(), "Waiting");
  EXPECT_FALSE(resumed->IsFinished());
  EXPECT_EQ(resumed->GetPauseTimer().GetElapsed(), 300);
  EXPECT_EQ(resumed->GetInt(TGameXML::ActionActionPartIndex), 0);
  // The old entries would delete the rows the new ones use: detach them first, as a real load
  // replaces the whole database.
  for (THAction* entry : TGAction::GetRunningActionList())
    if (entry->IsFinished()) {
      entry->UnregisterEventHandler(entry);
      entry->Reset();
    }
  TGAction::RemoveFinishedActions();
  // 300 plus 700 is exactly 1000, which does not yet end the wait; the next unit brings it to 1001
  // and A runs.
  world.Frame(700);
  EXPECT_TRUE(world.actionParts.commands.empty());
  world.Frame(1);
  EXPECT_EQ(world.actionParts.commands, std::vector<int>{A});
}

// With nothing running, the listing is a single line.
TEST_F(RunningActionsTest, FindersAndTheConsoleListing) {
  std::list<std::wstring> listing;
  TGAction::PrintRunningActions(listing);
  EXPECT_EQ(listing, std::list<std::wstring>{L"No actions running"});

  TKesObjRef action = world.Action("Look", {P(A), P(30, 100), P(B)});
  THAction* run = TGAction::AddRunningAction(action);
  // Frame(0) runs A and stops on the wait, which is part 2 of 3 in the listing.
  world.Frame(0);
  EXPECT_TRUE(TGAction::FindRunningActionById(run->GetActiveId()) == *run);
  EXPECT_TRUE(TGAction::FindRunningActionByName("Look") == *run);
  EXPECT_TRUE(TGAction::FindRunningActionByName("Nothing").IsInvalid());
  EXPECT_TRUE(TGAction::FindRunningActionById(999).IsInvalid());
  // The vector starts with one invalid reference and still holds one entry afterwards, so
  // GetRunningActions replaces its contents rather than appending.
  std::vector<TKesObjRef> all{TKesObjRef()};
  TGAction::GetRunningActions(all);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(TGAction::GetAction(run) == action);

  listing.clear();
  TGAction::PrintRunningActions(listing);
  const std::wstring ids = L"(active id: " + std::to_wstring(run->GetActiveId()) + L", data id: " +
                           std::to_wstring(action.GetId().GetIndex()) + L")";
  // The wait is the second part, index 1, and the listing shows its id.
  const TKesObjRef pause = run->GetParts()[1];
  EXPECT_EQ(listing, (std::list<std::wstring>{L"Running Actions:", L"Action \"Look\" " + ids,
                                             L"Current action part: \"part 30\" (id: " +
                                                 std::to_wstring(pause.GetId().GetIndex()) + L", nr: 2/3)"}));
}

// Each code is paired with its expected click type; codes outside the table, such as 14 and -1,
// give 0.
TEST(ClickTypeTest, MouseEventCodesMapToClickTypes) {
  const std::vector<std::pair<int, int>> table = {{0, 0}, {1, 0}, {2, 3}, {3, 1}, {4, 1}, {5, 4}, {6, 0}, {7, 0},
                                                  {8, 2}, {9, 2}, {10, 7}, {11, 7}, {12, 8}, {13, 9}, {14, 0},
                                                  {-1, 0}};
  for (const auto& [code, type] : table) EXPECT_EQ(MouseEventToClickType(code), type) << "code " << code;
}

// Each tween adds the step to its elapsed time. At 55 of 100, x goes 0 to 10 and reaches 5.5,
// written as 5, and y goes 0 to -20 and reaches -11.
TEST_F(RunningActionsTest, ObjectTweensWriteIntFloatAndPointFields) {
  TKesObjRef lamp = world.Object(world.Scene("hall"), "lamp");
  ObjectTween offset(Tween(0, 10, 100, false, false, GetLinearEasing()), Tween(0, -20, 100, false, false, GetLinearEasing()),
                     lamp, TGameXML::ObjectOffset);
  EXPECT_TRUE(offset.Step(55));
  EXPECT_EQ(lamp.GetPoint(TGameXML::ObjectOffset), (TPoint{5, -11}));
  // 55 plus 45 reaches 100, so both tweens end and Step returns false after writing the end point.
  EXPECT_FALSE(offset.Step(45));  // both finished: the record ends after this write
  EXPECT_EQ(lamp.GetPoint(TGameXML::ObjectOffset), (TPoint{10, -20}));

  ObjectTween scale(Tween(1, 2, 10, false, false, GetLinearEasing()), Tween(0, 0, 10, false, false, GetLinearEasing()),
                    lamp, TGameXML::ObjectScale);
  EXPECT_TRUE(scale.Step(5));
  EXPECT_FLOAT_EQ(lamp.GetFloat(TGameXML::ObjectScale), 1.5f);
  ObjectTween shader(Tween(0, 7.9, 10, false, false, GetLinearEasing()), Tween(0, 0, 10, false, false, GetLinearEasing()),
                     lamp, TGameXML::ObjectShaderSet);
  // The shader set is an int field, so the end value 7.9 is written as 7.
  shader.Step(10);
  EXPECT_EQ(lamp.GetInt(TGameXML::ObjectShaderSet), 7);
  ObjectTween name(Tween(0, 1, 10, false, false, GetLinearEasing()), Tween(0, 1, 10, false, false, GetLinearEasing()),
                   lamp, TGameXML::ObjectName);
  EXPECT_FALSE(name.Step(1));  // not a number or point field: ends at once
  ObjectTween copy = offset;   // copies hold their own reference
  EXPECT_TRUE(copy.object == lamp);
}

}  // namespace

namespace {

// The first add logs nothing while tracing is off. With tracing on, the second add finds the same
// run and logs it, the first delete stops it, and the second delete finds nothing running.
TEST(ActionTraceTest, TraceLinesAreWrittenOnlyWhileTheActionTraceIsOn) {
  TWorldHarness world;
  const int level = GetLogLevel();
  SetLogLevel(kLogInfo);
  TLogCapture log(kLogInfo);
  TKesObjRef action = world.Action("Traced", {TPartSpec{30, 100}});
  TGAction::AddRunningAction(action);
  EXPECT_EQ(log.Records().size(), 0u) << log.Dump();
  SetTraceFlags(kTraceActions);
  THAction* run = TGAction::AddRunningAction(action);
  TGAction::DeleteRunningAction(action, true);
  TGAction::DeleteRunningAction(action, true);
  // The trace flags and log level are restored before the checks so that later tests start with
  // the old settings.
  SetTraceFlags(0);
  SetLogLevel(level);
  const std::string ids = "(active id: " + std::to_string(run->GetActiveId()) +
                          ", data id: " + std::to_string(action.GetId().GetIndex()) + ")";
  EXPECT_TRUE(log.Contains(kLogMessage, "Action not added because it is already running: \"Traced\"")) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogMessage, "Action stopped: \"Traced\" " + ids)) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogMessage, "Action was not stopped because it is not running: \"Traced\"")) << log.Dump();
}

}  // namespace
