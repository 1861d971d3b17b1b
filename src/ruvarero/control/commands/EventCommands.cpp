// The event-handler and hook commands: createEvent pushes mouse button and wheel events into SDL's
// queue (the main loop handles them like device events) or hands stick movements to the
// controller service; registerEventHandler, unregisterEventHandler and registerHookFunction keep
// the names of Lua functions with the owners that call them.
#include <SDL.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "kscommon/scripting/ArgValue.h"
#include "kscommon/scripting/argumentParser.h"
#include "kscommon/scripting/argumentSyntax.h"
#include "kscommon/scripting/command.h"
#include "kscommon/scripting/kesLua.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/control/GameControl.h"
#include "ruvarero/control/commands/ControlCommands.h"
#include "ruvarero/control/devices/GameController.h"
#include "ruvarero/world/Character.h"
#include "ruvarero/world/GameText.h"

namespace {

// The documentation group that each Build function of this file adds its command to, alongside the
// player's other commands.
constexpr const wchar_t* kGroup = L"KesPlayerCmds";

// The index of the name in the list (compared exactly), -1 when it is not there.
template <size_t N>
int FindName(const wchar_t* const (&names)[N], const std::wstring& name) {
  // A linear search whose bound N is deduced from the array, so the name tables below can grow
  // without a separate count to keep in step.
  for (size_t i = 0; i < N; ++i)
    if (name == names[i]) return static_cast<int>(i);
  return -1;
}

// The position of each name is the event kind that CmdCreateEvent::Redo switches on. Indices 0 to
// 5 are down/up pairs for the left, middle and right buttons, 6 and 7 are the wheel, 8 is the
// mouse stick and 9 the character stick. Inserting a name anywhere but at the end shifts every
// later kind.
const wchar_t* const kCreateEvents[] = {
    L"eEvtMouseLeftButtonDown",   L"eEvtMouseLeftButtonUp",   L"eEvtMouseMiddleButtonDown",
    L"eEvtMouseMiddleButtonUp",   L"eEvtMouseRightButtonDown", L"eEvtMouseRightButtonUp",
    L"eEvtMouseWheelDown",        L"eEvtMouseWheelUp",        L"eEvtControllerAxisMouseMove",
    L"eEvtControllerAxisCharacterMove"};

// These are indices into kHandlerEvents. Kinds 0 to 3 go to the animation and text classes and
// need no game control; kinds 4 to 6 are kept by the game control.
enum : int { kEventMainLoop = 4, kEventMouse = 5, kEventKey = 6 };
const wchar_t* const kHandlerEvents[] = {L"animationStarted", L"animationStopped", L"textStarted", L"textStopped",
                                         L"mainLoop",         L"mouseEvent",       L"keyEvent"};
// These are indices into kHooks as CmdRegisterHookFunction::Redo uses them: 0 is kept by the text
// class, 1 by the interaction state, 2 by the character class and 3 by the game control.
const wchar_t* const kHooks[] = {L"setTextPosition", L"getActionText", L"getCharacterAnimationIndex",
                                 L"sceneMousePosition"};
// A mouse handler registered without eventFlags gets the codes 1 through 18 inclusive.
constexpr int kAllMouseCodes = 18;

// ---- createEvent ----

// The mouse events that createEvent put into SDL's queue and nobody has taken yet, while tracked.
struct TCreatedEvents {
  // Off until TrackCreatedMouseEvents switches it on; while it is off, Redo notes nothing and the
  // queue stays empty.
  bool tracked = false;
  // Events are kept in push order, but TakeCreatedMouseEvent removes the first one of matching
  // form, which need not be the front.
  std::deque<SDL_Event> queued;
};

// A function-local static made on first use, so the commands and the two tracking functions below
// all share one record.
TCreatedEvents& CreatedEvents() {
  static TCreatedEvents created;
  return created;
}

// Whether the event has the form of the created one: the same type and button or wheel amount,
// and every other field zero as createEvent leaves it (SDL's own records carry the window, the
// state, the click count or the pointer's place).
bool SameCreatedForm(const SDL_Event& e, const SDL_Event& created) {
  if (e.type != created.type) return false;
  // A wheel event matches only on the vertical amount, which createEvent sets to -1 or 1; the
  // horizontal amount, device, window and direction must all be zero.
  if (e.type == SDL_MOUSEWHEEL)
    return e.wheel.y == created.wheel.y && e.wheel.x == 0 && e.wheel.which == 0 && e.wheel.windowID == 0 &&
           e.wheel.direction == 0;
  // A button event matches on the button, and the device, window, state, click count and both
  // coordinates must be zero.
  return e.button.button == created.button.button && e.button.which == 0 && e.button.windowID == 0 &&
         e.button.state == 0 && e.button.clicks == 0 && e.button.x == 0 && e.button.y == 0;
}

// createEvent: Do turns the arguments into members and Redo produces the effect from those members
// alone, so a redo pushes the same event or sets the same axes again.
class CmdCreateEvent : public TCommand {
 public:
  bool Do() override {
    const std::wstring name = StringArgument(0);
    // An unknown name stops here with a warning, before Redo runs and before any result is pushed
    // for the script.
    m_kind = FindName(kCreateEvents, name);
    if (m_kind < 0) {
      KES_LOG_WARNING("Unsupported event '%s'.", name);
      return false;
    }
    // Optional arguments that are left out keep the member defaults of zero. They matter only to
    // the two stick kinds, 8 and 9.
    if (TArgValue* value = Argument(1)) m_axis = value->GetPoint();
    if (TArgValue* value = Argument(2)) m_threshold = value->GetInt();
    if (TArgValue* value = Argument(3)) m_acceleration = value->GetInt();
    return Redo();
  }

  bool Redo() override {
    bool result = true;
    // Kinds 0 to 7 become SDL events. The record starts zeroed, which is the form SameCreatedForm
    // later looks for.
    if (m_kind <= 7) {
      SDL_Event event{};
      if (m_kind <= 5) {
        static const Uint8 kButtons[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT};
        // Even kinds are presses and odd kinds are releases, and kind / 2 picks the button. Kind 3
        // gives 3 % 2 = 1, a release, and kButtons[1], the middle button.
        event.type = (m_kind % 2 == 0) ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = kButtons[m_kind / 2];
      } else {
        event.type = SDL_MOUSEWHEEL;
        // Kind 6 ("eEvtMouseWheelDown") gives y = -1 and kind 7 ("eEvtMouseWheelUp") gives y = 1.
        event.wheel.y = m_kind == 6 ? -1 : 1;
      }
      // SDL_PushEvent returns 1 when the event is queued, 0 when a filter drops it and a negative
      // value on error. Only a queued event is noted, so a dropped one never lets a device event
      // through.
      const int pushed = SDL_PushEvent(&event);
      if (pushed < 0) {
        KES_LOG_WARNING("Event can't be pushed: %s", SDL_GetError());
        result = false;
      } else if (pushed == 1 && CreatedEvents().tracked) {
        CreatedEvents().queued.push_back(event);
      }
    } else if (m_kind == 8) {
      // The speed divides by (threshold - acceleration): equal values give no speed scale, which
      // matters once the stick leaves the dead zone.
      if (m_threshold == m_acceleration && (std::abs(m_axis.x) > m_threshold || std::abs(m_axis.y) > m_threshold))
        KES_LOG_WARNING("The controller axis threshold equals the mouse acceleration (%d): the mouse speed is 0.",
                        m_threshold);
      // With threshold 19, acceleration 19 and axis {x=25, y=0}, 25 exceeds 19, so the warning
      // above is logged, yet the axes are still handed on unchanged.
      GetScriptGameController().SetMouseMoveAxes(m_axis.x, m_axis.y, m_threshold, m_acceleration);
    } else {
      // The character stick takes no acceleration, so m_acceleration is ignored for kind 9.
      GetScriptGameController().SetCharacterMoveAxes(m_axis.x, m_axis.y, m_threshold);
    }
    // The script sees false only when SDL refused the push; both stick kinds always report true.
    CommandResult.SetBool(result);
    PushResult();
    // Returns true even after a failed push, because the failure reaches the script through the
    // pushed value rather than through the command's own result.
    return true;
  }

 private:
  // Stays -1 until Do finds the name; Do returns before calling Redo while it is still -1.
  int m_kind = -1;
  TPoint m_axis{0, 0};
  int m_threshold = 0;
  int m_acceleration = 0;
};

// Declares the syntax that RegisterCmdCreateEvent publishes: one required string, then three
// optional values in the order Do reads them as arguments 1 to 3.
void BuildCmdCreateEvent(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.3");
  syntax.SetDescription(L"Create the requested event.");
  std::wstring names = L"Create requested event. Currently supported properties: ";
  // The event argument's documentation lists every name in kCreateEvents, one per line, so it
  // follows the table when the table changes.
  for (const wchar_t* name : kCreateEvents) names += L"\n\"" + std::wstring(name) + L"\"";
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(L"event", names);
  syntax.AddArg(eArgPoint, false);
  syntax.AddArgDoc(L"controllerAxisPos", L"Controller axis position. controller axis position for controller events.");
  syntax.AddArg(eArgInt, false);
  syntax.AddArgDoc(L"controllerAxisThreshold", L"Controller axis threshold. controller axis threshold.");
  syntax.AddArg(eArgInt, false);
  syntax.AddArgDoc(L"controllerAxisMouseAcceleration",
                   L"Controller axis mouse move acceleration. controller axis mouse acceleration.");
  syntax.AddReturn(L"success", L"True if the value was set successfully, false if the operation failed.");
  syntax.AddExample(L"controller button A as left mouse button, the sticks move the mouse and the character",
                    L"function onKeyEvent(eventType, character, keycode, modifiers)\n"
                    L"  if eventType == eEvtControllerKeyDown and keycode == 0 then\n"
                    L"    createEvent('eEvtMouseLeftButtonDown')\n"
                    L"  elseif eventType == eEvtControllerKeyUp and keycode == 0 then\n"
                    L"    createEvent('eEvtMouseLeftButtonUp')\n"
                    L"  elseif eventType == eEvtControllerAxis then\n"
                    L"    createEvent('eEvtControllerAxisMouseMove', {x=getRightStickX(), y=getRightStickY()}, 19, 9)\n"
                    L"    createEvent('eEvtControllerAxisCharacterMove', {x=getLeftStickX(), y=getLeftStickY()}, 25)\n"
                    L"  end\n"
                    L"  return false\n"
                    L"end\n"
                    L"registerEventHandler('keyEvent', 'onKeyEvent')");
  AddCommandToGroup(L"createEvent", kGroup);
}

// ---- registerEventHandler / unregisterEventHandler ----

class CmdRegisterEventHandler : public TCommand {
 public:
  // registerEventHandler: Do checks the event and builds the flag list, and Redo hands the handler
  // name to whichever owner keeps that event.
  bool Do() override {
    m_event = StringArgument(0);
    m_handler = StringArgument(1);
    m_kind = FindName(kHandlerEvents, m_event);
    if (m_kind < 0) {
      KES_LOG_WARNING("Unsupported event '%s'.", m_event);
      return false;
    }
    // eventFlags is refused for every event other than mouseEvent, and the command fails rather
    // than ignoring it.
    if (TArgValue* value = Argument(2)) {
      if (m_kind != kEventMouse) {
        KES_LOG_WARNING("The parameter \"eventFlags\" cannot be specified for the event '%s'.", m_event);
        return false;
      }
      // The flags are taken as the script gave them; nothing here checks them against the codes 1
      // to 18.
      m_flags = value->GetInts();
    } else {
      // Cleared before filling so the list holds 1 to 18 exactly once, whatever an earlier Do left
      // in the member.
      m_flags.clear();
      for (int code = 1; code <= kAllMouseCodes; ++code) m_flags.push_back(code);
    }
    return Redo();
  }

  bool Redo() override {
    // Fetched up front but only needed for kinds 4 to 6; the first four kinds register even while
    // no game control runs.
    TGameControl* control = GetGameControl();
    switch (m_kind) {
      case 0: TGAnimation::SetAnimationStartedHandler(m_handler); break;
      case 1: TGAnimation::SetAnimationStoppedHandler(m_handler); break;
      case 2: TGText::SetTextStartedHandler(m_handler); break;
      case 3: TGText::SetTextStoppedHandler(m_handler); break;
      default:
        if (!control) {
          KES_LOG_WARNING("No game control is running.");
          return false;
        }
        // Only the mouse handler carries the flag list; the main-loop and key handlers are kept by
        // name alone.
        if (m_kind == kEventMainLoop) control->AddMainLoopHandler(m_handler);
        else if (m_kind == kEventMouse) control->AddMouseEventHandler(m_handler, m_flags);
        else control->AddKeyEventHandler(m_handler);
        break;
    }
    return true;
  }

 private:
  int m_kind = -1;
  std::wstring m_event;
  std::wstring m_handler;
  std::vector<int32_t> m_flags;
};

void BuildCmdRegisterEventHandler(TArgSyntax& syntax) {
  syntax.SetVersion(L"3.6");
  syntax.SetDescription(L"Registers an event handler function for a specific event.");
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(L"event",
                   L"The event for which the handler is registered: \"animationStarted\", \"animationStopped\", "
                   L"\"textStarted\", \"textStopped\", \"mainLoop\", \"mouseEvent\" or \"keyEvent\".");
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(
      L"eventHandler",
      L"The name of the lua function which is called when the event occurs.\n"
      L"animationStarted, animationStopped: one argument, the active animation object.\n"
      L"textStarted, textStopped: one argument, the text object.\n"
      L"mainLoop: no arguments; called once per frame.\n"
      L"mouseEvent: the event code and the mouse position (table with x and y).\n"
      L"keyEvent: the event type, the character, the key code and the modifiers. If the function returns true the "
      L"engine does not handle the event.");
  syntax.AddArg(eArgInts, false);
  syntax.AddArgDoc(L"eventFlags",
                   L"Only for the event \"mouseEvent\": the mouse events for which the handler is called: "
                   L"eEvtMouseMove, eEvtMouseLeftButtonDoubleClick, eEvtMouseLeftButtonDown, eEvtMouseLeftButtonUp, "
                   L"eEvtMouseLeftButtonHold, eEvtMouseLeftButtonHolding, eEvtMouseRightButtonDoubleClick, "
                   L"eEvtMouseRightButtonDown, eEvtMouseRightButtonUp, eEvtMouseMiddleButtonDown, "
                   L"eEvtMouseMiddleButtonUp, eEvtMouseWheelUp, eEvtMouseWheelDown. If it is left out the handler "
                   L"is called for all mouse events.");
  syntax.AddExample(L"a main-loop handler", L"function onMainLoop()\n  frames = (frames or 0) + 1\nend\n"
                                            L"registerEventHandler('mainLoop', 'onMainLoop')");
  syntax.AddExample(L"a mouse handler reacting to the wheel",
                    L"function onMouseEvent(eventType, mousePosition)\n"
                    L"  if eventType == eEvtMouseWheelUp then print('wheel up') end\n"
                    L"end\n"
                    L"registerEventHandler('mouseEvent', 'onMouseEvent', {eEvtMouseMove, "
                    L"eEvtMouseLeftButtonDoubleClick, eEvtMouseLeftButtonDown, eEvtMouseLeftButtonUp, "
                    L"eEvtMouseLeftButtonHold, eEvtMouseLeftButtonHolding, eEvtMouseRightButtonDoubleClick, "
                    L"eEvtMouseRightButtonDown, eEvtMouseRightButtonUp, eEvtMouseMiddleButtonDown, "
                    L"eEvtMouseMiddleButtonUp, eEvtMouseWheelUp, eEvtMouseWheelDown})");
  syntax.AddExample(L"a key handler that swallows Escape (cut-scenes can no longer be skipped with it)",
                    L"function onKeyEvent(eventType, character, keycode, modifiers)\n"
                    L"  if eventType == eEvtKeyUp then print('key up: ' .. keycode)\n"
                    L"  elseif eventType == eEvtKeyDown then print('key down: ' .. keycode)\n"
                    L"  elseif eventType == eEvtKeyTextInput then print('text input: ' .. character) end\n"
                    L"  return keycode == 27\n"
                    L"end\n"
                    L"registerEventHandler('keyEvent', 'onKeyEvent')");
  AddCommandToGroup(L"registerEventHandler", kGroup);
}

// unregisterEventHandler handles only the three game-control kinds; this command has no way to
// remove the animation and text handlers.
class CmdUnregisterEventHandler : public TCommand {
 public:
  bool Do() override {
    const std::wstring event = StringArgument(0);
    m_handler = StringArgument(1);
    m_kind = FindName(kHandlerEvents, event);
    // This one comparison rejects both an unknown name (-1) and the four names below
    // kEventMainLoop, such as "textStarted" (2).
    if (m_kind < kEventMainLoop) {
      KES_LOG_WARNING("Unsupported event '%s'.", event);
      return false;
    }
    return Redo();
  }

  bool Redo() override {
    TGameControl* control = GetGameControl();
    if (!control) {
      KES_LOG_WARNING("No game control is running.");
      return false;
    }
    // A mouse handler is removed by its name alone; the flags it was registered with play no part
    // here.
    if (m_kind == kEventMainLoop) control->RemoveMainLoopHandler(m_handler);
    else if (m_kind == kEventMouse) control->RemoveMouseEventHandler(m_handler);
    else control->RemoveKeyEventHandler(m_handler);
    return true;
  }

 private:
  int m_kind = -1;
  std::wstring m_handler;
};

void BuildCmdUnregisterEventHandler(TArgSyntax& syntax) {
  syntax.SetVersion(L"4.0");
  syntax.SetDescription(L"Unregisters an event handler function for a specific event.");
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(L"event", L"The event for which the handler was registered: \"mainLoop\" or \"mouseEvent\".");
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(L"eventHandler", L"The name of the lua function which is called when the event occurs. ");
  syntax.AddExample(L"a main-loop handler registered and later unregistered",
                    L"function onMainLoop()\n  frames = (frames or 0) + 1\n"
                    L"  if frames > 100 then unregisterEventHandler('mainLoop', 'onMainLoop') end\nend\n"
                    L"registerEventHandler('mainLoop', 'onMainLoop')");
  AddCommandToGroup(L"unregisterEventHandler", kGroup);
}

// ---- registerHookFunction ----

class CmdRegisterHookFunction : public TCommand {
 public:
  // registerHookFunction: Do maps the hook name to its index in kHooks, and Redo installs the
  // function name with the owner of that hook.
  bool Do() override {
    const std::wstring hook = StringArgument(0);
    m_function = StringArgument(1);
    m_kind = FindName(kHooks, hook);
    if (m_kind < 0) {
      KES_LOG_WARNING("Unsupported hook '%s'.", hook);
      return false;
    }
    return Redo();
  }

  bool Redo() override {
    TGameControl* control = GetGameControl();
    switch (m_kind) {
      // The text and character hooks are static and need no game control; the character hook takes
      // its name converted to UTF-8.
      case 0: TGText::SetTextPositionHook(m_function); return true;
      case 2: TGCharacter::SetAnimationIndexHook(ToUtf8(m_function)); return true;
      default: break;
    }
    // Only hooks 1 and 3 reach this point, and both belong to the running game control.
    if (!control) {
      KES_LOG_WARNING("No game control is running.");
      return false;
    }
    // Kind 1 goes to the interaction state's action text; the remaining kind, 3, sets the scene
    // mouse position hook.
    if (m_kind == 1) control->GetInteractionState()->SetActionTextHook(m_function);
    else control->SetSceneMousePositionHook(m_function);
    return true;
  }

 private:
  int m_kind = -1;
  std::wstring m_function;
};

void BuildCmdRegisterHookFunction(TArgSyntax& syntax) {
  syntax.SetVersion(L"");
  syntax.SetDescription(L"Registers a hook function for a specific operation.");
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(L"hook", L"The operation to hook into:\n"
                            L"\"setTextPosition\": called each time the position of a shown text is set.\n"
                            L"\"getActionText\": called each time the action text is built.\n"
                            L"\"getWalkAnimationIndex\": called each time the engine picks one of a character's "
                            L"direction animations.");
  syntax.AddArg(eArgString, true);
  syntax.AddArgDoc(
      L"hookFunction",
      L"The name of the lua function.\n"
      L"setTextPosition: gets the text object; return true if the script placed the text, false to let the engine "
      L"place it.\n"
      L"getActionText: gets the current mouse position (table with x and y); returns the action text.\n"
      L"getCharacterAnimationIndex: gets the character object, the animation type (eTalkAnim, eStandingAnim or a "
      L"walk animation) and the direction in degrees; returns the 0-based index of the animation to use, or -1 "
      L"to let the engine choose.");
  syntax.AddExample(L"show the texts of the character Hero 10 pixels below the character",
                    L"function onSetTextPosition(text)\n"
                    L"  local owner = getObject(text:getLink(VTextOwner))\n"
                    L"  if owner:getId().tableId == eCharacters and owner:getName() == 'Hero' then\n"
                    L"    local pos = owner:getPoint(VCharacterPosition)\n"
                    L"    text:setValue(VTextPosition, {x=pos.x, y=pos.y + 10})\n"
                    L"    return true\n"
                    L"  end\n"
                    L"  return false\n"
                    L"end\n"
                    L"registerHookFunction('setTextPosition', 'onSetTextPosition')");
  syntax.AddExample(L"show the name of the object under the cursor",
                    L"function onGetActionText(mousePos)\n"
                    L"  local obj = game.CurrentObject\n"
                    L"  if obj:getId().id == -1 then return '<empty>' end\n"
                    L"  return obj:getName()\n"
                    L"end\n"
                    L"registerHookFunction('getActionText', 'onGetActionText')");
  AddCommandToGroup(L"registerHookFunction", kGroup);
}

// Each line defines lua_CmdX and RegisterCmdX inside the anonymous namespace, so
// RegisterEventCommands below is the only entry point that other files can reach.
KES_CONTROL_COMMAND(CmdCreateEvent, "createEvent")
KES_CONTROL_COMMAND(CmdRegisterEventHandler, "registerEventHandler")
KES_CONTROL_COMMAND(CmdUnregisterEventHandler, "unregisterEventHandler")
KES_CONTROL_COMMAND(CmdRegisterHookFunction, "registerHookFunction")

}  // namespace

// Switching tracking either on or off drops all noted events, so notes from an earlier tracking
// span never match later events.
void TrackCreatedMouseEvents(bool on) {
  CreatedEvents().tracked = on;
  CreatedEvents().queued.clear();
}

// The search runs from the oldest note, and each match consumes one note. For example, two created
// left-button presses let exactly two matching press events through.
bool TakeCreatedMouseEvent(const SDL_Event& e) {
  std::deque<SDL_Event>& queued = CreatedEvents().queued;
  for (auto it = queued.begin(); it != queued.end(); ++it) {
    if (!SameCreatedForm(e, *it)) continue;
    queued.erase(it);
    return true;
  }
  return false;
}

// Publishes the four commands of this file; RegisterGameControlCommands calls it before
// snapshotting the globals.
void RegisterEventCommands(lua_State* L) {
  RegisterCmdCreateEvent(L);
  RegisterCmdRegisterEventHandler(L);
  RegisterCmdUnregisterEventHandler(L);
  RegisterCmdRegisterHookFunction(L);
}
