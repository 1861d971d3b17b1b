#include "tests/support/TestClock.h"

#include <atomic>

#include "platform/Clock.h"

namespace {

// Read by whichever thread asks the time (sound and picture threads too).
std::atomic<int64_t> g_clockNs{0};
int64_t TestCounter() { return g_clockNs.load(); }

}  // namespace

TTestClock::TTestClock(int64_t startMs) {
  Set(startMs);
  PlatformSetCounterForTesting(&TestCounter);
}
TTestClock::~TTestClock() { PlatformSetCounterForTesting(nullptr); }
void TTestClock::Set(int64_t ms) { g_clockNs.store(ms * 1000000); }
void TTestClock::Advance(int64_t ms) { g_clockNs.fetch_add(ms * 1000000); }
int64_t TTestClock::Now() const { return g_clockNs.load() / 1000000; }
