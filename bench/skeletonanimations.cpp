// The game's per-frame skeleton work without drawing: 50 animations sharing one SpineSkeleton (30
// bones, 20 region slots), each posing its own slot for its time every frame, as the world's
// animation drawing does before it draws. Counts the runtime's allocations per frame
// ("allocs/frame", through its allocation hook), which should be 0.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ext/platforms/shared/spine/Skeleton.h"
#include "ext/platforms/shared/spine/extension.h"
#include "graphicslib/spine/SpineSkeleton.h"

namespace {

long long g_allocations = 0;
void* CountingMalloc(size_t size) {
  ++g_allocations;
  return std::malloc(size);
}

std::string F(double v) { return std::to_string(v); }

// A chain of 30 bones, a region slot on each of the first 20, and two animations turning and
// moving every bone with 8 keys each.
std::string MakeSkeleton() {
  std::string s = "{\"bones\":[{\"name\":\"b0\"}";
  for (int i = 1; i < 30; ++i) {
    s += ",{\"name\":\"b" + std::to_string(i) + "\",\"parent\":\"b";
    s += std::to_string(i - 1) + "\",\"x\":5}";
  }
  s += "],\"slots\":[";
  for (int i = 0; i < 20; ++i) {
    if (i) s += ",";
    s += "{\"name\":\"s" + std::to_string(i) + "\",\"bone\":\"b" + std::to_string(i) + "\",\"attachment\":\"r\"}";
  }
  s += "],\"skins\":{\"default\":{";
  for (int i = 0; i < 20; ++i) {
    if (i) s += ",";
    s += "\"s" + std::to_string(i) + "\":{\"r\":{\"path\":\"part\",\"width\":8,\"height\":8}}";
  }
  s += "}},\"animations\":{";
  for (int a = 0; a < 2; ++a) {
    if (a) s += ",";
    s += "\"anim" + std::to_string(a) + "\":{\"bones\":{";
    for (int i = 0; i < 30; ++i) {
      if (i) s += ",";
      s += "\"b" + std::to_string(i) + "\":{\"rotate\":[";
      for (int k = 0; k < 8; ++k) {
        if (k) s += ",";
        s += "{\"time\":" + F(k * 0.25) + ",\"angle\":" + F((k * 17 + i) % 90) + "}";
      }
      s += "],\"translate\":[";
      for (int k = 0; k < 8; ++k) {
        if (k) s += ",";
        s += "{\"time\":" + F(k * 0.25) + ",\"x\":" + F(k) + ",\"y\":" + F(-k) + "}";
      }
      s += "]}";
    }
    s += "}}";
  }
  s += "}}";
  return s;
}

void BM_FiftyAnimationsPoseOneSharedSkeleton(benchmark::State& state) {
  SpineSkeleton skeleton(L"", MakeSkeleton().c_str());
  std::vector<int> slots;
  for (int i = 0; i < 50; ++i) slots.push_back(skeleton.SetAnimation(i % 2, true));
  float time = 0.0f;
  spine::SetMalloc(CountingMalloc);
  g_allocations = 0;
  long long frames = 0;
  for (auto _ : state) {
    time += 0.016f;
    for (size_t i = 0; i < slots.size(); ++i) {
      skeleton.SetAnimationTime(slots[i], time + static_cast<float>(i) * 0.01f);
      benchmark::DoNotOptimize(skeleton.currentSkeleton->bones);
    }
    ++frames;
  }
  spine::SetMalloc(nullptr);
  state.counters["allocs/frame"] = frames ? static_cast<double>(g_allocations) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_FiftyAnimationsPoseOneSharedSkeleton)->Unit(benchmark::kMicrosecond);

}  // namespace
