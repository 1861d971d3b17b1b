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
#include "datastruct/XMLWriter.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "ruvarero/Savegame.h"
#include "ruvarero/scripting/scriptingutils.h"
#include "tests/support/NullRenderer.h"
#include "tests/support/SampleProject.h"

namespace fs = std::filesystem;

namespace {

// 2,000 globals: numbers, strings and booleans, and every tenth a small table with a nested one.
const char* const kVariables =
    "for i = 1, 2000 do\n"
    "  local k = i % 10\n"
    "  if k == 0 then _G['var' .. i] = {i, i * 0.5, name = 'entry ' .. i, flags = {open = true, count = i}}\n"
    "  elseif k < 4 then _G['var' .. i] = i * 1.25\n"
    "  elseif k < 8 then _G['var' .. i] = 'text of variable ' .. i\n"
    "  else _G['var' .. i] = (i % 2 == 0) end\n"
    "end";

// A game database with the engine's Lua state and the script variables.
struct TScriptGame {
  TScriptGame() {
    SetLogLevel(kLogError);
    SetRuntimeMode(true);
    LuaInit(&game, L"/tmp", L"");
    lua_State* L = LuaGetState();
    if (luaL_dostring(L, kVariables) != 0) lua_pop(L, 1);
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

// A renderer whose last frame is a 1280 x 720 picture.
class TFrameRenderer : public TNullRenderer {
 public:
  TFrameRenderer() : TNullRenderer(16384, 1, 1024) {
    auto* pixels = new uint8_t[1280 * 720 * 4];
    for (int i = 0; i < 1280 * 720; ++i) {
      pixels[4 * i] = static_cast<uint8_t>(i * 7);
      pixels[4 * i + 1] = static_cast<uint8_t>(i >> 5);
      pixels[4 * i + 2] = static_cast<uint8_t>(i >> 11);
      pixels[4 * i + 3] = 0xFF;
    }
    m_frame.SetSize(1280, 720);
    m_frame.SetPixels(pixels, 1280, 720, true, 1, 0);
    SetGraphicsInterface(this);
  }
  ~TFrameRenderer() override { SetGraphicsInterface(nullptr); }
  TPictureIO& GetScreenPicture() override { return m_frame; }

 private:
  TPictureIO m_frame;
};

// A game of about 20,000 objects (550 of every table) with its savegame name and game file.
struct TBigGame {
  TBigGame() {
    SetLogLevel(kLogError);
    SetRuntimeMode(true);
    folder = fs::temp_directory_path() / ("kes_bench_savegames_" + std::to_string(::getpid()));
    InitSavegameFolder(WideFromPath(folder));
    FillSampleProject(game, 550, 7);
    TKesObjRef data = game.GetGameObject();
    data.SetString(TGameXML::GameSaveGameName, L"Harbour 1.3.2024, 9:05h", 2);
    data.SetPath(TGameXML::GameComposedFile, fs::path("/games/islands/islands.kes"), 2);
  }
  ~TBigGame() {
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
};

void BM_ReadSlotInfo20k(benchmark::State& state) {
  TBigGame big;
  if (!big.Save(5)) {
    state.SkipWithError("the savegame could not be written");
    return;
  }
  for (auto _ : state) {
    TMSavegame slot(false, 5, 200, 150, &big.game);
    if (!slot.ReadInfo() || slot.GetSavedName().empty()) state.SkipWithError("the savegame could not be read");
  }
}
BENCHMARK(BM_ReadSlotInfo20k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullSave20k(benchmark::State& state) {
  TBigGame big;
  for (auto _ : state)
    if (!big.Save(6)) state.SkipWithError("the savegame could not be written");
}
BENCHMARK(BM_FullSave20k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
