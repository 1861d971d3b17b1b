// Two ways of doing the same work timed side by side in one run: each iteration runs the measured
// way and then its anchor, each timed on its own, so that a busy machine slows both alike. The
// counters give both rates and their ratio (measured rate / anchor rate; 1 is as fast as the
// anchor). Benchmark support only.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

// Runs measured() and anchor() once per iteration; operations: how many operations one call of
// either does. The iteration time is that of both calls.
template <typename TMeasured, typename TAnchor>
void RunPaired(benchmark::State& state, double operations, TMeasured&& measured, TAnchor&& anchor) {
  using TClock = std::chrono::steady_clock;
  measured();  // warm both paths before timing
  anchor();
  double measuredSeconds = 0.0;
  double anchorSeconds = 0.0;
  for (auto _ : state) {
    const TClock::time_point start = TClock::now();
    measured();
    const TClock::time_point middle = TClock::now();
    anchor();
    const TClock::time_point end = TClock::now();
    measuredSeconds += std::chrono::duration<double>(middle - start).count();
    anchorSeconds += std::chrono::duration<double>(end - middle).count();
  }
  const double count = static_cast<double>(state.iterations()) * operations;
  if (measuredSeconds <= 0.0 || anchorSeconds <= 0.0) return;
  state.counters["measured_Mops"] = count / measuredSeconds / 1e6;
  state.counters["anchor_Mops"] = count / anchorSeconds / 1e6;
  state.counters["ratio"] = anchorSeconds / measuredSeconds;
}
