// Running animations: one frame's pass over 200 running animations that each step a frame (pause
// 0), the frames in which they all wait on their pause, and starting and hiding an animation for
// two owners. Runs on the tests' headless world (tests/support/WorldHarness.cpp).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "baselib/Log.h"
#include "kstables/GameIds.h"
#include "ruvarero/animations/AnimationGame.h"
#include "tests/support/WorldHarness.h"

namespace {

class TNoOwner : public TAnimationOwner {
 public:
  void RemoveAnimation(TGAnimation*) override {}
  std::wstring GetName() const override { return L"owner"; }
  TObjectId GetObjectId() const override { return TObjectId(); }
};

void StartAnimations(TWorldHarness& world, int pause) {
  TKesObjRef scene = world.Scene("Harbour");
  for (int a = 0; a < 200; ++a) {
    TKesObjRef object = world.Object(scene, ("object " + std::to_string(a)).c_str());
    TKesObjRef animation = world.Animation(object, TGameXML::ObjectAnimations, ("anim " + std::to_string(a)).c_str(),
                                           10, pause, 0);
    TGAnimation::StartAnimation(animation, nullptr, false, 100.0f);
  }
}

void BM_UpdateRunningAnimations_Stepping(benchmark::State& state) {
  SetLogLevel(kLogError);
  TWorldHarness world;
  StartAnimations(world, 0);
  for (auto _ : state) {
    world.clock.Advance(16);
    TGAnimation::UpdateRunningAnimations();
  }
  if (TGAnimation::GetRunningAnimationCount() != 200) state.SkipWithError("an animation ended early");
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_UpdateRunningAnimations_Stepping)->Unit(benchmark::kMicrosecond);

void BM_UpdateRunningAnimations_Waiting(benchmark::State& state) {
  SetLogLevel(kLogError);
  TWorldHarness world;
  StartAnimations(world, 1000000);
  for (auto _ : state) {
    world.clock.Advance(16);
    TGAnimation::UpdateRunningAnimations();
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_UpdateRunningAnimations_Waiting)->Unit(benchmark::kMicrosecond);

// Two owners share one animation; the second start finds it in a list of 200, then both hide it.
void BM_StartShareAndHide(benchmark::State& state) {
  SetLogLevel(kLogError);
  TWorldHarness world;
  StartAnimations(world, 100);
  TKesObjRef animation = world.Animation(world.Object(world.Scene("Tavern"), "Lamp"), TGameXML::ObjectAnimations,
                                         "Flicker", 4, 100, 0);
  TNoOwner first, second;
  for (auto _ : state) {
    TGAnimation* entry = TGAnimation::StartAnimation(animation, &first, false, 100.0f);
    TGAnimation::StartAnimation(animation, &second, false, 100.0f);
    TGAnimation::HideAnimation(entry, &first);
    TGAnimation::HideAnimation(entry, &second);
  }
}
BENCHMARK(BM_StartShareAndHide)->Unit(benchmark::kMicrosecond);

}  // namespace
