// Engine objects and tables in Lua. Every database object reaches Lua as a full userdata holding
// one object pointer with one reference (`Kestrune.TKestruneObject`): indexing it by a field name
// reads the field, assigning writes it through `setValue`, and the 31 methods (isEmpty, getId,
// getLink, setValue, info, ...) are found by name before any field. The per-table globals
// (Characters, Scenes, ...) and the link-list tables share `Kestrune.TKestruneTable`, whose
// `__index` finds objects by position (sorted by order) or by name. Main thread only.
#pragma once

#include <string>

#include "datastruct/KesObjRef.h"

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

// Creates the object metatable, its methods table and the method map, then the table metatable
// and the 36 per-table globals. The stack is left as it was found.
void RegisterObjectMetatable(lua_State* L);
void RegisterTableMetatable(lua_State* L);

// Pushes a new object userdata (a null object pushes the database's null object).
void LuaNewObjectUserdata(lua_State* L, TKestruneObject* object);
// `__call` of the methods table: drops its argument and gives an object userdata holding the
// database's null object, so that every method answers as on an empty object.
int LuaNewEmptyObject(lua_State* L);
int LuaNewEmptyTable(lua_State* L);
// Checks the object userdata at the index (the argument-type error otherwise), removes that
// slot from the stack and gives the userdata's object (no reference added).
TKestruneObject* LuaCheckObject(lua_State* L, int index);
// The object of the object userdata at the index, without removing it (same error).
TKestruneObject* LuaPeekObject(lua_State* L, int index);
// Makes the handle hold the object of the object userdata at the index (same error).
void LuaGetObjectRef(lua_State* L, TKesObjRef& handle, int index);
void LuaGetObjectRef(TKesObjRef& handle, int index);  // on the engine's state

// The field id of a field name for the object's table, or -1: a leading "V" is dropped unless a,
// e or i follows; the exact XML name, else the table's singular name + the name, else for active
// animations "Animation" + the name.
int GetObjectFieldId(TKestruneObject* object, const char* name);

// Metamethods and the table lookup.
int LuaObjectGetIndex(lua_State* L);
int LuaObjectSetIndex(lua_State* L);
int LuaObjectToString(lua_State* L);
int LuaObjectGc(lua_State* L);
int GetTableIndex(lua_State* L);

// Logs every stack slot at the message level (a diagnostic for developers).
void stackDump(lua_State* L);

// The command behind the object method `to` (an object tween); until one is set, `to` checks
// the object and does nothing. It receives the stack unchanged, the object at argument 1.
void SetObjectTweenCommand(lua_CFunction command);

// Installs these bindings (and object access by path) into the scripting core.
void InstallObjectBindings();
