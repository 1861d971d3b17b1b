// The bound on scripts nesting on the C stack. Lua's own stack check counts Lua stack slots, not
// the C stack: a C function that calls back into Lua (a string.gsub replacement function, a
// table.sort comparison, a resumed coroutine) nests a C frame per level, and a gsub frame alone is
// over 8 KB, so a script recursing through them ran the thread out of stack. The wrapped functions
// count that nesting per thread and refuse a call past kMaxLuaCCallDepth levels, or one that
// would leave less than kLuaStackReserve bytes of the thread's stack, with the Lua error
// "stack overflow", which the script can catch like any other.
#pragma once

#include <cstdint>

struct lua_State;

inline constexpr int kMaxLuaCCallDepth = 200;
inline constexpr int64_t kLuaStackReserve = 256 * 1024;
// The stack the thread that runs scripts is given (at least): the bound's levels with room to spare.
inline constexpr int64_t kLuaThreadStackBytes = 8 * 1024 * 1024;

// Replaces string.gsub, table.sort, coroutine.resume and coroutine.wrap (and the functions that
// coroutine.wrap returns) of the state's globals by bounded forms of themselves.
void LuaBoundCCallDepth(lua_State* L);
// The nesting of bounded calls on the calling thread now.
int LuaGetCCallDepth();
