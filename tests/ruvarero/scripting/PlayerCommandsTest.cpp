// The player's script commands driven from Lua: registration as predefined globals, the entry
// path with its three failure kinds, the sound and volume commands against the recording sound
// system, actions on the world's running-action list, animations and tweens through a fake game
// control, and the object method `to`.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "kscommon/scripting/LuaConstants.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/ActionCommands.h"
#include "kstables/GameIds.h"
#include "mmedialib/SoundInterface.h"
#include "ruvarero/actions/Action.h"
#include "ruvarero/actions/ActionParts.h"
#include "ruvarero/scripting/PlayerCommandHost.h"
#include "ruvarero/scripting/ScriptTweens.h"
#include "ruvarero/scripting/playercommands.h"
#include "tests/support/LuaEval.h"
#include "tests/support/WorldHarness.h"

// Volumes in failure messages.
void PrintTo(const TVolumes& v, std::ostream* os) {
  *os << "music " << v.music << ", sound " << v.sound << ", speech " << v.speech << ", movie " << v.movie << ", global "
      << v.global;
}

namespace {

// The game control as the commands see it: the harness's recording sound system, tweens kept and
// stepped by the test, animation requests recorded.
class TFakeCommandHost : public TPlayerCommandHost {
 public:
  // Returns whatever the test stores in sound, so a test can set it to null and run the commands
  // with no sound system.
  TSoundInterface* GetSoundInterface() override { return sound; }
  // Records each request in two parallel vectors, index for index, and answers with startResult;
  // while that is default-constructed the script gets an empty object back.
  TKesObjRef StartAnimationByUser(const TKesObjRef& animation, bool reverse) override {
    started.push_back(animation);
    startedReverse.push_back(reverse);
    return startResult;
  }
  void StopAnimationByUser(const TKesObjRef& animation) override { stopped.push_back(animation); }
  // Both tween kinds go into the test's own TScriptTweens, which advances only when a test calls
  // Update, so the test decides every frame's length.
  void AddVariableTween(const Tween& tween, const std::string& name) override { tweens.AddVariableTween(tween, name); }
  void AddObjectTween(const ObjectTween& tween) override { tweens.AddObjectTween(tween); }

  TSoundInterface* sound = nullptr;
  TScriptTweens tweens;
  TKesObjRef startResult;
  std::vector<TKesObjRef> started;
  std::vector<bool> startedReverse;
  std::vector<TKesObjRef> stopped;
};

// Every name the player registers as a command; the first test checks that each one is a global
// function, a predefined global and has a syntax entry.
const char* const kCommandNames[] = {"startAction",  "stopAction",       "startAnimation",   "stopAnimation",
                                     "getVolume",    "setVolume",        "startSound",       "stopSound",
                                     "getSoundId",   "getSoundProperty", "setSoundProperty", "toggleSoundPause",
                                     "startObjectTween", "startTween"};

class PlayerCommandsTest : public ::testing::Test {
 protected:
  // Order matters: the host must hold the harness's sound system and be installed before
  // PlayerScriptingInit builds the Lua state, and every later Eval needs that state.
  void SetUp() override {
    SetLogLevel(kLogInfo);
    host.sound = &world.sound;
    SetPlayerCommandHost(&host);
    PlayerScriptingInit(&world.database, L"", L"", L"");
    L = LuaGetState();
    // An ASSERT in SetUp ends the test at once, so no test body runs against a null state.
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    // Each helper pops what it pushes, so a value left on the stack here came from the commands
    // themselves.
    EXPECT_EQ(lua_gettop(L), 0) << "the engine's stack must stay balanced";
    // Variable tweens write into the Lua state, so they are dropped before scripting closes, and
    // the next test starts with none.
    host.tweens.Clear();
    PlayerScriptingClose();
    // Reset so the global host does not keep pointing at this fixture's host once the fixture is
    // destroyed.
    SetPlayerCommandHost(nullptr);
    SetLogLevel(kLogWarning);
  }

  // The chunk's first result through tostring, or "error: <message>".
  std::string Eval(const std::string& chunk) { return LuaEval(L, chunk); }
  // Reads a global as a number; lua_tonumber gives 0 for nil or a non-number, and the pop keeps
  // the stack balanced for TearDown's check.
  double Global(const char* name) {
    lua_getglobal(L, name);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  }
  // lua_setglobal pops the pushed object, so the stack ends as it began.
  void SetGlobalObject(const char* name, const TKesObjRef& object) {
    LuaPushObject(object);
    lua_setglobal(L, name);
  }

  // Declared before host, so it is built first and destroyed last; host.sound points into it.
  TWorldHarness world;
  TFakeCommandHost host;
  // Captures from info level on, the same level SetUp sets, so the warnings and errors the tests
  // look for are kept.
  TLogCapture log{kLogInfo};
  lua_State* L = nullptr;
};

// ---- registration and the entry path ----

TEST_F(PlayerCommandsTest, CommandsAreGlobalFunctionsThatSavegamesSkip) {
  for (const char* name : kCommandNames) {
    EXPECT_EQ(Eval(std::string("return type(") + name + ")"), "function") << name;
    // A script's own global, such as scriptVariable below, must not count as predefined.
    EXPECT_TRUE(LuaIsPredefinedGlobal(FromUtf8(name))) << name;
    EXPECT_NE(FindCommandSyntax(FromUtf8(name)), nullptr) << name;
  }
  // The lfs and rex_pcre libraries are loaded as tables and also count as predefined.
  for (const char* module : {"lfs", "rex_pcre"}) {
    EXPECT_EQ(Eval(std::string("return type(") + module + ")"), "table") << module;
    EXPECT_TRUE(LuaIsPredefinedGlobal(FromUtf8(module))) << module;
  }
  Eval("scriptVariable = 5");
  EXPECT_FALSE(LuaIsPredefinedGlobal(L"scriptVariable"));
}

// Each case pairs the raised Lua error with the logged reason: a failed execution logs a warning
// and raises "Failed to execute", while wrong arguments log an error and raise "Invalid syntax".
TEST_F(PlayerCommandsTest, MisuseRaisesTheCommandErrorsAfterTheReasonIsLogged) {
  struct Case {
    const char* chunk;
    const char* error;
    int level;
    const char* logged;
  } cases[] = {
      {"return getVolume(7)", "Failed to execute command getVolume", kLogWarning, "Invalid sound type 7."},
      {"return getVolume(-1)", "Failed to execute command getVolume", kLogWarning, "Invalid sound type -1."},
      {"return getVolume('abc')", "Invalid syntax for command getVolume", kLogError,
       "Wrong argument type for Argument #1 (expected"},
      {"return getVolume(1, 2)", "Invalid syntax for command getVolume", kLogError,
       "Command has more arguments than defined in command syntax."},
      {"return getVolume()", "Invalid syntax for command getVolume", kLogError, "Command has too few arguments."},
      {"return setVolume(eSoundVolume, 101)", "Failed to execute command setVolume", kLogWarning,
       "Invalid volume 101. Volume must be between 0 and 100."},
      {"return setVolume(5, 50)", "Failed to execute command setVolume", kLogWarning, "Invalid sound type 5."},
      {"return getSoundProperty(3, 'Volume')", "Failed to execute command getSoundProperty", kLogWarning,
       "Unsupported property 'Volume'."},
      {"return startTween('q', 0, 10, 1000, 33)", "Failed to execute command startTween", kLogWarning,
       "Unsupported property '33'."},
      {"return startTween('q', 0, 10, 1000, -1)", "Failed to execute command startTween", kLogWarning,
       "Unsupported property '-1'."},
      {"return startObjectTween(game, VGameScrollPosition, 0, 1, 100, 40)",
       "Failed to execute command startObjectTween", kLogWarning, "Unsupported property '40'."},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a reason logged by an earlier case cannot satisfy this one.
    log.Clear();
    const std::string result = Eval(c.chunk);
    EXPECT_NE(result.find(c.error), std::string::npos) << c.chunk << " -> " << result;
    EXPECT_TRUE(log.Contains(c.level, c.logged)) << c.chunk << "\n" << log.Dump();
    // A failed command leaves no result behind for the next call to read.
    EXPECT_EQ(CommandResult.GetType(), eArgNone) << c.chunk;
  }
  // None of the rejected tween commands added a tween.
  EXPECT_EQ(host.tweens.GetVariableTweenCount(), 0u);
  EXPECT_EQ(host.tweens.GetObjectTweenCount(), 0u);
}

TEST_F(PlayerCommandsTest, VolumesRoundTripAndACommandWithoutResultReturnsNothing) {
  EXPECT_EQ(Eval("setVolume(eMovieVolume, 80) return getVolume(eMovieVolume)"), "80");
  EXPECT_EQ(world.sound.GetMovieVolume(), 80);
  EXPECT_EQ(world.sound.GetMusicVolume(), 100);  // only the movie volume changed
  EXPECT_EQ(Eval("setVolume(eMusicVolume, 0) return getVolume(eMusicVolume)"), "0");
  EXPECT_EQ(Eval("setVolume(eGlobalVolume, 100) return getVolume(eGlobalVolume)"), "100");
  // Both volumes come back in one number: 35 * 1000 + 45 = 35045.
  EXPECT_EQ(Eval("setVolume(eSpeechVolume, 35) setVolume(eSoundVolume, 45) "
                 "return getVolume(eSpeechVolume) * 1000 + getVolume(eSoundVolume)"),
            "35045");
  // Right after a call with a result, a call without one still returns no value at all.
  EXPECT_EQ(Eval("local v = getVolume(eMovieVolume) return select('#', setVolume(eMovieVolume, v))"), "0");
  // Assigning the result of a call that returns nothing gives nil.
  EXPECT_EQ(Eval("local v = getVolume(eMovieVolume) local x = setVolume(eMovieVolume, v) return x"), "nil");
  // A command with a result returns exactly one value.
  EXPECT_EQ(Eval("return select('#', getVolume(eMovieVolume))"), "1");
}

// A script's volume type and a volume part's kind name the five volumes in different orders;
// each pair below must change the same volume, and that one alone.
TEST_F(PlayerCommandsTest, AVolumeSetByScriptAndByActionPartReachesTheSameVolume) {
  struct Case {
    const char* scriptType;
    int partKind;
    int TVolumes::*volume;
  };
  const Case cases[] = {
      {"eMusicVolume", 1, &TVolumes::music},   {"eSoundVolume", 0, &TVolumes::sound},
      {"eSpeechVolume", 2, &TVolumes::speech}, {"eMovieVolume", 3, &TVolumes::movie},
      {"eGlobalVolume", 4, &TVolumes::global},
  };
  // The world's services are copied, pointed at a local TActionParts so that volume parts run, and
  // put back at the end.
  TActionParts parts;
  TWorldServices services = GetWorldServices();
  const TWorldServices saved = services;
  services.actionParts = &parts;
  SetWorldServices(services);
  const TVolumes start{.music = 50, .sound = 50, .speech = 50, .movie = 50, .global = 50};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scriptType);
    TVolumes expected = start;
    // Through the member pointer only the chosen field of the expected volumes drops to 20; every
    // other field stays at 50.
    expected.*c.volume = 20;

    // Reset before each path, so the script and the action part are both checked from the same
    // start.
    world.sound.SetVolumes(start);
    // setVolume returns nothing, which Eval reports as "nil".
    EXPECT_EQ(Eval(std::string("setVolume(") + c.scriptType + ", 20)"), "nil");
    EXPECT_EQ(world.sound.GetVolumes(), expected) << "by script";

    world.sound.SetVolumes(start);
    // Int: the kind, AltInt 0: set, AltInt2: the value.
    TKesObjRef action = world.Action("volume", {TPartSpec{TActionCommand::Volume, c.partKind, 0, {}, {}, 20, {}, {}}});
    // The running action list takes the action, and the next frame runs its volume part.
    ASSERT_NE(TGAction::AddRunningAction(action), nullptr);
    world.Frame();
    EXPECT_EQ(world.sound.GetVolumes(), expected) << "by action part";
  }
  SetWorldServices(saved);
}

TEST_F(PlayerCommandsTest, SoundCommandsReachTheSoundSystem) {
  // The property of sound id -1 is the number -1, whatever the property.
  EXPECT_EQ(Eval("local p = getSoundProperty(-1, 'playing') return type(p) .. p"), "number-1");
  EXPECT_EQ(Eval("return getSoundProperty(-1, 'volume')"), "-1");
  EXPECT_EQ(Eval("return getSoundProperty(4, 'volume')"), "-1");  // no such sound: the system's answer
  EXPECT_EQ(Eval("return getSoundProperty(4, 'playing')"), "false");
  EXPECT_EQ(Eval("return stopSound(-1)"), "false");
  EXPECT_EQ(Eval("return stopSound(12)"), "false");
  EXPECT_EQ(Eval("return toggleSoundPause(12)"), "false");
  EXPECT_EQ(Eval("return setSoundProperty(-1, {flags=1, balance=40})"), "false");
  EXPECT_EQ(Eval("return getSoundId('kespath:sounds/example.ogg')"), "-1");

  // The recording system answers -1 even for a sound it records as played, so the test checks the
  // played list rather than the id.
  EXPECT_EQ(Eval("return startSound('kespath:sounds/example.ogg', {flags=1, volume=70, balance=-10})"), "-1");
  ASSERT_EQ(world.sound.played.size(), 1u);
  EXPECT_NE(world.sound.played[0].find(L"example.ogg"), std::wstring::npos);
  // The balance and flags from the options table reach the recorded call: its entry contains " -10
  // 1".
  EXPECT_NE(world.sound.played[0].find(L" -10 1"), std::wstring::npos) << world.sound.played[0];
  world.sound.SetDisabled(true);
  // While the system is disabled, startSound still returns -1 but records nothing more.
  EXPECT_EQ(Eval("return startSound('kespath:sounds/example.ogg')"), "-1");
  EXPECT_EQ(world.sound.played.size(), 1u);

  // Calling with no arguments at all is a syntax error, not a failed execution.
  EXPECT_NE(Eval("return startSound()").find("Invalid syntax for command startSound"), std::string::npos);
}

TEST_F(PlayerCommandsTest, WithoutSoundSystemTheSoundCommandsFail) {
  // GetSoundInterface now returns null, so getVolume fails and logs the reason.
  host.sound = nullptr;
  EXPECT_NE(Eval("return getVolume(0)").find("Failed to execute command getVolume"), std::string::npos);
  EXPECT_TRUE(log.Contains(kLogWarning, "No sound system is running."));
}

// ---- actions and animations ----

TEST_F(PlayerCommandsTest, StartActionTwiceGivesTheSameActiveActionAndOnlyThatStopsIt) {
  // The same definition is started twice below.
  const TKesObjRef action = world.Action("Walk", {TPartSpec{30, 100, 0, {}, {}, 0, {}}});
  SetGlobalObject("walk", action);
  // Both calls must give one active action, compared by id, and that action must not be empty.
  EXPECT_EQ(Eval("first = startAction(walk) second = startAction(walk) "
                 "return first:getId().id == second:getId().id and not first:isEmpty()"),
            "true");
  // The second start did not add a second running action.
  ASSERT_EQ(TGAction::GetRunningActionList().size(), 1u);
  THAction* running = TGAction::GetRunningActionList().front();
  // Passing the definition raises no error either, so the chunk still reaches return 1.
  EXPECT_EQ(Eval("stopAction(walk) return 1"), "1");  // the definition matches no active action
  EXPECT_FALSE(running->IsStopped());
  // The active action that startAction returned does stop the action.
  EXPECT_EQ(Eval("stopAction(first) return 1"), "1");
  EXPECT_TRUE(running->IsStopped());
  // An empty object starts nothing and comes back empty.
  EXPECT_EQ(Eval("return startAction(emptyObject):isEmpty()"), "true");
}

// The help's two examples give the action as startAction's do, by its path and as an object, and
// each stops the action it started.
TEST_F(PlayerCommandsTest, TheStopActionExamplesStopTheActionTheyStart) {
  // The examples refer to an action named open_door, so it is defined first.
  world.Action("open_door", {TPartSpec{30, 100, 0, {}, {}, 0, {}}});
  const TArgSyntax* syntax = FindCommandSyntax(L"stopAction");
  ASSERT_NE(syntax, nullptr);
  ASSERT_EQ(syntax->GetExamples().size(), 2u);
  for (const auto& [description, code] : syntax->GetExamples()) {
    // Cleared for each example, so the single running action checked below is the one this example
    // started.
    TGAction::ClearRunningActions();
    // Appending return 1 makes Eval give "1" only if the example ran without an error.
    EXPECT_EQ(Eval(ToUtf8(code) + "\nreturn 1"), "1") << ToUtf8(description);
    ASSERT_EQ(TGAction::GetRunningActionList().size(), 1u) << ToUtf8(description);
    EXPECT_EQ(std::string(TGAction::GetRunningActionList().front()->GetActionDefinition().GetName().View()),
              "open_door")
        << ToUtf8(description);
    EXPECT_TRUE(TGAction::GetRunningActionList().front()->IsStopped()) << ToUtf8(description);
  }
  TGAction::ClearRunningActions();
}

TEST_F(PlayerCommandsTest, AnimationsGoToTheGameControl) {
  const TKesObjRef scene = world.Scene("harbour");
  const TKesObjRef lamp = world.Object(scene, "lamp");
  const TKesObjRef glow = world.Animation(lamp, TGameXML::ObjectAnimations, "glow", 2);
  SetGlobalObject("glow", glow);
  EXPECT_EQ(Eval("return startAnimation(glow):isEmpty()"), "true");  // none started
  host.startResult = lamp;
  // The script gets back whatever the game control returns, here the lamp.
  EXPECT_EQ(Eval("return startAnimation(glow, true):getName()"), "lamp");
  ASSERT_EQ(host.started.size(), 2u);
  // The second request carried the animation object itself, and the reverse flags follow the two
  // calls: false by default, then true.
  EXPECT_TRUE(host.started[1] == glow);
  EXPECT_FALSE(host.startedReverse[0]);
  EXPECT_TRUE(host.startedReverse[1]);
  // stopAnimation returns no value.
  EXPECT_EQ(Eval("return select('#', stopAnimation(glow))"), "0");
  ASSERT_EQ(host.stopped.size(), 1u);
  EXPECT_TRUE(host.stopped[0] == glow);
}

// ---- tweens ----

TEST_F(PlayerCommandsTest, VariableTweenStepsPerFrameAndEnds) {
  // startTween returns no value.
  EXPECT_EQ(Eval("return select('#', startTween('q', 0, 10, 1000, easeLinearInOut))"), "0");
  EXPECT_EQ(Eval("return q"), "nil");  // the first value comes with the first frame
  double expected = 0.0;
  // Linear from 0 to 10 over 1000 ms at 16 ms per frame: after frame n the value is 10 * 16n /
  // 1000 = 0.16n, so frame 62, at 992 ms, gives 9.92 and the tween is still kept.
  for (int frame = 1; frame <= 62; ++frame) {
    host.tweens.Update(16.0f);
    expected = frame * 0.16;
    ASSERT_NEAR(Global("q"), expected, 1e-9) << "frame " << frame;
  }
  EXPECT_EQ(host.tweens.GetVariableTweenCount(), 1u);
  host.tweens.Update(16.0f);  // 1008 ms: clamped to the end
  EXPECT_DOUBLE_EQ(Global("q"), 10.0);
  // Once the end is reached, the tween is removed.
  EXPECT_EQ(host.tweens.GetVariableTweenCount(), 0u);

  // A duration of 0 sets the end value in the first frame; a second tween of q replaces the first.
  Eval("startTween('q', 0, 10, 1000, 17) startTween('q', 5, 7, 0, 17)");
  // Two tweens of q make only one entry.
  EXPECT_EQ(host.tweens.GetVariableTweenCount(), 1u);
  host.tweens.Update(16.0f);
  // The value is the second tween's end, 7, not a step of the replaced run from 0 to 10.
  EXPECT_DOUBLE_EQ(Global("q"), 7.0);

  // Loop with ping-pong runs back and never ends.
  Eval("startTween('p', 0, 10, 100, 17, true, true)");
  // Ten 10 ms frames make 100 ms, the full duration, so the value stands at its end, 10.
  for (int i = 0; i < 10; ++i) host.tweens.Update(10.0f);
  EXPECT_DOUBLE_EQ(Global("p"), 10.0);
  // Another 50 ms is halfway back on the ping-pong run: 10 - 10 * 50 / 100 = 5.
  host.tweens.Update(50.0f);
  EXPECT_DOUBLE_EQ(Global("p"), 5.0);
  // A looping tween stays in the list.
  EXPECT_EQ(host.tweens.GetVariableTweenCount(), 1u);
}

TEST_F(PlayerCommandsTest, ObjectTweenCommandMovesNumbersAndPoints) {
  const TKesObjRef value = world.Value("coins", 0);
  SetGlobalObject("coins", value);
  // Linear from 0 to -2.9 over 100 ms, so one 100 ms frame reaches the end.
  Eval("startObjectTween(coins, VValueInt, 0, -2.9, 100, easeLinearInOut)");
  host.tweens.Update(100.0f);
  EXPECT_EQ(value.GetInt(TGameXML::ValueInt), -2);  // truncated toward zero
  // A finished object tween is removed.
  EXPECT_EQ(host.tweens.GetObjectTweenCount(), 0u);

  TKesObjRef character = world.Character("Ann");
  // The character stands at (50, 60), but the tween starts from the point it is given, as the
  // halfway value shows.
  character.SetPoint(TGameXML::CharacterPosition, TPoint{50, 60}, TWriteMode::kSilent);
  SetGlobalObject("ann", character);
  // A point start and a number end: the point moves towards (0, 0).
  Eval("startObjectTween(ann, VCharacterPosition, {x=40, y=80}, 3, 100, easeLinearInOut)");
  // Halfway from (40, 80) to (0, 0) is (20, 40).
  host.tweens.Update(50.0f);
  EXPECT_EQ(character.GetPoint(TGameXML::CharacterPosition).x, 20);
  EXPECT_EQ(character.GetPoint(TGameXML::CharacterPosition).y, 40);
  host.tweens.Update(50.0f);
  EXPECT_EQ(character.GetPoint(TGameXML::CharacterPosition).x, 0);
  EXPECT_EQ(character.GetPoint(TGameXML::CharacterPosition).y, 0);
}

// ---- the object method `to` ----

TEST_F(PlayerCommandsTest, ToMovesAPointFieldLinearly) {
  const TKesObjRef character = world.Character("Ann");
  SetGlobalObject("character", character);
  // to returns no value and adds one object tween.
  EXPECT_EQ(Eval("return select('#', character:to(1000, {Position={x=10, y=20}}))"), "0");
  ASSERT_EQ(host.tweens.GetObjectTweenCount(), 1u);
  // Each 100 ms step is a tenth of the 1000 ms, so after step n the point has gone n tenths of the
  // way to (10, 20), that is (n, 2n).
  for (int step = 1; step <= 10; ++step) {
    host.tweens.Update(100.0f);
    const TPoint p = character.GetPoint(TGameXML::CharacterPosition);
    EXPECT_EQ(p.x, step) << step;
    EXPECT_EQ(p.y, 2 * step) << step;
  }
  // The tween is removed after the tenth step.
  EXPECT_EQ(host.tweens.GetObjectTweenCount(), 0u);
}

TEST_F(PlayerCommandsTest, ToOnAnIntFieldPassesEveryWholeValue) {
  const TKesObjRef value = world.Value("coins", 0);
  SetGlobalObject("coins", value);
  Eval("coins:to(300, {Int=3}, 40)");  // easing 40 is ignored: linear
  std::vector<int> seen;
  // Thirty 10 ms frames cover the 300 ms; only changes are recorded, so a linear run from 0 to 3
  // must show each whole value once, in order.
  for (int i = 0; i < 30; ++i) {
    host.tweens.Update(10.0f);
    const int v = value.GetInt(TGameXML::ValueInt);
    if (seen.empty() || seen.back() != v) seen.push_back(v);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));

  // Duration 0: the target in the first frame; a second `to` replaces the first tween.
  Eval("coins:to(1000, {Int=50}) coins:to(0, {ValueInt=9})");
  // "Int" and "ValueInt" both reach the value's integer field, since the second target, 9, lands
  // there.
  EXPECT_EQ(host.tweens.GetObjectTweenCount(), 1u);
  host.tweens.Update(16.0f);
  EXPECT_EQ(value.GetInt(TGameXML::ValueInt), 9);
}

TEST_F(PlayerCommandsTest, ToSkipsMalformedEntriesAndKeepsTheOthers) {
  const TKesObjRef character = world.Character("Ann");
  SetGlobalObject("character", character);
  // Logged for an entry whose key is not a string, or whose value is neither a number nor a point
  // with both x and y.
  const char* kFormat = "KesObjTo: An option has not the format string=integer/string=point";
  struct Case {
    const char* chunk;
    const char* logged;
  } cases[] = {
      {"character:to(1000, {Position={x=10}})", kFormat},
      {"character:to(1000, {Position='far'})", kFormat},
      {"character:to(1000, {[1]=5, [2]={x=1,y=2}})", kFormat},
      {"character:to(1000, {Nonsense=5})", "KesObjTo: field Nonsense not found"},
  };
  for (const Case& c : cases) {
    log.Clear();
    // Bad entries do not raise an error, so the chunk still reaches return 1.
    EXPECT_EQ(Eval(std::string(c.chunk) + " return 1"), "1") << c.chunk;
    EXPECT_TRUE(log.Contains(kLogError, c.logged)) << c.chunk << "\n" << log.Dump();
    // Each bad entry is only skipped, and here it was the only entry.
    EXPECT_EQ(host.tweens.GetObjectTweenCount(), 0u) << c.chunk;
  }
  // Mismatched kinds make no tween and log nothing.
  log.Clear();
  // A point field given a number.
  Eval("character:to(1000, {Position=5})");
  EXPECT_EQ(host.tweens.GetObjectTweenCount(), 0u);
  EXPECT_EQ(log.Count(kLogError), 0u) << log.Dump();

  // Number keys among good entries: each bad entry is skipped, the iteration goes on.
  const TKesObjRef value = world.Value("coins", 0);
  SetGlobalObject("coins", value);
  // The five number-keyed entries log one error each; Int=4 among them still makes the one tween,
  // and [4] and [5] after it show that the loop goes on.
  Eval("coins:to(100, {[1]=1, [2]=2, [3]=3, Int=4, [4]=4, [5]=5})");
  EXPECT_EQ(host.tweens.GetObjectTweenCount(), 1u);
  EXPECT_EQ(log.Count(kLogError), 5u) << log.Dump();
}

// Unlike malformed entries, these misuses raise Lua errors.
TEST_F(PlayerCommandsTest, ToRaisesForAnEmptyObjectAndBadArguments) {
  const TKesObjRef character = world.Character("Ann");
  SetGlobalObject("character", character);
  EXPECT_NE(Eval("emptyObject:to(1000, {Position={x=1, y=2}})").find("error:"), std::string::npos);
  // A number where the options table belongs gives Lua's "table expected" error.
  EXPECT_NE(Eval("character:to(1000, 5)").find("table expected"), std::string::npos);
  EXPECT_NE(Eval("character:to('soon', {Position={x=1, y=2}})").find("error:"), std::string::npos);
  EXPECT_NE(Eval("character:to(1000, {Position={x=1, y=2}}, 'fast')").find("error:"), std::string::npos);
  // Calling to with a number as self gives an error that names the expected type.
  EXPECT_NE(Eval("local t = character.to t(5, 1000, {})").find("KestruneObject"), std::string::npos);
  // None of the failed calls left a tween.
  EXPECT_EQ(host.tweens.GetObjectTweenCount(), 0u);
}

}  // namespace
