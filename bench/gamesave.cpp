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
#include "datastruct/Kestrune.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"
#include "ruvarero/Savegame.h"
#include "ruvarero/control/HGameControl.h"
#include "tests/support/NullRenderer.h"
#include "tests/support/SampleProject.h"

namespace fs = std::filesystem;

namespace {

const char* const kVariables =
    "for i = 1, 2000 do\n"
    "  local k = i % 10\n"
    "  if k == 0 then _G['var' .. i] = {i, i * 0.5, name = 'entry ' .. i, flags = {open = true, count = i}}\n"
    "  elseif k < 4 then _G['var' .. i] = i * 1.25\n"
    "  elseif k < 8 then _G['var' .. i] = 'text of variable ' .. i\n"
    "  else _G['var' .. i] = (i % 2 == 0) end\n"
    "end";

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
  void GrabScreen(bool) override {}

 private:
  TPictureIO m_frame;
};

// The game control on a generated game of about 20,000 objects (550 of every table).
struct TBigGame {
  TBigGame() {
    SetLogLevel(kLogError);
    SetRuntimeMode(true);
    folder = fs::temp_directory_path() / ("kes_bench_gamesave_" + std::to_string(::getpid()));
    InitSavegameFolder(WideFromPath(folder));
    TKestrune& db = *control->GetKestrune();
    FillSampleProject(db, 550, 7);
    db.GetGameObject().SetPath(TGameXML::GameComposedFile, fs::path("/games/islands/islands.kes"), 2);
    LuaInit(&db, L"/tmp", L"");
    lua_State* L = LuaGetState();
    if (luaL_dostring(L, kVariables) != 0) lua_pop(L, 1);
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
