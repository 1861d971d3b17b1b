// Engine objects in Lua: field reads and writes by name, a loop over a per-table global of 1,000
// characters (the order-sorted table is cached while the table is unchanged), an object path
// lookup and getTime calls. Each Lua benchmark runs a loop of 1,000 operations per iteration,
// so items/s counts operations. The *VsPlain and *VsBare benchmarks run the same loops beside
// their anchors in one run (a plain userdata field binding over a C struct; a bare C function bound
// to Lua) and report the engine's speed as a ratio to them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "baselib/Timer.h"
#include "bench/paired_timing.h"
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

// ---- anchors ----

// A plain userdata field binding: the userdata points to a C struct, __index and __newindex
// compare the key and move the field between the struct and a {x=, y=} table.
constexpr char kPlainMetatable[] = "Bench.PlainObject";

struct TPlainObject {
  TPoint position{0, 0};
};

int PlainIndex(lua_State* L) {
  auto* object = *static_cast<TPlainObject**>(luaL_checkudata(L, 1, kPlainMetatable));
  const char* key = luaL_checkstring(L, 2);
  if (std::strcmp(key, "Position") != 0) return 0;
  lua_createtable(L, 0, 2);
  lua_pushinteger(L, object->position.x);
  lua_setfield(L, -2, "x");
  lua_pushinteger(L, object->position.y);
  lua_setfield(L, -2, "y");
  return 1;
}

int PlainNewIndex(lua_State* L) {
  auto* object = *static_cast<TPlainObject**>(luaL_checkudata(L, 1, kPlainMetatable));
  const char* key = luaL_checkstring(L, 2);
  if (std::strcmp(key, "Position") != 0 || !lua_istable(L, 3)) return luaL_error(L, "cannot set %s", key);
  lua_pushstring(L, "x");
  lua_gettable(L, 3);
  lua_pushstring(L, "y");
  lua_gettable(L, 3);
  object->position = TPoint(static_cast<int32_t>(lua_tonumber(L, -2)), static_cast<int32_t>(lua_tonumber(L, -1)));
  lua_pop(L, 2);
  return 0;
}

void PushPlainObject(lua_State* L, TPlainObject* object) {
  *static_cast<TPlainObject**>(lua_newuserdata(L, sizeof(TPlainObject*))) = object;
  if (luaL_newmetatable(L, kPlainMetatable)) {
    lua_pushcfunction(L, PlainIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, PlainNewIndex);
    lua_setfield(L, -2, "__newindex");
  }
  lua_setmetatable(L, -2);
}

// The same loop on the door and on a plain object, timed side by side.
void RunVsPlain(benchmark::State& state, const char* loop) {
  TObjectSession session;
  TPlainObject plain;
  luaL_dostring(session.L, "door = Scenes.Kitchen.SceneObjects.Door");
  PushPlainObject(session.L, &plain);
  lua_setglobal(session.L, "plain");
  const std::string doorLoop = std::string("local d = door ") + loop;
  const std::string plainLoop = std::string("local d = plain ") + loop;
  const int engine = session.Compile(doorLoop.c_str());
  const int anchor = session.Compile(plainLoop.c_str());
  RunPaired(state, kOperations, [&] { session.Call(engine); }, [&] { session.Call(anchor); });
}

void BM_PositionReadVsPlain(benchmark::State& state) { RunVsPlain(state, "local p for i = 1, 1000 do p = d.Position end"); }
BENCHMARK(BM_PositionReadVsPlain);

void BM_PositionWriteVsPlain(benchmark::State& state) {
  RunVsPlain(state, "for i = 1, 1000 do d.Position = {x = i, y = 2} end");
}
BENCHMARK(BM_PositionWriteVsPlain);

TTimer g_bareTimer;

int BareGetTime(lua_State* L) {
  lua_pushinteger(L, g_bareTimer.GetElapsed());
  return 1;
}

void BM_GetTimeVsBareFunction(benchmark::State& state) {
  TObjectSession session;
  lua_register(session.L, "bareGetTime", BareGetTime);
  const int engine = session.Compile("local t for i = 1, 1000 do t = getTime() end");
  const int anchor = session.Compile("local t for i = 1, 1000 do t = bareGetTime() end");
  RunPaired(state, kOperations, [&] { session.Call(engine); }, [&] { session.Call(anchor); });
}
BENCHMARK(BM_GetTimeVsBareFunction);

}  // namespace
