#include "platform/Stack.h"

#include <pthread.h>
#include <sys/resource.h>

#include <atomic>

namespace {

// Raised by PlatformEnsureStackLimit: the main thread's stack end, as glibc reports it from the
// limit, moves then.
std::atomic<int> g_limitGeneration{0};

struct TStackBounds {
  int generation = -1;
  uintptr_t low = 0;  // the lowest usable address; 0 when unknown
};

thread_local TStackBounds t_bounds;

uintptr_t StackLow() {
  const int generation = g_limitGeneration.load(std::memory_order_relaxed);
  if (t_bounds.generation == generation) return t_bounds.low;
  t_bounds.generation = generation;
  t_bounds.low = 0;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* address = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &address, &size) == 0 && address && size > 0) {
    // The guard area below the stack is not usable either.
    size_t guard = 0;
    pthread_attr_getguardsize(&attr, &guard);
    t_bounds.low = reinterpret_cast<uintptr_t>(address) + (guard < size ? guard : 0);
  }
  pthread_attr_destroy(&attr);
  return t_bounds.low;
}

}  // namespace

int64_t PlatformStackRemaining() {
  const uintptr_t low = StackLow();
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (low == 0 || here < low) return -1;
  return static_cast<int64_t>(here - low);
}

int64_t PlatformEnsureStackLimit(int64_t bytes) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return -1;
  if (limit.rlim_cur != RLIM_INFINITY && static_cast<int64_t>(limit.rlim_cur) < bytes) {
    struct rlimit raised = limit;
    raised.rlim_cur = static_cast<rlim_t>(bytes);
    if (limit.rlim_max != RLIM_INFINITY && raised.rlim_cur > limit.rlim_max) raised.rlim_cur = limit.rlim_max;
    if (raised.rlim_cur > limit.rlim_cur && setrlimit(RLIMIT_STACK, &raised) == 0) {
      limit = raised;
      g_limitGeneration.fetch_add(1, std::memory_order_relaxed);
    }
  }
  return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<int64_t>(limit.rlim_cur);
}
