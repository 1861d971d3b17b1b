// Fields of the places of a game: scenes, their objects (also the game's items), the points and
// way systems of walkable areas, and action areas with their area actions; with the defaults
// that new and loaded objects get.
#include "datastruct/KesObjRef.h"
#include "datastruct/Kestrune.h"
#include "kstables/ActionCommands.h"
#include "kstables/GameSchema.h"
#include "kstables/SchemaRows.h"

namespace {

// Declares the field rows for scenes, their objects, the points and way systems of walkable areas,
// action areas and area actions, and hands them to the schema. Each Register function passes one
// array, with the file and program versions, to AddSchemaFields on its type group. For scenes,
// objects and area actions it also installs a create callback that fills in defaults. For scenes
// and objects it also installs a load callback that resets runtime values. The Rows functions
// expose the same static arrays as spans, so readers see exactly the rows that were registered.
const TSchemaField kScenesFields[] = {
    {236, t_sprite, eNoTable, kP, 18, -1, -1, -1},                    // SceneSprite
    {364, t_link, eNoTable, kP, 28, -1, -1, -1},                      // SceneName
    {132, t_path, eNoTable, kPS, 1, -1, 43, -1},                      // SceneBackgroundMusic
    {365, t_bool, eNoTable, kP, 29, -1, -1, -1},                      // SceneContinueMusic
    {133, t_int, eNoTable, kP, 1, -1, -1, -1},                        // CDTrack
    {315, t_int, eNoTable, kPS, 23, -1, 100, -1},                     // SceneMusicVolume
    {316, t_int, eNoTable, kPS, 23, -1, 100, -1},                     // SceneMusicBalance
    {136, t_links, eObjects, kP, 1, -1, -1, -1},                      // SceneObjects
    {232, t_bool, eNoTable, kPS, 17, -1, 100, -1},                    // SceneScrollOnEdges
    {292, t_bool, eNoTable, kP, 23, -1, -1, -1},                      // SceneIsMenu
    {293, t_link, eNoTable, kP, 23, -1, -1, -1},                      // SceneCursor
    {322, t_rects, eNoTable, kP, 23, -1, -1, -1},                     // SceneSavegameAreas
    {323, t_int, eNoTable, kP, 23, -1, -1, -1},                       // SceneSavegameScrollStep
    {332, t_links, eValues, kP, 24, -1, -1, -1},                      // SceneValues
    {330, t_links, eConditions, kP, 24, -1, -1, -1},                  // SceneConditions
    {335, t_links, eActions, kP, 24, -1, -1, -1},                     // SceneActions
    {348, t_link, eFonts, kP, 25, -1, -1, -1},                        // SceneSavegameFont
    {441, t_link, eParticleContainers, kP, 41, -1, -1, -1},           // SceneParticleSystem
    {550, t_path, eNoTable, kPS, 46, -1, 46, -1},                     // SceneLightMap
    {568, t_rect, eNoTable, kPS, 54, -1, 54, -1},                     // SceneScrollableArea
    {594, t_int, eNoTable, kS, -1, -1, 100, -1},                      // SceneBrightness
    {640, t_links, eWaySystems, kP, 99, -1, -1, -1},                  // SceneWaySystems
    {641, t_link, eNoTable, kPS, 99, -1, 99, -1},                     // SceneCurrentWaySystem
    {681, t_links, eActionAreas, kP, 120, -1, -1, -1},                // SceneActionAreas
    {765, t_path, eNoTable, kP, 170, -1, -1, -1},                     // SceneSavegameScreenshot
};

// ResetObjectRuntimeValues writes eight of these fields on every load. A runtime field added here
// gets no reset value unless a line for it is also added there.
const TSchemaField kObjectsFields[] = {
    {251, t_link, eNoTable, kP, 23, -1, -1, -1},                      // ObjectName
    {341, t_points, eNoTable, kP, 25, -1, -1, -1},                    // ObjectPolygon
    {222, t_int, eNoTable, kP, 13, -1, -1, -1},                       // ObjectDirection
    {169, t_link, eNoTable, kP, 1, -1, -1, -1},                       // ObjectCondition
    {170, t_link, eNoTable, kP, 1, -1, -1, -1},                       // ObjectSprite
    {171, t_link, eNoTable, kP, 1, -1, -1, -1},                       // ObjectAnimation
    {172, t_links, eActions, kP, 1, -1, -1, -1},                      // ObjectActions
    {174, t_links, eNoTable, kP, -1, 23, -1, -1},                     // ObjectSprites
    {175, t_links, eConditions, kP, 1, -1, -1, -1},                   // ObjectConditions
    {176, t_links, eAnimations, kP, 1, -1, -1, -1},                   // ObjectAnimations
    {329, t_int, eNoTable, kP, 24, -1, -1, -1},                       // ObjectCenter
    {333, t_links, eValues, kP, 24, -1, -1, -1},                      // ObjectValues
    {339, t_point, eNoTable, kP, 24, -1, -1, -1},                     // ObjectPosition
    {350, t_bool, eNoTable, kP, 25, -1, -1, -1},                      // ObjectIsItem
    {359, t_bool, eNoTable, kP, 26, -1, -1, -1},                      // ObjectConditionNegate
    {384, t_bool, eNoTable, kP, 38, -1, -1, -1},                      // ObjectIsWalkable
    {467, t_link, eParticleContainers, kP, 41, -1, -1, -1},           // ObjectParticleSystem
    {538, t_int, eNoTable, kP, 42, -1, -1, -1},                       // ObjectScrollFactorX
    {539, t_int, eNoTable, kP, 42, -1, -1, -1},                       // ObjectScrollFactorY
    {600, t_int, eNoTable, kS, -1, -1, 100, -1},                      // ObjectVisibility
    {601, t_int, eNoTable, kS, -1, -1, 100, -1},                      // ObjectDestVisibility
    {602, t_int, eNoTable, kS, -1, -1, 100, -1},                      // ObjectTimeToDestVisibility
    {665, t_link, eAnimations, kP, 117, -1, -1, -1},                  // ObjectSnoopAnimation
    {666, t_point, eNoTable, kP, 117, -1, -1, -1},                    // ObjectSnoopAnimationPos
    {779, t_point, eNoTable, kS, -1, -1, 172, -1},                    // ObjectOffset
    {783, t_float, eNoTable, kS, -1, -1, 174, -1},                    // ObjectRotation
    {784, t_point, eNoTable, kS, -1, -1, 174, -1},                    // ObjectRotationCenter
    {785, t_int, eNoTable, kS, -1, -1, 174, -1},                      // ObjectShaderSet
    {786, t_float, eNoTable, kS, -1, -1, 174, -1},                    // ObjectScale
    {791, t_path, eNoTable, kP, 178, -1, -1, -1},                     // ObjectModel
    {792, t_int, eNoTable, kS, -1, -1, 178, -1},                      // ObjectMatrixId
};

// PointRelations links back into the points table, so points link to one another through this
// list. WaySystemPoints links into the same table.
const TSchemaField kPointsFields[] = {
    {145, t_int, eNoTable, kP, 1, -1, -1, -1},                        // PointSize
    {146, t_point, eNoTable, kP, 1, -1, -1, -1},                      // PointPosition
    {147, t_links, ePoints, kP, 1, -1, -1, -1},                       // PointRelations
};

// A way system pairs its border polygon with the points linked from WaySystemPoints. A scene links
// to its way systems through SceneWaySystems and separately holds SceneCurrentWaySystem as a
// single link.
const TSchemaField kWaySystemsFields[] = {
    {638, t_points, eNoTable, kP, 1, -1, -1, -1},                     // WaySystemBorder
    {639, t_links, ePoints, kP, 1, -1, -1, -1},                       // WaySystemPoints
};

// An action area pairs a polygon with a list of area actions that link into the table described
// next.
const TSchemaField kActionAreasFields[] = {
    {674, t_points, eNoTable, kP, 120, -1, -1, -1},                   // ActionAreaPolygon
    {675, t_links, eAreaActions, kP, 120, -1, -1, -1},                // ActionAreaActions
};

// Each area action joins a character link, an execute-always flag and one action link.
// SetAreaActionDefaults fills the character and action when one is created.
const TSchemaField kAreaActionsFields[] = {
    {678, t_link, eCharacters, kP, 120, -1, -1, -1},                  // AreaActionCharacter
    {679, t_bool, eNoTable, kP, 120, -1, -1, -1},                     // AreaActionExecuteAlways
    {680, t_link, eActions, kP, 120, -1, -1, -1},                     // AreaActionAction
};

// Create callback for scenes. When the object belongs to a database, it creates a text object from
// eTexts under the SceneName field. It then writes the starting values with change notification:
// edge scrolling off, music volume 100, balance 0 and savegame scroll step 1.
void SetSceneDefaults(TKestruneObject* object) {
  TKesObjRef scene(object);
  // When GetKestrune yields no database, no name text is created, but the four values below are
  // still written.
  if (TKestrune* db = scene.GetKestrune()) db->CreateObject(eTexts, scene, TGameXML::SceneName);
  scene.SetBool(TGameXML::SceneScrollOnEdges, false, TWriteMode::kNotifyOnChange);
  scene.SetInt(TGameXML::SceneMusicVolume, 100, TWriteMode::kNotifyOnChange);
  scene.SetInt(TGameXML::SceneMusicBalance, 0, TWriteMode::kNotifyOnChange);
  scene.SetInt(TGameXML::SceneSavegameScrollStep, 1, TWriteMode::kNotifyOnChange);
}

// Load callback for scenes. It sets brightness to 100 whatever value was stored in the file, and
// always returns 0.
int ResetSceneRuntimeValues(TKestruneObject* object) {
  TKesObjRef(object).SetInt(TGameXML::SceneBrightness, 100, TWriteMode::kNotifyOnChange);
  return 0;
}

// Create callback for objects, following the same pattern as scenes. It creates a name text when a
// database exists, then sets both scroll factors to 100.
void SetObjectDefaults(TKestruneObject* object) {
  TKesObjRef obj(object);
  if (TKestrune* db = obj.GetKestrune()) db->CreateObject(eTexts, obj, TGameXML::ObjectName);
  obj.SetInt(TGameXML::ObjectScrollFactorX, 100, TWriteMode::kNotifyOnChange);
  obj.SetInt(TGameXML::ObjectScrollFactorY, 100, TWriteMode::kNotifyOnChange);
}

// Load callback for objects, which always returns 0. It puts each loaded object back to the same
// state: visibility and target visibility 100, offset (0,0), rotation 0.0, rotation centre
// (-1,-1), shader set -1, scale 1.0 and matrix id 1.
int ResetObjectRuntimeValues(TKestruneObject* object) {
  TKesObjRef obj(object);
  obj.SetInt(TGameXML::ObjectVisibility, 100, TWriteMode::kNotifyOnChange);
  obj.SetInt(TGameXML::ObjectDestVisibility, 100, TWriteMode::kNotifyOnChange);
  obj.SetPoint(TGameXML::ObjectOffset, TPoint{0, 0}, TWriteMode::kNotifyOnChange);
  obj.SetFloat(TGameXML::ObjectRotation, 0.0f, TWriteMode::kNotifyOnChange);
  obj.SetPoint(TGameXML::ObjectRotationCenter, TPoint{-1, -1}, TWriteMode::kNotifyOnChange);
  obj.SetInt(TGameXML::ObjectShaderSet, -1, TWriteMode::kNotifyOnChange);
  obj.SetFloat(TGameXML::ObjectScale, 1.0f, TWriteMode::kNotifyOnChange);
  obj.SetInt(TGameXML::ObjectMatrixId, 1, TWriteMode::kNotifyOnChange);
  return 0;
}

// A new area action owns an action run when a character enters the area, for any character.
void SetAreaActionDefaults(TKestruneObject* object) {
  // The action is created only when a database is reachable. The character link below is written
  // in either case.
  TKesObjRef areaAction(object);
  if (TKestrune* db = areaAction.GetKestrune()) {
    // CreateObject receives the area action and AreaActionAction, so the new action lands in that
    // field of this area action.
    TKesObjRef action = db->CreateObject(eActions, areaAction, TGameXML::AreaActionAction);
    // The execution type on the new action is written silently, unlike the notifying writes in the
    // scene and object callbacks.
    action.SetInt(TGameXML::ActionExecutionType, TExecutionType::CharacterEntersArea, TWriteMode::kSilent);
  }
  // Runs even without a database, so every new area action starts with its character link set to
  // any object.
  areaAction.SetLinkAny(TGameXML::AreaActionCharacter, TLinkNotify::kQuiet);
}

}  // namespace

// Each accessor returns a span over a static array, so the span stays valid for the whole run of
// the program.
std::span<const TSchemaField> ScenesRows() { return kScenesFields; }
std::span<const TSchemaField> ObjectsRows() { return kObjectsFields; }
std::span<const TSchemaField> PointsRows() { return kPointsFields; }
std::span<const TSchemaField> WaySystemsRows() { return kWaySystemsFields; }
std::span<const TSchemaField> ActionAreasRows() { return kActionAreasFields; }
std::span<const TSchemaField> AreaActionsRows() { return kAreaActionsFields; }

// Adds the scene rows first, then installs the create and load callbacks on the same group.
void RegisterScenesFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetScenesTypeGroup();
  AddSchemaFields(group, kScenesFields, fileVersion, programVersion);
  group.SetCreateCallback(SetSceneDefaults);
  group.SetLoadCallback(ResetSceneRuntimeValues);
}

// Same sequence as for scenes, using the object rows and callbacks.
void RegisterObjectsFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetObjectsTypeGroup();
  AddSchemaFields(group, kObjectsFields, fileVersion, programVersion);
  group.SetCreateCallback(SetObjectDefaults);
  group.SetLoadCallback(ResetObjectRuntimeValues);
}

// Points, way systems and action areas register fields only. Objects of these groups get no create
// or load callback from this file.
void RegisterPointsFields(int fileVersion, int programVersion) {
  AddSchemaFields(GetPointsTypeGroup(), kPointsFields, fileVersion, programVersion);
}

void RegisterWaySystemsFields(int fileVersion, int programVersion) {
  AddSchemaFields(GetWaySystemsTypeGroup(), kWaySystemsFields, fileVersion, programVersion);
}

void RegisterActionAreasFields(int fileVersion, int programVersion) {
  AddSchemaFields(GetActionAreasTypeGroup(), kActionAreasFields, fileVersion, programVersion);
}

// Area actions get a create callback but no load callback.
void RegisterAreaActionsFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetAreaActionsTypeGroup();
  AddSchemaFields(group, kAreaActionsFields, fileVersion, programVersion);
  group.SetCreateCallback(SetAreaActionDefaults);
}
