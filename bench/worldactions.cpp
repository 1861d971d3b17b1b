// Running actions: one frame's pass over 200 running actions of 20 parts each followed by a
// pause (the frame that runs the parts and the frames that wait), and a runaway action stopped at
// the 10000-part limit. Runs on the tests' headless world (tests/support/WorldHarness.cpp).
#include <benchmark/benchmark.h>

#include <vector>

#include "baselib/Log.h"
#include "kstables/GameIds.h"
#include "tests/support/WorldHarness.h"

namespace {

// Each action's pause lasts 1,000,000 minutes: the waiting frames advance the clock by 16 ms, so no
// run of the benchmark (at most 1e9 iterations) reaches its end.
void BuildActions(TWorldHarness& world, std::vector<THAction*>& runs) {
  TKesObjRef counter = world.Value("counter", 0);
  for (int a = 0; a < 200; ++a) {
    TKesObjRef action = world.Action(("action " + std::to_string(a)).c_str(), {});
    for (int p = 0; p < 20; ++p) world.AddPart(action, TPartSpec{70, 1, 1, counter, {}, 0, {}});
    world.AddPart(action, TPartSpec{30, 1000000, 2, {}, {}, 0, {}});
    runs.push_back(TGAction::AddRunningAction(action));
  }
}

// The frame in which every action runs its 20 parts and starts its pause.
void BM_ExecuteRunningActions_PartsThenPause(benchmark::State& state) {
  SetLogLevel(kLogError);
  TWorldHarness world;
  std::vector<THAction*> runs;
  BuildActions(world, runs);
  for (auto _ : state) {
    state.PauseTiming();
    for (THAction* run : runs) {
      run->SetInt(TGameXML::ActionActionPartIndex, -1, TWriteMode::kSilent);
      run->SetBool(TGameXML::ActionTimerStarted, false, TWriteMode::kSilent);
    }
    state.ResumeTiming();
    TGAction::ExecuteRunningActions();
  }
  state.SetItemsProcessed(state.iterations() * 200 * 21);
}
BENCHMARK(BM_ExecuteRunningActions_PartsThenPause)->Unit(benchmark::kMicrosecond);

// The frames after it: every action waits on its pause.
void BM_ExecuteRunningActions_Waiting(benchmark::State& state) {
  SetLogLevel(kLogError);
  TWorldHarness world;
  std::vector<THAction*> runs;
  BuildActions(world, runs);
  TGAction::ExecuteRunningActions();
  for (auto _ : state) {
    world.clock.Advance(16);
    TGAction::ExecuteRunningActions();
    TGAction::RemoveFinishedActions();
  }
  if (TGAction::GetRunningActionList().size() != 200) state.SkipWithError("an action ended early");
}
BENCHMARK(BM_ExecuteRunningActions_Waiting)->Unit(benchmark::kMicrosecond);

// An endless loop stopped by the limit: 10001 parts and the warning in one call.
void BM_RunawayActionStopped(benchmark::State& state) {
  SetLogLevel(kLogError);
  TWorldHarness world;
  TKesObjRef counter = world.Value("counter", 0);
  TKesObjRef action = world.Action("loop", {TPartSpec{70, 1, 1, counter, {}, 0, {}}, TPartSpec{78, 0, -1, {}, {}, 0, {}}});
  for (auto _ : state) {
    state.PauseTiming();
    THAction* run = TGAction::AddRunningAction(action);
    state.ResumeTiming();
    run->Execute(false, nullptr);
    state.PauseTiming();
    if (!run->IsFinished()) state.SkipWithError("the limit did not stop the action");
    TGAction::RemoveFinishedActions();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RunawayActionStopped)->Unit(benchmark::kMillisecond);

}  // namespace
