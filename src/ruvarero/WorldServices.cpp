#include "ruvarero/WorldServices.h"

namespace {
TWorldServices g_services;
int g_traceFlags = 0;
}  // namespace

void SetWorldServices(const TWorldServices& services) { g_services = services; }
const TWorldServices& GetWorldServices() { return g_services; }

int GetTraceFlags() { return g_traceFlags; }
void SetTraceFlags(int flags) { g_traceFlags = flags; }
