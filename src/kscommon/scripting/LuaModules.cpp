#include "kscommon/scripting/LuaModules.h"

#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "kscommon/scripting/LuaCurl.h"
#include "kscommon/scripting/LuaDebugger.h"

extern "C" {
// The compiled cores, linked from the Debian archives.
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
int luaopen_lfs(lua_State* L);
int luaopen_rex_pcre2(lua_State* L);
}

namespace {

// The loader of one text module: compiles the text under its chunk name and runs it with the
// arguments `require` gave (the module name), returning its one result. Errors of the chunk
// propagate to the script that called `require`.
int LoadTextModule(lua_State* L, const char* text, size_t size, const char* chunkName) {
  const int arguments = lua_gettop(L);
  if (luaL_loadbuffer(L, text, size, chunkName) != 0) return lua_error(L);
  lua_insert(L, 1);
  lua_call(L, arguments, 1);
  return 1;
}

// The preload entry looks its text up by the module name stored as upvalue-free key: `require`
// passes the name as argument 1.
int LoadEmbeddedModule(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  const TLuaModuleText* module = FindEmbeddedLuaModule(name);
  if (!module) return luaL_error(L, "module '%s' is not embedded", name);
  return LoadTextModule(L, module->text, module->size, module->chunkName);
}

int LoadDebuggerModule(lua_State* L) {
  size_t size = 0;
  const char* text = GetLuaDebuggerText(size);
  return LoadTextModule(L, text, size, "mobdebug.lua");
}

void SetPreload(lua_State* L, int preloadIndex, const char* name, lua_CFunction loader) {
  lua_pushcfunction(L, loader);
  lua_setfield(L, preloadIndex, name);
}

}  // namespace

const TLuaModuleText* FindEmbeddedLuaModule(const char* moduleName) {
  size_t count = 0;
  const TLuaModuleText* modules = GetEmbeddedLuaModules(count);
  for (size_t i = 0; i < count; ++i)
    if (std::strcmp(modules[i].moduleName, moduleName) == 0) return &modules[i];
  return nullptr;
}

void LuaRegisterPreloadedModules(lua_State* L) {
  luaL_findtable(L, LUA_GLOBALSINDEX, "package.preload", 2);
  const int preload = lua_gettop(L);
  SetPreload(L, preload, "socket.core", luaopen_socket_core);
  SetPreload(L, preload, "mime.core", luaopen_mime_core);
  size_t count = 0;
  const TLuaModuleText* modules = GetEmbeddedLuaModules(count);
  for (size_t i = 0; i < count; ++i) SetPreload(L, preload, modules[i].moduleName, LoadEmbeddedModule);
  SetPreload(L, preload, "mobdebug", LoadDebuggerModule);
  lua_pop(L, 1);
}

void LuaOpenLibraryModules(lua_State* L) {
  const int top = lua_gettop(L);
  // Each table becomes a global and what require() answers for the name. lrexlib over PCRE2
  // calls itself "rex_pcre2"; scripts know it as "rex_pcre".
  const struct {
    lua_CFunction open;
    const char* name;
  } kModules[] = {{OpenCurlModule, "curl"}, {luaopen_rex_pcre2, "rex_pcre"}, {luaopen_lfs, "lfs"}};
  luaL_findtable(L, LUA_REGISTRYINDEX, "_LOADED", 2);
  const int loaded = lua_gettop(L);
  for (const auto& module : kModules) {
    lua_pushcfunction(L, module.open);
    lua_call(L, 0, 1);
    lua_pushvalue(L, -1);
    lua_setglobal(L, module.name);
    lua_setfield(L, loaded, module.name);
  }
  lua_settop(L, top);
}
