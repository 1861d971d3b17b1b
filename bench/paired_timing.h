// Two ways of doing the same work timed side by side in one run: each iteration runs the measured
// way and then its anchor, each timed on its own by the thread's CPU clock, so that a busy machine
// slows both alike and time spent waiting for a core counts for neither. The
// counters give both rates and their ratio (measured rate / anchor rate; 1 is as fast as the
// anchor). Benchmark support only.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

// Runs measured() and anchor() once per iteration; operations: how many operations one call of
// either does. The iteration time is that of both calls.
template <typename TMeasured, typename TAnchor>
void RunPaired(benchmark::State& state, double operations, TMeasured&& measured, TAnchor&& anchor) {
  auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  measured();  // warm both paths before timing
  anchor();
  double measuredSeconds = 0.0;
  double anchorSeconds = 0.0;
  for (auto _ : state) {
    const double start = now();
    measured();
    const double middle = now();
    anchor();
    const double end = now();
    measuredSeconds += middle - start;
    anchorSeconds += end - middle;
  }
  const double count = static_cast<double>(state.iterations()) * operations;
  if (measuredSeconds <= 0.0 || anchorSeconds <= 0.0) return;
  state.counters["measured_Mops"] = count / measuredSeconds / 1e6;
  state.counters["anchor_Mops"] = count / anchorSeconds / 1e6;
  state.counters["ratio"] = anchorSeconds / measuredSeconds;
}
