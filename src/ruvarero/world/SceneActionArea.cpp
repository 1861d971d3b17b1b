/*
 * Keeps the action areas of every scene in one map from scene object index to area list, filled by
 * InitSceneActionAreas and emptied by FreeSceneActionAreas. GetSceneActionAreas hands out a
 * pointer into that map, so a list pointer kept across a rebuild or a free no longer refers to a
 * live list. Each area splits its polygon and computes its bounds once, while its actions are read
 * again from the area's links at every query.
 */
#include "ruvarero/world/SceneActionArea.h"

#include <cstdint>
#include <unordered_map>

#include "baselib/Log.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "kstables/SchemaRows.h"
#include "ruvarero/world/WorldServices.h"

namespace {

// Keyed by the scene's object index (the table byte is not part of the key).
std::unordered_map<int32_t, TSceneActionAreaList>& AreaMap() {
  static std::unordered_map<int32_t, TSceneActionAreaList> map;
  return map;
}

int32_t SceneKey(const TKesObjRef& scene) { return scene.GetId().GetIndex(); }

}  // namespace

TSceneActionArea::TSceneActionArea(const TKesObjRef& area) : m_area(area) {
  std::vector<TPoint> points;
  area.GetPointList(TGameXML::ActionAreaPolygon, points);
  if (!SplitPolygons(points, m_polygons) && IsLogLevelEnabled(kLogError))
    KES_LOG_ERROR("Illegal polygon border for action area '%s' (id: %d)", area.GetFullName(-1),
                  area.GetId().GetIndex());
  // The bounds come from whatever SplitPolygons left in m_polygons, also after a failed split.
  m_bounds = GetPolygonsBounds(m_polygons);
  TObjectList actions;
  area.GetLinks(TGameXML::ActionAreaActions, 0, actions.objects);
  for (TKestruneObject* action : actions.objects) {
    // The first action flagged AreaActionExecuteAlways is enough; null links are skipped. The flag
    // is fixed here, so an always action linked later does not change it.
    if (action && action->GetBool(TGameXML::AreaActionExecuteAlways)) {
      m_hasAlwaysAction = true;
      break;
    }
  }
}

TSceneActionArea::~TSceneActionArea() = default;

void TSceneActionArea::GetActions(std::vector<TKesObjRef>& actions) const {
  actions.clear();
  TObjectList linked;
  m_area.GetLinks(TGameXML::ActionAreaActions, 0, linked.objects);
  for (TKestruneObject* action : linked.objects)
    if (action) actions.emplace_back(action);
}

bool TSceneActionArea::ContainsPoint(const TPoint& point) const {
  // Cheap rejection before the polygon test; the bounds are half-open, so with x = 10 and width =
  // 20 the x values 10 to 29 pass and 30 fails.
  if (point.x < m_bounds.x || point.x >= m_bounds.x + m_bounds.width || point.y < m_bounds.y ||
      point.y >= m_bounds.y + m_bounds.height)
    return false;
  return PolygonsContainPoint(point, m_polygons);
}

bool TSceneActionArea::AppliesToCharacter(const TKesObjRef& character) const {
  // Without an always action the character must be on the scene the game control reports as
  // current; no control or no current scene gives false.
  if (!m_hasAlwaysAction) {
    TWorldGameControl* control = GetWorldGameControl();
    const TKesObjRef current = control ? control->GetCurrentSceneData() : TKesObjRef();
    if (current.IsInvalid() || character.GetLink(TGameXML::CharacterScene) != current) return false;
  }
  // Read from the links at each question: an action linked or unlinked while the game runs counts.
  TObjectList actions;
  m_area.GetLinks(TGameXML::ActionAreaActions, 0, actions.objects);
  for (TKestruneObject* action : actions.objects) {
    if (!action) continue;
    const TKesObjRef who = TKesObjRef(action).GetLink(TGameXML::AreaActionCharacter);
    // An action with no character link, the any-object link or exactly this character matches; the
    // first match ends the search.
    if (who.IsAnyObject() || who.IsInvalid() || who == character) return true;
  }
  return false;
}

void InitSceneActionAreas(TKestrune& database) {
  // Freeing first makes a second call rebuild instead of appending duplicate areas.
  FreeSceneActionAreas();
  TObjectList scenes;
  database.GetTableObjects(eScenes, scenes.objects, true);
  for (TKestruneObject* sceneObject : scenes.objects) {
    const TKesObjRef scene(sceneObject);
    if (scene.IsInvalid()) continue;
    TObjectList areas;
    scene.GetLinks(TGameXML::SceneActionAreas, 0, areas.objects);
    for (TKestruneObject* area : areas.objects) {
      if (!area) continue;
      // operator[] creates a scene's list at its first area, so a scene without areas gets no
      // entry and GetSceneActionAreas returns null for it.
      AreaMap()[SceneKey(scene)].push_back(std::make_unique<TSceneActionArea>(TKesObjRef(area)));
    }
  }
}

const TSceneActionAreaList* GetSceneActionAreas(const TKesObjRef& scene) {
  if (scene.IsInvalid()) return nullptr;
  auto it = AreaMap().find(SceneKey(scene));
  return it == AreaMap().end() ? nullptr : &it->second;
}

void FreeSceneActionAreas() { AreaMap().clear(); }
