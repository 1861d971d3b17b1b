// Running a Lua chunk in a test and reading its first result as text, for the scripting tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// The chunk's first result through tostring, or "error: <message>" when it fails to load or run.
// The stack is left as it was.
inline std::string LuaEval(lua_State* L, const std::string& chunk) {
  const int top = lua_gettop(L);
  std::string result;
  if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    result = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
  } else {
    lua_getglobal(L, "tostring");
    lua_insert(L, -2);
    lua_call(L, 1, 1);
    result = lua_tostring(L, -1);
  }
  lua_settop(L, top);
  return result;
}

// The result of LuaEval for a call whose command failed: "error: <chunk position>: Failed to
// execute command <name>".
inline ::testing::AssertionResult FailsWith(const std::string& result, const std::string& command) {
  const std::string tail = "Failed to execute command " + command;
  if (result.rfind("error: ", 0) == 0 && result.size() >= tail.size() &&
      result.compare(result.size() - tail.size(), tail.size(), tail) == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got \"" << result << "\"";
}
