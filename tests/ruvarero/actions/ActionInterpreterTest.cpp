// The action-part interpreter: conditional blocks, the condition parts, values, pauses around
// menus, jumps and the runaway limit, stopping, starting other actions, scripts, cut-scenes and
// the cut-scene skip. Parts the interpreter does not handle itself are recorded by the harness's
// action-part seam; commands 45 to 47 serve as markers.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "kstables/GameIds.h"
#include "kstables/TextLanguage.h"
#include "tests/support/WorldHarness.h"

namespace {

constexpr int A = 45, B = 46, C = 47;

TPartSpec P(int command, int intValue = 0, int altInt = 0, TKesObjRef link = {}, TKesObjRef altLink = {},
            int altInt2 = 0) {
  return TPartSpec{command, intValue, altInt, link, altLink, altInt2, {}};
}

class ActionInterpreterTest : public ::testing::Test {
 protected:
  TWorldHarness world;

  // Starts an action with these parts and runs one frame; the marker commands that ran.
  std::vector<int> RunOnce(std::initializer_list<TPartSpec> parts) {
    world.actionParts.commands.clear();
    TKesObjRef action = world.Action("test", parts);
    EXPECT_NE(TGAction::AddRunningAction(action), nullptr);
    world.Frame();
    return world.actionParts.commands;
  }
};

TEST_F(ActionInterpreterTest, IfElseBlocksRunOneBranchAndSkipNestedBlocksWhole) {
  TKesObjRef one = world.Value("one", 1);
  const TPartSpec ifFalse = P(69, 0, 2, one);  // 1 == 2
  const TPartSpec ifTrue = P(69, 0, 1, one);   // 1 == 1
  struct Case {
    const char* name;
    std::vector<TPartSpec> parts;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {"false runs only the else", {ifFalse, P(A), P(5), P(B), P(6)}, {B}},
      {"true skips the else", {ifTrue, P(A), P(5), P(B), P(6), P(C)}, {A, C}},
      {"false without else", {ifFalse, P(A), P(6), P(C)}, {C}},
      {"nested blocks in a skipped branch are skipped with their elses",
       {ifFalse, ifTrue, P(A), P(5), P(C), P(6), P(5), P(B), P(6)},
       {B}},
      {"nested false inside the executed branch", {ifTrue, ifFalse, P(A), P(5), P(C), P(6), P(5), P(B), P(6)}, {C}},
      {"deeper nesting in the skipped branch", {ifFalse, ifTrue, ifFalse, P(A), P(6), P(5), P(A), P(6), P(5), P(B), P(6)}, {B}},
      {"a plain block is never skipped", {P(122), P(A), P(5), P(B), P(6)}, {A}},
      {"an else reached while executing skips to its end", {ifTrue, P(A), P(5), P(B), P(C), P(6), P(A)}, {A, A}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.actionParts.commands.clear();
    TKesObjRef action = world.Action(c.name, {});
    for (const TPartSpec& spec : c.parts) world.AddPart(action, spec);
    THAction* run = TGAction::AddRunningAction(action);
    ASSERT_NE(run, nullptr);
    world.Frame();
    EXPECT_EQ(world.actionParts.commands, c.expected);
    EXPECT_TRUE(TGAction::GetRunningActionList().empty());
  }
}

TEST_F(ActionInterpreterTest, ConditionPartsTestWhatTheirRowsSay) {
  TKesObjRef five = world.Value("five", 5);
  TKesObjRef seven = world.Value("seven", 7);
  TKesObjRef on = world.Condition("on", true);
  TKesObjRef hero = world.Character("hero");
  TKesObjRef other = world.Character("other");
  TKesObjRef hall = world.Scene("hall");
  TKesObjRef cellar = world.Scene("cellar");
  hero.AddLink(TGameXML::CharacterScene, hall, TLinkNotify::kQuiet);
  hero.SetInt(TGameXML::CharacterDirection, 90, TWriteMode::kSilent);
  world.control.currentCharacterData = hero;
  world.control.currentScene = hall;
  world.Game().AddLink(TGameXML::GameCurrentCharacter, hero, TLinkNotify::kQuiet);
  TKesObjRef face = world.Interface("verbs");
  TKesObjRef look = world.CommandButton(face, "look", true);
  TKesObjRef take = world.CommandButton(face, "take");
  world.Game().AddLink(TGameXML::GameActiveCommand, look, TLinkNotify::kQuiet);
  TKesObjRef lamp = world.Object(hall, "lamp");
  world.control.currentObject = lamp;
  world.control.savegames = {-1, 4};
  TKesObjRef english = world.Game().GetLink(TGameXML::GameStandardLanguage);

  struct Case {
    const char* name;
    TPartSpec part;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"5 == 5", P(69, 0, 5, five), true},         {"5 != 5", P(69, 1, 5, five), false},
      {"5 <= 7 (AltLink)", P(69, 2, 0, five, seven), true}, {"5 < 5", P(69, 3, 5, five), false},
      {"5 >= 7", P(69, 4, 7, five), false},        {"5 > 4", P(69, 5, 4, five), true},
      {"unknown test counts as true", P(69, 9, 100, five), true},
      {"condition true, Int 0", P(140, 0, 0, on), true}, {"condition true, Int 1", P(140, 1, 0, on), false},
      {"empty condition is true", P(140, 0), true},
      {"current character", P(79, 0, 0, hero), true}, {"not the current character", P(79, 0, 0, other), false},
      {"current character on current scene", P(84), true},
      {"character on named scene", P(84, 0, 0, hero, cellar), false},
      {"other character nowhere", P(84, 0, 0, other), false},
      {"active command", P(95, 0, 0, look), true}, {"other command", P(95, 0, 0, take), false},
      {"object under cursor", P(103, 0), true}, {"no object under cursor", P(103, 1), false},
      {"scene object under cursor", P(103, 2), true}, {"item under cursor", P(103, 3), false},
      {"character under cursor", P(103, 4), false}, {"unknown cursor test", P(103, 7), true},
      {"selected slot exists", P(123, 0), true}, {"named slot", P(123, 1), false},
      {"slot 4", P(123, 3, 4), true}, {"slot 5", P(123, 3, 5), false},
      {"direction 90 within 80 +- 10", P(160, 80, 0, hero, {}, 10), true},
      {"direction 90 within 95 +- 4", P(160, 95, 0, {}, {}, 4), false},
      {"direction 90 in 80..85", P(160, 80, 1, hero, {}, 5), false},
      {"unknown direction mode", P(160, 0, 9, hero), true},
      {"current language", P(92, 0, 0, english), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> ran = RunOnce({c.part, P(A), P(5), P(B), P(6)});
    EXPECT_EQ(ran, std::vector<int>{c.expected ? A : B});
  }
}

// An if-language part compares its Link with the current text language; an empty Link is the
// empty reference, which is the current language while none is set.
TEST_F(ActionInterpreterTest, IfLanguageComparesAnEmptyLinkAsTheEmptyReference) {
  TKesObjRef english = world.Game().GetLink(TGameXML::GameStandardLanguage);
  ASSERT_FALSE(english.IsInvalid());
  struct Case {
    const char* name;
    bool languageSet;
    TKesObjRef link;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"empty link, no language", false, {}, true},
      {"empty link, a language", true, {}, false},
      {"a language, none set", false, english, false},
      {"the language set", true, english, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.languageSet)
      SetCurrentTextLanguage(english);
    else
      ClearCurrentTextLanguage();
    EXPECT_EQ(RunOnce({P(92, 0, 0, c.link), P(A), P(5), P(B), P(6)}), std::vector<int>{c.expected ? A : B});
  }
  SetCurrentTextLanguage(english);
}

TEST_F(ActionInterpreterTest, ABackwardJumpWithoutPauseStopsAfter10001PartsInTheSameFrame) {
  TLogCapture log(kLogWarning);
  TKesObjRef action = world.Action("Loop", {P(A), P(78, 0, -1)});
  THAction* run = TGAction::AddRunningAction(action);
  ASSERT_NE(run, nullptr);
  const int activeId = run->GetActiveId();
  const int dataId = action.GetId().GetIndex();
  TGAction::ExecuteRunningActions();
  EXPECT_TRUE(run->IsFinished());
  EXPECT_EQ(world.actionParts.commands.size(), 5001u);  // parts 1, 3, ... 10001 are the marker
  const std::string expected = "Action \"Loop\" (active id: " + std::to_string(activeId) +
                               ", data id: " + std::to_string(dataId) +
                               ") has executed more than 10000 action parts without a pause. Action is probably in "
                               "an endless loop. Execution of action is stopped.";
  ASSERT_EQ(log.Count(kLogWarning), 1u) << log.Dump();
  EXPECT_EQ(log.Records()[0].message, expected);
  TGAction::RemoveFinishedActions();
  EXPECT_TRUE(TGAction::GetRunningActionList().empty());
}

TEST_F(ActionInterpreterTest, JumpsGoToNumberedOrRelativePartsAndOutOfTheListEnd) {
  EXPECT_EQ(RunOnce({P(78, 1, 3), P(A), P(B)}), std::vector<int>{B});      // to part number 3
  EXPECT_EQ(RunOnce({P(78, 0, 2), P(A), P(B), P(C)}), (std::vector<int>{B, C}));  // two ahead
  EXPECT_EQ(RunOnce({P(A), P(78, 0, 5), P(B)}), std::vector<int>{A});        // out of the list: ends
  EXPECT_TRUE(TGAction::GetRunningActionList().empty());
}

TEST_F(ActionInterpreterTest, PausesWaitUntilTheClockPassesTheirDuration) {
  TKesObjRef action = world.Action("Wait", {P(30, 2, 1), P(A)});  // 2 seconds
  THAction* run = TGAction::AddRunningAction(action);
  world.Frame(0);
  EXPECT_TRUE(run->GetBool(TGameXML::ActionTimerStarted));
  world.Frame(1999);
  world.Frame(1);  // exactly 2000 ms: not more than the duration
  EXPECT_TRUE(world.actionParts.commands.empty());
  world.Frame(1);
  EXPECT_EQ(world.actionParts.commands, std::vector<int>{A});

  // A 0 ms pause waits one frame; with a value link the value gives the duration.
  world.actionParts.commands.clear();
  TKesObjRef ms = world.Value("ms", 50);
  TGAction::AddRunningAction(world.Action("Zero", {P(30, 0), P(A), P(30, 999, 0, ms), P(B)}));
  world.Frame(0);
  EXPECT_TRUE(world.actionParts.commands.empty());
  world.Frame(1);
  EXPECT_EQ(world.actionParts.commands, std::vector<int>{A});
  world.Frame(50);
  EXPECT_EQ(world.actionParts.commands, std::vector<int>{A});
  world.Frame(1);
  EXPECT_EQ(world.actionParts.commands, (std::vector<int>{A, B}));
}

TEST_F(ActionInterpreterTest, APauseResumesWhereItStoodAfterAMenu) {
  TKesObjRef action = world.Action("Wait", {P(30, 1000), P(A)});
  THAction* run = TGAction::AddRunningAction(action);
  world.Frame(0);
  world.Frame(400);
  // To a menu: the running actions stop and the menu stopwatch starts.
  TGAction::StopRunningActions();
  TGAction::GetMenuStopwatch().Start();
  EXPECT_TRUE(run->IsStopped());
  for (int i = 0; i < 10; ++i) world.Frame(500);
  EXPECT_TRUE(world.actionParts.commands.empty());
  // Back: 400 ms of the pause had passed.
  TGAction::ContinueStoppedActions();
  EXPECT_FALSE(run->IsStopped());
  EXPECT_EQ(run->GetPauseTimer().GetElapsed(), 400);
  world.Frame(600);
  EXPECT_TRUE(world.actionParts.commands.empty());
  world.Frame(1);
  EXPECT_EQ(world.actionParts.commands, std::vector<int>{A});
}

TEST_F(ActionInterpreterTest, SetValueComputesAndRefusesDivisionsWithoutResult) {
  struct Case {
    int start;
    int op;
    int operand;
    int expected;
    bool warns;
  };
  const std::vector<Case> cases = {
      {5, 0, 9, 9, false},          {5, 1, 3, 8, false},          {5, 2, 7, -2, false},
      {5, 3, -4, -20, false},       {7, 4, 2, 3, false},          {-7, 4, 2, -3, false},
      {7, 4, 0, 7, true},           {INT_MIN, 4, -1, INT_MIN, true}, {INT_MAX, 1, 1, INT_MIN, false},
      {5, 9, 1, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << " op " << c.op << " " << c.operand);
    TLogCapture log(kLogWarning);
    TKesObjRef value = world.Value("score", c.start);
    RunOnce({P(70, c.op, c.operand, value)});
    EXPECT_EQ(value.GetInt(TGameXML::ValueInt), c.expected);
    if (c.warns) {
      ASSERT_EQ(log.Count(kLogWarning), 1u);
      EXPECT_NE(log.Records()[0].message.find("Value 'score' in 'Set value' action part of action 'test'"),
                std::string::npos)
          << log.Dump();
    } else {
      EXPECT_EQ(log.Count(kLogWarning), 0u) << log.Dump();
    }
  }
  TLogCapture log(kLogWarning);
  RunOnce({P(70, 0, 3)});
  EXPECT_TRUE(log.Contains("cannot be set because it is empty")) << log.Dump();
}

TEST_F(ActionInterpreterTest, RandomValuesStayWithinBoundsInEitherOrder) {
  TKesObjRef value = world.Value("dice", 0);
  for (int i = 0; i < 50; ++i) {
    RunOnce({P(83, 6, 1, value), P(83, 3, 3, world.Value("three", 0))});
    const int v = value.GetInt(TGameXML::ValueInt);
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 6);
  }
}

TEST_F(ActionInterpreterTest, ConditionsAreSetClearedAndToggled) {
  TKesObjRef flag = world.Condition("flag", false);
  RunOnce({P(139, 0, 0, flag)});
  EXPECT_TRUE(flag.GetBool(TGameXML::ConditionValue));
  RunOnce({P(139, 1, 0, flag)});
  EXPECT_FALSE(flag.GetBool(TGameXML::ConditionValue));
  RunOnce({P(139, 2, 0, flag), P(140, 0, 0, flag), P(A), P(6)});
  EXPECT_TRUE(flag.GetBool(TGameXML::ConditionValue));
  EXPECT_EQ(world.actionParts.commands, std::vector<int>{A});
}

TEST_F(ActionInterpreterTest, StopQuitAndPartsWithoutEffect) {
  EXPECT_EQ(RunOnce({P(A), P(16), P(B)}), std::vector<int>{A});
  EXPECT_TRUE(TGAction::GetRunningActionList().empty());
  // Ids 0 and 200 and the listed ones do nothing and the action advances.
  EXPECT_EQ(RunOnce({P(0), P(200), P(7), P(26), P(130), P(A)}), std::vector<int>{A});
  RunOnce({P(55), P(A)});
  EXPECT_EQ(world.control.quitRequests, 1);
  EXPECT_TRUE(world.actionParts.commands.empty());
}

TEST_F(ActionInterpreterTest, ScriptsRunThroughTheScriptingSeamWithTheirChunkNames) {
  TKesObjRef script = world.database.CreateObject(eScripts, world.Game(), TGameXML::GameScriptLinks);
  script.SetName(TUtf8String("intro"));
  script.SetRawString(TGameXML::ScriptScript, TUtf8String("a = 1<br/>b = 2"), TWriteMode::kSilent);
  TKesObjRef action = world.Action("Scripted", {P(137, 0, 0, script)});
  TPartSpec text = P(138);
  text.text = "print('x')<br/><br/>";
  world.AddPart(action, text);
  THAction* run = TGAction::AddRunningAction(action);
  const TKesObjRef row = *run;
  world.Frame();
  ASSERT_EQ(world.scripting.runs.size(), 2u);
  EXPECT_EQ(world.scripting.runs[0].text, "a = 1\nb = 2");
  EXPECT_EQ(world.scripting.runs[0].chunkName, "intro");
  EXPECT_TRUE(world.scripting.runs[0].activeAction == row);
  EXPECT_EQ(world.scripting.runs[1].text, "print('x')\n\n");
  EXPECT_NE(world.scripting.runs[1].chunkName.find("Scripted"), std::string::npos);
}

TEST_F(ActionInterpreterTest, StartedActionsRunInTheSamePassOrAtOnce) {
  TKesObjRef second = world.Action("Second", {P(B)});
  TKesObjRef first = world.Action("First", {P(148, 0, 0, second), P(A)});
  world.Game().SetBool(TGameXML::GameExecuteCalledActionImmediately, false, TWriteMode::kSilent);
  TGAction::AddRunningAction(first);
  world.Frame();
  EXPECT_EQ(world.actionParts.commands, (std::vector<int>{A, B}));  // appended, run later in the pass

  world.actionParts.commands.clear();
  world.Game().SetBool(TGameXML::GameExecuteCalledActionImmediately, true, TWriteMode::kSilent);
  TGAction::AddRunningAction(first);
  world.Frame();
  EXPECT_EQ(world.actionParts.commands, (std::vector<int>{B, A}));  // executed at once

  // Starting the running action itself at once returns immediately (it is executing).
  world.actionParts.commands.clear();
  TKesObjRef self = world.Action("Self", {});
  world.AddPart(self, P(148, 0, 0, self));
  world.AddPart(self, P(A));
  TGAction::AddRunningAction(self);
  world.Frame();
  EXPECT_EQ(world.actionParts.commands, std::vector<int>{A});

  // Stopping another action.
  world.actionParts.commands.clear();
  TKesObjRef waiter = world.Action("Waiter", {P(30, 100), P(C)});
  TGAction::AddRunningAction(waiter);
  world.Frame(0);
  TGAction::AddRunningAction(world.Action("Stopper", {P(148, 1, 0, waiter)}));
  world.Frame(0);
  world.Frame(500);
  EXPECT_TRUE(world.actionParts.commands.empty());
  EXPECT_TRUE(TGAction::GetRunningActionList().empty());
}

TEST_F(ActionInterpreterTest, AnUnterminatedCutsceneIsEndedWithAMessage) {
  TLogCapture log(kLogMessage);
  const int level = GetLogLevel();
  SetLogLevel(kLogInfo);
  TKesObjRef action = world.Action("Intro", {P(144, 0), P(A)});
  THAction* run = TGAction::AddRunningAction(action);
  run->Execute(false, nullptr);
  SetLogLevel(level);
  EXPECT_FALSE(world.Game().GetBool(TGameXML::GameHideCursor));
  EXPECT_FALSE(world.Game().GetBool(TGameXML::GameHideInterfaces));
  EXPECT_TRUE(world.Game().GetLink(TGameXML::GameCutsceneAction).IsInvalid());
  EXPECT_TRUE(log.Contains(kLogMessage, "A cutscene was started in action")) << log.Dump();
}

TEST_F(ActionInterpreterTest, SkippingACutsceneRunsItsRestAtOnceAndUndoesWhatItStarted) {
  TKesObjRef animation =
      world.database.CreateObject(eAnimations, world.Object(world.Scene("set"), "door"), TGameXML::ObjectAnimations);
  TKesObjRef text = world.Value("stands in for a text", 0);  // the interpreter only hands the link on
  TKesObjRef side = world.Action("Side", {P(30, 10, 1), P(C)});
  world.Game().SetBool(TGameXML::GameExecuteCalledActionImmediately, true, TWriteMode::kSilent);
  TKesObjRef action = world.Action("Cut", {P(144, 0), P(19, 0, 0, animation), P(23, 1, 0, text), P(24), P(24),
                                           P(148, 0, 0, side), P(30, 5, 1), P(A), P(30, 9, 1), P(144, 1), P(B)});
  THAction* run = TGAction::AddRunningAction(action);
  TKesObjRef(run->GetParts()[3]).SetPath(TGameXML::ActionPartPath, "sounds/door.ogg", TWriteMode::kSilent);
  TKesObjRef(run->GetParts()[4]).SetPath(TGameXML::ActionPartPath, "sounds/wind.ogg", TWriteMode::kSilent);
  world.sound.playing = {L"sounds/door.ogg"};
  world.Frame();
  EXPECT_TRUE(world.Game().GetBool(TGameXML::GameHideCursor));
  EXPECT_EQ(world.actionParts.commands, (std::vector<int>{19, 23, 24, 24}));
  EXPECT_EQ(TGAction::GetRunningActionList().size(), 2u);  // the side action waits on its pause
  world.actionParts.commands.clear();
  world.actionParts.skipModes.clear();

  TGAction::SkipCutscene();
  // The started side action runs its rest in skip mode, then the cut-scene's rest up to its end.
  EXPECT_EQ(world.actionParts.commands, (std::vector<int>{C, A}));
  EXPECT_EQ(world.actionParts.skipModes, (std::vector<bool>{true, true}));
  // Only the sound that still plays is stopped.
  std::vector<std::pair<int, std::wstring>> requests;
  for (const TSignal& r : world.sound.requests) requests.emplace_back(r.code, r.fileName);
  EXPECT_EQ(requests, (std::vector<std::pair<int, std::wstring>>{{kSoundSignalIsPlaying, L"sounds/door.ogg"},
                                                                 {kSoundSignalStop, L"sounds/door.ogg"},
                                                                 {kSoundSignalIsPlaying, L"sounds/wind.ogg"}}));
  ASSERT_EQ(world.actionParts.hiddenAnimations.size(), 1u);
  EXPECT_TRUE(world.actionParts.hiddenAnimations[0] == animation);
  ASSERT_EQ(world.control.stoppedTexts.size(), 1u);
  EXPECT_TRUE(world.control.stoppedTexts[0] == text);
  EXPECT_EQ(world.control.calls, (std::vector<std::string>{"RestartStandingAnimations", "ApplyScrollToPoint",
                                                           "ResetInteractionState", "SetCurrentCharacter",
                                                           "ClearStoredPoint"}));
  EXPECT_FALSE(world.Game().GetBool(TGameXML::GameHideCursor));
  EXPECT_TRUE(world.Game().GetLink(TGameXML::GameCutsceneAction).IsInvalid());
  EXPECT_FALSE(run->IsFinished());
  // The rest of the action runs normally from the next frame on.
  world.actionParts.commands.clear();
  world.Frame();
  EXPECT_EQ(world.actionParts.commands, std::vector<int>{B});
  EXPECT_TRUE(TGAction::GetRunningActionList().empty());

  // Without a cut-scene the skip only clears the link.
  world.control.calls.clear();
  TGAction::SkipCutscene();
  EXPECT_TRUE(world.control.calls.empty());
}

}  // namespace
