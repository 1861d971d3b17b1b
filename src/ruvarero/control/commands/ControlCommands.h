// The script commands that reach the game control, the window and the controllers:
//  - events and hooks (EventCommands.cpp): createEvent, registerEventHandler,
//    unregisterEventHandler, registerHookFunction;
//  - window, cursor and screenshots (WindowCommands.cpp): createScreenshot, getCursorPos,
//    setCursorPos, getWindowBrightness, setWindowBrightness, getWindowMode, toggleWindowMode,
//    setWindowSize, setWindowTitle;
//  - properties, polygons, game replacement and the browser (PropertyCommands.cpp): getProperty,
//    isPointInsidePolygon, replaceGame, startDefaultBrowser;
//  - haptic effects (HapticCommands.cpp): createHapticEffectCondition ... stopHapticRumble.
// Each is a command class Cmd<Name> on the command framework (syntax builder, Lua entry
// lua_Cmd<Name>, Do and Redo), documentation group "KesPlayerCmds". Main thread only.
// A command's log records carry its Cmd<Name>::Do or Cmd<Name>::Redo, like those of the player's
// other commands, but the source file of its family rather than the scripting layer's
// playercommands.cpp: these commands reach the game control, which that layer may not include, so
// one file for all the commands would break the layering.
#pragma once

#include <string>

struct lua_State;
class TGameController;
union SDL_Event;

// For the command files: defines the Lua entry lua_<ClassName> of a command class and
// Register<ClassName>, which publishes it as the global luaName with the syntax that
// Build<ClassName> declares.
#define KES_CONTROL_COMMAND(ClassName, luaName)                                             \
  int lua_##ClassName(lua_State* L) { return RunCommandEntry<ClassName>(L, L"" luaName); } \
  void Register##ClassName(lua_State* L) { RegisterCommandFunction(L, luaName, lua_##ClassName, Build##ClassName); }

void RegisterEventCommands(lua_State* L);
void RegisterWindowCommands(lua_State* L);
void RegisterPropertyCommands(lua_State* L);
void RegisterHapticCommands(lua_State* L);

// The mouse button and wheel events of createEvent, told from the devices' own: SDL's record of
// an event does not say who pushed it, and a scripted run lets the game's events through while it
// keeps the machine's pointer out. While tracked, each event that createEvent puts into SDL's
// queue is noted; switching tracking on or off forgets the noted ones.
void TrackCreatedMouseEvents(bool on);
// True when the event is a noted one that has not been taken yet: the same type and button or
// wheel amount, every other field zero as createEvent makes it. It counts as taken then, so that
// each created event lets one event through. False for any event while nothing is tracked.
bool TakeCreatedMouseEvent(const SDL_Event& e);

// What the game control adds to the player's scripting once it has started it: the game-client
// commands and the four families above; then every global present is recorded again as
// predefined, so that no command is saved with a savegame's script variables. It also installs the
// Lua call of the script mouse handlers in the master control. Nothing without a state.
void RegisterGameControlCommands(lua_State* L);

// The controller service the event and haptic commands use: the one installed here, else a
// process-wide one of the player's own (TGameController keeps its controllers process-wide, so
// both see the same devices). Installing null goes back to the player's own.
void SetScriptGameController(TGameController* controller);
TGameController& GetScriptGameController();

// Whether a web address given by a script may be opened: http:// or https:// (the scheme compared
// without regard to case) with something after it and no control characters. A refused address
// is logged as a warning.
bool IsOpenableWebAddress(const std::wstring& url);

// Opens a web page with the desktop's opener ("xdg-open", looked up in PATH) as one argument,
// started with fork/exec and never through a shell; only what IsOpenableWebAddress accepts. True
// when the opener was started.
bool OpenWebPageWithSystemOpener(const std::wstring& url);
