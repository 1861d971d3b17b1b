/*
 * Runs scripted test sessions. Environment variables read by SetupTestHooks choose a fixed frame
 * clock, a random seed, the start-up points at which to hold or stop, and a script file. The
 * script's lines become steps keyed by pass number. Each call of BeginTestPass counts one pass. It
 * first pushes the delayed halves of earlier clicks, then acts on every step whose frame has come,
 * mostly by pushing SDL events that carry the script's mouse id or window mark.
 * IsUnscriptedTestEvent uses those marks to tell the machine's own input from the script's. All
 * state lives in the single TTestHooks that ResetTestHooks clears.
 */
#include "ruvarero/main/TestScript.h"

#include <SDL.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include "baselib/Log.h"
#include "baselib/Random.h"
#include "baselib/Timer.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/ParticleSystem.h"
#include "platform/Clock.h"
#include "platform/DisplayConnection.h"
#include "platform/QuitSignals.h"
#include "platform/WaitCursor.h"
#include "ruvarero/control/HGameControl.h"
#include "ruvarero/control/commands/ControlCommands.h"
#include "ruvarero/control/devices/ControllerTestBackend.h"
#include "ruvarero/main/MainSDL.h"

namespace {

// The mouse id of the script's mouse events (SDL's own mice are 0 and the touch id).
constexpr uint32_t kScriptMouseId = 0x4B455354u;
// The mark in data1 of the script's window events (SDL's focus and visibility events carry 0).
constexpr int32_t kScriptWindowMark = 0x4B455354;

// The window events of the verb `window`, by name.
constexpr std::pair<const char*, SDL_WindowEventID> kWindowEvents[] = {
    {"focus-gained", SDL_WINDOWEVENT_FOCUS_GAINED},
    {"focus-lost", SDL_WINDOWEVENT_FOCUS_LOST},
    {"shown", SDL_WINDOWEVENT_SHOWN},
    {"hidden", SDL_WINDOWEVENT_HIDDEN},
};

// One instance, reached through Hooks(), carries the whole run's script state between passes.
struct TTestHooks {
  bool scripted = false;  // a script drives the run
  std::vector<TTestScriptStep> steps;
  // Index of the next step to act on. The steps are sorted by frame, and every step before this
  // index has been acted on.
  size_t next = 0;
  // Stays at -1 until the first BeginTestPass, which makes it 0 without advancing the frame clock.
  int64_t pass = -1;
  // Inputs that finish in a later pass: a click's release, a double click's second click.
  struct TLater {
    int64_t pass = 0;  // -1: the pass after the one in which the hold time was reached
    uint32_t kind = 0;  // SDL event type
    uint8_t button = 0;
    // Set in the pass where the hold time is reached; the release is pushed in the pass after
    // that.
    bool reached = false;
  };
  std::vector<TLater> later;
  TTimer holdTimer;
  // The test controller of a script with controller steps: installed in place of SDL's devices
  // and kept while the game has controllers open (their handles are its devices).
  TControllerTestBackend* controllers = nullptr;
  // Added events of the test controller that the script queued and the main loop has not taken.
  int pendingAdded = 0;
  // How the main loop ran the last pass it told of (NoteTestPassPacing).
  const char* pacing = nullptr;
  // -1 means the last pacing reported had no sleep.
  int pacingSleepMs = -1;
  // The point of start-up at which it holds (KES_TEST_HOLD_AT), empty for none.
  std::string holdAt;
  // The point of start-up at which it stops itself (KES_TEST_STOP_AT), empty for none.
  std::string stopAt;
};

// The points of start-up at which KES_TEST_HOLD_AT may hold it and KES_TEST_STOP_AT stop it, and
// the start of the quit path.
constexpr std::string_view kHoldPoints[] = {"setup",  "create-window", "create-context", "init-renderer",
                                            "window", "loaded",        "started",        "quit"};

// The test controller's device in its backend.
constexpr int kTestControllerDevice = 0;

// A function-local static, built on first use and never destroyed before exit.
TTestHooks& Hooks() {
  static TTestHooks hooks;
  return hooks;
}

// The wait cursor's changes, with the system pointer as SDL tells it right after each.
void NoteWaitCursor(bool waiting) {
  // The pointer state is read right after the cursor change, so the log shows what SDL reports at
  // that moment.
  const TSystemCursorState s = QuerySystemCursor();
  KES_LOG_MESSAGE("Test hook: the wait cursor %s: the system pointer is %s in %s", waiting ? "begins" : "ends",
                  s.shown ? "shown" : "hidden",
                  s.wait ? "the wait shape" : s.standard ? "the default shape" : "another shape");
}

// The whole word must be a number. "12x" fails on the end check, "+5" fails because from_chars
// takes no plus sign, and a value beyond int64 fails with result_out_of_range.
bool ParseInt(const std::string& word, int64_t& value) {
  if (word.empty()) return false;
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, value);
  return ec == std::errc() && ptr == end;
}

bool ParseInt32(const std::string& word, int& value) {
  int64_t v = 0;
  // Range-checked before narrowing, so a number such as 3000000000 is refused rather than wrapped.
  if (!ParseInt(word, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

std::vector<std::string> Words(const std::string& text) {
  // Splits on any run of whitespace. Leading and trailing blanks vanish, so a blank line gives no
  // words.
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The window point that the main loop's mouse mapping turns into the game point.
void GameToWindow(int x, int y, int& wx, int& wy) {
  const TShellState& s = GetShellState();
  const TRect& r = s.gameRect;
  // A zero or negative game resolution is treated as 1, which avoids dividing by zero.
  const int gw = s.gameResolution[0] > 0 ? s.gameResolution[0] : 1;
  const int gh = s.gameResolution[1] > 0 ? s.gameResolution[1] : 1;
  // The product is taken in 64 bits, then divided with rounding up. Example: a 1280-wide game in a
  // 1920-wide rect at x 0 maps game x 641 to (641*1920+1279)/1280 = 962, where the exact value is
  // 961.5.
  wx = r.x + static_cast<int>((static_cast<int64_t>(x) * r.width + gw - 1) / gw);
  wy = r.y + static_cast<int>((static_cast<int64_t>(y) * r.height + gh - 1) / gh);
}

uint32_t WindowId() {
  const TShellState& s = GetShellState();
  // With no window yet the id is 0.
  return s.window ? SDL_GetWindowID(s.window) : 0;
}

void PushMotion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = WindowId();
  // This id lets IsUnscriptedTestEvent keep the motion as scripted.
  e.motion.which = kScriptMouseId;
  GameToWindow(x, y, e.motion.x, e.motion.y);
  SDL_PushEvent(&e);
}

void PushButton(uint32_t type, uint8_t button) {
  SDL_Event e{};
  e.type = type;
  e.button.windowID = WindowId();
  e.button.which = kScriptMouseId;
  e.button.button = button;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  // clicks is always 1. A double click is built as two separate clicks on later passes by Act.
  e.button.clicks = 1;
  SDL_PushEvent(&e);
}

void PushKey(uint32_t type, SDL_Keycode key) {
  SDL_Event e{};
  e.type = type;
  e.key.windowID = WindowId();
  e.key.keysym.sym = key;
  // The scancode is derived from the keycode, so a handler reading either field sees the same key.
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

void PushWindowEvent(int windowEvent) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = WindowId();
  e.window.event = static_cast<uint8_t>(windowEvent);
  // The mark separates this event from SDL's own focus and visibility events, which
  // IsUnscriptedTestEvent drops.
  e.window.data1 = kScriptWindowMark;
  SDL_PushEvent(&e);
}

// Text input in pieces that fit one event, never cutting a UTF-8 sequence.
void PushText(const std::string& text) {
  // One byte is kept for the terminator, which the zeroed event already holds.
  constexpr size_t kMax = sizeof(SDL_TextInputEvent::text) - 1;
  size_t at = 0;
  while (at < text.size()) {
    size_t n = std::min(kMax, text.size() - at);
    while (n > 0 && at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) --n;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = WindowId();
    std::memcpy(e.text.text, text.data() + at, n);
    SDL_PushEvent(&e);
    at += n;
  }
}

void ActOnController(const TTestScriptStep& step, TTestHooks& hooks) {
  TControllerTestBackend* pad = hooks.controllers;
  if (!pad) return;
  // A button step with no motion given pushes both a press and a release. queued is false if
  // either push failed.
  bool queued = true;
  switch (step.controllerInput) {
    case TTestControllerInput::kButton:
      if (step.keyMotion != TTestKeyMotion::kUp)
        queued = pad->PushButton(kTestControllerDevice, step.controllerIndex, true);
      if (step.keyMotion != TTestKeyMotion::kDown)
        queued = pad->PushButton(kTestControllerDevice, step.controllerIndex, false) && queued;
      break;
    case TTestControllerInput::kAxis:
      queued = pad->PushAxis(kTestControllerDevice, step.controllerIndex, step.axisValue);
      break;
    case TTestControllerInput::kPlug:
      queued = pad->PushDeviceAdded(kTestControllerDevice);
      // Counts the added events the script queued, so IsUnscriptedTestEvent lets exactly that many
      // device-added events through.
      if (queued) ++hooks.pendingAdded;
      break;
    case TTestControllerInput::kUnplug:
      queued = pad->Unplug(kTestControllerDevice);
      break;
  }
  if (!queued) KES_LOG_ERROR("The test script's controller step at pass %d did not enter SDL's queue: %s",
                             static_cast<int>(hooks.pass), SDL_GetError());
}

bool HasControllerSteps(const std::vector<TTestScriptStep>& steps) {
  return std::any_of(steps.begin(), steps.end(),
                     [](const TTestScriptStep& s) { return s.verb == TTestVerb::kController; });
}

// The test controller takes the place of the machine's controllers, present from now on.
void InstallTestController(TTestHooks& hooks) {
  // The backend is made once and kept across ResetTestHooks while controllers of it are open, so a
  // later script reuses it.
  if (!hooks.controllers) {
    hooks.controllers = new TControllerTestBackend();
    TTestControllerSpec spec;
    spec.haptic = true;
    spec.rumble = true;
    spec.effects = SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SINE | SDL_HAPTIC_LEFTRIGHT;
    hooks.controllers->AddDevice(spec);
  }
  SetControllerBackend(hooks.controllers);
  KES_LOG_MESSAGE("Test hook: the test controller \"%s\" stands in for the game controllers",
                  TTestControllerSpec().name);
}

// Parses "button NAME [down|up]", "axis NAME VALUE", "plug" and "unplug" after the verb.
bool ParseControllerStep(const std::vector<std::string>& w, TTestScriptStep& step, std::string& error) {
  // w[0] is the frame, w[1] the verb, and w[2] the controller action; any further words are its
  // arguments.
  if (w.size() < 3) {
    error = "controller needs button, axis, plug or unplug";
    return false;
  }
  const std::string& what = w[2];
  const size_t args = w.size() - 3;
  if (what == "plug" || what == "unplug") {
    step.controllerInput = what == "plug" ? TTestControllerInput::kPlug : TTestControllerInput::kUnplug;
    if (args == 0) return true;
    error = "controller " + what + " takes no argument";
    return false;
  }
  if (what == "button") {
    step.controllerInput = TTestControllerInput::kButton;
    // The name is required and the motion is optional. Without a motion, ActOnController presses
    // and releases in one step.
    if (args < 1 || args > 2) {
      error = "controller button takes a button name and a motion down or up";
      return false;
    }
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(w[3].c_str());
    if (button == SDL_CONTROLLER_BUTTON_INVALID) {
      error = "unknown controller button: " + w[3];
      return false;
    }
    step.controllerIndex = button;
    // The name is kept as written, next to its enum value.
    step.text = w[3];
    if (args == 2) {
      if (w[4] == "down") step.keyMotion = TTestKeyMotion::kDown;
      else if (w[4] == "up") step.keyMotion = TTestKeyMotion::kUp;
      else {
        error = "controller button's motion is down or up, not " + w[4];
        return false;
      }
    }
    return true;
  }
  if (what == "axis") {
    step.controllerInput = TTestControllerInput::kAxis;
    if (args != 2) {
      error = "controller axis takes an axis name and a value";
      return false;
    }
    const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(w[3].c_str());
    if (axis == SDL_CONTROLLER_AXIS_INVALID) {
      error = "unknown controller axis: " + w[3];
      return false;
    }
    step.controllerIndex = axis;
    step.text = w[3];
    // ParseInt32 accepts any 32-bit number, so the 16-bit axis range is checked separately.
    if (!ParseInt32(w[4], step.axisValue) || step.axisValue < -32768 || step.axisValue > 32767) {
      error = "controller axis value is a number from -32768 to 32767, not " + w[4];
      return false;
    }
    return true;
  }
  error = "controller takes button, axis, plug or unplug, not " + what;
  return false;
}

void Act(const TTestScriptStep& step, TTestHooks& hooks) {
  switch (step.verb) {
    case TTestVerb::kController:
      ActOnController(step, hooks);
      break;
    case TTestVerb::kMove:
      PushMotion(step.x, step.y);
      break;
    case TTestVerb::kClick: {
      PushMotion(step.x, step.y);
      const uint8_t button = step.button == TTestButton::kRight ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
      PushButton(SDL_MOUSEBUTTONDOWN, button);
      // A hold's release waits on the hold timer, not on a pass number; the pass of -1 marks it
      // for BeginTestPass.
      if (step.button == TTestButton::kHold) {
        hooks.holdTimer.Start();
        hooks.later.push_back({-1, SDL_MOUSEBUTTONUP, button, false});
      } else {
        // Example from pass 10: a click releases in 11. A double click also presses again in 12
        // and releases in 13, so the main loop sees two clicks on separate passes.
        hooks.later.push_back({hooks.pass + 1, SDL_MOUSEBUTTONUP, button, false});
        if (step.button == TTestButton::kDouble) {
          hooks.later.push_back({hooks.pass + 2, SDL_MOUSEBUTTONDOWN, button, false});
          hooks.later.push_back({hooks.pass + 3, SDL_MOUSEBUTTONUP, button, false});
        }
      }
      break;
    }
    case TTestVerb::kTap:
      // Unlike click, the press and the release are queued in the same pass.
      PushMotion(step.x, step.y);
      PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
      PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
      break;
    case TTestVerb::kKey:
      if (step.keyMotion != TTestKeyMotion::kUp) PushKey(SDL_KEYDOWN, step.keyCode);
      if (step.keyMotion != TTestKeyMotion::kDown) PushKey(SDL_KEYUP, step.keyCode);
      break;
    case TTestVerb::kText:
      PushText(step.text);
      break;
    case TTestVerb::kWindow:
      PushWindowEvent(step.windowEvent);
      break;
    case TTestVerb::kDump:
      // Only the OpenGL renderer can dump frames; any other renderer, or none, logs an error
      // instead.
      if (auto* renderer = dynamic_cast<TGraphicsOGL*>(GetShellState().graphics)) renderer->RequestFrameDump(step.text);
      else KES_LOG_ERROR("The test script's frame dump to %s needs the window's renderer", step.text);
      break;
    case TTestVerb::kSave:
    case TTestVerb::kLoad: {
      // Between two passes, as a savegame menu would: nothing of the world is being updated.
      const bool save = step.verb == TTestVerb::kSave;
      const char* what = save ? "save" : "load";
      THGameControl* game = GetShellState().gameControl;
      if (!game) {
        KES_LOG_ERROR("The test script's %s of slot %d needs the game control", what, step.slot);
        break;
      }
      if (save ? game->SaveGame(step.slot) : game->LoadGame(step.slot))
        KES_LOG_MESSAGE("Test hook: %s slot %d", save ? "saved" : "loaded", step.slot);
      else
        KES_LOG_ERROR("The test script's %s of slot %d failed", what, step.slot);
      break;
    }
    case TTestVerb::kStop:
      // The process is stopped here and resumes only when it is continued from outside.
      KES_LOG_MESSAGE("Test hook: the run stops at pass %d (process %d) until it is let go on", hooks.pass,
                      ProcessId());
      StopProcess();
      break;
    case TTestVerb::kQuit: {
      // The quit goes through SDL's queue, so it is handled like a quit from the window.
      SDL_Event e{};
      e.type = SDL_QUIT;
      SDL_PushEvent(&e);
      break;
    }
  }
}

}  // namespace

bool ParseTestScriptLine(const std::string& line, TTestScriptStep& step, bool& skipped, std::string& error) {
  // The step is reset first, so no value from an earlier line carries over. A blank line or one
  // whose first word starts with '#' is skipped, with success.
  step = TTestScriptStep{};
  skipped = false;
  const std::vector<std::string> w = Words(line);
  if (w.empty() || w[0][0] == '#') {
    skipped = true;
    return true;
  }
  // The frame must be a whole number of 0 or more; "-1" or "5a" is refused.
  if (!ParseInt(w[0], step.frame) || step.frame < 0) {
    error = "the frame is not a number of 0 or more: " + w[0];
    return false;
  }
  if (w.size() < 2) {
    error = "a verb must follow the frame";
    return false;
  }
  const std::string& verb = w[1];
  // Counts only the words after the frame and the verb. For click's (2, 3) the message reads
  // "click takes 2 or 3 arguments".
  auto count = [&](size_t least, size_t most) {
    if (w.size() - 2 >= least && w.size() - 2 <= most) return true;
    error = verb + " takes " + (least == most ? std::to_string(least) : std::to_string(least) + " or " +
                                                                             std::to_string(most)) +
            " argument" + (most == 1 ? "" : "s");
    return false;
  };
  // Reads w[2] and w[3]; it is only called after count has shown that both exist.
  auto point = [&] {
    if (ParseInt32(w[2], step.x) && ParseInt32(w[3], step.y)) return true;
    error = verb + " needs the numbers X and Y";
    return false;
  };
  if (verb == "move") {
    step.verb = TTestVerb::kMove;
    return count(2, 2) && point();
  }
  if (verb == "tap") {
    step.verb = TTestVerb::kTap;
    return count(2, 2) && point();
  }
  if (verb == "click") {
    step.verb = TTestVerb::kClick;
    if (!count(2, 3) || !point()) return false;
    // Five words means a button was named after X and Y; otherwise the step keeps its default
    // button.
    if (w.size() == 5) {
      static const std::pair<const char*, TTestButton> kButtons[] = {
          {"left", TTestButton::kLeft}, {"right", TTestButton::kRight}, {"double", TTestButton::kDouble},
          {"hold", TTestButton::kHold}};
      const auto* it = std::find_if(std::begin(kButtons), std::end(kButtons),
                                    [&](const auto& b) { return w[4] == b.first; });
      if (it == std::end(kButtons)) {
        error = "click's button is left, right, double or hold, not " + w[4];
        return false;
      }
      step.button = it->second;
    }
    return true;
  }
  if (verb == "key") {
    step.verb = TTestVerb::kKey;
    if (!count(1, 2)) return false;
    step.text = w[2];
    step.keyCode = SDL_GetKeyFromName(w[2].c_str());
    if (step.keyCode == SDLK_UNKNOWN) {
      error = "unknown key name: " + w[2];
      return false;
    }
    if (w.size() == 4) {
      if (w[3] == "down") step.keyMotion = TTestKeyMotion::kDown;
      else if (w[3] == "up") step.keyMotion = TTestKeyMotion::kUp;
      else {
        error = "key's motion is down or up, not " + w[3];
        return false;
      }
    }
    return true;
  }
  if (verb == "text") {
    step.verb = TTestVerb::kText;
    // The rest of the line after the verb and one separating blank, as written.
    const size_t at = line.find(verb, line.find(w[0]) + w[0].size()) + verb.size();
    step.text = at < line.size() ? line.substr(at + 1) : std::string();
    while (!step.text.empty() && (step.text.back() == '\r' || step.text.back() == '\n')) step.text.pop_back();
    if (step.text.empty()) {
      error = "text needs the text to type";
      return false;
    }
    return true;
  }
  if (verb == "dump") {
    step.verb = TTestVerb::kDump;
    if (!count(1, 1)) return false;
    step.text = w[2];
    return true;
  }
  if (verb == "save" || verb == "load") {
    step.verb = verb == "save" ? TTestVerb::kSave : TTestVerb::kLoad;
    if (!count(1, 1)) return false;
    if (!ParseInt32(w[2], step.slot)) {
      error = verb + " needs a slot number, not " + w[2];
      return false;
    }
    return true;
  }
  if (verb == "quit") {
    step.verb = TTestVerb::kQuit;
    return count(0, 0);
  }
  if (verb == "stop") {
    step.verb = TTestVerb::kStop;
    return count(0, 0);
  }
  if (verb == "controller") {
    step.verb = TTestVerb::kController;
    return ParseControllerStep(w, step, error);
  }
  if (verb == "window") {
    step.verb = TTestVerb::kWindow;
    if (!count(1, 1)) return false;
    const auto* it = std::find_if(std::begin(kWindowEvents), std::end(kWindowEvents),
                                  [&](const auto& e) { return w[2] == e.first; });
    if (it == std::end(kWindowEvents)) {
      error = "window takes focus-gained, focus-lost, shown or hidden, not " + w[2];
      return false;
    }
    step.text = w[2];
    step.windowEvent = it->second;
    return true;
  }
  error = "unknown verb: " + verb;
  return false;
}

bool ParseTestScript(const std::string& text, std::vector<TTestScriptStep>& steps, std::string& error) {
  steps.clear();
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    TTestScriptStep step;
    bool skipped = false;
    std::string reason;
    // The first bad line ends the parse and clears every step, so a script never runs in part.
    if (!ParseTestScriptLine(line, step, skipped, reason)) {
      error = "line " + std::to_string(number) + ": " + reason;
      steps.clear();
      return false;
    }
    if (!skipped) steps.push_back(step);
  }
  // A stable sort keeps lines with the same frame in file order, so they act in the order they
  // were written.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const TTestScriptStep& a, const TTestScriptStep& b) { return a.frame < b.frame; });
  return true;
}

bool SetupTestHooks(const std::string& startFolder) {
  // Resets first, so a second setup starts from nothing. Each variable is still checked after an
  // earlier error, and every problem is logged before false is returned.
  ResetTestHooks();
  auto resolve = [&](const std::string& name) {
    const std::filesystem::path path(name);
    // A relative name is taken from the start folder; with no start folder it is used as given.
    return path.is_absolute() || startFolder.empty() ? name : (std::filesystem::path(startFolder) / path).string();
  };
  bool ok = true;
  if (const char* v = std::getenv("KES_TEST_FRAME_MS"); v && *v) {
    int64_t ms = 0;
    if (!ParseInt(v, ms) || ms < 1 || ms > 1000000) {
      KES_LOG_ERROR("KES_TEST_FRAME_MS must be a number of milliseconds from 1 to 1000000, not '%s'", v);
      ok = false;
    } else {
      PlatformUseFrameClock(static_cast<int32_t>(ms));
      KES_LOG_MESSAGE("Test hook: every frame advances the clock by %d ms", static_cast<int>(ms));
    }
  }
  if (const char* v = std::getenv("KES_TEST_SEED"); v && *v) {
    int64_t seed = 0;
    if (!ParseInt(v, seed) || seed < 0) {
      KES_LOG_ERROR("KES_TEST_SEED must be a number of 0 or more, not '%s'", v);
      ok = false;
    } else {
      SeedRandom(static_cast<uint64_t>(seed));
      // The particles' own generator takes any seed but 0, which stands for "seed from the time".
      const uint32_t particleSeed = static_cast<uint32_t>(seed);
      SetParticleSeedOverride(particleSeed != 0 ? particleSeed : 1u);
      KES_LOG_MESSAGE("Test hook: random seed %s", v);
    }
  }
  for (const auto& [variable, point] :
       {std::pair{"KES_TEST_HOLD_AT", &Hooks().holdAt}, std::pair{"KES_TEST_STOP_AT", &Hooks().stopAt}}) {
    const char* v = std::getenv(variable);
    if (!v || !*v) continue;
    // Only the listed names are accepted, "quit" among them. A rejected value leaves the point
    // empty.
    if (std::find(std::begin(kHoldPoints), std::end(kHoldPoints), std::string_view(v)) == std::end(kHoldPoints)) {
      KES_LOG_ERROR(
          "%s must name a point of start-up (setup, create-window, create-context, init-renderer, "
          "window, loaded, started) or quit, not '%s'",
          variable, v);
      ok = false;
    } else {
      *point = v;
    }
  }
  if (const char* name = std::getenv("KES_TEST_SCRIPT"); name && *name) {
    const std::string file = resolve(name);
    const char* v = file.c_str();
    const std::string text = ReadFileToString(v);
    std::string error;
    // An empty result could be an empty file or an unreadable one; opening the file tells the two
    // apart. An empty readable script gives a scripted run with no steps.
    if (text.empty() && !std::ifstream(v)) {
      KES_LOG_ERROR("The test script %s cannot be read", v);
      ok = false;
    } else if (!ParseTestScript(text, Hooks().steps, error)) {
      KES_LOG_ERROR("The test script %s is not valid: %s", v, error);
      ok = false;
    } else {
      for (TTestScriptStep& step : Hooks().steps)
        if (step.verb == TTestVerb::kDump) step.text = resolve(step.text);
      Hooks().scripted = true;
      // Tracking lets IsUnscriptedTestEvent recognise the mouse events the game creates itself.
      TrackCreatedMouseEvents(true);
      KES_LOG_MESSAGE("Test hook: script %s with %d steps", v, static_cast<int>(Hooks().steps.size()));
      if (HasControllerSteps(Hooks().steps)) InstallTestController(Hooks());
    }
  }
  if (Hooks().scripted || PlatformFrameClockOn()) SetWaitCursorObserver(&NoteWaitCursor);
  return ok;
}

void HoldAtTestPoint(const char* point) {
  // The stop is checked before the hold, so a run that is continued from a stop can still hold at
  // the same point.
  if (Hooks().stopAt == point) {
    KES_LOG_MESSAGE("Test hook: start-up stops at %s (process %d) until it is let go on", point, ProcessId());
    StopProcess();
  }
  if (Hooks().holdAt.empty() || Hooks().holdAt != point) return;
  if (Hooks().holdAt == "quit") {
    // As a quit path held in a call that never comes back: only the end of a lost display's
    // grace ends the process.
    KES_LOG_MESSAGE("Test hook: the quit path holds at its start for good");
    // Waits forever in short sleeps; nothing here ends the loop.
    for (;;) SDL_Delay(10);
  }
  KES_LOG_MESSAGE("Test hook: start-up holds at %s until the display connection is lost", point);
  while (!IsDisplayLost()) SDL_Delay(10);
}

bool IsTestFrameClockOn() { return PlatformFrameClockOn(); }

void BeginTestPass() {
  TTestHooks& hooks = Hooks();
  // The first call makes the pass 0 and leaves the clock alone. Each later call advances the frame
  // clock by one frame.
  if (++hooks.pass > 0) PlatformAdvanceFrameClock();
  // What earlier steps left for this pass comes first.
  for (size_t i = 0; i < hooks.later.size();) {
    TTestHooks::TLater& l = hooks.later[i];
    // A pass-numbered entry is due once its pass has come; a late one still fires.
    bool due = l.pass >= 0 && l.pass <= hooks.pass;
    if (l.pass < 0) {
      // The pass that reaches the hold time sends "holding"; the release follows in the next.
      due = l.reached;
      if (hooks.holdTimer.GetElapsed() >= GetShellState().holdTime) l.reached = true;
    }
    if (!due) {
      ++i;
      continue;
    }
    PushButton(l.kind, l.button);
    // Erasing shifts the next entry into slot i, so i is not advanced.
    hooks.later.erase(hooks.later.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // Every step whose frame is at or before this pass acts now. Steps with equal frames act in file
  // order.
  while (hooks.next < hooks.steps.size() && hooks.steps[hooks.next].frame <= hooks.pass)
    Act(hooks.steps[hooks.next++], hooks);
}

bool IsUnscriptedTestEvent(const SDL_Event& e) {
  TTestHooks& hooks = Hooks();
  // True means the event is the machine's own and not the script's. Without a script, nothing is
  // singled out.
  if (!hooks.scripted) return false;
  // With the test controller in place, the controller events are its own alone.
  const int pad = GetTestControllerInstanceId();
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // With no test controller in place, controller events are not singled out.
      if (pad < 0) return false;
      // For added events SDL's which is a device index, not an instance id. Only as many as the
      // script queued with plug are kept as scripted.
      if (hooks.pendingAdded > 0 && e.cdevice.which == kTestControllerDevice) {
        --hooks.pendingAdded;
        return false;
      }
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED:
      // Removed and remapped events carry an instance id, so only those of the test controller are
      // kept.
      return pad >= 0 && e.cdevice.which != pad;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      return pad >= 0 && e.cbutton.which != pad;
    case SDL_CONTROLLERAXISMOTION:
      return pad >= 0 && e.caxis.which != pad;
    case SDL_MOUSEMOTION:
      return e.motion.which != kScriptMouseId;
    // The game's own buttons and wheel (createEvent, e.g. a controller button that clicks) are
    // not the machine's pointer.
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // A button is kept if the script sent it or if it is one the game created;
      // TakeCreatedMouseEvent is asked only for other ids.
      return e.button.which != kScriptMouseId && !TakeCreatedMouseEvent(e);
    case SDL_MOUSEWHEEL:
      // The script pushes no wheel events, so only those the game created are kept.
      return !TakeCreatedMouseEvent(e);
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_HIDDEN:
          // Only the four window events the script can send are singled out, and then only when
          // they lack its mark.
          return e.window.data1 != kScriptWindowMark;
        default:
          return false;
      }
    default:
      return false;
  }
}

void NoteTestPassPacing(const char* pacing, int sleepMs) {
  TTestHooks& hooks = Hooks();
  // Logs only while the frame clock runs and only when the pacing or the sleep changes from the
  // last report.
  if (!IsTestFrameClockOn() || !pacing) return;
  if (hooks.pacing && std::strcmp(hooks.pacing, pacing) == 0 && hooks.pacingSleepMs == sleepMs) return;
  hooks.pacing = pacing;
  hooks.pacingSleepMs = sleepMs;
  const int pass = static_cast<int>(hooks.pass);
  if (sleepMs < 0)
    KES_LOG_MESSAGE("Test hook: from pass %d: %s", pass, pacing);
  else
    KES_LOG_MESSAGE("Test hook: from pass %d: %s, then a sleep of %d ms", pass, pacing, sleepMs);
}

// Steps not yet acted on; 0 once the script has run out.
size_t GetPendingTestSteps() { return Hooks().steps.size() - Hooks().next; }

int GetTestControllerInstanceId() {
  const TTestHooks& hooks = Hooks();
  // -1 when no test controller exists or another backend has taken its place.
  if (!hooks.controllers || &GetControllerBackend() != hooks.controllers) return -1;
  return hooks.controllers->GetDeviceInstanceId(kTestControllerDevice);
}

void ResetTestHooks() {
  TTestHooks& hooks = Hooks();
  hooks.scripted = false;
  hooks.steps.clear();
  hooks.later.clear();
  hooks.next = 0;
  // The pass goes back to -1, so the next BeginTestPass starts again at pass 0 without advancing
  // the clock.
  hooks.pass = -1;
  hooks.pendingAdded = 0;
  hooks.pacing = nullptr;
  hooks.pacingSleepMs = -1;
  hooks.holdAt.clear();
  hooks.stopAt.clear();
  SetWaitCursorObserver(nullptr);
  TrackCreatedMouseEvents(false);
  // The test controller goes once no controller of it is open any more.
  if (hooks.controllers && TGameController::GetControllerCount() == 0) {
    if (&GetControllerBackend() == hooks.controllers) SetControllerBackend(nullptr);
    delete hooks.controllers;
    hooks.controllers = nullptr;
  }
}
