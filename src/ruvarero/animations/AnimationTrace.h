// Internal to the running animations: the animation trace (trace bit kTraceAnimations).
#pragma once

#include "baselib/Log.h"
#include "ruvarero/world/WorldServices.h"

#define KES_TRACE_ANIMATION(...)                                   \
  do {                                                              \
    if (IsTracing(kTraceAnimations)) KES_LOG_MESSAGE(__VA_ARGS__); \
  } while (0)
#define KES_TRACE_ANIMATION_WARNING(...)                           \
  do {                                                              \
    if (IsTracing(kTraceAnimations)) KES_LOG_WARNING(__VA_ARGS__); \
  } while (0)
