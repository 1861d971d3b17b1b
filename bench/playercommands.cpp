// The player's script commands from Lua: a million getVolume calls in one script (the Lua entry,
// the argument parsing, the command's Do and Redo and the pushed result), the same calls beside a
// bare C function bound to Lua that does the command's own work (the anchor; the ratio is the
// command's speed against it), and the object method `to` on a character's position.
#include <benchmark/benchmark.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "bench/paired_timing.h"
#include "datastruct/Kestrune.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "mmedialib/SilentSound.h"
#include "ruvarero/scripting/PlayerCommandHost.h"
#include "ruvarero/scripting/ScriptTweens.h"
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

TSoundInterface* g_bareSound = nullptr;

// What getVolume does, bound as a plain C function: check the type, read the volume, push it.
int BareGetVolume(lua_State* L) {
  const lua_Integer type = luaL_checkinteger(L, 1);
  if (type < 0 || type > 4) return luaL_error(L, "invalid sound type");
  int volume = 0;
  switch (type) {
    case 0: volume = g_bareSound->GetMusicVolume(); break;
    case 1: volume = g_bareSound->GetSoundVolume(); break;
    case 2: volume = g_bareSound->GetSpeechVolume(); break;
    case 3: volume = g_bareSound->GetMovieVolume(); break;
    default: volume = g_bareSound->GetGlobalVolume(); break;
  }
  lua_pushinteger(L, volume);
  return 1;
}

// 100,000 calls of getVolume and of the bare function per iteration, each loop timed on its own.
void BM_GetVolumeVsBareFunction(benchmark::State& state) {
  TCommandSession session;
  lua_State* L = LuaGetState();
  g_bareSound = &session.host.sound;
  lua_register(L, "bareGetVolume", BareGetVolume);
  auto compile = [L](const char* call) {
    const std::string chunk = std::string("local sum = 0\nfor i = 1, 100000 do sum = sum + ") + call +
                              "(eMusicVolume) end\nreturn sum";
    luaL_loadstring(L, chunk.c_str());
    return luaL_ref(L, LUA_REGISTRYINDEX);
  };
  const int command = compile("getVolume");
  const int bare = compile("bareGetVolume");
  bool failed = false;
  auto run = [L, &failed](int chunk) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    if (lua_pcall(L, 0, 1, 0) != 0) failed = true;
    lua_pop(L, 1);
  };
  RunPaired(state, 100000, [&] { run(command); }, [&] { run(bare); });
  if (failed) state.SkipWithError("a call failed");
  luaL_unref(L, LUA_REGISTRYINDEX, command);
  luaL_unref(L, LUA_REGISTRYINDEX, bare);
  g_bareSound = nullptr;
}
BENCHMARK(BM_GetVolumeVsBareFunction)->Unit(benchmark::kMillisecond);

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
