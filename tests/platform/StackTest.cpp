// The calling thread's stack: what is left below the current frame, on the main thread and on a
// thread of a known size, and the soft stack limit raised but never lowered.
#include "platform/Stack.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>

namespace {

constexpr size_t kThreadStack = 1024 * 1024;

int64_t RemainingBelow(int depth) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(depth);
  if (depth > 0) return RemainingBelow(depth - 1) + pad[0] * 0;
  return PlatformStackRemaining();
}

void* MeasureOnThread(void* out) {
  auto* remaining = static_cast<int64_t*>(out);
  remaining[0] = PlatformStackRemaining();
  remaining[1] = RemainingBelow(16);
  return nullptr;
}

}  // namespace

TEST(StackTest, RemainingShrinksWithDepthAndFitsTheThreadsStack) {
  const int64_t here = PlatformStackRemaining();
  ASSERT_GT(here, 0);
  EXPECT_LT(RemainingBelow(16), here - 16 * 4096);

  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kThreadStack), 0);
  int64_t remaining[2] = {0, 0};
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, MeasureOnThread, remaining), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_GT(remaining[0], static_cast<int64_t>(kThreadStack) / 2);
  EXPECT_LE(remaining[0], static_cast<int64_t>(kThreadStack));
  EXPECT_LT(remaining[1], remaining[0] - 16 * 4096);
}

TEST(StackTest, EnsureRaisesTheSoftLimitButNeverLowersIt) {
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &before), 0);
  if (before.rlim_cur == RLIM_INFINITY) {
    EXPECT_EQ(PlatformEnsureStackLimit(1024 * 1024), -1);
    return;
  }
  const auto current = static_cast<int64_t>(before.rlim_cur);
  // Asking for less leaves the limit.
  EXPECT_EQ(PlatformEnsureStackLimit(current / 2), current);
  struct rlimit after {};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_cur);
  // Asking for more raises it as far as the hard limit allows.
  const int64_t wanted = current + 4 * 1024 * 1024;
  const int64_t expected =
      before.rlim_max == RLIM_INFINITY ? wanted : std::min<int64_t>(wanted, static_cast<int64_t>(before.rlim_max));
  EXPECT_EQ(PlatformEnsureStackLimit(wanted), expected);
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &after), 0);
  EXPECT_EQ(static_cast<int64_t>(after.rlim_cur), expected);
  // The main thread's stack reaches further now.
  EXPECT_GT(PlatformStackRemaining(), 0);
  ASSERT_EQ(setrlimit(RLIMIT_STACK, &before), 0);
}
