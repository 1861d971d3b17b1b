// The engine's globals in Lua: the enumeration constants, one `V` global per field id, one
// global per table id, the folder globals, and the set of predefined globals: every global that
// exists when the engine snapshots them counts as the engine's own and is never saved into
// savegames.
#pragma once

#include <string>

struct lua_State;
class TKestrune;

void LuaRegisterConstants(lua_State* L);
// "V" + the XML name of every field id from 101 to 793.
void LuaRegisterFieldIds(lua_State* L);
// The identifier name of every table id from -1 to 35 (eGame, eCharacters, ...).
void LuaRegisterTableIds(lua_State* L, const TKestrune* database);
// localAppDir and localResourcesDir as UTF-8, each only when its folder text is not empty.
void LuaSetDirectoryGlobals(lua_State* L, const std::wstring& localAppDir, const std::wstring& localResourcesDir);

// Adds the name of every current global to the predefined set (keys that are not strings are
// skipped). The set only grows.
void LuaSnapshotGlobals(lua_State* L);
bool LuaIsPredefinedGlobal(const std::wstring& name);
