// The walkable area of a scene as the walking code reads it from a way system object: the border
// point list (sub-polygons separated by DIVIDING_POINT) and the way points (Points objects) with
// their positions, sizes and one-way relations. A plain value; the walking code copies what it keeps.
#pragma once

#include <cstddef>
#include <vector>

#include "datastruct/ObjectId.h"

// One Points object.
struct TWayPoint {
  TObjectId id;                // the Points object (empty for way systems made in code)
  TPoint position;             // PointPosition
  int size = -1;               // PointSize: the character scale here in percent, -1 for none
  std::vector<int> relations;  // PointRelations in stored order, as indices into TWaySystem::nodes;
                               // -1 stands for a link to no valid point
};

struct TWaySystem {
  std::vector<TPoint> border;    // WaySystemBorder
  std::vector<TWayPoint> nodes;  // every Points object reached: the way points and their relations' targets
  std::vector<int> points;       // WaySystemPoints in link order, as indices into nodes

  // Appends a node that is also the next way point; returns its index.
  int AddWayPoint(const TPoint& position, int size = -1) {
    TWayPoint w;
    w.position = position;
    w.size = size;
    nodes.push_back(w);
    points.push_back(static_cast<int>(nodes.size()) - 1);
    return static_cast<int>(nodes.size()) - 1;
  }
  // Adds a relation from one node to another (followed only in that direction).
  void Relate(int from, int to) { nodes.at(static_cast<std::size_t>(from)).relations.push_back(to); }
};
