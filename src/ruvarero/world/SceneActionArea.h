// Scene action areas: regions of a scene whose area actions start when characters enter or leave
// them. The game control builds the areas of every scene once the project is loaded
// (InitSceneActionAreas) and frees them when it goes (FreeSceneActionAreas); a character looks
// up its scene's list while it walks and asks each area whether it concerns it and whether its
// position lies inside. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "datastruct/KesObjRef.h"
#include "ruvarero/walking/PolygonGeometry.h"

class TSceneActionArea {
 public:
  // Splits ActionAreaPolygon into polygons (an illegal border is logged and kept as split),
  // computes the bounds and whether an area action is executed always. The area actions are not
  // copied: they are read from the area's links whenever they are asked for.
  explicit TSceneActionArea(const TKesObjRef& area);
  ~TSceneActionArea();
  TSceneActionArea(const TSceneActionArea&) = delete;
  TSceneActionArea& operator=(const TSceneActionArea&) = delete;

  // Inside the bounding rectangle and inside the polygons.
  bool ContainsPoint(const TPoint& point) const;
  // Whether one of the area's actions is meant for the character (any, none or that one); unless
  // an action is executed always, only a character on the shown scene is concerned.
  bool AppliesToCharacter(const TKesObjRef& character) const;

  const TKesObjRef& GetArea() const { return m_area; }
  const TPolygonList& GetPolygons() const { return m_polygons; }
  const TRect& GetBounds() const { return m_bounds; }
  bool HasAlwaysAction() const { return m_hasAlwaysAction; }
  // The area actions as linked now (ActionAreaActions in list order); the list is emptied first.
  void GetActions(std::vector<TKesObjRef>& actions) const;

 private:
  TKesObjRef m_area;
  TPolygonList m_polygons;
  TRect m_bounds;
  bool m_hasAlwaysAction = false;
};

using TSceneActionAreaList = std::vector<std::unique_ptr<TSceneActionArea>>;

// Builds the lists of every scene of the database (scenes in table order, areas in link order).
// Any lists built before are freed first.
void InitSceneActionAreas(TKestrune& database);
// The areas of a scene; null when it has none.
const TSceneActionAreaList* GetSceneActionAreas(const TKesObjRef& scene);
void FreeSceneActionAreas();
