// The hooks for scripted runs of the whole program, switched on by environment variables and inert
// without them: KES_TEST_FRAME_MS (a frame clock: every main-loop pass moves the game's clock on by
// exactly N ms and does not sleep), KES_TEST_SEED (the random sources' seed), KES_TEST_SCRIPT (a
// file of timed inputs that enter SDL's own event queue, so they take the road of real input) and
// KES_TEST_HOLD_AT and KES_TEST_STOP_AT (a point of start-up to hold or stop at, see
// HoldAtTestPoint).
//
// With the frame clock on, a cut-scene video is stepped by it too (TMovie): each of its passes
// presents the picture and subtitle due at the clock's time and its sound is not played, so that
// the passes it takes and the pictures dumped in them are the same in every run.
// A script line is "FRAME VERB ARGS", FRAME the main-loop pass (counted from 0, passes that step a
// cut-scene video included) at which it acts, in file order within one pass:
//   move X Y                           the mouse moves to X, Y (game coordinates)
//   click X Y [left|right|double|hold] the mouse moves there and clicks: press in this pass,
//                                      release in the next; double clicks twice; hold releases once
//                                      the game's hold time has passed
//   tap X Y                            the mouse moves there and clicks left, press and release
//                                      both in this pass (a click quicker than one pass)
//   key NAME [down|up]                 an SDL key by name (Return, Escape, a, F5...): down and up,
//                                      or only one of them
//   text TEXT                          text input, the rest of the line
//   controller button NAME [down|up]   a button of the test controller by its SDL game-controller
//                                      name (a, b, x, y, back, guide, start, leftstick, rightstick,
//                                      leftshoulder, rightshoulder, dpup, dpdown, dpleft, dpright):
//                                      pressed and released, or only one of them
//   controller axis NAME VALUE         an axis of the test controller (leftx, lefty, rightx, righty,
//                                      lefttrigger, righttrigger) moves to VALUE (-32768..32767)
//   controller plug | unplug           the test controller is plugged in again or pulled out
//   window focus-gained | focus-lost | shown | hidden
//                                      the window gains or loses the focus, is shown or hidden,
//                                      as SDL's window events tell it (nothing happens to the
//                                      real window)
//   dump FILE.ppm                      the frame presented in this pass goes to the file (binary PPM;
//                                      a relative name is taken from the folder the program started in)
//   save SLOT | load SLOT              the game control saves or loads the slot (a bookmark for
//                                      0 and more, -1 the selected slot of a savegame menu) before
//                                      the pass handles its input; a failure is logged as an error
//   quit                               the program ends as when its window is closed
//   stop                               the whole process stops itself (SIGSTOP) after logging
//                                      "Test hook: the run stops at pass N (process PID) until it
//                                      is let go on", so that a test can change what lies outside
//                                      the program (its files, its folders) at a known point of the
//                                      run, and lets it go on (SIGCONT)
// Empty lines and lines starting with "#" are skipped; anything else that does not parse stops
// the start-up with the line's number and the reason.
// While a script drives the run, the mouse and the window's focus and visibility are the script's
// alone: the real pointer of the display and the focus, which other windows on that display take
// and give back, would reach the game at moments that depend on the machine's load. The mouse
// buttons and wheel that the game makes itself (createEvent) still reach it.
// With the frame clock on, the main loop tells how each pass runs (a video's pass, a hidden
// window's pass that would wait for the next event, a painted pass and the sleep that would end
// it): each change is logged as "Test hook: from pass N: ...", since no pass sleeps or waits.
// With a script or the frame clock on, each begin and end of the wait cursor (platform/WaitCursor.h)
// is logged with the system pointer as SDL tells it then: "Test hook: the wait cursor begins: the
// system pointer is shown in the wait shape", "... ends: ... hidden in the default shape".
// A script with controller steps puts a test controller in place of the machine's game
// controllers (TControllerTestBackend: "Test Controller", which can rumble), present from the
// start, so that the start-up opens it; the controller events of real devices are dropped then.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

union SDL_Event;

enum class TTestVerb { kMove, kClick, kKey, kText, kDump, kSave, kLoad, kQuit, kController, kWindow, kTap, kStop };
enum class TTestButton { kLeft, kRight, kDouble, kHold };
enum class TTestKeyMotion { kDownUp, kDown, kUp };
enum class TTestControllerInput { kButton, kAxis, kPlug, kUnplug };

struct TTestScriptStep {
  int64_t frame = 0;
  TTestVerb verb = TTestVerb::kQuit;
  int x = 0;
  int y = 0;
  TTestButton button = TTestButton::kLeft;
  TTestKeyMotion keyMotion = TTestKeyMotion::kDownUp;
  int32_t keyCode = 0;  // SDL key code of `key`
  std::string text;     // key name, text, dump file
  int slot = 0;
  TTestControllerInput controllerInput = TTestControllerInput::kButton;
  int controllerIndex = 0;  // SDL game-controller button or axis (keyMotion: the button's motion)
  int axisValue = 0;
  int windowEvent = 0;  // SDL window event of `window`
};

// One line; false with the reason in `error`. Empty and comment lines give `skipped`.
bool ParseTestScriptLine(const std::string& line, TTestScriptStep& step, bool& skipped, std::string& error);
// A whole script; false with "line N: reason" in `error`. The steps are ordered by frame, file order
// kept within a frame.
bool ParseTestScript(const std::string& text, std::vector<TTestScriptStep>& steps, std::string& error);

// The three hooks from the environment; false (and a log line) when a variable is malformed or the
// script cannot be read or parsed. Called once at start-up. Relative file names (the script, the
// frame dumps) are taken from startFolder, the working folder the program was started in.
bool SetupTestHooks(const std::string& startFolder = std::string());
// KES_TEST_HOLD_AT=POINT holds start-up at one of its points: "setup" (the hooks are read, no
// window yet), "create-window" (the window is about to be made), "create-context" (the window is
// made, its GL context about to be), "init-renderer" (the context is made, the renderer about to
// set itself up in it), "window" (the window is open, the game not loaded), "loaded" (the game is
// loaded), "started" (the first scene is shown, the main loop not begun). There the program logs
// that it holds and makes no window-system call until the display connection is lost, so that a
// test can take the window system away at a known point of loading. "quit" holds the quit path at
// its start for good, as a call on a lost display that never comes back would: only the display
// layer's watchdog ends the process then.
// KES_TEST_STOP_AT=POINT stops the whole process there instead (SIGSTOP), after logging "Test
// hook: start-up stops at POINT (process PID)": a test can take the window system away while no
// thread of the program runs, and let it go on (SIGCONT), so that its next call into the window
// system meets the dead connection before anything has noticed the loss.
// Without the variables it does nothing.
void HoldAtTestPoint(const char* point);
bool IsTestFrameClockOn();
// One main-loop pass begins: the frame clock moves on (from the second pass) and the script's
// inputs of this pass enter SDL's queue.
void BeginTestPass();
// True while a script drives the run for a mouse event that neither the script nor the game's
// createEvent made and for a change of the window's focus or visibility that the script did not
// make; the main loop and a playing movie drop them. Asked once per event taken from the queue:
// a created event counts once.
bool IsUnscriptedTestEvent(const SDL_Event& e);
// How the main loop runs this pass (a text that lives as long as the program) and, for a painted
// pass, the sleep that ends it (-1: none); logged when it changes, while the frame clock is on.
void NoteTestPassPacing(const char* pacing, int sleepMs = -1);
// The script steps not yet acted on (tests).
size_t GetPendingTestSteps();
// The test controller's joystick instance id in its SDL events, -1 while no script installed it
// (tests).
int GetTestControllerInstanceId();
void ResetTestHooks();
