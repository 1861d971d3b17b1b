/*
 * Measures milliseconds by dividing the platform performance counter by a cached
 * ticks-per-millisecond value. Start and AddToStart move the reference point that GetElapsed
 * subtracts.
 */
#include "baselib/Timer.h"

#include "platform/Clock.h"

TTimer::TTimer() {
  m_ticksPerMs = PlatformPerformanceFrequency() / 1000;
  // A frequency below 1000 ticks per second would make the divisor zero, so 1 keeps the division
  // defined.
  if (m_ticksPerMs <= 0) m_ticksPerMs = 1;
  m_start = PlatformPerformanceCounter() / m_ticksPerMs;
}

int64_t TTimer::Now() {
  int64_t perMs = PlatformPerformanceFrequency() / 1000;
  if (perMs <= 0) perMs = 1;
  return PlatformPerformanceCounter() / perMs;
}

int64_t TTimer::Start() {
  m_start = PlatformPerformanceCounter() / m_ticksPerMs;
  return m_start;
}

int32_t TTimer::GetElapsed() const {
  const int64_t now = PlatformPerformanceCounter() / m_ticksPerMs;
  // Subtracting on 32 bits gives the right result even after the low bits wrap, for intervals
  // under about 24.8 days.
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(m_start));
}

void TTimer::AddToStart(int32_t milliseconds) { m_start += static_cast<int64_t>(milliseconds); }

void TTimer::Sleep(int32_t milliseconds) { PlatformSleepMs(milliseconds); }
