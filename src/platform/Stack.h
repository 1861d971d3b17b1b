// The calling thread's stack: how much of it is left below the current frame, and the limit up to
// which the main thread's stack may grow.
#pragma once

#include <cstdint>

// Bytes of the calling thread's stack left below the caller's frame; -1 when they are not known.
int64_t PlatformStackRemaining();

// Raises the soft stack limit of the process, up to which the main thread's stack grows, to at
// least bytes where the hard limit allows it (never lowers it). Call it before the threads that
// run scripts start. Returns the soft limit in effect afterwards; -1 for no limit.
int64_t PlatformEnsureStackLimit(int64_t bytes);
