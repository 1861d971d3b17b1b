// Script variables in savegames: the game's own Lua globals (every global that is not predefined)
// and the tables reachable from them become objects of table 34 (ScriptVariables) before the
// savegame is written, and are turned back into Lua globals after a savegame was loaded.
//
// One object per variable or table entry: its name is the key (the global's name, a string key,
// or a number key as a number: an integer as its decimal text, any other number with "%.17g"),
// ScriptVariableKeyType the key's Lua type (4 string, 3 number), ScriptVariableValueType the
// value's Lua type (1 boolean, 3 number, 4 string, 5 table), ScriptVariableValue "true"/"false",
// the number with "%.17g" or the string, ScriptVariableIsGlobalVar whether it is a global, and
// ScriptVariableItems the entries of a table value as owned children.
//
// Functions, userdata (engine objects), threads, keys of other types and tables holding a
// "_temporary_" field (any value but nil, false included) are not saved. Tables are followed down
// to 9 levels below a global (the global's own table is level 1); a table on level 10, and a table
// that contains itself on the current path, is saved empty with a warning naming the global.
//
// The game control calls SaveScriptTables last when preparing a save (and empties table 34 once
// the savegame is written), and RestoreScriptTables after a load once the running actions,
// animations and characters are rebuilt. Main thread only, on the engine's Lua state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datastruct/KesObjRef.h"

struct lua_State;
class TKestrune;

// Tables deeper than this below the globals are saved empty.
inline constexpr int kMaxScriptTableDepth = 10;

void SaveScriptTables(TKestrune& database);
// Saves the entries of the Lua table at the stack index as children of parent (top-level objects
// of table 34 for an empty parent). depth is the level of that table (0 for the globals);
// globalName the global that the table hangs from; path the tables being saved above it.
void TraverseTable(lua_State* L, int tableIndex, const TKesObjRef& parent, TKestrune& database, int depth,
                   const std::string& globalName, std::vector<const void*>& path);

void RestoreScriptTables(TKestrune& database);
// Stores the objects' values into the Lua table at the stack index (the globals for
// LUA_GLOBALSINDEX); depth bounds the nesting of the rebuilt tables.
void RestoreTable(lua_State* L, const std::vector<TKesObjRef>& objects, int tableIndex, TKestrune& database, int depth);

// The decimal text of a 32-bit integer.
std::string FormatIntegerText(int32_t value);
// The text of a Lua number as a savegame keeps it: an integer in the 32-bit range as its decimal
// text, any other number with "%.17g" (so that it reads back exactly).
std::string FormatNumberText(double value);
