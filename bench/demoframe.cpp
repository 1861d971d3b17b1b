// One full frame of the demo game as the main loop runs it: the world update and the painting of
// the frame (scene with the fishing boat's 3D model, interfaces, texts, cursor, console) up to the
// present, at 1280 x 720 in a window. Its anchor, timed in the same run on the same renderer and
// window, frame for frame in turn with the demo's: one full-screen textured quad (an opaque
// 1280 x 720 picture) begun, composed and presented like any frame. The counters give both as
// medians of wall time and of the process's CPU time (every thread, the software rasteriser's
// included, which a busy machine disturbs less), and their ratios.
// Run it under Xvfb with Mesa's llvmpipe (LP_NUM_THREADS=2 for the figure of record); without an
// X display the window comes from SDL's offscreen (EGL) driver.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_quick.h"
#include "bench/bench_tempdir.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/PictureIO.h"
#include "ruvarero/control/HGameControl.h"
#include "ruvarero/main/CommandLine.h"
#include "ruvarero/main/MainSDL.h"

namespace {

using TClock = std::chrono::steady_clock;

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// Wall and process CPU milliseconds of one call, the GL work finished.
template <typename F>
void Time(F&& work, std::vector<double>& wall, std::vector<double>& cpu) {
  const double c0 = ProcessCpuMs();
  const auto t0 = TClock::now();
  work();
  glFinish();
  wall.push_back(std::chrono::duration<double, std::milli>(TClock::now() - t0).count());
  cpu.push_back(ProcessCpuMs() - c0);
}

void BM_DemoFrameUpdateAndPaint(benchmark::State& state) {
  if (BenchTempDir().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path box = BenchTempDir() / "demoframe";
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
  TGraphicsInterface* renderer = GetGraphicsInterface();
  // The anchor's picture: opaque, a pattern in every channel, the game's render size.
  constexpr int kWidth = 1280, kHeight = 720;
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
      p[0] = static_cast<uint8_t>(x * 3);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>(x ^ y);
      p[3] = 255;
    }
  TPictureIO quad;
  quad.SetPath(TUtf8String("bench full-screen quad"));
  quad.CreateFromPixels(pixels.data(), kWidth, kHeight, 4);
  const auto drawQuad = [&] {
    renderer->BeginScene(true, 0);
    quad.DrawStretched(TRect{0, 0, kWidth, kHeight}, 1.0f, 0xFFFFFF);
    renderer->EndScene(true, true);
  };
  const auto demoFrame = [&] {
    game->Update();
    game->Paint(true);
  };
  // A few frames first: pictures uploaded, programs compiled, caches warm.
  for (int i = 0; i < 10; ++i) {
    demoFrame();
    drawQuad();
  }
  std::vector<double> frameWall, frameCpu, quadWall, quadCpu;
  for (auto _ : state) {
    Time(demoFrame, frameWall, frameCpu);
    state.SetIterationTime(frameWall.back() / 1000.0);
    Time(drawQuad, quadWall, quadCpu);
  }
  if (!frameWall.empty()) {
    const double frame = Median(frameWall), quadMs = Median(quadWall);
    const double cpu = Median(frameCpu), quadCpuMs = Median(quadCpu);
    state.counters["frame_ms"] = frame;
    state.counters["quad_ms"] = quadMs;
    state.counters["frame_per_quad"] = quadMs > 0 ? frame / quadMs : 0.0;
    state.counters["frame_cpu_ms"] = cpu;
    state.counters["quad_cpu_ms"] = quadCpuMs;
    state.counters["frame_per_quad_cpu"] = quadCpuMs > 0 ? cpu / quadCpuMs : 0.0;
  }
  quad.Release();
  ShutdownApplication(false);
  SDL_Quit();
  std::filesystem::remove_all(box);
}
BENCHMARK(BM_DemoFrameUpdateAndPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(BenchMinTime(2.0));

}  // namespace
