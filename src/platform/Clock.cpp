#include "platform/Clock.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<TPlatformCounterFn> g_counter{nullptr};
}

int64_t PlatformPerformanceCounter() {
  if (TPlatformCounterFn fn = g_counter.load()) return fn();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t PlatformPerformanceFrequency() { return 1000000000LL; }

void PlatformSetCounterForTesting(TPlatformCounterFn counter) { g_counter.store(counter); }

void PlatformSleepMs(int32_t milliseconds) {
  if (milliseconds <= 0) return;
  timespec ts{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

int64_t PlatformThreadCpuTimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
