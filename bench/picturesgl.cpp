// Pictures on screen with the OpenGL renderer (run under Xvfb; Mesa llvmpipe with LP_NUM_THREADS=2
// for the figures of the README): 200 alpha-blended 64 x 64 sprites over a background at
// 1280 x 720, and the main thread's upload of 512 x 512 pictures.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/PictureIO.h"

namespace {

// Open must run its steps in order: SDL, window, context, renderer; it can stop at any step, and
// the destructor checks each handle, resetting the renderer before the context and window go.
struct TGLSetup {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::unique_ptr<TGraphicsOGL> g;
  bool Open(int w, int h) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    window = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_OPENGL);
    if (!window) return false;
    context = SDL_GL_CreateContext(window);
    if (!context) return false;
    SetGLWindow(window);
    g = std::make_unique<TGraphicsOGL>(nullptr, true, false, 64 * 1024, 1, 64, false, false, false, true, w, h, w, h);
    SetGraphicsInterface(g.get());
    TRect viewport;
    if (!g->Init(w, h, w, h, viewport)) return false;
    // A swap interval of 0 turns vertical sync off, so frame times are not held to the display's
    // refresh rate.
    SDL_GL_SetSwapInterval(0);
    return true;
  }
  ~TGLSetup() {
    g.reset();
    SetGLWindow(nullptr);
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

std::vector<uint8_t> Pixels(int w, int h, uint8_t alpha) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      // Red and green wrap as x and y grow (x * 3 wraps at 86); alpha is the same for every pixel.
      p[0] = static_cast<uint8_t>(x * 3);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>(x ^ y);
      p[3] = alpha;
    }
  return px;
}

void SpritesFrame(benchmark::State& state, int count) {
  TGLSetup gl;
  if (!gl.Open(1280, 720)) {
    state.SkipWithError("no OpenGL window (run under Xvfb)");
    return;
  }
  const auto bgPixels = Pixels(1280, 720, 255);
  // The sprite's alpha of 160 makes each of the 64 x 64 sprites blend with what lies beneath it.
  const auto spritePixels = Pixels(64, 64, 160);
  TPictureIO background, sprite;
  background.SetPath(TUtf8String("background"));
  background.CreateFromPixels(bgPixels.data(), 1280, 720, 4);
  sprite.SetPath(TUtf8String("sprite"));
  sprite.CreateFromPixels(spritePixels.data(), 64, 64, 4);
  // submit sums only the drawing calls between BeginScene and EndScene, which gives the cost of
  // submitting a frame apart from presenting it.
  double submit = 0;
  for (auto _ : state) {
    gl.g->BeginScene(true, 0);
    const auto start = std::chrono::steady_clock::now();
    background.DrawStretched(TRect{0, 0, 1280, 720}, 1.0f, 0xFFFFFF);
    for (int i = 0; i < count; ++i)
      sprite.DrawStretched(TRect{(i * 97) % 1216, (i * 53) % 656, 64, 64}, 1.0f, 0xFFFFFF);
    submit += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    gl.g->EndScene(true, true);
    // glFinish waits for the GPU, so each iteration includes the frame's rendering and not only
    // its commands.
    glFinish();
  }
  // kIsRate divides the iteration count by the elapsed time, which gives frames per second.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["submit_ms"] = submit / static_cast<double>(state.iterations());
}
void BM_TwoHundredSpritesFrame(benchmark::State& state) { SpritesFrame(state, 200); }
BENCHMARK(BM_TwoHundredSpritesFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same frame with the background alone: what composing and presenting cost by themselves.
void BM_BackgroundOnlyFrame(benchmark::State& state) { SpritesFrame(state, 0); }
BENCHMARK(BM_BackgroundOnlyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The main thread's stall for one decoded 512 x 512 picture: placing and uploading its texture.
void BM_Upload512Picture(benchmark::State& state) {
  TGLSetup gl;
  if (!gl.Open(320, 240)) {
    state.SkipWithError("no OpenGL window (run under Xvfb)");
    return;
  }
  const auto px = Pixels(512, 512, 255);
  for (auto _ : state) {
    TTextureSprite* s = nullptr;
    // UploadSprite fills in s; glFinish makes the upload complete inside the timing, and releasing
    // the sprite is left out of the timing.
    gl.g->UploadSprite(s, px.data(), 512, 512, 4, 512 * 4, false);
    glFinish();
    state.PauseTiming();
    gl.g->ReleaseSprite(s);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Upload512Picture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
