// The game control's full save: a game of about 20,000 objects with 2,000 script variables,
// prepared by the game control (running state, handlers, script tables), written as savegame XML
// into a savegame container with a WebP snapshot of a 1280 x 720 screen.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "baselib/ComposedFileManager.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "bench/savegame_support.h"
#include "datastruct/Kestrune.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"
#include "ruvarero/control/HGameControl.h"
#include "ruvarero/world/Savegame.h"
#include "tests/support/SampleProject.h"

namespace fs = std::filesystem;

namespace {

// The game control on a generated game of about 20,000 objects (550 of every table).
struct TBigGame {
  TBigGame() {
    SetLogLevel(kLogError);
    SetRuntimeMode(true);
    folder = fs::temp_directory_path() / ("kes_bench_gamesave_" + std::to_string(::getpid()));
    InitSavegameFolder(WideFromPath(folder));
    TKestrune& db = *control->GetKestrune();
    FillSampleProject(db, 550, 7);
    db.GetGameObject().SetPath(TGameXML::GameComposedFile, fs::path("/games/islands/islands.kes"), TWriteMode::kSilent);
    LuaInit(&db, L"/tmp", L"");
    lua_State* L = LuaGetState();
    if (luaL_dostring(L, kScriptVariables) != 0) lua_pop(L, 1);
  }
  ~TBigGame() {
    LuaClose();
    TKestrune* database = control->GetKestrune();
    control.reset();
    delete database;
    TComposedFileManager::Shutdown();
    std::error_code ec;
    fs::remove_all(folder, ec);
    InitSavegameFolder(std::wstring());
    SetRuntimeMode(false);
  }
  fs::path folder;
  TFrameRenderer renderer;
  std::unique_ptr<THGameControl> control = std::make_unique<THGameControl>();
};

void BM_GameControlFullSave20k(benchmark::State& state) {
  TBigGame big;
  TMSavegame savegame(false, 6, 200, 150, big.control->GetKestrune());
  for (auto _ : state)
    if (!big.control->SaveGameTo(savegame)) state.SkipWithError("the savegame could not be written");
}
BENCHMARK(BM_GameControlFullSave20k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
