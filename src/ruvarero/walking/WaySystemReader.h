// Reads a WaySystems object of the project database into the plain way-system value that the
// walking code works on: the border points and every Points object reached from the way points.
#pragma once

#include "datastruct/KesObjRef.h"
#include "ruvarero/walking/WaySystem.h"

// The border (WaySystemBorder), the way points (WaySystemPoints in link order) and their relations
// (PointRelations, followed one way). Points reached only through relations become extra nodes;
// a relation to no valid Points object becomes -1. False for an empty or invalid handle.
bool ReadWaySystem(const TKesObjRef& waySystem, TWaySystem& out);
