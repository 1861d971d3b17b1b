// The engine-object bindings as the scripting core sees them: how an object reaches Lua and
// comes back, how an object path is resolved, and what registers the object metatable and the
// common commands while the state opens. The full bindings (object fields and methods, tables,
// paths, commands) install themselves here with LuaSetObjectBindings before LuaInit; until then
// a minimal `Kestrune.TKestruneObject` userdata holding one object reference serves.
#pragma once

#include <functional>
#include <string>

#include "datastruct/KesObjRef.h"

struct lua_State;

// The metatable name of object userdata and of object-list tables.
inline constexpr char kLuaObjectMetatable[] = "Kestrune.TKestruneObject";
inline constexpr char kLuaTableMetatable[] = "Kestrune.TKestruneTable";

struct TLuaObjectBindings {
  // Registers the object metatable (and the table metatable) on the state.
  void (*registerObjects)(lua_State* L) = nullptr;
  // Registers the common commands (getObject, getTime).
  void (*registerCommands)(lua_State* L) = nullptr;
  // Pushes one object userdata; a null object pushes the database's null object.
  void (*pushObject)(lua_State* L, TKestruneObject* object) = nullptr;
  // The object of the object userdata at the index (no reference added); raises the Lua
  // argument-type error for any other value.
  TKestruneObject* (*checkObject)(lua_State* L, int index) = nullptr;
  // Resolves an object path; false when it names no object.
  bool (*findObjectByPath)(const std::wstring& path, TKesObjRef& object) = nullptr;
};

// Installs the full bindings; entries left null keep the minimal behaviour.
void LuaSetObjectBindings(const TLuaObjectBindings& bindings);
void LuaResetObjectBindings();

// Used by the scripting core: each forwards to the installed binding or the minimal one.
void LuaRegisterObjectBindings(lua_State* L);
void LuaRegisterCommonCommands(lua_State* L);
void LuaPushObjectRef(lua_State* L, const TKesObjRef& object);
void LuaPushObjectPtr(lua_State* L, TKestruneObject* object);
TKestruneObject* LuaCheckObjectAt(lua_State* L, int index);
// True when the value at the index is an object userdata (no error).
bool LuaIsObjectAt(lua_State* L, int index);
// Without installed path bindings no path resolves.
bool LuaFindObjectByPath(const std::wstring& path, TKesObjRef& object);
