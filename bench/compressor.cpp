// DXT5 compression of one 2048 x 2048 picture: the GPU path (run under Xvfb; Mesa llvmpipe, e.g.
// with LP_NUM_THREADS=2) and the CPU compressor (NVIDIA Texture Tools' block compressor, one
// core). Mpixel/s.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "graphicslib/Compressor.h"
#include "graphicslib/GraphicsOGL.h"

namespace {

constexpr int kSide = 2048;

// Builds a 2048 × 2048 RGBA picture from a fixed-seed generator, so both benchmarks compress the
// same 16,777,216 bytes every run.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> px(static_cast<size_t>(kSide) * kSide * 4);
  uint32_t seed = 12345;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * kSide + x) * 4];
      seed = seed * 1664525u + 1013904223u;
      // The top four bits less 8 give noise from -8 to 7, so red stays within 128 ± 100 plus
      // noise, 20 to 235, inside a byte.
      const int noise = static_cast<int>(seed >> 28) - 8;
      const double s = std::sin(x / 37.0) * std::cos(y / 53.0);
      p[0] = static_cast<uint8_t>(128 + 100 * s + noise);
      p[1] = static_cast<uint8_t>((x + y) / 16);
      p[2] = static_cast<uint8_t>(120 + noise * 4);
      // Alpha is opaque on the left half and varies from 28 to 228 on the right.
      p[3] = static_cast<uint8_t>(x < kSide / 2 ? 255 : 128 + 100 * s);
    }
  return px;
}

void BM_CompressGPU2048(benchmark::State& state) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no video (run under Xvfb)");
    return;
  }
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 320, 240, SDL_WINDOW_OPENGL);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    state.SkipWithError("no OpenGL window (run under Xvfb)");
    return;
  }
  SetGLWindow(window);
  {
    // Scoped so the renderer is destroyed before the window is unset and the context and window
    // are released below.
    TGraphicsOGL g(nullptr, true, false, 64 * 1024, 1, 64, false, false, true, true, 320, 240, 320, 240);
    SetGraphicsInterface(&g);
    TRect viewport;
    if (!g.Init(320, 240, 320, 240, viewport)) {
      state.SkipWithError("the renderer did not start");
    } else {
      const auto px = Picture();
      GLuint texture = 0;
      glGenTextures(1, &texture);
      glActiveTexture(GL_TEXTURE0);
      g.CompressTextureGPU(px.data(), kSide, kSide, texture);  // the first call makes the GL objects
      // glFinish waits for the GPU to complete, so each timed iteration covers the whole
      // compression, not just its submission.
      glFinish();
      for (auto _ : state) {
        g.CompressTextureGPU(px.data(), kSide, kSide, texture);
        glFinish();
      }
      glDeleteTextures(1, &texture);
      // kIsRate divides by the elapsed time: each iteration is 2048 × 2048 = 4,194,304 pixels, so
      // 10 iterations in one second report about 41.9 Mpixel/s.
      state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSide * kSide / 1e6,
                                                      benchmark::Counter::kIsRate);
    }
  }
  SetGLWindow(nullptr);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
}
BENCHMARK(BM_CompressGPU2048)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompressCPU2048(benchmark::State& state) {
  const auto px = Picture();
  for (auto _ : state) {
    uint8_t* out = nullptr;
    int size = 0;
    CompressTexture(px.data(), kSide, kSide, out, size);
    benchmark::DoNotOptimize(out);
    // CompressTexture hands back its output in out, released with delete[] each iteration.
    delete[] out;
  }
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSide * kSide / 1e6,
                                                  benchmark::Counter::kIsRate);
}
// Real time, as for the GPU run, so both rates come from the same clock.
BENCHMARK(BM_CompressCPU2048)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
