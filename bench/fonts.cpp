// Fonts and text: splitting with a bitmap font, measuring and first rendering with the installed
// DejaVu Sans, and the CPU side of drawing warm TrueType text (with an OpenGL window when one can
// be opened: an X display, or SDL's offscreen driver).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "baselib/StringConv.h"
#include "graphicslib/GraphicsOGL.h"
#include "kscommon/CFont.h"
#include "kscommon/FontManager.h"
#include "kscommon/FreetypeFont.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"

namespace {

// Words of 2 to 9 letters and spaces, 10,000 characters, the same every run.
std::wstring Words(size_t length) {
  std::wstring text;
  uint32_t seed = 12345;
  while (text.size() < length) {
    seed = seed * 1103515245u + 12345u;
    const size_t n = 2 + (seed >> 16) % 8;
    for (size_t i = 0; i < n && text.size() < length; ++i) text += static_cast<wchar_t>(L'a' + (seed >> (i + 3)) % 26);
    if (text.size() < length) text += L' ';
  }
  return text;
}

std::string DejaVu() { return TFreetypeFont::FindSystemFont("DejaVu Sans"); }

void BM_BitmapSplitText10000(benchmark::State& state) {
  TKestruneGame game;
  TKesObjRef object = game.CreateObject(eFonts, game.GetGameObject(), TGameXML::GameFontLinks);
  const std::wstring alphabet = L"abcdefghijklmnopqrstuvwxyz";
  TRectVector cells;
  for (size_t i = 0; i < alphabet.size(); ++i) cells.push_back(TRect{static_cast<int>(i) * 12, 0, 9 + static_cast<int>(i % 4), 20});
  object.SetString(TGameXML::FontAlphabet, alphabet, TWriteMode::kSilent);
  object.SetRectList(TGameXML::FontLetters, cells, TWriteMode::kSilent);
  object.SetInt(TGameXML::FontLetterSpacing, 1, TWriteMode::kSilent);
  object.SetString(TGameXML::FontKerning, L"", TWriteMode::kSilent);
  TFontManager manager;
  TCFont font(object, &manager);
  const std::wstring text = Words(10000);
  std::vector<std::wstring> lines;
  for (auto _ : state) {
    lines.clear();
    font.SplitText(text, lines, 400);
    benchmark::DoNotOptimize(lines.data());
  }
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_BitmapSplitText10000)->Unit(benchmark::kMillisecond);

void BM_TrueTypeTextWidth1000Warm(benchmark::State& state) {
  TFreetypeFont font;
  if (!font.Load(FromUtf8(DejaVu()), 21.0f, 0xFFFFFF, false, 0, 0, false, 0, 0)) {
    state.SkipWithError("DejaVu Sans is not installed");
    return;
  }
  const std::string text = ToUtf8(Words(1000));
  font.GetTextWidth(text);
  for (auto _ : state) benchmark::DoNotOptimize(font.GetTextWidth(text));
}
BENCHMARK(BM_TrueTypeTextWidth1000Warm)->Unit(benchmark::kMicrosecond);

// The 95 printable ASCII glyphs at 24 px with a 2-pixel outline, rendered and placed from a fresh
// face (the file read and the face opened outside the timing); uploads need a window and are left out.
void BM_TrueTypeFirstRender95OutlinedGlyphs(benchmark::State& state) {
  const std::wstring file = FromUtf8(DejaVu());
  for (auto _ : state) {
    state.PauseTiming();
    auto font = std::make_unique<TFreetypeFont>();
    if (!font->Load(file, 24.0f, 0xFFFFFF, true, 2.0f, 0, true, 2, 2)) {
      state.SkipWithError("DejaVu Sans is not installed");
      return;
    }
    state.ResumeTiming();
    for (uint32_t c = 32; c < 127; ++c) benchmark::DoNotOptimize(font->GetGlyph(c));
    state.PauseTiming();
    font.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TrueTypeFirstRender95OutlinedGlyphs)->Unit(benchmark::kMillisecond);

// An OpenGL window with the renderer for the benchmarks that upload and draw; null (the benchmark
// skipped) when none can be opened.
struct TGLBench {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::unique_ptr<TGraphicsOGL> renderer;

  bool Open() {
    if (!getenv("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) return false;
    renderer = std::make_unique<TGraphicsOGL>(nullptr, true, false, 64, 1, 64, false, false, false, true, 640, 480,
                                              640, 480);
    TRect viewport;
    renderer->Init(640, 480, 640, 480, viewport);
    SetGraphicsInterface(renderer.get());
    return true;
  }
  ~TGLBench() {
    if (renderer) {
      FreeFreetypeDrawBuffers();
      SetGraphicsInterface(nullptr);
      renderer.reset();
    }
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

// As the first-render benchmark, with every glyph image uploaded into the glyph texture.
void BM_TrueTypeFirstRender95OutlinedGlyphsUploaded(benchmark::State& state) {
  TGLBench gl;
  if (!gl.Open()) {
    state.SkipWithError("no OpenGL window");
    return;
  }
  const std::wstring file = FromUtf8(DejaVu());
  for (auto _ : state) {
    state.PauseTiming();
    auto font = std::make_unique<TFreetypeFont>();
    font->Load(file, 24.0f, 0xFFFFFF, true, 2.0f, 0, true, 2, 2);
    state.ResumeTiming();
    for (uint32_t c = 32; c < 127; ++c) benchmark::DoNotOptimize(font->GetGlyph(c));
    state.PauseTiming();
    font.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TrueTypeFirstRender95OutlinedGlyphsUploaded)->Unit(benchmark::kMillisecond);

void BM_TrueTypeDrawText1000WarmGlyphs(benchmark::State& state) {
  TGLBench gl;
  if (!gl.Open()) {
    state.SkipWithError("no OpenGL window");
    return;
  }
  TFreetypeFont font;
  font.Load(FromUtf8(DejaVu()), 18.0f, 0xFFFFFF, false, 0, 0, true, 1, 1);
  const std::string text = ToUtf8(Words(1000));
  gl.renderer->BeginScene(true, 0);
  font.DrawString(0, 0, text, 100, nullptr);
  int n = 0;
  for (auto _ : state) {
    font.DrawString(0, 0, text, 100, nullptr);
    if (++n % 200 == 0) {
      gl.renderer->EndScene(false, true);
      gl.renderer->BeginScene(true, 0);
    }
  }
  gl.renderer->EndScene(false, true);
}
BENCHMARK(BM_TrueTypeDrawText1000WarmGlyphs)->Unit(benchmark::kMicrosecond);

}  // namespace
