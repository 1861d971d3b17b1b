// The Lua modules that scripts reach with `require` without any file beside the program:
// LuaSocket's Lua modules (embedded at build time from the installed package), its compiled socket
// and MIME cores, and the remote debugger client "mobdebug". Also the two library modules that the
// player opens as globals: our libcurl binding (`curl`), LuaFileSystem (`lfs`) and lrexlib over
// PCRE2 (`rex_pcre`).
#pragma once

#include <cstddef>

struct lua_State;

// One embedded Lua module text: the name `require` knows it by, its chunk name and its bytes.
struct TLuaModuleText {
  const char* moduleName;
  const char* chunkName;
  const char* text;
  size_t size;
};

// The embedded texts (generated source); count receives their number.
const TLuaModuleText* GetEmbeddedLuaModules(size_t& count);
// The text of one embedded module by its module name, or null.
const TLuaModuleText* FindEmbeddedLuaModule(const char* moduleName);

// Stores a loader for every embedded module and the two compiled cores in package.preload
// ("socket.core", "mime.core", the LuaSocket texts and "mobdebug"). The stack is left unchanged.
void LuaRegisterPreloadedModules(lua_State* L);

// Opens `curl`, `rex_pcre` (lrexlib over PCRE2) and `lfs` as globals of the state, as the player's
// scripting start-up does after the core is up. The stack is left unchanged.
void LuaOpenLibraryModules(lua_State* L);
