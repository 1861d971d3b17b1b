/*
 * Keeps the installed world services and the trace-flag word in file-local globals, and maps
 * hit-test points through the scripts' inverse scene matrix.
 */
#include "ruvarero/world/WorldServices.h"

namespace {
TWorldServices g_services;
int g_traceFlags = 0;
}  // namespace

void SetWorldServices(const TWorldServices& services) { g_services = services; }
const TWorldServices& GetWorldServices() { return g_services; }

bool MapThroughInverseSceneMatrix(TPoint& point) {
  float m[9];
  if (!g_services.scripting || !g_services.scripting->GetMatrix("invMatrix1", m)) return false;
  // Without a scene view the scroll is (0, 0), so the matrix applies to the screen point as it is.
  const TPoint scroll = g_services.sceneView ? g_services.sceneView->GetSceneScrollPosition() : TPoint{};
  const float x = static_cast<float>(point.x - scroll.x);
  const float y = static_cast<float>(point.y - scroll.y);
  // With scroll (100, 0) and point (150, 20), (50, 20) goes through the matrix before the scroll
  // is added back.
  point = TPoint{scroll.x + static_cast<int>(m[0] * x + m[1] * y + m[2]),
                 scroll.y + static_cast<int>(m[3] * x + m[4] * y + m[5])};
  return true;
}

int GetTraceFlags() { return g_traceFlags; }
void SetTraceFlags(int flags) { g_traceFlags = flags; }
