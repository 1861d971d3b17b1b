#include "kscommon/scripting/LuaCallDepth.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "platform/Stack.h"

namespace {

// The C stack is the thread's, shared by every state and coroutine that runs on it.
thread_local int t_depth = 0;

// One level of nesting for as long as the call runs; a Lua error unwinding through the call
// (LuaJIT raises it as an exception that runs destructors) takes the level back too.
class TDepthLevel {
 public:
  TDepthLevel() { ++t_depth; }
  ~TDepthLevel() { --t_depth; }
  TDepthLevel(const TDepthLevel&) = delete;
  TDepthLevel& operator=(const TDepthLevel&) = delete;
};

bool NoRoomForAnotherLevel() {
  if (t_depth >= kMaxLuaCCallDepth) return true;
  const int64_t left = PlatformStackRemaining();
  return left >= 0 && left < kLuaStackReserve;
}

// Calls the function in upvalue 1 with every argument and returns all its results.
int CallBounded(lua_State* L) {
  if (NoRoomForAnotherLevel()) return luaL_error(L, "stack overflow");
  TDepthLevel level;
  const int arguments = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, arguments, LUA_MULTRET);
  return lua_gettop(L);
}

// coroutine.wrap: the function it makes resumes the coroutine, so it is bounded as well.
int WrapBounded(lua_State* L) {
  const int arguments = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, arguments, 1);
  lua_pushcclosure(L, CallBounded, 1);
  return 1;
}

// Replaces library.name (when it is a function) by the closure fn over the original.
void Replace(lua_State* L, const char* library, const char* name, lua_CFunction fn) {
  lua_getglobal(L, library);
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, name);
    if (lua_isfunction(L, -1)) {
      lua_pushcclosure(L, fn, 1);
      lua_setfield(L, -2, name);
    } else {
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
}

}  // namespace

void LuaBoundCCallDepth(lua_State* L) {
  Replace(L, "string", "gsub", CallBounded);
  Replace(L, "table", "sort", CallBounded);
  Replace(L, "coroutine", "resume", CallBounded);
  Replace(L, "coroutine", "wrap", WrapBounded);
}

int LuaGetCCallDepth() { return t_depth; }
