// Internal to the running actions: the action trace (trace bit kTraceActions).
#pragma once

#include "baselib/Log.h"
#include "ruvarero/world/WorldServices.h"

#define KES_TRACE_ACTION(...)                                  \
  do {                                                          \
    if (IsTracing(kTraceActions)) KES_LOG_MESSAGE(__VA_ARGS__); \
  } while (0)
#define KES_TRACE_ACTION_WARNING(...)                           \
  do {                                                          \
    if (IsTracing(kTraceActions)) KES_LOG_WARNING(__VA_ARGS__); \
  } while (0)
