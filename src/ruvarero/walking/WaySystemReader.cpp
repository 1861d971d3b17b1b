#include "ruvarero/walking/WaySystemReader.h"

#include <unordered_map>

#include "datastruct/KestruneObject.h"
#include "kstables/GameIds.h"

namespace {

constexpr TFieldId kPointSize = TGameXML::PointSize;
constexpr TFieldId kPointPosition = TGameXML::PointPosition;
constexpr TFieldId kPointRelations = TGameXML::PointRelations;
constexpr TFieldId kWaySystemBorder = TGameXML::WaySystemBorder;
constexpr TFieldId kWaySystemPoints = TGameXML::WaySystemPoints;
constexpr TTableId kPointsTable = ePoints;

// Objects handed out with a reference each, released together.
struct TLinkedObjects {
  TObjectVector objects;
  TLinkedObjects() = default;
  TLinkedObjects(const TLinkedObjects&) = delete;
  TLinkedObjects& operator=(const TLinkedObjects&) = delete;
  ~TLinkedObjects() { ReleaseObjectVector(objects); }
};

bool IsPoint(const TKestruneObject* object) {
  return object && !object->IsInvalid() && object->GetId().GetTable() == kPointsTable;
}

// Index of the node for a Points object, adding it (without relations yet) when it is new.
int NodeFor(TKestruneObject* point, TWaySystem& ws, std::unordered_map<TKestruneObject*, int>& nodes,
            std::vector<TKestruneObject*>& pending) {
  auto it = nodes.find(point);
  if (it != nodes.end()) return it->second;
  TWayPoint w;
  w.id = point->GetId();
  w.position = point->GetPoint(kPointPosition);
  w.size = point->GetInt(kPointSize);
  ws.nodes.push_back(w);
  const int index = static_cast<int>(ws.nodes.size()) - 1;
  nodes.emplace(point, index);
  pending.push_back(point);
  return index;
}

}  // namespace

bool ReadWaySystem(const TKesObjRef& waySystem, TWaySystem& out) {
  out = TWaySystem();
  if (waySystem.IsInvalid()) return false;
  waySystem.GetPointList(kWaySystemBorder, out.border);

  TLinkedObjects wayPoints;
  waySystem.GetLinks(kWaySystemPoints, 0, wayPoints.objects);
  std::unordered_map<TKestruneObject*, int> nodes;
  std::vector<TKestruneObject*> pending;  // nodes whose relations are still to be read, in order
  for (TKestruneObject* point : wayPoints.objects) {
    if (!IsPoint(point)) continue;
    out.points.push_back(NodeFor(point, out, nodes, pending));
  }
  // Relations, breadth first, so that points reached only through relations follow in link order.
  // Every relation list read stays referenced until the end, so the node map never points at
  // a freed object.
  TLinkedObjects held;
  for (size_t next = 0; next < pending.size(); ++next) {
    TKestruneObject* point = pending[next];
    const int from = nodes.at(point);
    TObjectVector relations;
    point->GetLinks(kPointRelations, 0, relations);
    held.objects.insert(held.objects.end(), relations.begin(), relations.end());
    for (TKestruneObject* target : relations) {
      const int to = IsPoint(target) ? NodeFor(target, out, nodes, pending) : -1;  // may grow the nodes
      out.nodes[static_cast<size_t>(from)].relations.push_back(to);
    }
  }
  return true;
}
