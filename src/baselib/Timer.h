// TTimer: a millisecond stopwatch on the monotonic performance counter; used for animation and
// action timing, fades, tweens, loading statistics and frame pacing. Copied by value.
#pragma once

#include <cstdint>

class TTimer {
 public:
  TTimer();
  int64_t Start();                     // start = now; returns it
  int32_t GetElapsed() const;          // now - start on the low 32 bits
  void AddToStart(int32_t milliseconds);
  static void Sleep(int32_t milliseconds);
  static int64_t Now();                // the current time in milliseconds

 private:
  int64_t m_start = 0;
  int64_t m_ticksPerMs = 1;
};
