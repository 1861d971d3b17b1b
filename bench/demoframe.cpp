// One full frame of the demo game as the main loop runs it: the world update and the painting of
// the frame (scene, interfaces, texts, cursor, console) up to the present, at 1280 x 720 in a
// window. Run it under Xvfb with Mesa's llvmpipe (LP_NUM_THREADS=2 for the figure of record);
// without an X display the window comes from SDL's offscreen (EGL) driver.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ruvarero/control/HGameControl.h"
#include "ruvarero/main/CommandLine.h"
#include "ruvarero/main/MainSDL.h"

namespace {

void BM_DemoFrameUpdateAndPaint(benchmark::State& state) {
  const std::filesystem::path box = std::filesystem::temp_directory_path() / "kes-bench-demoframe";
  std::filesystem::create_directories(box);
  setenv("HOME", box.c_str(), 1);
  setenv("XDG_DATA_HOME", (box / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (box / "config").c_str(), 1);
  setenv("ALSOFT_DRIVERS", "null", 0);
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  wxInitializer wx;
  std::vector<std::string> words = {"kestrune-player", "-w", "-nv", KES_DEMO_GAME};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  TCommandLine parser;
  parser.Setup(static_cast<int>(words.size()), argv.data());
  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0 ||
      !Init(static_cast<int>(words.size()), parser)) {
    state.SkipWithError("the demo game did not start");
    ShutdownApplication(false);
    SDL_Quit();
    return;
  }
  SDL_GL_SetSwapInterval(0);  // the frame's own cost, not the display's refresh
  THGameControl* game = GetShellState().gameControl;
  // A few frames first: pictures uploaded, caches warm.
  for (int i = 0; i < 10; ++i) {
    game->Update();
    game->Paint(true);
  }
  using TClock = std::chrono::steady_clock;
  double updateMs = 0;
  for (auto _ : state) {
    const auto t0 = TClock::now();
    game->Update();
    updateMs += std::chrono::duration<double, std::milli>(TClock::now() - t0).count();
    game->Paint(true);
  }
  if (state.iterations() > 0) state.counters["update_ms"] = updateMs / static_cast<double>(state.iterations());
  ShutdownApplication(false);
  SDL_Quit();
  std::filesystem::remove_all(box);
}
BENCHMARK(BM_DemoFrameUpdateAndPaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
