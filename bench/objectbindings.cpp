// Engine objects in Lua: field reads and writes by name, a loop over a per-table global of 1,000
// characters (the order-sorted table is cached while the table is unchanged), an object path
// lookup and getTime calls. Each Lua benchmark runs a loop of 1,000 operations per iteration,
// so items/s counts operations.
#include <benchmark/benchmark.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "datastruct/Kestrune.h"
#include "kscommon/objAccess.h"
#include "kscommon/scripting/command.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"

namespace {

constexpr int kOperations = 1000;

struct TObjectSession {
  TObjectSession() {
    SetRuntimeMode(true);
    TKesObjRef gameObject = game.GetGameObject();
    TKesObjRef kitchen = game.CreateObject(eScenes, gameObject, TGameXML::GameSceneLinks);
    kitchen.SetName("Kitchen");
    for (int i = 0; i < 20; ++i) {
      TKesObjRef object = game.CreateObject(eObjects, kitchen, TGameXML::SceneObjects);
      object.SetName(TUtf8String(i == 19 ? "Door" : ("Thing" + std::to_string(i)).c_str()));
    }
    for (int i = 0; i < kOperations; ++i) {
      TKesObjRef character = game.CreateObject(eCharacters, gameObject, TGameXML::GameCharacterLinks);
      character.SetName(TUtf8String(("C" + std::to_string(i)).c_str()));
      character.GetObject()->SetOrder(kOperations - i);
    }
    ScriptingInit(&game, L"", L"");
    L = LuaGetState();
  }
  ~TObjectSession() {
    ScriptingClose();
    SetRuntimeMode(false);
  }
  // Compiles the chunk once and returns it as a function kept in the registry.
  int Compile(const char* chunk) {
    luaL_loadstring(L, chunk);
    return luaL_ref(L, LUA_REGISTRYINDEX);
  }
  void Call(int function) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, function);
    lua_call(L, 0, 0);
  }
  TKestruneGame game;
  lua_State* L = nullptr;
};

void RunLoop(benchmark::State& state, const char* setup, const char* loop) {
  TObjectSession session;
  luaL_dostring(session.L, setup);
  const int function = session.Compile(loop);
  for (auto _ : state) session.Call(function);
  state.SetItemsProcessed(state.iterations() * kOperations);
}

void BM_PositionRead(benchmark::State& state) {
  RunLoop(state, "door = Scenes.Kitchen.SceneObjects.Door",
          "local d = door local p for i = 1, 1000 do p = d.Position end");
}
BENCHMARK(BM_PositionRead);

void BM_PositionWrite(benchmark::State& state) {
  RunLoop(state, "door = Scenes.Kitchen.SceneObjects.Door",
          "local d = door for i = 1, 1000 do d.Position = {x = i, y = 2} end");
}
BENCHMARK(BM_PositionWrite);

// One iteration is the whole loop over the 1,000 characters.
void BM_CharactersLoop(benchmark::State& state) {
  RunLoop(state, "", "local n = 0 for i = 1, Characters.__len do local c = Characters[i] n = n + 1 end");
}
BENCHMARK(BM_CharactersLoop)->Unit(benchmark::kMillisecond);

void BM_FindObjectByPath(benchmark::State& state) {
  TObjectSession session;
  for (auto _ : state) {
    TKesObjRef found;
    benchmark::DoNotOptimize(FindObjectByPath(L"Scenes[Kitchen].SceneObjects[Door]", found, true));
  }
}
BENCHMARK(BM_FindObjectByPath);

void BM_GetTime(benchmark::State& state) {
  RunLoop(state, "", "local t for i = 1, 1000 do t = getTime() end");
}
BENCHMARK(BM_GetTime);

}  // namespace
