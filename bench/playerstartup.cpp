// Start-up to the first presented frame, and shutdown, of the player with the demo game's
// settings (1280 x 720, windowed): initialisation (game control, pre-load, log, renderer, window,
// game load), one main-loop pass that paints and presents, then the shutdown with the volume
// write-back. The project comes from a stand-in reader, so that the figures are those of the shell.
// Without an X display the window comes from SDL's offscreen (EGL) driver.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "ruvarero/control/ProjectReader.h"
#include "ruvarero/main/CommandLine.h"
#include "ruvarero/main/MainSDL.h"

namespace {

bool DemoReader(TKestrune& db, const std::wstring&, const std::wstring&, int mode, TSignalSlot*) {
  TKesObjRef game = db.GetGameObject();
  if (mode == 0) {
    game.SetString(TGameXML::GameCompanyName, L"Kestrune", 2);
    game.SetString(TGameXML::GameGameName, L"Kestrune Demo", 2);
    game.SetPoint(TGameXML::GameWindowResolution, TPoint{1280, 720}, 2);
    return true;
  }
  TKesObjRef hero = db.CreateObject(eCharacters, game, TGameXML::GameCharacterLinks);
  game.AddLink(TGameXML::GameFirstCharacter, hero, false);
  return true;
}

using TClock = std::chrono::steady_clock;
double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_StartToFirstFrameAndShutdown(benchmark::State& state) {
  const std::filesystem::path box = std::filesystem::temp_directory_path() / "kes-bench-startup";
  std::filesystem::create_directories(box);
  setenv("HOME", box.c_str(), 1);
  setenv("XDG_DATA_HOME", (box / "data").c_str(), 1);
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  const std::string game = (box / "demo.ked").string();
  std::ofstream(game) << "x";
  SetProjectLoader(&DemoReader);
  wxInitializer wx;
  double startMs = 0, shutdownMs = 0;
  for (auto _ : state) {
    std::vector<std::string> words = {"kestrune-player", "-w", game};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    TCommandLine parser;
    parser.Setup(static_cast<int>(words.size()), argv.data());
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
      state.SkipWithError("SDL cannot start");
      break;
    }
    const auto t0 = TClock::now();
    if (!Init(static_cast<int>(words.size()), parser)) {
      state.SkipWithError("the player did not start");
      ShutdownApplication(false);
      SDL_Quit();
      break;
    }
    GetShellState().windowShown = true;
    GetShellState().focus = true;
    GetShellState().running = true;
    RunMainLoopIteration();  // events, update, paint, present
    const auto t1 = TClock::now();
    ShutdownApplication(true);
    const auto t2 = TClock::now();
    SDL_Quit();
    startMs += Ms(t1 - t0);
    shutdownMs += Ms(t2 - t1);
  }
  if (state.iterations() > 0) {
    state.counters["start_to_first_frame_ms"] = startMs / static_cast<double>(state.iterations());
    state.counters["shutdown_ms"] = shutdownMs / static_cast<double>(state.iterations());
  }
  SetProjectLoader(nullptr);
  std::filesystem::remove_all(box);
}
BENCHMARK(BM_StartToFirstFrameAndShutdown)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
