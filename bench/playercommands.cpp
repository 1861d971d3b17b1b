// The player's script commands from Lua: a million getVolume calls in one script (the Lua entry,
// the argument parsing, the command's Do and Redo and the pushed result), and the object method
// `to` on a character's position.
#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "datastruct/Kestrune.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "ruvarero/scripting/PlayerCommandHost.h"
#include "ruvarero/scripting/ScriptTweens.h"
#include "baselib/SilentSound.h"
#include "ruvarero/scripting/playercommands.h"

namespace {

class TBenchHost : public TPlayerCommandHost {
 public:
  TSoundInterface* GetSoundInterface() override { return &sound; }
  TKesObjRef StartAnimationByUser(const TKesObjRef&, bool) override { return TKesObjRef(); }
  void StopAnimationByUser(const TKesObjRef&) override {}
  void AddVariableTween(const Tween& tween, const std::string& name) override { tweens.AddVariableTween(tween, name); }
  void AddObjectTween(const ObjectTween& tween) override { tweens.AddObjectTween(tween); }
  TSilentSound sound;
  TScriptTweens tweens;
};

struct TCommandSession {
  TCommandSession() {
    SetRuntimeMode(true);
    SetPlayerCommandHost(&host);
    PlayerScriptingInit(&game, L"", L"", L"");
  }
  ~TCommandSession() {
    PlayerScriptingClose();
    SetPlayerCommandHost(nullptr);
    SetRuntimeMode(false);
  }
  TKestruneGame game;
  TBenchHost host;
};

void BM_GetVolumeMillionCalls(benchmark::State& state) {
  TCommandSession session;
  lua_State* L = LuaGetState();
  luaL_loadstring(L,
                  "local sum = 0\n"
                  "for i = 1, 1000000 do sum = sum + getVolume(eMusicVolume) end\n"
                  "return sum");
  const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    if (lua_pcall(L, 0, 1, 0) != 0) state.SkipWithError(lua_tostring(L, -1));
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, chunk);
}
BENCHMARK(BM_GetVolumeMillionCalls)->Unit(benchmark::kMillisecond);

void BM_ObjectTo(benchmark::State& state) {
  TCommandSession session;
  lua_State* L = LuaGetState();
  TKesObjRef character = session.game.CreateObject(eCharacters, session.game.GetGameObject(),
                                                   TGameXML::GameCharacterLinks);
  LuaPushObject(character);
  lua_setglobal(L, "hero");
  luaL_loadstring(L, "hero:to(1000, {Position={x=10, y=20}})");
  const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    lua_pcall(L, 0, 0, 0);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, chunk);
}
BENCHMARK(BM_ObjectTo);

}  // namespace
