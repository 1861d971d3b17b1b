// The monotonic high-resolution counter behind the millisecond timers (a performance counter).
#pragma once

#include <cstdint>

// Counter ticks and ticks per second of the monotonic clock.
int64_t PlatformPerformanceCounter();
int64_t PlatformPerformanceFrequency();

// Tests replace the counter with a clock of their own (ticks in nanoseconds); null restores it.
using TPlatformCounterFn = int64_t (*)();
void PlatformSetCounterForTesting(TPlatformCounterFn counter);

void PlatformSleepMs(int32_t milliseconds);

// CPU time the calling thread has used, in nanoseconds (the thread's own CPU clock).
int64_t PlatformThreadCpuTimeNs();
