/*
 * Gives a monotonic nanosecond counter from CLOCK_MONOTONIC unless a replacement function is
 * installed in g_counter. The frame clock is such a replacement: FrameCounter reads an atomic that
 * moves only when PlatformAdvanceFrameClock adds the step.
 */
#include "platform/Clock.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<TPlatformCounterFn> g_counter{nullptr};
std::atomic<int64_t> g_frameClockNs{0};
std::atomic<int64_t> g_frameStepNs{0};  // 0: the frame clock is off

int64_t FrameCounter() { return g_frameClockNs.load(); }
}  // namespace

int64_t PlatformPerformanceCounter() {
  if (TPlatformCounterFn fn = g_counter.load()) return fn();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // For example, 2 s and 500 ns give 2000000500 ticks.
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t PlatformPerformanceFrequency() { return 1000000000LL; }

void PlatformSetCounterForTesting(TPlatformCounterFn counter) { g_counter.store(counter); }

void PlatformUseFrameClock(int32_t stepMs) {
  // It starts where the counter stands, so that times already taken stay in the past.
  g_frameClockNs.store(PlatformPerformanceCounter());
  // A zero or negative stepMs turns the frame clock off; 16 ms gives a step of 16000000 ns.
  g_frameStepNs.store(static_cast<int64_t>(stepMs > 0 ? stepMs : 0) * 1000000LL);
  // Switching off also drops any counter that a test had installed.
  g_counter.store(stepMs > 0 ? &FrameCounter : nullptr);
}

bool PlatformFrameClockOn() { return g_frameStepNs.load() > 0; }

void PlatformAdvanceFrameClock() {
  if (const int64_t step = g_frameStepNs.load(); step > 0) g_frameClockNs.fetch_add(step);
}

void PlatformSleepMs(int32_t milliseconds) {
  if (milliseconds <= 0) return;
  timespec ts{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  // nanosleep writes the time still left back into ts, so an interrupted sleep resumes with only
  // the remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

int64_t PlatformThreadCpuTimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
