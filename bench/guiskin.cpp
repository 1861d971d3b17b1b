// The toolkit's skin: reading the test skin file, painting one control state (a flat face and a
// nine-cell sprite face) and drawing a root of 200 check boxes, into a renderer that only counts
// its calls. Painting a control is two map lookups and one virtual call, and allocates nothing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "baselib/Log.h"
#include "bench/bench_tempdir.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/Texture.h"
#include "guilib/BaseContainer.h"
#include "guilib/GuiCursor.h"
#include "guilib/SkinManager.h"
#include "guilib/Widgets.h"
#include "tests/support/NullRenderer.h"

namespace {

class CountingRenderer : public TNullRenderer {
 public:
  CountingRenderer() : TNullRenderer(1024, 1, 1024) { SetGraphicsInterface(this); }
  ~CountingRenderer() override {
    ClearSpriteCache();
    SetGraphicsInterface(nullptr);
  }
  void FillGradientRect(const TRect&, uint32_t, uint32_t, float, float) override { ++calls; }
  void FillRect(const TRect&, uint32_t, float) override { ++calls; }
  void DrawRect(const TRect&, uint32_t, float) override { ++calls; }
  void DrawLine(const TPoint&, const TPoint&, uint32_t, float) override { ++calls; }
  bool UploadSprite(TTextureSprite*& out, const uint8_t*, int width, int height, int, int, bool) override {
    out = new TTextureSprite();
    out->SetDimensions(width, height);
    out->SetSize(width * height * 4);
    return true;
  }
  void DrawSprite(const TTextureSprite*, const TRect&, const TRectF&, float, bool, const uint32_t*, int, float,
                  const int*, float, bool) override {
    ++calls;
  }
  bool DrawParticleSystem(TParticleSystem&) override { return false; }
  bool DrawParticleEmitter(TParticleEmitter&, const TTextureSprite*, const float*, const float*) override {
    return false;
  }

  int64_t calls = 0;
};

struct NoCursors : GuiCursorSystem {
  void SetSystemCursor(int) override {}
  void ShowSystemCursor(bool) override {}
};

// The tests' skin with its picture path filled in, written to the program's own temporary folder.
// The test skin holds faulty elements on purpose: their log lines are kept out of the figures.
std::string SkinFile() {
  SetLogLevel(kLogFatal);
  const std::string data = std::string(KES_SOURCE_DIR) + "/tests/data/guilib";
  std::ifstream in(data + "/skin.xml");
  std::stringstream text;
  text << in.rdbuf();
  std::string xml = text.str();
  for (size_t at = xml.find("@DATA@"); at != std::string::npos; at = xml.find("@DATA@")) xml.replace(at, 6, data);
  const std::string path = (BenchTempDir() / "skin.xml").string();
  std::ofstream(path) << xml;
  return path;
}

void BM_LoadSkin(benchmark::State& state) {
  CountingRenderer renderer;
  const std::string path = SkinFile();
  SkinManager skin;
  for (auto _ : state) benchmark::DoNotOptimize(skin.LoadSkin(path));
}
BENCHMARK(BM_LoadSkin);

// state 1: a solid face with an outline; state 4 (default-checked): a nine-cell sprite face.
void BM_DrawControl(benchmark::State& state) {
  CountingRenderer renderer;
  SkinManager skin;
  skin.LoadSkin(SkinFile());
  const int skinState = static_cast<int>(state.range(0));
  for (auto _ : state) skin.DrawControl(Rect(10, 20, 100, 50), 12, skinState, 0);
  state.counters["renderer calls"] = benchmark::Counter(static_cast<double>(renderer.calls) / state.iterations());
}
BENCHMARK(BM_DrawControl)->Arg(1)->Arg(4);

void BM_DrawRootOfCheckBoxes(benchmark::State& state) {
  CountingRenderer renderer;
  NoCursors cursors;
  BaseContainer root;
  root.SetCursorSystem(&cursors);
  root.GetSkinManager()->LoadSkin(SkinFile());
  root.SetSize(1000, 1000);
  for (int i = 0; i < 200; ++i) {
    auto* box = new CheckBox("");
    box->SetBounds(Rect(static_cast<float>(i % 10) * 100.0f, static_cast<float>(i / 10) * 40.0f, 90, 30));
    box->SetChecked(i % 2 == 0);
    root.AddChild(box);
  }
  for (auto _ : state) root.Draw();
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_DrawRootOfCheckBoxes);

}  // namespace
