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
#include "tests/support/LuaEval.h"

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
  std::string Eval(const std::string& chunk) { return LuaEval(L, chunk); }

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
