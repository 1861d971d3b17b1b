// The engine's one Lua state (LuaJIT through the Lua 5.1 API): opening it with the standard
// libraries, the log-writing `print`, the embedded modules, the engine's bindings and constants;
// running script texts and files; calling global Lua functions (hooks and event handlers) with
// typed arguments and results; closing it. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "datastruct/KesObjRef.h"
#include "kscommon/scripting/ArgValue.h"

struct lua_State;
class TKestrune;

// Creates and fills the state: standard libraries, `print`, the preloaded modules, the object and
// sprite bindings and the common commands, the field, table and enumeration constants, the
// globals emptyObject, game, DIVIDING_POINT, localAppDir and localResourcesDir, then the snapshot
// of predefined globals. An already open state is closed first.
void LuaInit(TKestrune* database, const std::wstring& localAppDir, const std::wstring& localResourcesDir);
void LuaClose();
// The engine's state; null before LuaInit and after LuaClose.
lua_State* LuaGetState();
TKestrune* LuaGetDatabase();

// Loads and runs a Lua file; a failure is logged.
void LuaDoFile(const std::wstring& path);
void LuaDoFile(const char* utf8Path);

// Runs a script text. With a name (and the database's run-time mode on) the script runs guarded:
// a runtime error reaches the log through `print` with a traceback, and a run of more than 20 ms
// is logged. Without a name it runs plainly. Failures and slow runs are logged by the script's
// name and a short excerpt whose string literals are blanked out, never the whole text.
void LuaDoString(const std::wstring& text, const std::wstring& name);
// Plain mode, also reporting runs of more than 20 ms.
void LuaDoString(const std::wstring& text);

// Calls the global function `name` with the arguments (types 1 to 7 and 9) and fills the result
// slots, whose types the caller set beforehand. False when the call failed or a boolean, number or
// string result was of another kind; every problem is logged.
bool LuaExecuteFunction(const std::wstring& name, const TArgValueList& arguments, const TArgValueList& results);
bool LuaExecuteFunctionWithObject(const std::wstring& name, const TKesObjRef& object);

// The global `print`: the arguments through `tostring`, joined by tabs, as one message-level record.
int LuaPrint(lua_State* L);

// Pushes an engine object on the engine's state as object userdata.
void LuaPushObject(const TKesObjRef& object);

// The first 120 characters, with every backslash-n pair turned into a blank.
std::wstring ShortenScriptText(const std::wstring& text);
// The text with the contents of every string literal (quoted or long-bracket, also one cut off
// by the end of the text) replaced by "***".
std::wstring RedactScriptText(const std::wstring& text);

// The millisecond clock that times named scripts (tests replace it; null restores the default).
using TLuaClock = int64_t (*)();
void LuaSetClock(TLuaClock clock);
