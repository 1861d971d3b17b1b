// Triangulation of one walkable polygon with its holes. Only the corner points of the resulting
// triangles matter (the walking code tests containment with them), so any correct triangulation of
// the region serves; regions are decided by the even-odd rule, as the area containment test does.
#pragma once

#include <vector>

#include "ruvarero/walking/PolygonGeometry.h"

// Appends the triangles covering `outer` minus `holes` to `triangles` (triangles without area are
// left out). False, with a log line, when the tessellator reports an error; then nothing is added.
bool TriangulatePolygon(const TPolygon& outer, const std::vector<const TPolygon*>& holes,
                        std::vector<TTriangle>& triangles);
