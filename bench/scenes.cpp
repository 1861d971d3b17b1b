// A scene frame and the hit test: a scene with 300 objects (50-vertex outlines, 50 of them playing
// an animation), 20 characters and 50 running animations. One frame is the draw-order sort, the
// running animations' step and the draw submission of every draw-list entry (to a drawing service
// that only counts, so no GL); the goal is at most 1 ms per frame with no heap allocation in a
// frame. The hit test searches the draw list from the top at a random point with the objects'
// bounding-box prefilter; the goal is at most 50 us. The frame once every animation's picture has
// been shown (their files are missing) allocates nothing. Runs on the tests' headless world.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kstables/GameIds.h"
#include "ruvarero/animations/AnimationGame.h"
#include "ruvarero/world/Character.h"
#include "ruvarero/world/Scene.h"
#include "tests/support/WorldHarness.h"

namespace {
std::atomic<long long> g_allocations{0};
}

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms as well (std::stable_sort takes its buffer with them and gives it back through
// the sized delete above), so that every single object comes from malloc and goes back to free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

constexpr int kObjects = 300;
constexpr int kAnimated = 50;
constexpr int kCharacters = 20;
constexpr int kVertices = 50;

// Counts the picture, particle and rectangle submissions (the running animations draw themselves
// through the renderer, of which the benchmark has none).
class TCountingDrawing : public TWorldDrawing {
 public:
  void DrawPicture(TPictureIO*, float, uint32_t) override { ++draws; }
  void ReleasePicture(TPictureIO*) override {}
  // No renderer stands behind it: the scene-matrix switch is only kept, a frame is not begun, and
  // what needs a renderer's memory or screen gets none.
  bool IsSceneMatrixOn() const override { return sceneMatrix; }
  void SetSceneMatrixOn(bool on) override { sceneMatrix = on; }
  bool BeginFrame() override { return false; }
  void DrawParticleSystem(TParticleSystem&) override { ++draws; }
  void FillRect(const TRect&, uint32_t, float) override { ++draws; }
  TPictureIO* GetScreenPicture() override { return nullptr; }
  void ReleaseScreenPicture() override {}
  TMemoryBlock* GetTextureMemoryBlock() override { return nullptr; }
  TMemoryBlock* GetLightMapBlock() override { return nullptr; }
  void AddPictureRequests(const std::vector<TPictureIO*>&) override {}
  void RemovePictureRequests(const std::vector<TPictureIO*>&) override {}
  void RemoveCachedSprite(const std::wstring&) override {}
  long long draws = 0;
  bool sceneMatrix = false;
};

uint64_t g_seed = 0x5eed;
int Random(int lo, int hi) {
  g_seed = g_seed * 6364136223846793005ull + 1442695040888963407ull;
  return lo + static_cast<int>((g_seed >> 33) % static_cast<uint64_t>(hi - lo + 1));
}

// A 50-vertex star-shaped outline around (cx, cy).
TPointVector Outline(int cx, int cy) {
  TPointVector points;
  for (int i = 0; i < kVertices; ++i) {
    const double angle = 6.283185307179586 * i / kVertices;
    const int r = (i % 2) ? 30 : 18;
    points.push_back(TPoint{cx + static_cast<int>(r * std::cos(angle)), cy + static_cast<int>(r * std::sin(angle))});
  }
  return points;
}

struct TBenchScene {
  TBenchScene() {
    TWorldServices services = GetWorldServices();
    services.drawing = &drawing;
    SetWorldServices(services);
    sceneData = h.Scene("plaza");
    h.control.currentScene = sceneData;
    for (int i = 0; i < kObjects; ++i) {
      TKesObjRef object = h.Object(sceneData, ("object" + std::to_string(i)).c_str());
      const int x = Random(40, 1560), y = Random(40, 860);
      object.SetPointList(TGameXML::ObjectPolygon, Outline(x, y), TWriteMode::kSilent);
      object.SetPoint(TGameXML::ObjectPosition, TPoint{x, y}, TWriteMode::kSilent);
      object.SetInt(TGameXML::ObjectCenter, y, TWriteMode::kSilent);
      object.SetInt(TGameXML::ObjectScrollFactorX, 100, TWriteMode::kSilent);
      object.SetInt(TGameXML::ObjectScrollFactorY, 100, TWriteMode::kSilent);
      object.SetInt(TGameXML::ObjectVisibility, 100, TWriteMode::kSilent);
      object.SetInt(TGameXML::ObjectDestVisibility, 100, TWriteMode::kSilent);
      if (i < kAnimated) {
        TKesObjRef animation =
            h.Animation(object, TGameXML::ObjectAnimations, ("loop" + std::to_string(i)).c_str(), 4, 80, 0);
        object.AddLink(TGameXML::ObjectAnimation, animation, TLinkNotify::kQuiet);
      }
    }
    for (int i = 0; i < kCharacters; ++i) {
      TKesObjRef data = h.Character(("walker" + std::to_string(i)).c_str());
      characters.push_back(std::make_unique<TGCharacter>(data, sceneData));
      characters.back()->PlaceOnScene(sceneData, TPoint{Random(40, 1560), Random(40, 860)}, 270);
      h.control.gameCharacters.push_back(characters.back().get());
    }
    scene.SetScene(sceneData);
    scene.Enter();
  }
  ~TBenchScene() {
    h.control.gameCharacters.clear();
  }
  void Frame() {
    h.clock.Advance(16);
    scene.SortDrawOrder();
    TGAnimation::UpdateRunningAnimations();
    for (TManagedObject* entry : scene.GetDrawList()) entry->Update();
    for (TManagedObject* entry : scene.GetDrawList()) entry->UpdateSnoopAnimation();
  }

  TWorldHarness h;
  TCountingDrawing drawing;
  TKesObjRef sceneData;
  std::vector<std::unique_ptr<TGCharacter>> characters;
  THScene scene;
};

void BM_SceneFrame(benchmark::State& state) {
  TBenchScene bench;
  for (int i = 0; i < 10; ++i) bench.Frame();  // warm: the draw list reaches its size
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = g_allocations.load(std::memory_order_relaxed);
    bench.Frame();
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["objects"] = static_cast<double>(bench.scene.GetObjects().size());
  state.counters["drawList"] = static_cast<double>(bench.scene.GetDrawList().size());
  state.counters["runningAnimations"] = TGAnimation::GetRunningAnimationCount();
  state.counters["allocsPerFrame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMicrosecond);

// The same frame once every frame picture of the running animations has been shown. Their files
// are missing: each one was tried once, when it was first shown (in BM_SceneFrame some are first
// shown inside the measured frames, whose average then counts those tries), and none is read
// again, so such a frame allocates nothing. A frame that allocates is reported as an error.
void BM_SceneFrameEveryPictureShown(benchmark::State& state) {
  TBenchScene bench;
  // Two cycles of the animations (four frames of 80 ms, 16 ms a frame), and the warm-up above.
  for (int i = 0; i < 2 * 4 * 80 / 16 + 10; ++i) bench.Frame();
  long long allocations = 0;
  for (auto _ : state) {
    const long long before = g_allocations.load(std::memory_order_relaxed);
    bench.Frame();
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["allocsPerFrame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  if (allocations > 0) state.SkipWithError("a frame after every picture was shown allocated on the heap");
}
BENCHMARK(BM_SceneFrameEveryPictureShown)->Unit(benchmark::kMicrosecond);

void BM_SceneHitTest(benchmark::State& state) {
  TBenchScene bench;
  bench.Frame();
  std::vector<TPoint> points;
  for (int i = 0; i < 1024; ++i) points.push_back(TPoint{Random(0, 1600), Random(0, 900)});
  size_t next = 0;
  long long hits = 0;
  for (auto _ : state) {
    TManagedObject* hit = bench.scene.GetObjectAtPoint(points[next++ & 1023], kHitObjects);
    benchmark::DoNotOptimize(hit);
    if (hit) ++hits;
  }
  state.counters["hitRate"] = benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SceneHitTest)->Unit(benchmark::kMicrosecond);

}  // namespace
