// The monotonic high-resolution counter behind the millisecond timers (a performance counter).
#pragma once

#include <cstdint>

// Counter ticks and ticks per second of the monotonic clock.
int64_t PlatformPerformanceCounter();
int64_t PlatformPerformanceFrequency();

// Tests replace the counter with a clock of their own (ticks in nanoseconds); null restores it.
using TPlatformCounterFn = int64_t (*)();
void PlatformSetCounterForTesting(TPlatformCounterFn counter);

// The frame clock of scripted runs: once switched on, the counter stands still and moves on by
// exactly stepMs with every PlatformAdvanceFrameClock (one frame of the game), so that everything
// timed by it runs the same in every run. Off (the real clock) until switched on.
void PlatformUseFrameClock(int32_t stepMs);
bool PlatformFrameClockOn();
// Moves the frame clock on by one step; nothing while it is off.
void PlatformAdvanceFrameClock();

void PlatformSleepMs(int32_t milliseconds);

// CPU time the calling thread has used, in nanoseconds (the thread's own CPU clock).
int64_t PlatformThreadCpuTimeNs();
