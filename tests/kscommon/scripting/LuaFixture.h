// The fixture of the scripting tests: a game database, the engine's Lua state opened on it in
// run-time mode, the log captured at every level, and helpers that run Lua and read the result.
#pragma once

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "baselib/Log.h"
#include "datastruct/Kestrune.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/KestruneGame.h"

class LuaFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogLevel(kLogInfo);
    SetRuntimeMode(true);
    LuaInit(&game, appDir, L"");
    L = LuaGetState();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override {
    if (L) {
      EXPECT_EQ(lua_gettop(L), 0) << "the engine's stack must stay balanced";
    }
    LuaClose();
    LuaSetClock(nullptr);
    SetRuntimeMode(false);
    SetLogLevel(kLogWarning);
  }

  // Runs the chunk and gives its first result through tostring; a Lua error is reported as
  // "error: <message>".
  std::string Eval(const std::string& chunk) {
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

  // Runs the chunk, which must not fail.
  void Run(const std::string& chunk) {
    const std::string result = Eval(chunk + "\nreturn true");
    EXPECT_EQ(result, "true") << chunk;
  }

  std::wstring appDir = L"/home/player/.config/game";
  TKestruneGame game;
  TLogCapture log;
  lua_State* L = nullptr;
};
