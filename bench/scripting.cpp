// The scripting core's per-frame paths: a hook call with typed arguments and results (the world
// calls several each frame), a short named script run (action parts run them), and the
// conversion of a 1,000-point polygon both ways.
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "datastruct/Kestrune.h"
#include "kscommon/scripting/LuaConvert.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/KestruneGame.h"

namespace {

struct TLuaSession {
  TLuaSession() {
    SetRuntimeMode(true);
    LuaInit(&game, L"", L"");
    luaL_dostring(LuaGetState(),
                  "function getActionText(x, y) return 'Use key with door ' .. x end\n"
                  "counter = 0");
  }
  ~TLuaSession() {
    LuaClose();
    SetRuntimeMode(false);
  }
  TKestruneGame game;
};

void BM_HookCall(benchmark::State& state) {
  TLuaSession session;
  TArgValue x, y, text;
  x.SetInt(10);
  y.SetInt(20);
  text.Reset(eArgString);
  for (auto _ : state) {
    LuaExecuteFunction(L"getActionText", {&x, &y}, {&text});
    benchmark::DoNotOptimize(text.GetString().size());
  }
}
BENCHMARK(BM_HookCall);

void BM_NamedScript(benchmark::State& state) {
  TLuaSession session;
  for (auto _ : state) LuaDoString(L"counter = counter + 1", L"Action script");
}
BENCHMARK(BM_NamedScript);

void BM_PointListRoundTrip(benchmark::State& state) {
  TLuaSession session;
  lua_State* L = LuaGetState();
  TPointVector points(1000);
  for (int i = 0; i < 1000; ++i) points[i] = TPoint{i, -i};
  for (auto _ : state) {
    LuaPushPoints(L, points);
    TPointVector read;
    LuaToPoints(L, read, -2);
    lua_pop(L, 1);
    benchmark::DoNotOptimize(read.data());
  }
}
BENCHMARK(BM_PointListRoundTrip);

}  // namespace
