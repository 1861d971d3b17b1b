// Savegame speed: the script tables of 2,000 script variables saved into table 34 and restored
// into Lua, the information of one slot read from its file, and a whole savegame file written
// (the state of a game of about 20,000 objects, the container and a WebP snapshot of a 1280 x 720
// screen).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/Passwords.h"
#include "bench/savegame_support.h"
#include "datastruct/XMLWriter.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "ruvarero/control/GameWorldServices.h"
#include "ruvarero/scripting/scriptingutils.h"
#include "ruvarero/world/Savegame.h"
#include "tests/support/SampleProject.h"

namespace fs = std::filesystem;

namespace {

// A game database with the engine's Lua state and the script variables.
struct TScriptGame {
  TScriptGame() {
    SetLogLevel(kLogError);
    SetRuntimeMode(true);
    LuaInit(&game, L"/tmp", L"");
    lua_State* L = LuaGetState();
    if (luaL_dostring(L, kScriptVariables) != 0) lua_pop(L, 1);
  }
  ~TScriptGame() {
    LuaClose();
    SetRuntimeMode(false);
  }
  TKestruneGame game;
};

void BM_SaveScriptTables2000(benchmark::State& state) {
  TScriptGame s;
  for (auto _ : state) {
    SaveScriptTables(s.game);
    state.PauseTiming();
    s.game.ClearTable(eScriptVariables);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SaveScriptTables2000)->Unit(benchmark::kMillisecond);

void BM_RestoreScriptTables2000(benchmark::State& state) {
  TScriptGame s;
  SaveScriptTables(s.game);
  for (auto _ : state) RestoreScriptTables(s.game);
}
BENCHMARK(BM_RestoreScriptTables2000)->Unit(benchmark::kMillisecond);

// A game of about 20,000 objects (550 of every table) with its savegame name and game file.
struct TBigGame {
  TBigGame() {
    SetLogLevel(kLogError);
    SetRuntimeMode(true);
    folder = fs::temp_directory_path() / ("kes_bench_savegames_" + std::to_string(::getpid()));
    InitSavegameFolder(WideFromPath(folder));
    FillSampleProject(game, 550, 7);
    TKesObjRef data = game.GetGameObject();
    data.SetString(TGameXML::GameSaveGameName, L"Harbour 1.3.2024, 9:05h", TWriteMode::kSilent);
    data.SetPath(TGameXML::GameComposedFile, fs::path("/games/islands/islands.kes"), TWriteMode::kSilent);
    // The snapshot comes from the world's drawing service, which the player's game control installs.
    TWorldServices services = GetWorldServices();
    services.drawing = &drawing;
    SetWorldServices(services);
  }
  ~TBigGame() {
    TWorldServices services = GetWorldServices();
    services.drawing = nullptr;
    SetWorldServices(services);
    TComposedFileManager::Shutdown();
    std::error_code ec;
    fs::remove_all(folder, ec);
    SetRuntimeMode(false);
  }
  bool Save(int slot) {
    TXMLStringWriter writer;
    if (!game.SaveXML(writer)) return false;
    TMSavegame savegame(false, slot, 200, 150, &game);
    return savegame.SaveGame(TMSavegame::GetStateName(slot), writer.GetBuffer());
  }
  fs::path folder;
  TKestruneGame game;
  TFrameRenderer renderer;
  TGameWorldDrawing drawing;
};

void BM_ReadSlotInfo20k(benchmark::State& state) {
  TBigGame big;
  if (!big.Save(5)) {
    state.SkipWithError("the savegame could not be written");
    return;
  }
  for (auto _ : state) {
    TMSavegame slot(false, 5, 200, 150, &big.game);
    if (!slot.ReadInfo() || slot.GetSavedName().empty()) {
      state.SkipWithError("the savegame could not be read");
      break;
    }
  }
}
BENCHMARK(BM_ReadSlotInfo20k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullSave20k(benchmark::State& state) {
  TBigGame big;
  for (auto _ : state) {
    if (!big.Save(6)) {
      state.SkipWithError("the savegame could not be written");
      break;
    }
  }
}
BENCHMARK(BM_FullSave20k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
