/*
 * Routes object handling between Lua and the engine through one replaceable table of callbacks.
 * Each entry point calls the installed callback or, when it is unset, a minimal fallback: a
 * userdata holding one referenced object pointer, released by __gc. MinimalPushObject attaches its
 * metatable by registry name, so registration must run on a state before objects are pushed there.
 */
#include "kscommon/scripting/LuaBindings.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "datastruct/Kestrune.h"
#include "kscommon/scripting/kesLua.h"

namespace {

// Default-constructed with every callback empty, so every entry point starts on the minimal
// fallback.
TLuaObjectBindings g_bindings;

// The minimal object userdata: one object pointer holding one reference.
int MinimalObjectGc(lua_State* L) {
  // luaL_checkudata raises a Lua error for any other value. The slot is cleared after the release,
  // so a second collector call does not release the object twice.
  auto** slot = static_cast<TKestruneObject**>(luaL_checkudata(L, 1, kLuaObjectMetatable));
  if (*slot) (*slot)->Release();
  *slot = nullptr;
  return 0;
}

void MinimalRegisterObjects(lua_State* L) {
  luaL_newmetatable(L, kLuaObjectMetatable);
  lua_pushcfunction(L, MinimalObjectGc);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 1);
  // Registered empty so that LuaPushObjectVector finds a metatable under this name.
  luaL_newmetatable(L, kLuaTableMetatable);
  lua_pop(L, 1);
}

void MinimalPushObject(lua_State* L, TKestruneObject* object) {
  // The slot starts null. A null object with no database therefore leaves an empty slot, which the
  // collector skips.
  auto** slot = static_cast<TKestruneObject**>(lua_newuserdata(L, sizeof(TKestruneObject*)));
  *slot = nullptr;
  if (object) {
    *slot = object->AddRef();
  } else if (TKestrune* database = LuaGetDatabase()) {
    *slot = database->GetNullObject().NewReference();
  }
  luaL_getmetatable(L, kLuaObjectMetatable);
  lua_setmetatable(L, -2);
}

TKestruneObject* MinimalCheckObject(lua_State* L, int index) {
  // Returns the stored pointer, which may be null.
  return *static_cast<TKestruneObject**>(luaL_checkudata(L, index, kLuaObjectMetatable));
}

}  // namespace

// The table is copied, and later calls route through the new callbacks.
void LuaSetObjectBindings(const TLuaObjectBindings& bindings) { g_bindings = bindings; }
void LuaResetObjectBindings() { g_bindings = TLuaObjectBindings(); }

void LuaRegisterObjectBindings(lua_State* L) {
  if (g_bindings.registerObjects)
    g_bindings.registerObjects(L);
  else
    MinimalRegisterObjects(L);
}

void LuaRegisterCommonCommands(lua_State* L) {
  // Without a callback, no commands are registered.
  if (g_bindings.registerCommands) g_bindings.registerCommands(L);
}

void LuaPushObjectPtr(lua_State* L, TKestruneObject* object) {
  if (g_bindings.pushObject)
    g_bindings.pushObject(L, object);
  else
    MinimalPushObject(L, object);
}

void LuaPushObjectRef(lua_State* L, const TKesObjRef& object) { LuaPushObjectPtr(L, object.GetObject()); }

TKestruneObject* LuaCheckObjectAt(lua_State* L, int index) {
  return g_bindings.checkObject ? g_bindings.checkObject(L, index) : MinimalCheckObject(L, index);
}

bool LuaIsObjectAt(lua_State* L, int index) {
  // Identity is checked by raw equality with the registered metatable, without raising errors, and
  // both tables are popped.
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return false;
  luaL_getmetatable(L, kLuaObjectMetatable);
  const bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

bool LuaFindObjectByPath(const std::wstring& path, TKesObjRef& object) {
  // Without a finder, every path lookup fails.
  return g_bindings.findObjectByPath ? g_bindings.findObjectByPath(path, object) : false;
}
