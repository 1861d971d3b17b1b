/*
 * Builds the schema that the database tests share: XML names for ids 100 to 180, six type groups
 * filled for one file and program version pair, and TTestDatabase, which wires five of those
 * groups into tables. RegisterTestSchema first calls RegisterTestXMLNames and
 * AllocateFieldRegistry, so the names and the registry exist before any field is added. It then
 * clears the registry and resets every group before adding fields, so each pass rebuilds the
 * groups from scratch for the new versions. TTestDatabase's constructor registers names, adds its
 * tables, fills the groups through its RegisterTables override and only then calls Init.
 */
#include "TestSchema.h"

#include <map>

#include "baselib/XMLNames.h"

namespace {

// The groups live for the whole process and every TTestDatabase shares them. The game group has
// table id -1 and third argument 2. g_actives and g_saveOnly pass 1, the form the type-group tests
// show as not saved in project files.
TTypeGroup g_game(eGame, -1, 2, -1, -1, -1, -1);
TTypeGroup g_scenes(eScene, kScenes, -1, -1);
TTypeGroup g_objects(eObject, kObjects, -1, -1);
TTypeGroup g_children(eChild, kChildren, -1, -1);
TTypeGroup g_actives(eActive, kActives, 1, -1, -1, -1, -1);
TTypeGroup g_saveOnly(eSaveOnly, kSaveOnly, 1, -1, -1, -1, -1);

// Only listed ids get a real name; the loop in RegisterTestXMLNames gives every other id from 100
// to 180 the name TestUnused.
const std::map<int, const wchar_t*> kNames = {
    {100, L"TestRoot"},       {101, L"GameInt"},       {102, L"GameScenes"},     {103, L"GameObjects"},
    {104, L"GameName"},       {105, L"Game"},          {110, L"Scene"},          {111, L"SceneInt"},
    {112, L"SceneFloat"},     {113, L"SceneString"},   {114, L"ScenePath"},      {115, L"ScenePoint"},
    {116, L"SceneRect"},      {117, L"SceneSprite"},   {118, L"SceneBool"},      {119, L"SceneInts"},
    {120, L"SceneFloats"},    {121, L"ScenePoints"},   {122, L"SceneRects"},     {123, L"SceneStrings"},
    {124, L"ScenePaths"},     {125, L"SceneSprites"},  {126, L"SceneTexts"},     {127, L"SceneObjects"},
    {128, L"SceneLink"},      {129, L"SceneLinks"},    {130, L"SceneOwnedLink"}, {140, L"Object"},
    {141, L"ObjectInt"},      {142, L"ObjectChildren"}, {143, L"ObjectRef"},     {144, L"ObjectRefs"},
    {150, L"Child"},          {151, L"ChildInt"},      {152, L"ChildKids"},      {160, L"Active"},
    {161, L"ActiveTarget"},   {162, L"ActiveInt"},     {170, L"SaveOnly"},       {171, L"SaveInt"},
};

}  // namespace

// The static flag makes every call after the first return at once, so constructors and schema
// passes can all call it. Base names come first, then each id from 100 to 180 gets a name; for
// example, 106 has no entry in kNames and becomes TestUnused.
void RegisterTestXMLNames() {
  static bool done = false;
  if (done) return;
  done = true;
  TXMLNames::RegisterXMLNames();
  for (int id = 100; id <= 180; ++id) {
    auto it = kNames.find(id);
    TXMLNames::AddXMLName(it != kNames.end() ? it->second : L"TestUnused", id);
  }
}

TTypeGroup& GameTestGroup() { return g_game; }

// Any id other than the four listed, out-of-range ones included, yields the savegame-only group.
TTypeGroup& TestGroup(int tableId) {
  switch (tableId) {
    case kScenes: return g_scenes;
    case kObjects: return g_objects;
    case kChildren: return g_children;
    case kActives: return g_actives;
    default: return g_saveOnly;
  }
}

void RegisterTestSchema(int fileVersion, int programVersion) {
  RegisterTestXMLNames();
  AllocateFieldRegistry();
  // Clearing drops fields registered by a previous pass or by groups in other tests, so lookups
  // answer only for the fields added below.
  ClearFieldRegistry();
  const int f = fileVersion;
  const int p = programVersion;

  g_game.Reset(f, p);
  g_game.AddField(TFieldDescriptor(fGameInt, t_int, 1, -1));
  g_game.AddField(TFieldDescriptor(fGameScenes, t_links, kScenes, 1, -1));
  g_game.AddField(TFieldDescriptor(fGameObjects, t_links, kObjects, 1, -1));
  g_game.AddField(TFieldDescriptor(fGameName, t_string, 1, -1));

  g_scenes.Reset(f, p);
  g_scenes.AddField(TFieldDescriptor(fSceneInt, t_int, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fSceneFloat, t_float, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fSceneBool, t_bool, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fSceneString, t_string, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fScenePath, t_path, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fScenePoint, t_point, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fSceneRect, t_rect, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fSceneSprite, t_sprite, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fSceneInts, t_ints, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fSceneFloats, t_floats, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fScenePoints, t_points, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fSceneRects, t_rects, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fSceneStrings, t_strings, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fScenePaths, t_paths, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fSceneSprites, t_sprites, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fSceneTexts, t_texts, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fSceneObjects, t_links, kObjects, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fSceneLink, t_link, kObjects, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fSceneLinks, t_links, kObjects, 1, -1));
  g_scenes.AddField(TFieldDescriptor(fSceneOwnedLink, t_link, kChildren, 1, -1));
  // New scenes start with SceneInt set to kSceneCreateValue, written in silent mode, so tests can
  // tell that the callback ran.
  g_scenes.SetCreateCallback([](TKestruneObject* o) { o->SetInt(fSceneInt, kSceneCreateValue, TWriteMode::kSilent); });

  g_objects.Reset(f, p);
  g_objects.AddField(TFieldDescriptor(fObjectInt, t_int, 1, -1));
  g_objects.AddField(TFieldDescriptor(fObjectChildren, t_links, kChildren, 1, -1));
  g_objects.AddField(TFieldDescriptor(fObjectRef, t_link, kScenes, 1, -1));
  g_objects.AddField(TFieldDescriptor(fObjectRefs, t_links, kObjects, 1, -1));

  g_children.Reset(f, p);
  g_children.AddField(TFieldDescriptor(fChildInt, t_int, 1, -1));
  g_children.AddField(TFieldDescriptor(fChildKids, t_links, kChildren, 1, -1));

  g_actives.Reset(f, p);
  g_actives.AddField(TFieldDescriptor(fActiveTarget, t_link, kObjects, 1, -1));
  g_actives.AddField(TFieldDescriptor(fActiveInt, t_int, 1, -1));

  g_saveOnly.Reset(f, p);
  g_saveOnly.AddField(TFieldDescriptor(fSaveInt, t_int, 1, -1));
}

TTestDatabase::TTestDatabase() : TKestrune(&g_game, 178) {
  RegisterTestXMLNames();
  ReserveTables(kTestTableCount);
  AddTable(eScene, kScenes, L"eScenes", L"Scene", L"Scenes", &g_scenes, -1, 0);
  AddTable(eObject, kObjects, L"eObjects", L"Object", L"Objects", &g_objects, -1, 0);
  AddTable(eChild, kChildren, L"eChildren", L"Child", L"Children", &g_children, -1, 0);
  // Only the actives table passes a field id, fActiveTarget, in this argument; the other tables
  // pass -1.
  AddTable(eActive, kActives, L"eActives", L"Active", L"Actives", &g_actives, fActiveTarget, 0);
  AddTable(eSaveOnly, kSaveOnly, L"eSaveOnly", L"SaveOnly", L"SaveOnlys", &g_saveOnly, -1, 0);
  // Called from the constructor body, this resolves to TTestDatabase's override, so
  // RegisterTestSchema(178, 178) refills the groups before Init runs.
  RegisterTables(178);
  Init();
}
