/*
 * Each thread has its own accounting, so counts from reading on one thread never mix with
 * another's. Resetting replaces it with zeros.
 */
#include "baselib/ReadLimits.h"

namespace {
thread_local TReadAccounting t_accounting;
}

const TReadAccounting& GetReadAccounting() { return t_accounting; }

void ResetReadAccounting() { t_accounting = TReadAccounting(); }

void CountInflatedBytes(uint64_t bytes) { t_accounting.inflated += bytes; }

void CountAllocatedBytes(uint64_t bytes) { t_accounting.allocated += bytes; }
