// The event-handler and hook commands, the property, polygon, game-replacement and browser
// commands and the haptic commands as Lua globals on a game control: the owners that keep the
// registrations, the refusals and their messages, the controller service behind createEvent and
// the haptic commands (with and without the controller stand-in), the desktop opener for web pages
// and a loaded game whose start script registers its handlers.
#include "ruvarero/control/commands/ControlCommands.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "baselib/ComposedFileManager.h"
#include "baselib/Log.h"
#include "baselib/StandardPaths.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kscommon/scripting/LuaConstants.h"
#include "kscommon/scripting/command.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/control/HGameControl.h"
#include "ruvarero/control/ProjectReader.h"
#include "ruvarero/control/devices/ControllerTestBackend.h"
#include "ruvarero/control/devices/GameController.h"
#include "ruvarero/world/Character.h"
#include "ruvarero/world/GameText.h"
#include "tests/support/GameControlFixture.h"
#include "tests/support/LogFunction.h"
#include "tests/support/LuaEval.h"
#include "tests/support/TestUtil.h"
#include "tests/support/WorldHarness.h"

namespace {

// "Cmd<Name>::Do" of a command's Lua name.
std::string DoOf(const std::string& command) {
  // The letter after "Cmd" is raised to upper case. For example, "createEvent" becomes
  // "CmdcreateEvent::Do" and then "CmdCreateEvent::Do", which is the name that log records carry
  // as their function.
  std::string name = "Cmd" + command + "::Do";
  name[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[3])));
  return name;
}

// A game control with the player's scripting and the control commands, as the game control's
// start of scripting leaves them.
class ControlCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ScriptingInit has to run before LuaGetState so that there is a state to register the
    // commands on. The commands are registered last, as the game control's own start of scripting
    // does.
    m_control = std::make_unique<THGameControl>();
    ScriptingInit(m_control->GetKestrune(), L"", L"");
    L = LuaGetState();
    ASSERT_NE(L, nullptr);
    RegisterGameControlCommands(L);
  }
  void TearDown() override {
    // The handlers and hooks cleared here are held by static setters of the text, animation and
    // character classes. Without this reset, a registration from one test would still be in effect
    // in the next.
    ScriptingClose();
    SetScriptMouseHandlerCaller(nullptr);
    TGAnimation::SetAnimationStartedHandler(L"");
    TGAnimation::SetAnimationStoppedHandler(L"");
    TGCharacter::SetAnimationIndexHook("");
    TGText::SetTextStartedHandler(L"");
    TGText::SetTextStoppedHandler(L"");
    TGText::SetTextPositionHook(L"");
    // The database is taken before the control is destroyed and deleted only afterwards. The
    // control does not delete it, and it must not outlive the control's use of it.
    TKestrune* database = m_control->GetKestrune();
    m_control.reset();
    delete database;
  }
  std::string Lua(const std::string& chunk) { return LuaEval(L, chunk); }
  // A call that its command refuses: the call fails, and the message is logged at the level under
  // the command's own Cmd<Name>::Do.
  void ExpectRefusal(const char* chunk, const char* command, const char* message, int level = kLogWarning) {
    SCOPED_TRACE(chunk);
    TLogCapture log;
    // The warning (or the error given as level) has to be logged, and its record has to name the
    // command's own Do. A message that reaches the log from a shared helper would therefore fail
    // the last check.
    EXPECT_TRUE(FailsWith(Lua(chunk), command));
    EXPECT_TRUE(log.Contains(level, message)) << log.Dump();
    EXPECT_EQ(FunctionOf(log, message), DoOf(command));
  }
  std::vector<int> MouseCodes(const std::wstring& name) {
    // An unknown or unregistered name gives an empty list, which the tests use to confirm that a
    // handler was removed.
    for (const MouseEventHandler& h : m_control->GetMouseEventHandlers())
      if (h.name == name) return h.codes;
    return {};
  }

  std::unique_ptr<THGameControl> m_control;
  lua_State* L = nullptr;
};

TEST_F(ControlCommandsTest, EveryCommandIsRegisteredAsAPredefinedGlobal) {
  // All 28 commands have to have a syntax entry, be callable functions and be predefined. A
  // command that was not predefined would be written into savegames as if it were a game global.
  for (const char* name :
       {"createEvent", "registerEventHandler", "unregisterEventHandler", "registerHookFunction", "createScreenshot",
        "getCursorPos", "setCursorPos", "getWindowBrightness", "setWindowBrightness", "getWindowMode",
        "toggleWindowMode", "setWindowSize", "setWindowTitle", "getProperty", "isPointInsidePolygon", "replaceGame",
        "startDefaultBrowser", "createHapticEffectCondition", "createHapticEffectConstant",
        "createHapticEffectLeftRight", "createHapticEffectPeriodic", "createHapticEffectRamp", "startHapticEffect",
        "startHapticRumble", "stopHapticEffect", "stopHapticRumble", "getGameClientAchievement", "setGameClientStat"}) {
    EXPECT_NE(FindCommandSyntax(FromUtf8(name)), nullptr) << name;
    EXPECT_EQ(Lua(std::string("return type(") + name + ")"), "function") << name;
    EXPECT_TRUE(LuaIsPredefinedGlobal(FromUtf8(name))) << name << " would be saved with a savegame";
  }
  // The periodic command takes 15 arguments, and its last three (direction kind and two direction
  // values) may be left out.
  const TArgSyntax* periodic = FindCommandSyntax(L"createHapticEffectPeriodic");
  ASSERT_NE(periodic, nullptr);
  EXPECT_EQ(periodic->GetArgCount(), 15);
  EXPECT_EQ(periodic->GetMandatoryCount(), 12);
  EXPECT_EQ(periodic->GetArgDocs()[3].first, L"peroid");
  EXPECT_EQ(FindCommandSyntax(L"registerEventHandler")->GetVersion(), L"3.6");
  EXPECT_EQ(FindCommandSyntax(L"unregisterEventHandler")->GetArgDocs()[1].second,
            L"The name of the lua function which is called when the event occurs. ");
}

TEST_F(ControlCommandsTest, EventHandlersAreKeptByTheirOwners) {
  // Nothing may be logged through the end of the test: registering the same name twice and
  // unregistering a name that is already gone both succeed without a warning.
  TLogCapture log;
  // A list owner keeps a name once; unregistering twice succeeds.
  EXPECT_EQ(Lua("registerEventHandler('mainLoop', 'tick') registerEventHandler('mainLoop', 'tick') return 1"), "1");
  EXPECT_EQ(m_control->GetMainLoopHandlers(), std::vector<std::wstring>{L"tick"});
  EXPECT_EQ(Lua("unregisterEventHandler('mainLoop', 'tick') return 1"), "1");
  EXPECT_TRUE(m_control->GetMainLoopHandlers().empty());
  EXPECT_EQ(Lua("unregisterEventHandler('mainLoop', 'tick') return 1"), "1");

  // The first code list stays; without a list all eighteen codes.
  EXPECT_EQ(Lua("registerEventHandler('mouseEvent', 'onMouse', {3}) "
                "registerEventHandler('mouseEvent', 'onMouse', {4}) return 1"),
            "1");
  EXPECT_EQ(MouseCodes(L"onMouse"), std::vector<int>{3});
  EXPECT_EQ(Lua("registerEventHandler('mouseEvent', 'onAll') return 1"), "1");
  std::vector<int> all;
  // Without a code list, the handler gets codes 1 to 18 in order.
  for (int c = 1; c <= 18; ++c) all.push_back(c);
  EXPECT_EQ(MouseCodes(L"onAll"), all);
  EXPECT_EQ(Lua("registerEventHandler('mouseEvent', 'onNone', {}) return 1"), "1");
  // The three entries are onMouse, onAll and onNone. onNone's empty list is kept rather than
  // widened to all codes.
  EXPECT_EQ(m_control->GetMouseEventHandlers().size(), 3u) << "an empty list is registered as it stands";
  EXPECT_EQ(Lua("unregisterEventHandler('mouseEvent', 'onMouse') return 1"), "1");
  EXPECT_TRUE(MouseCodes(L"onMouse").empty());

  EXPECT_EQ(Lua("registerEventHandler('keyEvent', 'onKey') return 1"), "1");
  EXPECT_EQ(m_control->GetKeyEventHandlers(), std::vector<std::wstring>{L"onKey"});
  EXPECT_EQ(Lua("unregisterEventHandler('keyEvent', 'onKey') return 1"), "1");
  EXPECT_TRUE(m_control->GetKeyEventHandlers().empty());

  // One-name owners take the last name.
  EXPECT_EQ(Lua("registerEventHandler('textStarted', 'first') registerEventHandler('textStarted', 'second') "
                "registerEventHandler('textStopped', 'gone') "
                "registerEventHandler('animationStarted', 'animOn') "
                "registerEventHandler('animationStopped', 'animOff') return 1"),
            "1");
  // They reach the running texts' owners.
  EXPECT_EQ(TGText::GetTextStartedHandler(), L"second");
  EXPECT_EQ(TGText::GetTextStoppedHandler(), L"gone");
  EXPECT_EQ(TGAnimation::GetAnimationStartedHandler(), L"animOn");
  EXPECT_EQ(TGAnimation::GetAnimationStoppedHandler(), L"animOff");
  EXPECT_TRUE(log.Records().empty()) << log.Dump();
}

TEST_F(ControlCommandsTest, UnknownEventsAndMisplacedFlagsFailTheCall) {
  struct Case {
    const char* chunk;
    const char* command;
    const char* warning;
  } cases[] = {
      {"registerEventHandler('keyEvent', 'onKey', {3})", "registerEventHandler",
       "The parameter \"eventFlags\" cannot be specified for the event 'keyEvent'."},
      {"registerEventHandler('MainLoop', 'tick')", "registerEventHandler", "Unsupported event 'MainLoop'."},
      {"unregisterEventHandler('textStarted', 'x')", "unregisterEventHandler", "Unsupported event 'textStarted'."},
      {"registerHookFunction('getWalkAnimationIndex', 'pick')", "registerHookFunction",
       "Unsupported hook 'getWalkAnimationIndex'."},
      {"createEvent('eevtmousewheelup')", "createEvent", "Unsupported event 'eevtmousewheelup'."},
  };
  for (const Case& c : cases) ExpectRefusal(c.chunk, c.command, c.warning);
  // A refused call leaves the lists empty, so the refused registrations did not take effect.
  EXPECT_TRUE(m_control->GetKeyEventHandlers().empty());
  EXPECT_TRUE(m_control->GetMainLoopHandlers().empty());
}

TEST_F(ControlCommandsTest, HooksAreStoredWithTheirOwners) {
  // Each hook goes to its own owner. For sceneMousePosition the second registration wins.
  // getActionText is accepted, but where it is stored is not checked here.
  EXPECT_EQ(Lua("registerHookFunction('setTextPosition', 'placeText') "
                "registerHookFunction('getActionText', 'actionText') "
                "registerHookFunction('getCharacterAnimationIndex', 'pickAnim') "
                "registerHookFunction('sceneMousePosition', 'scenePos') "
                "registerHookFunction('sceneMousePosition', 'scenePos2') return 1"),
            "1");
  EXPECT_EQ(TGText::GetTextPositionHook(), L"placeText");
  EXPECT_EQ(TGCharacter::GetAnimationIndexHook(), "pickAnim");
  EXPECT_EQ(m_control->GetSceneMousePositionHook(), L"scenePos2");
  EXPECT_EQ(Lua("registerHookFunction('sceneMousePosition', '') return 1"), "1");
  EXPECT_TRUE(m_control->GetSceneMousePositionHook().empty()) << "an empty name switches the hook off";
}

TEST_F(ControlCommandsTest, CreateEventPushesMouseEventsAndSetsStickSpeeds) {
  // Only SDL's event subsystem is started, and the queue is flushed, so the two polls below see
  // exactly the two events pushed, in the order they were created.
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  EXPECT_EQ(Lua("return createEvent('eEvtMouseWheelUp')"), "true");
  EXPECT_EQ(Lua("return createEvent('eEvtMouseRightButtonUp')"), "true");
  SDL_Event e;
  ASSERT_EQ(SDL_PollEvent(&e), 1);
  EXPECT_EQ(e.type, static_cast<Uint32>(SDL_MOUSEWHEEL));
  EXPECT_EQ(e.wheel.y, 1);
  EXPECT_EQ(e.wheel.x, 0);
  // A mouse id of 0 marks a real mouse, since events from the touch mouse are dropped by the main
  // loop.
  EXPECT_EQ(e.wheel.which, 0u) << "not the touch mouse, which the main loop drops";
  ASSERT_EQ(SDL_PollEvent(&e), 1);
  EXPECT_EQ(e.type, static_cast<Uint32>(SDL_MOUSEBUTTONUP));
  EXPECT_EQ(e.button.button, SDL_BUTTON_RIGHT);
  EXPECT_EQ(e.button.which, 0u);
  // SDL is shut down before the controller events, which only set values on the controller and
  // push nothing.
  SDL_Quit();

  TLogCapture log;
  // The third argument is the dead-zone threshold and the fourth the acceleration. Here y=5 lies
  // inside the threshold of 19 and gives 0, while x=100 moves the mouse at 10.
  EXPECT_EQ(Lua("return createEvent('eEvtControllerAxisMouseMove', {x=100, y=5}, 19, 9)"), "true");
  EXPECT_EQ(TGameController::GetMouseMoveVelocity(), (TPoint{10, 0}));
  EXPECT_TRUE(log.Records().empty()) << log.Dump();
  // Threshold and acceleration equal (also both left out): no speed, with a warning once the stick
  // leaves the dead zone.
  EXPECT_EQ(Lua("return createEvent('eEvtControllerAxisMouseMove', {x=5, y=-9}, 9, 9)"), "true");
  EXPECT_TRUE(log.Records().empty()) << log.Dump();
  EXPECT_EQ(Lua("return createEvent('eEvtControllerAxisMouseMove', {x=100, y=-100}, 9, 9)"), "true");
  EXPECT_EQ(TGameController::GetMouseMoveVelocity(), (TPoint{0, 0}));
  EXPECT_TRUE(log.Contains(kLogWarning, "the mouse speed is 0")) << log.Dump();
  // The zero-speed warning comes from Redo, not Do, so it is raised where the event is applied.
  EXPECT_EQ(FunctionOf(log, "the mouse speed is 0"), "CmdCreateEvent::Redo");
  EXPECT_EQ(Lua("return createEvent('eEvtControllerAxisMouseMove', {x=100, y=-100})"), "true");
  EXPECT_EQ(TGameController::GetMouseMoveVelocity(), (TPoint{0, 0}));

  // With a threshold of 25, y=-20 is dropped and x=30 passes unchanged. The second call has both
  // axes inside the dead zone, which gives 0,0 and sets the stop mark.
  EXPECT_EQ(Lua("return createEvent('eEvtControllerAxisCharacterMove', {x=30, y=-20}, 25)"), "true");
  EXPECT_EQ(TGameController::GetCharacterMoveAxes(), (TPoint{30, 0}));
  EXPECT_EQ(Lua("return createEvent('eEvtControllerAxisCharacterMove', {x=3, y=2}, 25)"), "true");
  EXPECT_EQ(TGameController::GetCharacterMoveAxes(), (TPoint{0, 0}));
  EXPECT_TRUE(TGameController::HasStopMark());
  // The stop mark is static controller state, so it is cleared to keep it out of later tests.
  TGameController::ClearStopMark();
}

TEST_F(ControlCommandsTest, PropertiesAndPolygons) {
  // Property names are case-sensitive.
  ExpectRefusal("return getProperty('Platform')", "getProperty", "Unsupported property 'Platform'.");
  EXPECT_EQ(Lua("return getProperty('platform')"), "win");
  for (const char* name : {"steam_initialized", "galaxy_initialized", "galaxy_ready"})
    EXPECT_EQ(Lua(std::string("return getProperty('") + name + "')"), "false") << name;
  const std::string language = Lua("return getProperty('system_language')");
  EXPECT_FALSE(language.empty());
  // rfind from position 0 checks only whether the answer starts with "error".
  EXPECT_EQ(language.rfind("error", 0), std::string::npos) << language;

  struct Case {
    const char* point;
    const char* polygon;
    const char* inside;
  } cases[] = {
      {"{x=5, y=5}", "{{x=0,y=0},{x=10,y=0},{x=10,y=10},{x=0,y=10}}", "true"},
      {"{x=10, y=5}", "{{x=0,y=0},{x=10,y=0},{x=10,y=10},{x=0,y=10}}", "false"},
      {"{x=15, y=5}", "{{x=0,y=0},{x=10,y=0},{x=10,y=10},{x=0,y=10}}", "false"},
      {"{x=5, y=5}", "{{x=0,y=0},{x=10,y=10}}", "false"},
      {"{x=5, y=5}", "{}", "false"},
      {"{x=2, y=5}", "{{x=0,y=0},{x=10,y=0},{x=0,y=10}}", "true"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Lua(std::string("return isPointInsidePolygon(") + c.point + ", " + c.polygon + ")"), c.inside)
        << c.point << " " << c.polygon;
}

// The window commands refuse values as the other families do (their tests), under their own Do.
TEST_F(ControlCommandsTest, WindowCommandsRefuseValuesUnderTheirDo) {
  // The accepted brightness range ends below 201. A screenshot with any extension other than .png
  // is refused at error level, not warning level.
  ExpectRefusal("setWindowBrightness(201)", "setWindowBrightness", "Window brightness is out of range.");
  ExpectRefusal("createScreenshot('shot.jpg')", "createScreenshot",
                "Screenshot can only be saved to a file with .png file extension.", kLogError);
}

TEST_F(ControlCommandsTest, ReplacingWithAMissingGameFailsAndKeepsTheGame) {
  TLogCapture log;
  // The process id makes the file name one that cannot already exist. The error names the full
  // path, which is resolved against the resources directory.
  const std::string name = "missing-" + std::to_string(::getpid()) + ".ked";
  EXPECT_TRUE(FailsWith(Lua("return replaceGame('" + name + "')"), "replaceGame"));
  const std::string full = ToUtf8(TStandardPaths().GetResourcesDir(false)) + "/" + name;
  EXPECT_TRUE(log.Contains(kLogError, "game file does not exists " + full)) << log.Dump();
  // After the refusal, the same game control is still the current one.
  EXPECT_EQ(GetGameControl(), m_control.get());
}

// A stand-in opener in PATH that writes its argument count and arguments to a file, which it is
// told through the environment (its text names no path).
class BrowserTest : public ControlCommandsTest {
 protected:
  void SetUp() override {
    ControlCommandsTest::SetUp();
    m_oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    m_record = m_dir.File("opened.txt");
    const std::string opener = m_dir.File("xdg-open");
    // The script writes to a .tmp file and then renames it, so Opened never sees a record that is
    // only partly written. It prints the argument count and then each argument on its own line.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >\"$KES_TEST_OPENED.tmp\"\n"
                             "mv \"$KES_TEST_OPENED.tmp\" \"$KES_TEST_OPENED\"\n";
    // owner_all makes the script executable for the owner.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("KES_TEST_OPENED", m_record.c_str(), 1);
    // The temporary directory comes first in PATH, so its xdg-open is found before any system one.
    // /usr/bin and /bin stay in so the script's printf and mv can run.
    setenv("PATH", (m_dir.Path().string() + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override {
    // PATH is restored before the base teardown, so no later test starts the fake opener.
    setenv("PATH", m_oldPath.c_str(), 1);
    unsetenv("KES_TEST_OPENED");
    ControlCommandsTest::TearDown();
  }
  // What the opener recorded. Called after a true answer, which means that the opener was started:
  // its record is waited for as long as it takes (the test's own time limit ends the wait).
  std::string Opened() {
    while (!std::filesystem::exists(m_record)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(m_record);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  TTempDir m_dir;
  std::string m_record;
  std::string m_oldPath;
};

TEST_F(BrowserTest, TheAddressGoesToTheOpenerAsOneArgument) {
  ASSERT_EQ(Lua("return startDefaultBrowser('https://example.com/a b;touch pwned$(id)')"), "true");
  // The address reaches the opener unchanged as a single argument (count 1): the space, the
  // semicolon and $(id) are not split or run by a shell, so no file named "pwned" appears.
  EXPECT_EQ(Opened(), "1\nhttps://example.com/a b;touch pwned$(id)\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(BrowserTest, OnlyWebAddressesAreOpened) {
  TLogCapture log;
  // Each of these is refused: non-web schemes, an argument starting with a dash, a scheme with no
  // host, and a plain path.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "--help", "ftp://example.com", "http://",
                          "/usr/bin/xterm"}) {
    EXPECT_EQ(Lua(std::string("return startDefaultBrowser('") + url + "')"), "false") << url;
  }
  // An address containing a line break is refused as well.
  EXPECT_EQ(Lua("return startDefaultBrowser('http://example.com/\\n-x')"), "false");
  EXPECT_TRUE(log.Contains(kLogWarning, "Only http and https addresses can be opened")) << log.Dump();
  // The scheme is matched case-insensitively, and the address is passed on with its case
  // unchanged.
  ASSERT_EQ(Lua("return startDefaultBrowser('HTTP://Example.com')"), "true");
  EXPECT_EQ(Opened(), "1\nHTTP://Example.com\n");
}

TEST_F(BrowserTest, WithoutAnOpenerTheAnswerIsFalse) {
  // PATH points at a directory that does not exist, so no opener can be found and the command
  // answers false with a warning.
  setenv("PATH", m_dir.File("nothing-here").c_str(), 1);
  TLogCapture log;
  EXPECT_EQ(Lua("return startDefaultBrowser('https://example.com')"), "false");
  EXPECT_TRUE(log.Contains(kLogWarning, "The web browser could not be started")) << log.Dump();
}

// ---- haptics ----

const char* const kCreateCalls[] = {
    "return createHapticEffectCondition('spring', 5000, -1, 0xFFFF, 0xFFFF, 0x2000, 0x2000, -1, 0x1000)",
    "return createHapticEffectConstant('constant', 1000, -1, 0x6000, 1000, -1, 1000, -1, 'polar', 20000)",
    "return createHapticEffectLeftRight('leftright', 5000, 0x3000, 0xFFFF)",
    "return createHapticEffectPeriodic('sawtoothup', 5000, -1, 500, 0x5000, -1, -1, 1000, -1, 1000, -1, 'none')",
    "return createHapticEffectRamp('ramp', 5000, -1, 0x4000, -0x4000, 1000, -1, 1000, -1, 'cartesian', 1, -1)",
};

TEST_F(ControlCommandsTest, WithoutControllersHapticsAnswerNoSilently) {
  TLogCapture log;
  // Without a controller, every create call answers -1 and every start or stop call answers false,
  // all without logging anything.
  for (const char* call : kCreateCalls) EXPECT_EQ(Lua(call), "-1") << call;
  EXPECT_EQ(Lua("return startHapticEffect(1)"), "false");
  EXPECT_EQ(Lua("return stopHapticEffect(1)"), "false");
  EXPECT_EQ(Lua("return stopHapticEffect(-1)"), "false");
  EXPECT_EQ(Lua("return startHapticRumble(50, 5000)"), "false");
  EXPECT_EQ(Lua("return stopHapticRumble()"), "false");
  EXPECT_TRUE(log.Records().empty()) << log.Dump();
}

class HapticCommandsTest : public ControlCommandsTest {
 protected:
  void SetUp() override {
    ControlCommandsTest::SetUp();
    // The backend has to be set before the controller is built and connects its devices. The calls
    // logged while connecting are then cleared, so that each test sees only its own calls.
    SetControllerBackend(&m_backend);
    TTestControllerSpec spec;
    spec.haptic = true;
    spec.rumble = true;
    spec.effects = SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SINE | SDL_HAPTIC_LEFTRIGHT | SDL_HAPTIC_SAWTOOTHUP |
                   SDL_HAPTIC_RAMP | SDL_HAPTIC_SPRING;
    m_backend.AddDevice(spec);
    m_controller = std::make_unique<TGameController>();
    m_controller->AddConnectedControllers();
    SetScriptGameController(m_controller.get());
    m_backend.calls.clear();
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the script's controller is unset before the
    // controller is destroyed, and the controller is destroyed before the backend it uses is
    // removed.
    SetScriptGameController(nullptr);
    m_controller.reset();
    SetControllerBackend(nullptr);
    ControlCommandsTest::TearDown();
  }
  TControllerTestBackend m_backend;
  std::unique_ptr<TGameController> m_controller;
};

TEST_F(HapticCommandsTest, EffectsAreCreatedRunAndStopped) {
  EXPECT_EQ(Lua(kCreateCalls[0]), "1");
  EXPECT_EQ(Lua(kCreateCalls[1]), "2");
  const SDL_HapticEffect* spring = m_backend.GetEffect(0, 0);
  ASSERT_NE(spring, nullptr);
  EXPECT_EQ(spring->type, SDL_HAPTIC_SPRING);
  EXPECT_EQ(spring->condition.length, 5000u);
  // For the delay, -1 means "not given" and leaves SDL's field at 0.
  EXPECT_EQ(spring->condition.delay, 0) << "-1 leaves the field 0";
  EXPECT_EQ(spring->condition.right_sat[0], 0xFFFF);
  EXPECT_EQ(spring->condition.center[0], 0x1000);
  const SDL_HapticEffect* constant = m_backend.GetEffect(0, 1);
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(constant->constant.direction.type, SDL_HAPTIC_POLAR);
  EXPECT_EQ(constant->constant.direction.dir[0], 20000);
  EXPECT_EQ(constant->constant.level, 0x6000);
  EXPECT_EQ(constant->constant.attack_length, 1000);

  // "leftright" of the periodic command is the left/right kind.
  EXPECT_EQ(Lua("return createHapticEffectPeriodic('leftright', -1, -1, 500, 0x5000, -1, -1, -1, -1, -1, -1, "
                "'spherical', 100, 0)"),
            "3");
  const SDL_HapticEffect* leftRight = m_backend.GetEffect(0, 2);
  ASSERT_NE(leftRight, nullptr);
  EXPECT_EQ(leftRight->type, SDL_HAPTIC_LEFTRIGHT);
  EXPECT_EQ(leftRight->periodic.length, 0u) << "a length of -1 gives 0";
  EXPECT_EQ(leftRight->periodic.period, 500);
  EXPECT_EQ(leftRight->periodic.direction.type, SDL_HAPTIC_SPHERICAL);
  EXPECT_EQ(leftRight->periodic.direction.dir[0], 100);
  EXPECT_EQ(leftRight->periodic.direction.dir[1], 0) << "0 and an omitted value are the same";

  m_backend.calls.clear();
  // -1 is not a valid effect id for starting, so no controller call is made.
  EXPECT_EQ(Lua("return startHapticEffect(-1)"), "false");
  EXPECT_TRUE(m_backend.calls.empty()) << "-1 touches no controller";
  EXPECT_EQ(Lua("return startHapticEffect(2)"), "true");
  EXPECT_EQ(Lua("return stopHapticEffect(2)"), "true");
  EXPECT_EQ(Lua("return startHapticEffect(77)"), "false");
  EXPECT_EQ(Lua("return startHapticEffect(0)"), "false");
  EXPECT_EQ(Lua("return stopHapticEffect(-1)"), "true");
  // Script id 2 is controller effect index 1, run once. Ids 77 and 0 make no calls at all.
  // Stopping with -1 stops all effects on controller 0.
  EXPECT_EQ(m_backend.calls, (std::vector<std::string>{"RunEffect 0 1 1", "StopEffect 0 1", "StopAll 0"}));
}

TEST_F(HapticCommandsTest, UnknownTextsAreRefusedBeforeTheController) {
  struct Case {
    const char* chunk;
    const char* command;
    const char* warning;
  } cases[] = {
      {"createHapticEffectCondition('Spring', 5000, -1, 1, 1, 1, 1, -1, 1)", "createHapticEffectCondition",
       "Unsupported property 'Spring'."},
      {"createHapticEffectLeftRight('sine', 5000, 1, 1)", "createHapticEffectLeftRight",
       "Unsupported property 'sine'."},
      {"createHapticEffectConstant('constant', 1000, -1, 1, 1, 1, 1, 1, 'diagonal', 1)", "createHapticEffectConstant",
       "Unsupported property 'diagonal'."},
      {"createHapticEffectRamp('ramp', 1000, -1, 1, 1, 1, 1, 1, 1, 'Polar')", "createHapticEffectRamp",
       "Unsupported property 'Polar'."},
      {"startHapticRumble(201, 100)", "startHapticRumble", "Strength is out of range."},
      {"startHapticRumble(-1, 100)", "startHapticRumble", "Strength is out of range."},
  };
  // The five create commands share one class template; each record names its own command.
  for (const Case& c : cases) ExpectRefusal(c.chunk, c.command, c.warning);
  // Every refusal happens before the backend is reached: no call is recorded and no effect is
  // stored.
  EXPECT_TRUE(m_backend.calls.empty());
  EXPECT_EQ(m_backend.GetEffect(0, 0), nullptr);
}

TEST_F(HapticCommandsTest, RumbleStrengthAndLength) {
  EXPECT_EQ(Lua("return startHapticRumble(200, -1)"), "true");
  EXPECT_EQ(Lua("return startHapticRumble(0, 250)"), "true");
  EXPECT_EQ(Lua("return stopHapticRumble()"), "true");
  ASSERT_EQ(m_backend.calls.size(), 3u);
  // The strength is divided by 100, so 200 becomes 2.00 and 0 becomes 0.00. A length of -1 is
  // passed as the largest 32-bit unsigned value.
  EXPECT_EQ(m_backend.calls[0], "RumblePlay 0 2.00 " + std::to_string(static_cast<uint32_t>(-1)));
  EXPECT_EQ(m_backend.calls[1], "RumblePlay 0 0.00 250");
  EXPECT_EQ(m_backend.calls[2], "RumbleStop 0");
}

// ---- a loaded game whose start script registers its handlers ----

bool HandlerGameReader(TKestrune& db, const std::wstring&, const std::wstring&, TLoadMode mode, TSignalSlot*) {
  // Mode 0 is the preload: it only clears the database and sets the window size. The full load
  // builds the scene, the character and the start script.
  if (mode == 0) {
    db.ClearAll();
    db.GetGameObject().SetPoint(TGameXML::GameWindowResolution, TPoint{640, 360}, TWriteMode::kSilent);
    return true;
  }
  TKesObjRef game = db.GetGameObject();
  game.SetPoint(TGameXML::GameWindowResolution, TPoint{640, 360}, TWriteMode::kSilent);
  TKesObjRef deck = Make(db, eScenes, game, TGameXML::GameSceneLinks, "Deck");
  game.AddLink(TGameXML::GameFirstScene, deck, TLinkNotify::kQuiet);
  TKesObjRef mast = Make(db, eObjects, deck, TGameXML::SceneObjects, "Mast");
  mast.SetPoint(TGameXML::ObjectPosition, TPoint{100, 300}, TWriteMode::kSilent);
  TKesObjRef hero = Make(db, eCharacters, game, TGameXML::GameCharacterLinks, "Hero");
  hero.SetFloat(TGameXML::CharacterSize, 100.0f, TWriteMode::kSilent);
  hero.SetBool(TGameXML::CharacterActive, true, TWriteMode::kSilent);
  hero.AddLink(TGameXML::CharacterStartObject, mast, TLinkNotify::kQuiet);
  TKesObjRef outfit = Make(db, eOutfits, hero, TGameXML::CharacterOutfits, "Coat");
  hero.AddLink(TGameXML::CharacterCurrentOutfit, outfit, TLinkNotify::kQuiet);
  game.AddLink(TGameXML::GameFirstCharacter, hero, TLinkNotify::kQuiet);
  // The start script defines onFrame and onKey, registers both, and stores getProperty's answer in
  // a global so the test can read it.
  TKesObjRef start = Make(db, eScripts, game, TGameXML::GameScriptLinks, "Start");
  start.SetInt(TGameXML::ScriptType, 1, TWriteMode::kSilent);
  start.SetString(TGameXML::ScriptScript,
                  L"frames = 0<br/>function onFrame() frames = frames + 1 end<br/>"
                  L"function onKey(eventType, character, keycode, modifiers) return false end<br/>"
                  L"registerEventHandler('mainLoop', 'onFrame')<br/>"
                  L"registerEventHandler('keyEvent', 'onKey')<br/>"
                  L"registered = getProperty('platform')",
                  TWriteMode::kSilent);
  return true;
}

TEST(ControlCommandsStartScript, AStartScriptRegistersItsKeyAndMainLoopHandlers) {
  // The working directory is saved here and restored at the end, because loading the game may
  // change it.
  const std::filesystem::path cwd = std::filesystem::current_path();
  SetProjectLoader(&HandlerGameReader);
  TTempDir dir;
  TTestClock clock;
  {
    auto control = std::make_unique<THGameControl>();
    // One byte is written so that the file exists for PreLoad. Its contents are never read, since
    // the loader set above builds the game itself.
    WriteAllBytes(dir.File("deck.ked"), {1});
    std::wstring file = FromUtf8(dir.File("deck.ked")), password;
    TLogCapture log(kLogWarning);
    ASSERT_TRUE(control->PreLoad(file, password, false));
    ASSERT_TRUE(control->LoadAndInitGame(file, password, L"", false)) << log.Dump();
    EXPECT_EQ(LuaEval(LuaGetState(), "return registered"), "win") << log.Dump();
    EXPECT_EQ(control->GetMainLoopHandlers(), std::vector<std::wstring>{L"onFrame"});
    EXPECT_EQ(control->GetKeyEventHandlers(), std::vector<std::wstring>{L"onKey"});
    // Each Update after a 16 ms step runs the mainLoop handler once, so frames reaches 2.
    clock.Advance(16);
    control->Update();
    clock.Advance(16);
    control->Update();
    EXPECT_EQ(LuaEval(LuaGetState(), "return frames"), "2");
    // onFrame is a game global, so it is not predefined and is still saved with savegames, unlike
    // the registered commands.
    EXPECT_FALSE(LuaIsPredefinedGlobal(L"onFrame")) << "the game's own globals stay saved";
    EXPECT_TRUE(LuaIsPredefinedGlobal(L"registerEventHandler"));
    TKestrune* database = control->GetKestrune();
    control.reset();
    delete database;
  }
  SetProjectLoader(nullptr);
  TComposedFileManager::Shutdown();
  std::filesystem::current_path(cwd);
}

}  // namespace
