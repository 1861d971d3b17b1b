// The clock behind TTimer and everything else timed by the platform counter, set by the test
// (milliseconds): time moves only when the test moves it, however busy the machine is. One at a
// time; the real clock comes back when it goes.
#pragma once

#include <cstdint>

class TTestClock {
 public:
  explicit TTestClock(int64_t startMs = 1000000);
  ~TTestClock();
  TTestClock(const TTestClock&) = delete;
  TTestClock& operator=(const TTestClock&) = delete;
  void Set(int64_t ms);
  void Advance(int64_t ms);
  int64_t Now() const;
};
