// The scripted-run hooks: the script's lines (good and bad), the order of its steps, the inputs
// that each pass puts into SDL's queue (window events marked as the script's own), the frame clock
// and the seed, the test controller that controller steps put in place of the machine's, the
// game's own mouse events that pass while the display's pointer is kept out, the log of the main
// loop's pacing, and that the hooks stay inert without their variables.
#include "ruvarero/main/TestScript.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "baselib/Random.h"
#include "baselib/Timer.h"
#include "datastruct/Kestrune.h"
#include "kscommon/scripting/command.h"
#include "kscommon/scripting/kesLua.h"
#include "platform/Clock.h"
#include "ruvarero/control/HGameControl.h"
#include "ruvarero/control/MasterControl.h"
#include "ruvarero/control/commands/ControlCommands.h"
#include "ruvarero/control/devices/GameController.h"
#include "ruvarero/main/MainSDL.h"
#include "tests/support/LuaEval.h"
#include "tests/support/TestUtil.h"

namespace {

// One step as a line of text, to compare whole steps at once.
std::string Describe(const TTestScriptStep& s) {
  // Each table is read by the integer value of its enum (verb, controller input, click button, key
  // motion), so its order must follow the order in which that enum declares its values; a new enum
  // value needs its word added at the same place.
  static const char* kVerbs[] = {"move", "click", "key",        "text",   "dump", "save",
                                 "load", "quit",  "controller", "window", "tap",  "stop"};
  static const char* kInputs[] = {"button", "axis", "plug", "unplug"};
  static const char* kButtons[] = {"left", "right", "double", "hold"};
  static const char* kMotions[] = {"downup", "down", "up"};
  // Every description starts with the frame and the verb's word; the switch then appends only the
  // fields that verb fills, so fields a step leaves at their defaults never make two descriptions
  // differ.
  std::string out = std::to_string(s.frame) + " " + kVerbs[static_cast<int>(s.verb)];
  switch (s.verb) {
    case TTestVerb::kMove:
    case TTestVerb::kTap:
      return out + " " + std::to_string(s.x) + "," + std::to_string(s.y);
    case TTestVerb::kClick:
      return out + " " + std::to_string(s.x) + "," + std::to_string(s.y) + " " + kButtons[static_cast<int>(s.button)];
    case TTestVerb::kKey:
      return out + " " + std::to_string(s.keyCode) + " " + kMotions[static_cast<int>(s.keyMotion)];
    case TTestVerb::kText:
    case TTestVerb::kDump:
      return out + " [" + s.text + "]";
    case TTestVerb::kWindow:
      return out + " " + std::to_string(s.windowEvent);
    case TTestVerb::kSave:
    case TTestVerb::kLoad:
      return out + " " + std::to_string(s.slot);
    case TTestVerb::kQuit:
    case TTestVerb::kStop:
      return out;
    // Controller button steps reuse keyMotion for down, up or both; axis steps carry the raw
    // value; plug and unplug carry nothing beyond the input's word.
    case TTestVerb::kController:
      out += std::string(" ") + kInputs[static_cast<int>(s.controllerInput)];
      if (s.controllerInput == TTestControllerInput::kButton)
        return out + " " + std::to_string(s.controllerIndex) + " " + kMotions[static_cast<int>(s.keyMotion)];
      if (s.controllerInput == TTestControllerInput::kAxis)
        return out + " " + std::to_string(s.controllerIndex) + " " + std::to_string(s.axisValue);
      return out;
  }
  return out;
}

// The cases show the defaults the parser fills in: a click without a button is left, and a key or
// controller button without a motion is downup. Key codes are SDL's keycodes (Return 13, 'a' 97,
// F5 1073741886). Controller buttons and axes are SDL's game-controller numbers (a 0, start 6,
// dpright 14; leftx 0, righttrigger 5). Window events are SDL's window event ids (shown 1, hidden
// 2, focus-gained 12, focus-lost 13).
TEST(TestScriptTest, GoodLines) {
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"0 move 10 20", "0 move 10,20"},
      {"  12\tmove   -5 720  ", "12 move -5,720"},
      {"3 click 640 360", "3 click 640,360 left"},
      {"3 click 640 360 left", "3 click 640,360 left"},
      {"4 click 1 2 right", "4 click 1,2 right"},
      {"5 click 1 2 double", "5 click 1,2 double"},
      {"6 click 1 2 hold", "6 click 1,2 hold"},
      {"6 tap 30 40", "6 tap 30,40"},
      {"7 key Return", "7 key 13 downup"},
      {"7 key Escape down", "7 key 27 down"},
      {"7 key a up", "7 key 97 up"},
      {"7 key F5", "7 key 1073741886 downup"},
      {"8 text Hello world", "8 text [Hello world]"},
      {"8 text  two  blanks ", "8 text [ two  blanks ]"},
      {"8 text Grüße\r", "8 text [Grüße]"},
      {"9 dump frame.ppm", "9 dump [frame.ppm]"},
      {"10 save 3", "10 save 3"},
      {"10 load -1", "10 load -1"},
      {"11 quit", "11 quit"},
      {"11 stop", "11 stop"},
      {"12 controller button a", "12 controller button 0 downup"},
      {"12 controller button start down", "12 controller button 6 down"},
      {"12 controller button dpright up", "12 controller button 14 up"},
      {"13 controller axis leftx -32768", "13 controller axis 0 -32768"},
      {"13 controller axis righttrigger 32767", "13 controller axis 5 32767"},
      {"14 controller plug", "14 controller plug"},
      {"14 controller unplug", "14 controller unplug"},
      {"15 window focus-gained", "15 window 12"},
      {"15 window focus-lost", "15 window 13"},
      {"16 window shown", "16 window 1"},
      {"16 window hidden", "16 window 2"},
  };
  // Tabs and runs of blanks separate the words, and a negative coordinate is accepted. Text keeps
  // everything after the single blank that follows its verb, so " two  blanks " keeps its inner
  // and outer blanks, while a trailing carriage return is dropped.
  for (const Case& c : cases) {
    // A case with an empty expected text is passed over without parsing.
    if (!*c.expected) continue;
    TTestScriptStep step;
    // Starting at true proves the parser clears the flag for a real step; the blank-line loop
    // below starts at false to prove the parser sets it.
    bool skipped = true;
    std::string error;
    ASSERT_TRUE(ParseTestScriptLine(c.line, step, skipped, error)) << c.line << ": " << error;
    EXPECT_FALSE(skipped) << c.line;
    EXPECT_EQ(Describe(step), c.expected) << c.line;
  }
  // An empty line, a line of blanks, or a line whose first non-blank character is '#' parses as a
  // success with skipped set, even when a step follows the '#'.
  for (const char* blank : {"", "   ", "# a comment", "  #5 quit"}) {
    TTestScriptStep step;
    bool skipped = false;
    std::string error;
    EXPECT_TRUE(ParseTestScriptLine(blank, step, skipped, error)) << blank;
    EXPECT_TRUE(skipped) << "[" << blank << "]";
  }
}

// Each bad line must fail with exactly the given message. The cases show the order of the checks:
// the frame first, then the verb (case-sensitive, so Move is unknown), then the argument count,
// then each argument's value. That is why "5 move 1" reports the count and not a missing number. A
// number too large for its field, such as 99999999999, fails as not a number, and axis values
// outside -32768..32767 are rejected with the value quoted.
TEST(TestScriptTest, BadLinesSayWhy) {
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"move 1 2", "the frame is not a number of 0 or more: move"},
      {"-1 quit", "the frame is not a number of 0 or more: -1"},
      {"1x quit", "the frame is not a number of 0 or more: 1x"},
      {"5", "a verb must follow the frame"},
      {"5 jump 1 2", "unknown verb: jump"},
      {"5 Move 1 2", "unknown verb: Move"},
      {"5 move 1", "move takes 2 arguments"},
      {"5 stop now", "stop takes 0 arguments"},
      {"5 move 1 2 3", "move takes 2 arguments"},
      {"5 move a 2", "move needs the numbers X and Y"},
      {"5 move 1 99999999999", "move needs the numbers X and Y"},
      {"5 click 1 2 middle", "click's button is left, right, double or hold, not middle"},
      {"5 click 1 2 left 4", "click takes 2 or 3 arguments"},
      {"5 tap 1 2 left", "tap takes 2 arguments"},
      {"5 key", "key takes 1 or 2 arguments"},
      {"5 key NoSuchKey", "unknown key name: NoSuchKey"},
      {"5 key a sideways", "key's motion is down or up, not sideways"},
      {"5 text", "text needs the text to type"},
      {"5 dump", "dump takes 1 argument"},
      {"5 dump a b", "dump takes 1 argument"},
      {"5 save", "save takes 1 argument"},
      {"5 load x", "load needs a slot number, not x"},
      {"5 quit now", "quit takes 0 arguments"},
      {"5 controller", "controller needs button, axis, plug or unplug"},
      {"5 controller wiggle", "controller takes button, axis, plug or unplug, not wiggle"},
      {"5 controller button", "controller button takes a button name and a motion down or up"},
      {"5 controller button a down now", "controller button takes a button name and a motion down or up"},
      {"5 controller button z", "unknown controller button: z"},
      {"5 controller button a sideways", "controller button's motion is down or up, not sideways"},
      {"5 controller axis leftx", "controller axis takes an axis name and a value"},
      {"5 controller axis sideways 3", "unknown controller axis: sideways"},
      {"5 controller axis lefty 32768", "controller axis value is a number from -32768 to 32767, not 32768"},
      {"5 controller axis lefty -32769", "controller axis value is a number from -32768 to 32767, not -32769"},
      {"5 controller axis lefty half", "controller axis value is a number from -32768 to 32767, not half"},
      {"5 controller plug now", "controller plug takes no argument"},
      {"5 window", "window takes 1 argument"},
      {"5 window shown now", "window takes 1 argument"},
      {"5 window minimized", "window takes focus-gained, focus-lost, shown or hidden, not minimized"},
  };
  for (const Case& c : cases) {
    TTestScriptStep step;
    bool skipped = false;
    std::string error;
    EXPECT_FALSE(ParseTestScriptLine(c.line, step, skipped, error)) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
}

TEST(TestScriptTest, ScriptsOrderByFrameAndNameTheBadLine) {
  std::vector<TTestScriptStep> steps;
  std::string error;
  // Steps come back sorted by frame, and steps of one frame keep the file's order, so the move
  // listed before the dump at frame 2 stays ahead of it; the comment and the blank line add no
  // step.
  ASSERT_TRUE(ParseTestScript("# start\n5 quit\n2 move 1 1\n\n2 dump a.ppm\n0 key Tab\n", steps, error)) << error;
  std::vector<std::string> described;
  for (const auto& s : steps) described.push_back(Describe(s));
  EXPECT_EQ(described, (std::vector<std::string>{"0 key 9 downup", "2 move 1,1", "2 dump [a.ppm]", "5 quit"}));
  EXPECT_FALSE(ParseTestScript("0 move 1 1\n\n3 fly\n", steps, error));
  EXPECT_EQ(error, "line 3: unknown verb: fly");
  EXPECT_TRUE(steps.empty());
}

// Each test starts with SDL's event queue up and none of the hook variables set. The game is 1280
// x 720, shown at (0, 60) in a 1920 x 1080 area, a scale of 1.5 in both directions, and the
// scripts' mouse positions are mapped through it. The hold time of 300 ms is what a hold click
// waits before its release.
class TestHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    for (const char* v :
         {"KES_TEST_FRAME_MS", "KES_TEST_SEED", "KES_TEST_SCRIPT", "KES_TEST_HOLD_AT", "KES_TEST_STOP_AT"})
      unsetenv(v);
    TShellState& s = GetShellState();
    s.gameResolution[0] = 1280;
    s.gameResolution[1] = 720;
    s.gameRect = TRect{0, 60, 1920, 1080};
    // At the hold test's 100 ms per pass, 300 ms is three passes.
    s.holdTime = 300;
  }
  // The variables are cleared again and the hooks reset, so that a script, seed or frame clock
  // from one test never reaches the next; SDL_Quit comes last.
  void TearDown() override {
    for (const char* v :
         {"KES_TEST_FRAME_MS", "KES_TEST_SEED", "KES_TEST_SCRIPT", "KES_TEST_HOLD_AT", "KES_TEST_STOP_AT"})
      unsetenv(v);
    ResetTestHooks();
    PlatformUseFrameClock(0);
    SDL_Quit();
  }
  // The events one pass puts into the queue, as short lines.
  std::vector<std::string> Pass() {
    // BeginTestPass is the only call here that advances the script. Draining the queue right after
    // it gives exactly the events of that one pass, so each Pass() call stands for one main-loop
    // pass.
    BeginTestPass();
    std::vector<std::string> events;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_MOUSEMOTION:
          events.push_back("motion " + std::to_string(e.motion.x) + "," + std::to_string(e.motion.y));
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          events.push_back(std::string(e.type == SDL_MOUSEBUTTONDOWN ? "down " : "up ") +
                           (e.button.button == SDL_BUTTON_LEFT ? "left" : "right"));
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          // SDL_GetKeyName gives the key's readable name, so the expectations read "Return" and
          // "Escape" rather than keycodes.
          events.push_back(std::string(e.type == SDL_KEYDOWN ? "keydown " : "keyup ") + SDL_GetKeyName(e.key.keysym.sym));
          break;
        case SDL_TEXTINPUT:
          events.push_back(std::string("text ") + e.text.text);
          break;
        case SDL_QUIT:
          events.push_back("quit");
          break;
        case SDL_WINDOWEVENT:
          // A window event is tagged foreign when IsUnscriptedTestEvent says the script did not
          // make it; the script's own window steps come back untagged.
          events.push_back("window " + std::to_string(e.window.event) + (IsUnscriptedTestEvent(e) ? " foreign" : ""));
          break;
        default:
          break;
      }
    }
    return events;
  }
  // The script goes into a file in the fixture's temporary folder, and KES_TEST_SCRIPT names that
  // file; SetupTestHooks must run afterwards, since setup is where the script is read and checked.
  void Script(const std::string& text) {
    WriteAllBytes(m_dir.File("script.txt"), std::vector<uint8_t>(text.begin(), text.end()));
    setenv("KES_TEST_SCRIPT", (m_dir.Path() / "script.txt").c_str(), 1);
  }
  TTempDir m_dir;
};

using Events = std::vector<std::string>;

// With no variable set, setup succeeds and the frame clock stays off. Passes queue nothing, the
// timer keeps its own course (checked only not to go backwards), and no step is pending.
TEST_F(TestHooksTest, InertWithoutTheVariables) {
  ASSERT_TRUE(SetupTestHooks());
  EXPECT_FALSE(IsTestFrameClockOn());
  const int64_t before = TTimer::Now();
  EXPECT_EQ(Pass(), Events{});
  EXPECT_EQ(Pass(), Events{});
  EXPECT_GE(TTimer::Now(), before);
  EXPECT_EQ(GetPendingTestSteps(), 0u);
}

// Eight script lines spread over thirteen passes. A click puts its motion and press in its own
// frame and its release in the next pass. A double click adds a second press and release in the
// two passes after that, so the click at frame 4 fills passes 4 to 7. A key with no motion sends
// both down and up in one pass.
TEST_F(TestHooksTest, EachPassPutsItsInputsIntoTheQueue) {
  Script(
      "0 move 640 360\n"
      "1 click 10 20\n"
      "4 click 0 0 double\n"
      "9 key Return\n9 key Escape down\n9 text a long text of more than thirty-one bytes\n"
      "10 click 5 5 right\n"
      "12 quit\n");
  ASSERT_TRUE(SetupTestHooks());
  // Setup reads the whole script, so all eight steps are pending before the first pass.
  EXPECT_EQ(GetPendingTestSteps(), 8u);
  // Game (640, 360) on a window that shows the game at 1.5 times its size, 60 pixels down.
  EXPECT_EQ(Pass(), (Events{"motion 960,600"}));
  // Frame 1's click at (10, 20) maps to (10 x 1.5, 20 x 1.5 + 60) = (15, 90).
  EXPECT_EQ(Pass(), (Events{"motion 15,90", "down left"}));
  EXPECT_EQ(Pass(), (Events{"up left"}));
  EXPECT_EQ(Pass(), Events{});
  EXPECT_EQ(Pass(), (Events{"motion 0,60", "down left"}));
  EXPECT_EQ(Pass(), (Events{"up left"}));
  // The double click's second press and release follow in passes 6 and 7 without a new motion.
  EXPECT_EQ(Pass(), (Events{"down left"}));
  EXPECT_EQ(Pass(), (Events{"up left"}));
  EXPECT_EQ(Pass(), Events{});
  // An SDL text event holds at most 31 bytes of text. The 41-byte text therefore arrives in one
  // pass as a 31-byte piece ending in "thirty" and a 10-byte remainder.
  EXPECT_EQ(Pass(), (Events{"keydown Return", "keyup Return", "keydown Escape", "text a long text of more than thirty",
                            "text -one bytes"}));
  // (5, 5) scales to (7.5, 7.5); x becomes 8 and y becomes 60 + 7.5 = 67.5, shown as 68, so halves
  // round up.
  EXPECT_EQ(Pass(), (Events{"motion 8,68", "down right"}));
  EXPECT_EQ(Pass(), (Events{"up right"}));
  // The quit step becomes an SDL_QUIT event in frame 12's pass, after which no step remains.
  EXPECT_EQ(Pass(), (Events{"quit"}));
  EXPECT_EQ(GetPendingTestSteps(), 0u);
}

// The script's window events enter the queue as its own; the same events from elsewhere (the
// display's) are foreign while a script drives the run, other window events never are.
TEST_F(TestHooksTest, WindowStepsAreTheScriptsOwnFocusAndVisibility) {
  // Both steps of a frame arrive in file order in that frame's pass, and neither is tagged
  // foreign.
  Script("1 window focus-lost\n1 window hidden\n2 window shown\n2 window focus-gained\n");
  ASSERT_TRUE(SetupTestHooks());
  EXPECT_EQ(Pass(), Events{});
  EXPECT_EQ(Pass(), (Events{"window 13", "window 2"}));
  EXPECT_EQ(Pass(), (Events{"window 1", "window 12"}));
  // The same ids, built here outside the script, are foreign for focus and visibility but not for
  // a resize or the pointer entering the window, so those still pass through during a scripted
  // run.
  for (const SDL_WindowEventID id : {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_SHOWN,
                                     SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_RESIZED, SDL_WINDOWEVENT_ENTER}) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<uint8_t>(id);
    const bool visibilityOrFocus = id != SDL_WINDOWEVENT_RESIZED && id != SDL_WINDOWEVENT_ENTER;
    EXPECT_EQ(IsUnscriptedTestEvent(e), visibilityOrFocus) << static_cast<int>(id);
  }
}

// With the frame clock on, each change of how the main loop runs its passes is logged once, with
// the pass it begins in; without the frame clock nothing is.
TEST_F(TestHooksTest, ThePacingOfThePassesIsLoggedWhenItChanges) {
  // Setup without KES_TEST_FRAME_MS leaves the frame clock off, and a pacing note then logs
  // nothing.
  ASSERT_TRUE(SetupTestHooks());
  {
    TLogCapture log;
    NoteTestPassPacing("painted with the focus", 5);
    EXPECT_FALSE(log.Contains("Test hook: from pass")) << log.Dump();
  }
  setenv("KES_TEST_FRAME_MS", "20", 1);
  // A second SetupTestHooks picks up the variable set after the first call, and turns the frame
  // clock on.
  ASSERT_TRUE(SetupTestHooks());
  TLogCapture log;
  const struct {
    const char* pacing;
    int sleepMs;
  } passes[] = {
      {"painted with the focus", 5},   {"painted with the focus", 5}, {"painted without the focus", 50},
      {"a video", -1},                 {"a video", -1},               {"painted with the focus", 5},
      {"painted with the focus", 0},
  };
  // Each note follows a BeginTestPass, so it is logged with the number of the pass it comes in,
  // counted from 0.
  for (const auto& p : passes) {
    BeginTestPass();
    NoteTestPassPacing(p.pacing, p.sleepMs);
  }
  std::vector<std::string> told;
  for (const TLogRecord& r : log.Records())
    if (r.message.rfind("Test hook: from pass", 0) == 0) told.push_back(r.message);
  // Only a change of the (pacing, sleep) pair is logged. Pass 1 repeats pass 0 and pass 4 repeats
  // pass 3, so both are silent. Pass 6 keeps pass 5's words, but its sleep drops from 5 to 0, so
  // it is logged. A sleep of -1 leaves the sleep out of the message.
  EXPECT_EQ(told, (std::vector<std::string>{
                                "Test hook: from pass 0: painted with the focus, then a sleep of 5 ms",
                                "Test hook: from pass 2: painted without the focus, then a sleep of 50 ms",
                                "Test hook: from pass 3: a video",
                                "Test hook: from pass 5: painted with the focus, then a sleep of 5 ms",
                                "Test hook: from pass 6: painted with the focus, then a sleep of 0 ms",
                            }));
}

// What the controller input of the game control receives.
class TRecordingSink : public TControllerInputSink {
 public:
  // Each callback appends one line naming the input, its number, and the controller id after '#',
  // so a pass's inputs can be compared as one vector.
  void OnControllerAxis(int axis, int value, int controller) override {
    seen.push_back("axis " + std::to_string(axis) + " " + std::to_string(value) + " #" + std::to_string(controller));
  }
  void OnControllerButtonDown(int button, int controller) override {
    seen.push_back("down " + std::to_string(button) + " #" + std::to_string(controller));
  }
  void OnControllerButtonUp(int button, int controller) override {
    seen.push_back("up " + std::to_string(button) + " #" + std::to_string(controller));
  }
  std::vector<std::string> seen;
};

// Controller steps make setup put a test controller in place, with an SDL instance id of 0 or
// more. GetTestControllerInstanceId answers -1 when there is none, both before setup and after the
// reset. The expected numbers are SDL's game-controller ones: button a 0, b 1, x 2, dpleft 13, and
// axis lefty 1.
TEST_F(TestHooksTest, ControllerStepsPutTheTestControllerInPlaceAndDriveIt) {
  Script(
      "1 controller button a\n"
      "2 controller axis lefty 16384\n"
      "3 controller button b down\n3 controller button b up\n"
      "4 controller unplug\n"
      "5 controller button x\n"
      "6 controller plug\n"
      "7 controller button dpleft\n");
  EXPECT_EQ(GetTestControllerInstanceId(), -1);
  ASSERT_TRUE(SetupTestHooks());
  const int pad = GetTestControllerInstanceId();
  ASSERT_GE(pad, 0);
  const std::string id = " #" + std::to_string(pad);
  {
    // The start-up opens the controllers present: the test controller, which can rumble.
    TGameController controllers;
    // Only the test controller is found; it reports a rumble device, and a rumble on it succeeds.
    controllers.AddConnectedControllers();
    ASSERT_EQ(TGameController::GetControllerCount(), 1);
    EXPECT_EQ(TGameController::GetControllerName(0), "Test Controller");
    EXPECT_TRUE(TGameController::HasHapticDevice(0));
    EXPECT_TRUE(controllers.HapticRumblePlay(0.5f, 100));
    // Each pass's events, as the main loop takes them.
    TRecordingSink sink;
    // Like the main loop, the lambda drops events the hooks call foreign and hands the rest to the
    // controllers, returning what the sink saw in that one pass.
    auto pass = [&] {
      sink.seen.clear();
      BeginTestPass();
      SDL_Event e;
      while (SDL_PollEvent(&e))
        if (!IsUnscriptedTestEvent(e)) controllers.HandleEvent(e, sink);
      return sink.seen;
    };
    EXPECT_EQ(pass(), Events{});
    // A button step without a motion sends down and up in the same pass.
    EXPECT_EQ(pass(), (Events{"down 0" + id, "up 0" + id}));
    EXPECT_EQ(pass(), (Events{"axis 1 16384" + id}));
    EXPECT_EQ(pass(), (Events{"down 1" + id, "up 1" + id}));
    // The unplug step at frame 4 sends no input to the sink, yet afterwards the controller count
    // is 0.
    EXPECT_EQ(pass(), Events{});
    EXPECT_EQ(TGameController::GetControllerCount(), 0) << "unplugged";
    // The button of an unplugged controller still reaches the queue, as a late SDL event would.
    EXPECT_EQ(pass(), (Events{"down 2" + id, "up 2" + id}));
    // Plugging in again sends no input either and brings the count back to 1; the dpleft press
    // after it still carries the same instance id.
    EXPECT_EQ(pass(), Events{});
    EXPECT_EQ(TGameController::GetControllerCount(), 1) << "plugged in again";
    EXPECT_EQ(pass(), (Events{"down 13" + id, "up 13" + id}));
    EXPECT_EQ(GetPendingTestSteps(), 0u);

    // Controller events that the script did not make are dropped: another device's buttons,
    // axes and removal, and an added device.
    SDL_Event other{};
    other.type = SDL_CONTROLLERBUTTONDOWN;
    // Only events carrying the test controller's instance id pass; the next id up stands for any
    // other device.
    other.cbutton.which = pad + 1;
    EXPECT_TRUE(IsUnscriptedTestEvent(other));
    other.cbutton.which = pad;
    EXPECT_FALSE(IsUnscriptedTestEvent(other));
    other = SDL_Event{};
    other.type = SDL_CONTROLLERAXISMOTION;
    other.caxis.which = pad + 1;
    EXPECT_TRUE(IsUnscriptedTestEvent(other));
    other = SDL_Event{};
    other.type = SDL_CONTROLLERDEVICEREMOVED;
    other.cdevice.which = pad + 1;
    EXPECT_TRUE(IsUnscriptedTestEvent(other));
    other = SDL_Event{};
    other.type = SDL_CONTROLLERDEVICEADDED;
    // A device-added event is foreign whatever its id.
    other.cdevice.which = 0;
    EXPECT_TRUE(IsUnscriptedTestEvent(other));
  }
  // With its controllers closed, the hooks' reset gives SDL's devices back.
  ResetTestHooks();
  EXPECT_EQ(GetTestControllerInstanceId(), -1);
}

// Without controller steps, no test controller exists, and controller events of any id,
// device-added included, are not foreign.
TEST_F(TestHooksTest, ScriptsWithoutControllerStepsLeaveTheControllersAlone) {
  Script("0 key a\n");
  ASSERT_TRUE(SetupTestHooks());
  EXPECT_EQ(GetTestControllerInstanceId(), -1);
  SDL_Event pad{};
  pad.type = SDL_CONTROLLERBUTTONDOWN;
  pad.cbutton.which = 3;
  EXPECT_FALSE(IsUnscriptedTestEvent(pad));
  pad = SDL_Event{};
  pad.type = SDL_CONTROLLERDEVICEADDED;
  EXPECT_FALSE(IsUnscriptedTestEvent(pad));
}

// With 100 ms per pass, the timer stands still between passes and moves by exactly 100 ms at each
// BeginTestPass after the first, so pass n starts at start + 100 n. The hold press comes in pass 1
// at start + 100, with the motion at (100 x 1.5, 100 x 1.5 + 60) = (150, 210). Its release comes
// in pass 5 at start + 500.
TEST_F(TestHooksTest, FrameClockAdvancesExactlyPerPassAndHoldReleasesAfterTheHoldTime) {
  setenv("KES_TEST_FRAME_MS", "100", 1);
  Script("1 click 100 100 hold\n");
  ASSERT_TRUE(SetupTestHooks());
  ASSERT_TRUE(IsTestFrameClockOn());
  const int64_t start = TTimer::Now();
  EXPECT_EQ(Pass(), Events{});
  EXPECT_EQ(TTimer::Now(), start) << "the first pass starts at the clock's start";
  // The 30 ms of real delay shows that the timer follows the frame clock, not wall time.
  SDL_Delay(30);
  EXPECT_EQ(TTimer::Now(), start) << "the clock stands between passes";
  EXPECT_EQ(Pass(), (Events{"motion 150,210", "down left"}));
  EXPECT_EQ(TTimer::Now(), start + 100);
  // Hold time 300 ms: reached three passes after the press; the release comes one pass later.
  EXPECT_EQ(Pass(), Events{});
  EXPECT_EQ(Pass(), Events{});
  EXPECT_EQ(Pass(), Events{});
  EXPECT_EQ(Pass(), (Events{"up left"}));
  EXPECT_EQ(TTimer::Now(), start + 500);
}

// A second setup with the same seed restarts the random source, so the first two numbers repeat.
TEST_F(TestHooksTest, SeedMakesTheRandomSourceRepeat) {
  setenv("KES_TEST_SEED", "42", 1);
  ASSERT_TRUE(SetupTestHooks());
  const uint64_t a = NextRandom(), b = NextRandom();
  ASSERT_TRUE(SetupTestHooks());
  EXPECT_EQ(NextRandom(), a);
  EXPECT_EQ(NextRandom(), b);
}

TEST_F(TestHooksTest, MalformedVariablesAndScriptsStopTheStart) {
  // A frame time must be a whole number above 0 with no unit; each bad value makes setup fail and
  // leaves the frame clock off.
  for (const char* bad : {"0", "-3", "ten", "16ms"}) {
    setenv("KES_TEST_FRAME_MS", bad, 1);
    EXPECT_FALSE(SetupTestHooks()) << bad;
    EXPECT_FALSE(IsTestFrameClockOn());
  }
  unsetenv("KES_TEST_FRAME_MS");
  setenv("KES_TEST_SEED", "x", 1);
  EXPECT_FALSE(SetupTestHooks());
  unsetenv("KES_TEST_SEED");
  // A script with a bad line fails setup and leaves no step pending, not even the good step before
  // it; a script path that names no file fails as well.
  Script("0 move 1 1\n1 teleport 3 4\n");
  EXPECT_FALSE(SetupTestHooks());
  EXPECT_EQ(GetPendingTestSteps(), 0u);
  setenv("KES_TEST_SCRIPT", (m_dir.Path() / "missing.txt").c_str(), 1);
  EXPECT_FALSE(SetupTestHooks());
  unsetenv("KES_TEST_SCRIPT");
  // Both variables accept only these start-up point names, matched exactly. A capital letter or a
  // trailing blank fails, and the failure is logged as an error naming the variable.
  for (const char* variable : {"KES_TEST_HOLD_AT", "KES_TEST_STOP_AT"}) {
    for (const char* point :
         {"setup", "create-window", "create-context", "init-renderer", "window", "loaded", "started"}) {
      setenv(variable, point, 1);
      EXPECT_TRUE(SetupTestHooks()) << variable << " " << point;
    }
    for (const char* bad : {"nowhere", "Window", "loaded "}) {
      setenv(variable, bad, 1);
      TLogCapture capture;
      EXPECT_FALSE(SetupTestHooks()) << variable << " " << bad;
      EXPECT_TRUE(capture.Contains(kLogError, std::string(variable) + " must name a point of start-up"))
          << capture.Dump();
    }
    unsetenv(variable);
  }
}

// The mouse buttons and the wheel that the game makes itself (createEvent, as a controller button
// that clicks) reach it in a scripted run, each one once, at the script's mouse position; the
// display's pointer, SDL's records of its presses and wheel turns, stays out.
TEST_F(TestHooksTest, TheGamesOwnMouseEventsReachItAndThePointerStaysOut) {
  setenv("KES_TEST_FRAME_MS", "40", 1);  // the press and double-click timers run on the passes
  Script("0 move 300 200\n");
  ASSERT_TRUE(SetupTestHooks());
  // XDG_DATA_HOME points at the temporary folder while the game control exists, and is put back at
  // the end: to its old value, or unset when it had none.
  const char* data = std::getenv("XDG_DATA_HOME");
  const std::string dataBefore = data ? data : "";
  setenv("XDG_DATA_HOME", m_dir.Path().c_str(), 1);
  // The game control and its database are freed by hand at the end, the database after the game.
  auto* game = new THGameControl;
  ScriptingInit(game->GetKestrune(), L"", L"");
  lua_State* L = LuaGetState();
  ASSERT_NE(L, nullptr);
  RegisterGameControlCommands(L);
  TShellState& s = GetShellState();
  s.gameControl = game;
  s.running = true;
  s.windowShown = true;
  s.focus = true;
  // The main-loop state is reset to its default values, so nothing from an earlier iteration
  // carries over into these passes.
  GetMainLoopState() = TMainLoopState{};
  // Every mouse code but the move, which each pass dispatches.
  EXPECT_EQ(LuaEval(L, "codes = {} "
                       "function onMouse(code, pos) codes[#codes + 1] = code .. '@' .. pos.x .. ',' .. pos.y end "
                       "registerEventHandler('mouseEvent', 'onMouse', {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}) "
                       "return 1"),
            "1");
  // codes() returns the codes recorded since the last call, joined by ';', and empties the list.
  auto codes = [&] { return LuaEval(L, "local c = table.concat(codes, ';') codes = {} return c"); };
  // The pointer's records carry its window, state, clicks and place.
  auto pointer = [&](uint32_t type, uint8_t button) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEWHEEL) {
      // Each pointer record carries a non-zero window id, as the display's events do.
      e.wheel.windowID = 1;
      e.wheel.y = 1;
    } else {
      e.button.windowID = 1;
      e.button.button = button;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = 40;
      e.button.y = 90;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  };

  // Pass 0 only moves the mouse to (300, 200), and the move's code is not registered, so nothing
  // is recorded.
  RunMainLoopIteration();  // pass 0: the script's move
  EXPECT_EQ(codes(), "");
  // A created press, then the pointer's right press (which would take the pass's mouse code) and
  // wheel turn.
  EXPECT_EQ(LuaEval(L, "return createEvent('eEvtMouseLeftButtonDown')"), "true");
  pointer(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
  pointer(SDL_MOUSEWHEEL, 0);
  RunMainLoopIteration();
  // Only the created press reaches the handler, once, at the script's mouse position (300, 200);
  // the pointer's right press and wheel turn pushed for the same pass are dropped.
  EXPECT_EQ(codes(), "3@300,200");
  EXPECT_EQ(LuaEval(L, "return createEvent('eEvtMouseLeftButtonUp')"), "true");
  pointer(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT);
  RunMainLoopIteration();
  // Likewise only the created release arrives; the pointer's right release is dropped.
  EXPECT_EQ(codes(), "4@300,200");
  EXPECT_EQ(LuaEval(L, "return createEvent('eEvtMouseWheelDown')"), "true");
  RunMainLoopIteration();
  EXPECT_EQ(codes(), "13@300,200");
  EXPECT_EQ(LuaEval(L, "return createEvent('eEvtMouseRightButtonDown')"), "true");
  RunMainLoopIteration();
  // A created right press gets through although a right press from the pointer was dropped
  // earlier, so what lets an event through is the created event, not the button.
  EXPECT_EQ(codes(), "8@300,200");
  // Each created event lets one through: the same record once more is foreign.
  SDL_Event again{};
  again.type = SDL_MOUSEBUTTONDOWN;
  again.button.button = SDL_BUTTON_RIGHT;
  ASSERT_EQ(SDL_PushEvent(&again), 1) << SDL_GetError();
  RunMainLoopIteration();
  // The pass records nothing: the created right press was already used up, so this copy counts as
  // foreign.
  EXPECT_EQ(codes(), "");
  // Without a script the hooks keep no record: SDL's events are all the game's.
  ResetTestHooks();
  EXPECT_EQ(LuaEval(L, "return createEvent('eEvtMouseWheelUp')"), "true");
  SDL_Event e;
  ASSERT_EQ(SDL_PollEvent(&e), 1);
  EXPECT_FALSE(IsUnscriptedTestEvent(e));
  // After the reset, TakeCreatedMouseEvent finds no record and the created event is not foreign.
  EXPECT_FALSE(TakeCreatedMouseEvent(e));

  // Scripting is closed and the mouse handler caller cleared before the game control and its
  // database are freed.
  ScriptingClose();
  SetScriptMouseHandlerCaller(nullptr);
  s.gameControl = nullptr;
  s.running = false;
  TKestrune* database = game->GetKestrune();
  delete game;
  delete database;
  if (dataBefore.empty()) unsetenv("XDG_DATA_HOME");
  else setenv("XDG_DATA_HOME", dataBefore.c_str(), 1);
}

}  // namespace
