// The quick mode of a benchmark program (KES_BENCH_QUICK=1, which the test suite's single run of
// every benchmark sets): a benchmark registered with its own iteration count or minimum time runs
// one iteration instead, so that the run checks that the work succeeds without measuring it.
// Benchmark support only.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

inline bool BenchQuick() {
  const char* value = std::getenv("KES_BENCH_QUICK");
  return value && std::strcmp(value, "1") == 0;
}

// The iteration count to register: `count`, or one in the quick mode.
inline int64_t BenchIterations(int64_t count) { return BenchQuick() ? 1 : count; }

// The minimum time in seconds to register: `seconds`, or the least there is in the quick mode.
inline double BenchMinTime(double seconds) { return BenchQuick() ? 1e-3 : seconds; }
