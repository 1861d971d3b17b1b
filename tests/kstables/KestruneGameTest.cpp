// The game database: its tables and names, the one-time registration, and the defaults that the
// schema gives to the game object and to new and loaded objects of every table.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "baselib/StringConv.h"
#include "baselib/XMLNames.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameSchema.h"
#include "kstables/KestruneGame.h"
#include "kstables/SchemaHelpers.h"

namespace {

// The targets of a link list as handles, sorted by order or in list order.
std::vector<TKesObjRef> Links(const TKesObjRef& object, TFieldId field, int sort = 1) {
  // GetLinks fills a raw object vector, and the sort flag is passed through unchanged, with 1 as
  // the default. The handles are copied out before ReleaseObjectVector is called on the list, so
  // the returned vector does not depend on that list afterwards.
  TObjectVector list;
  object.GetLinks(field, sort, list);
  std::vector<TKesObjRef> handles(list.begin(), list.end());
  ReleaseObjectVector(list);
  return handles;
}

// The wide name is converted to UTF-8 so that EXPECT_EQ can compare it directly with narrow
// literals such as "front" or "Action".
std::string Name(const TKesObjRef& object) { return ToUtf8(object.GetName().GetString()); }

// Records the fields of the change notifications an object sends.
class TFieldRecorder : public TEventHandlerInterface {
 public:
  // Only the field of each notification is kept, in arrival order, and the kind and object are
  // ignored. Tests compare the whole vector, so both the order and any repeated field count.
  void OnEvent(int kind, TFieldId field, TKestruneObject*) override { fields.push_back(field); }
  std::vector<TFieldId> fields;
};

// A field paired with its expected value, so that a long list of expectations can be written as
// braced pairs.
struct TIntDefault {
  TFieldId field;
  int value;
};
struct TBoolDefault {
  TFieldId field;
  bool value;
};

// Every case is checked with EXPECT, not ASSERT, so one wrong default does not hide the rest. Each
// failure is tagged with the field's XML name, which tells which entry of a long list differs.
void ExpectInts(const TKesObjRef& object, std::initializer_list<TIntDefault> cases) {
  for (const TIntDefault& c : cases) EXPECT_EQ(object.GetInt(c.field), c.value) << TXMLNames::GetXMLNameUtf8(c.field);
}
void ExpectBools(const TKesObjRef& object, std::initializer_list<TBoolDefault> cases) {
  for (const TBoolDefault& c : cases)
    EXPECT_EQ(object.GetBool(c.field), c.value) << TXMLNames::GetXMLNameUtf8(c.field);
}

// Each test gets a fresh game and a handle to its game object, so one test's created objects never
// affect another's counts.
class KestruneGameTest : public ::testing::Test {
 protected:
  TKestruneGame game;
  // Members initialize in declaration order, so game is already constructed when GetGameObject is
  // called here. Moving root above game would read an unconstructed game.
  TKesObjRef root = game.GetGameObject();

  // A failed creation is reported without stopping the test, and the handle is still returned, so
  // the expectations that follow also fail and show what is missing.
  TKesObjRef Create(TTableId table, const TKesObjRef& parent, TFieldId field) {
    TKesObjRef object = game.CreateObject(table, parent, field);
    EXPECT_FALSE(object.IsInvalid()) << "creating in table " << table;
    return object;
  }
};

TEST_F(KestruneGameTest, HasTheTablesOfAGameUnderAllTheirNames) {
  // Every id from 0 up to kGameTableCount - 1 must resolve to a table, and the count itself must
  // be one past the last valid id.
  for (TTableId id = 0; id < kGameTableCount; ++id) EXPECT_NE(game.FindTable(id), nullptr) << id;
  EXPECT_EQ(game.FindTable(kGameTableCount), nullptr);
  EXPECT_EQ(game.GetTableIdentifierByKesName(L"eLoadings", true), eLoadings);
  EXPECT_EQ(game.GetTableIdentifierByDescription(351, true), eLoadings);
  // For each table of the schema, all four name lookups, by identifier, description, plural and
  // singular name, must return that table's id. The type group is compared by address, so the
  // table must share the schema's group object rather than hold a copy.
  for (const TGameTableInfo& t : GetGameTables()) {
    EXPECT_EQ(game.GetTableIdentifierByKesName(t.identifierName, true), t.tableId);
    EXPECT_EQ(game.GetTableIdentifierByDescription(t.descriptionId, true), t.tableId);
    EXPECT_EQ(game.GetTableIdentifierByPluralName(t.pluralName, true), t.tableId);
    EXPECT_EQ(game.GetTableIdentifierBySingularName(t.singularName, true), t.tableId);
    EXPECT_EQ(game.FindTable(t.tableId)->GetTypeGroup(), &t.typeGroup());
    EXPECT_EQ(game.FindTable(t.tableId)->GetActiveObjectField(), t.activeObjectField);
  }
  // The writers visit the tables in the order they were added: Loadings first.
  ASSERT_EQ(game.GetTablesInOrder().size(), 36u);
  EXPECT_EQ(game.GetTablesInOrder().front()->GetTableId(), eLoadings);
  EXPECT_EQ(game.GetTablesInOrder()[1]->GetTableId(), eCharacters);
  EXPECT_EQ(game.GetTablesInOrder().back()->GetTableId(), eModels);
  // The same value, 178, is the file version that the type group reports after a full registration
  // in the second-game test.
  EXPECT_EQ(game.GetDataVersion(), 178);
  EXPECT_EQ(game.GetGameTypeGroup(), &GetGameTypeGroup());
}

TEST_F(KestruneGameTest, RegistersTheXMLNamesOfTheSchema) {
  // The schema's names fill ids 100 through 794, so 794 is both the count and the highest id. Id
  // 795 is past the end and yields an empty name.
  EXPECT_EQ(TXMLNames::GetNameCount(), 794);
  EXPECT_EQ(TXMLNames::GetXMLName(100), L"KestruneAdventure");
  EXPECT_EQ(TXMLNames::GetXMLName(116), L"Game");
  EXPECT_EQ(TXMLNames::GetXMLName(209), L"Text");
  EXPECT_EQ(TXMLNames::GetXMLName(557), L"CommentSetEntries");
  EXPECT_EQ(TXMLNames::GetXMLName(793), L"CharacterMatrixId");
  EXPECT_EQ(TXMLNames::GetXMLName(794), L"KestruneAdventureMax");
  EXPECT_EQ(TXMLNames::GetXMLName(795), L"");
  // Two ids carry the name "Text": 209 comes from the schema and 58 is the structural one. A
  // lookup by name returns 58, so the name-to-id direction cannot round-trip for 209.
  EXPECT_EQ(TXMLNames::GetXMLId(L"Text"), 58);  // the structural name keeps its id
  EXPECT_EQ(TXMLNames::GetXMLId(L"GameBagLinks"), 119);
  EXPECT_EQ(TXMLNames::GetXMLName(119), L"GameBagLinks");
  // The narrow-string overload of GetXMLId is checked here, alongside the wide-string calls above.
  EXPECT_EQ(TXMLNames::GetXMLId("SpeakerSoundPanFactor"), 758);
  // Every name of the schema converts to its id and back.
  const auto names = GetGameXMLNames();
  // The schema's names are numbered consecutively from kGameXMLNameFirst. For example, the name at
  // index i = 9 gets id kGameXMLNameFirst + 9. Each id must map to its name, and each name back to
  // its id.
  for (size_t i = 0; i < names.size(); ++i) {
    const int id = kGameXMLNameFirst + static_cast<int>(i);
    EXPECT_EQ(TXMLNames::GetXMLNameUtf8(id), std::string(names[i]));
    // Id 209 is skipped in the reverse check because its name resolves to 58, as checked above.
    if (id != 209) {
      EXPECT_EQ(TXMLNames::GetXMLId(names[i]), id) << names[i];
    }
  }
}

// Registration of the schema is shared by every game, because the type groups are reached through
// global accessors. Constructing a second game must neither add names nor replace the groups that
// an older-version registration left behind.
TEST_F(KestruneGameTest, ASecondGameRegistersNothingAgain) {
  // Registering at version 100 sets the group's file version to 100 and leaves a
  // GameLeftMouseClick descriptor in block 1. The checks below use these two markers to detect a
  // re-registration.
  RegisterGameSchema(100);  // as a reader of an old file leaves the groups
  {
    // The inner scope destroys the second game before the explicit RegisterTables call below.
    TKestruneGame second;
    EXPECT_EQ(TXMLNames::GetNameCount(), 794);
    const TFieldDescriptor* click = FindFieldDescriptor(&GetGameTypeGroup(), TGameXML::GameLeftMouseClick);
    // A missing descriptor here would mean the second game replaced the version-100 groups with
    // fresh ones.
    ASSERT_NE(click, nullptr) << "the second game registered the schema again";
    EXPECT_EQ(click->GetBlock(), 1);
    EXPECT_EQ(GetGameTypeGroup().GetFileVersion(), 100);
  }
  // An explicit RegisterTables with the current data version rebuilds the groups. The old
  // descriptor disappears and the file version returns to 178, which is the shared state the other
  // tests expect.
  game.RegisterTables(kGameDataVersion);
  EXPECT_EQ(FindFieldDescriptor(&GetGameTypeGroup(), TGameXML::GameLeftMouseClick), nullptr);
  EXPECT_EQ(GetGameTypeGroup().GetFileVersion(), 178);
}

TEST_F(KestruneGameTest, TheGameObjectHasTheDefaultsOfANewGame) {
  ASSERT_FALSE(root.IsInvalid());

  // A new game already holds exactly one Loadings object, reached through the GameLoading link.
  TKesObjRef loading = root.GetLink(TGameXML::GameLoading);
  ASSERT_FALSE(loading.IsInvalid());
  EXPECT_EQ(loading.GetId().GetTable(), eLoadings);
  EXPECT_EQ(game.GetObjectCount(eLoadings), 1);

  // The game starts with exactly one language. The same object is both the sole entry of
  // GameLanguages and the GameStandardLanguage.
  const auto languages = Links(root, TGameXML::GameLanguages);
  ASSERT_EQ(languages.size(), 1u);
  EXPECT_EQ(languages[0].GetId().GetTable(), eLanguages);
  EXPECT_EQ(root.GetLink(TGameXML::GameStandardLanguage), languages[0]);
  // The standard language is a plain link: removing it leaves the language alive.
  EXPECT_EQ(languages[0].GetParent(), root);
  EXPECT_EQ(languages[0].GetParentFieldId(), TGameXML::GameLanguages);

  // The five interface classes are created in a fixed order, and Links' default sort returns them
  // in that order. A later test relies on index 0, "MainInterface", being the class that new
  // interfaces receive.
  const auto classes = Links(root, TGameXML::GameInterfaceClasses);
  const char* const classNames[] = {"MainInterface", "Inventory", "SecondaryInterface", "OptionsInterface",
                                    "Miscellaneous"};
  ASSERT_EQ(classes.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(classes[i].GetId().GetTable(), eInterfaceClasses);
    EXPECT_EQ(ToUtf8(classes[i].GetString(TGameXML::InterfaceClassName)), classNames[i]);
  }

  // TPoint is wrapped in parentheses so that the macro does not split its braced initializer at
  // the comma.
  EXPECT_EQ(root.GetPoint(TGameXML::GameWindowResolution), (TPoint{640, 480}));
  ExpectInts(root, {{TGameXML::GameFadeDelay, 600},
                    {TGameXML::GameFadeEffect, 3},
                    {TGameXML::GameScrollSpeed, 300},
                    {TGameXML::GameHoldTime, 600},
                    {TGameXML::GameMinificationFilter, 0},
                    {TGameXML::GameMagnificationFilter, 0},
                    {TGameXML::GameLeftHoldBehaviour, 0},
                    {TGameXML::GameMiddleClickBehaviour, 0},
                    {TGameXML::GameRightClickBehaviour, 0},
                    {TGameXML::GameCommandBehaviour, 2},
                    {TGameXML::GameDrawActionText, 1},
                    {TGameXML::GameSceneComposedFiles, 0},
                    {TGameXML::GameCharacterComposedFiles, 0},
                    {TGameXML::GameInterfaceComposedFiles, 0},
                    {TGameXML::GameGameComposedFiles, 0},
                    {TGameXML::GameMovieComposedFiles, 2},
                    {TGameXML::GameSpeakerTextAlignment, 0},
                    {TGameXML::GameTextAlignment, 2},
                    {TGameXML::GameDisableInteractionDuringAnim, 0},
                    {TGameXML::GamePictureCacheSize, 40},
                    {TGameXML::GameCursorHorizontalScrollDistance, 5},
                    {TGameXML::GameCursorVerticalScrollDistance, 5},
                    {TGameXML::GamePreloadPicThreads, 3},
                    {TGameXML::GamePreloadedPicBufferSize, 16384},
                    {TGameXML::GamePicBufferSize, 120000},
                    {TGameXML::SpeakerSoundPanFactor, 8}});
  ExpectBools(root, {{TGameXML::GameAlwaysAllowSkipText, false},
                     {TGameXML::GameKeepCharacterSpritesDuringMenus, true},
                     {TGameXML::GameAutoHideInterfacesInMenu, true},
                     {TGameXML::GameExecuteCalledActionImmediately, true}});
}

// The id is checked only for being non-empty and made of the digits 0 to 9. Having no minus sign
// is what makes it non-negative.
TEST_F(KestruneGameTest, TheGameIdIsTheDecimalTextOfANonNegativeNumber) {
  // Reading the clock before and after constructing a second game tells whether both construction
  // steps fell within one second.
  const std::time_t before = std::time(nullptr);
  TKestruneGame other;
  const std::time_t after = std::time(nullptr);
  const std::wstring id = root.GetString(TGameXML::GameId);
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) << ToUtf8(id);
  // Games made within the same second share the id (the generator is seeded with the time).
  if (before == after) {
    EXPECT_EQ(other.GetGameObject().GetString(TGameXML::GameId), id);
  }
}

// Run-time fields are first set silently to values that differ from their defaults. Calling the
// load callback must then reset all of them without sending any change notification.
TEST_F(KestruneGameTest, LoadingTheGameObjectResetsItsRunTimeState) {
  root.SetInt(TGameXML::GameTextOutput, 4, TWriteMode::kSilent);
  root.SetInt(TGameXML::GameObjectTextOutput, 4, TWriteMode::kSilent);
  root.SetBool(TGameXML::GameHideCursor, true, TWriteMode::kSilent);
  root.SetBool(TGameXML::GameHideInterfaces, true, TWriteMode::kSilent);
  root.SetBool(TGameXML::GameQuake, true, TWriteMode::kSilent);
  root.SetInt(TGameXML::GameTextSpeed, 50, TWriteMode::kSilent);
  root.SetInt(TGameXML::GameShaderExclude, 9, TWriteMode::kSilent);
  // The recorder is a local, so it is unregistered before it goes out of scope. Only notifications
  // raised during the callback are captured.
  TFieldRecorder recorder;
  root.RegisterEventHandler(&recorder, 1);
  // The load callback is invoked directly through the game type group and must return 0.
  EXPECT_EQ(GetGameTypeGroup().CallLoadCallback(root.GetObject()), 0);
  root.UnregisterEventHandler(&recorder);
  ExpectInts(root, {{TGameXML::GameTextOutput, 0},
                    {TGameXML::GameObjectTextOutput, 0},
                    {TGameXML::GameTextSpeed, 100},
                    {TGameXML::GameShaderExclude, 0}});
  ExpectBools(root, {{TGameXML::GameHideCursor, false}, {TGameXML::GameHideInterfaces, false}, {TGameXML::GameQuake, false}});
  // The subtitle position was never set by this test, so the check shows that loading assigns (-1,
  // -1) to it.
  EXPECT_EQ(root.GetPoint(TGameXML::GameVideoSubtitlePosition), (TPoint{-1, -1}));
  EXPECT_TRUE(recorder.fields.empty()) << "the load callback sets silently";
}

// Creating a character also creates its owned name text, one outfit selected as current, and four
// walk and four standing animations inside that outfit.
TEST_F(KestruneGameTest, ANewCharacterOwnsItsNameAndAnOutfitWithEightAnimations) {
  TKesObjRef character = Create(eCharacters, root, TGameXML::GameCharacterLinks);
  TKesObjRef name = character.GetLink(TGameXML::CharacterName);
  ASSERT_FALSE(name.IsInvalid());
  EXPECT_EQ(name.GetId().GetTable(), eTexts);
  EXPECT_EQ(name.GetParent(), character);

  // The outfit list has exactly one entry, and the current-outfit link points to that same object.
  const auto outfits = Links(character, TGameXML::CharacterOutfits);
  ASSERT_EQ(outfits.size(), 1u);
  TKesObjRef outfit = outfits[0];
  EXPECT_EQ(character.GetLink(TGameXML::CharacterCurrentOutfit), outfit);
  EXPECT_TRUE(character.GetBool(TGameXML::CharacterScale));
  ExpectInts(character, {{TGameXML::CharacterScaleFactor, 100}, {TGameXML::CharacterDialogVerticalSpace, 10}});
  EXPECT_EQ(character.GetPoint(TGameXML::CharacterActionDestPosition), (TPoint{-1, -1}));

  // These two arrays are parallel: front pairs with 270, back with 90, left with 180 and right
  // with 0. Both the walk list and the standing list must follow this sequence.
  const char* const names[] = {"front", "back", "left", "right"};
  const int directions[] = {270, 90, 180, 0};
  for (TFieldId list : {TFieldId(TGameXML::OutfitWalkAnimations), TFieldId(TGameXML::OutfitStandingAnimations)}) {
    const auto animations = Links(outfit, list);
    ASSERT_EQ(animations.size(), 4u) << list;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(Name(animations[i]), names[i]);
      EXPECT_EQ(animations[i].GetInt(TGameXML::AnimationDirection), directions[i]);
      EXPECT_EQ(animations[i].GetInt(TGameXML::AnimationPause), 20);  // the Animations defaults ran first
      EXPECT_EQ(animations[i].GetInt(TGameXML::AnimationNumberOfLoops), 1);
    }
  }
  // Talk animations start empty, so the walk and standing lists account for all animations
  // created.
  EXPECT_TRUE(Links(outfit, TGameXML::OutfitTalkAnimations).empty());
  // 4 walk plus 4 standing gives 8. The count confirms that creating a character adds no other
  // Animations objects.
  EXPECT_EQ(game.GetObjectCount(eAnimations), 8);

  ExpectInts(outfit, {{TGameXML::OutfitCharacterSpeed, 350},
                      {TGameXML::OutfitCameraHeight, 0},
                      {TGameXML::OutfitCameraAngle, 0},
                      {TGameXML::OutfitLightColor, 9345433},
                      {TGameXML::OutfitModelScaleFactor, 100},
                      {TGameXML::OutfitModelShadowVisibility, 50},
                      {TGameXML::OutfitModelShadow, 2},
                      {TGameXML::OutfitModelToonNuances, 3},
                      {TGameXML::OutfitModelOutlineColor, 0},
                      {TGameXML::OutfitModelOutlineWidth, 5},
                      {TGameXML::OutfitAmbientLightColor, 6717311},
                      {TGameXML::OutfitModelAmbientOcclusion, 50},
                      {TGameXML::OutfitRandomMinTime, 10000},
                      {TGameXML::OutfitRandomMaxTime, 30000}});
  ExpectBools(outfit, {{TGameXML::OutfitSlideWalkAnimation, true},
                       {TGameXML::OutfitModelUseToonShading, false},
                       {TGameXML::OutfitModelShowOutline, false}});
  // Each of the three light coordinates starts at exactly 1.0f, so an exact float comparison is
  // correct here.
  for (TFieldId light : {TGameXML::OutfitLightPosX, TGameXML::OutfitLightPosY, TGameXML::OutfitLightPosZ})
    EXPECT_EQ(outfit.GetFloat(light), 1.0f);
}

// Loading resets a character's run-time fields. The recorder shows that CharacterMatrixId is the
// one field whose change is announced, while the others are set silently.
TEST_F(KestruneGameTest, LoadingACharacterNotifiesOnlyItsMatrixId) {
  TKesObjRef character = Create(eCharacters, root, TGameXML::GameCharacterLinks);
  TFieldRecorder recorder;
  character.RegisterEventHandler(&recorder, 1);
  GetCharactersTypeGroup().CallLoadCallback(character.GetObject());
  character.UnregisterEventHandler(&recorder);
  // The expected vector has exactly one element, so a second notification or a repeated one would
  // fail this check.
  EXPECT_EQ(recorder.fields, std::vector<TFieldId>{TGameXML::CharacterMatrixId});
  ExpectBools(character, {{TGameXML::CharacterActive, true}});
  // The character was only created, not modified, so these are the values the load callback sets;
  // CharacterMatrixId, for example, becomes 1.
  ExpectInts(character, {{TGameXML::CharacterAnimIndex, 0},
                         {TGameXML::CharacterVisibility, 100},
                         {TGameXML::CharacterDestVisibility, 100},
                         {TGameXML::CharacterTimeToDestVisibility, 0},
                         {TGameXML::CharacterDirection, 0},
                         {TGameXML::CharacterFollowReachDistance, -1},
                         {TGameXML::CharacterTint, -1},
                         {TGameXML::CharacterMatrixId, 1}});
  EXPECT_EQ(character.GetFloat(TGameXML::CharacterSize), 100.0f);
}

// CompareAnimationsByDirection orders by ascending direction. Applied to the directions 270, 90,
// 180 and 0, this puts right (0) first, then back (90), left (180) and front (270).
TEST_F(KestruneGameTest, TheDirectionOrderPutsRightBackLeftFront) {
  TKesObjRef character = Create(eCharacters, root, TGameXML::GameCharacterLinks);
  TKesObjRef outfit = character.GetLink(TGameXML::CharacterCurrentOutfit);
  auto animations = Links(outfit, TGameXML::OutfitWalkAnimations);
  // A stable sort is used, so animations with equal directions keep their incoming relative order.
  std::stable_sort(animations.begin(), animations.end(), CompareAnimationsByDirection);
  std::vector<std::string> names;
  for (const TKesObjRef& a : animations) names.push_back(Name(a));
  EXPECT_EQ(names, (std::vector<std::string>{"right", "back", "left", "front"}));

  // Equal directions fall back to the order.
  animations[0].SetInt(TGameXML::AnimationDirection, 90, TWriteMode::kSilent);  // "right" now ties with "back"
  // Once "right" is set to 90, the first two animations tie on direction. The comparator must then
  // answer exactly as a comparison of their order values does.
  EXPECT_EQ(CompareAnimationsByDirection(animations[0], animations[1]),
            animations[0].GetOrder() < animations[1].GetOrder());
  // An element must never compare less than itself. The standard sort algorithms require this
  // strict ordering.
  EXPECT_FALSE(CompareAnimationsByDirection(animations[0], animations[0]));
}

// A new scene owns its name text. Its brightness stays at -1 until the load callback sets it to
// 100.
TEST_F(KestruneGameTest, ScenesAndObjectsGetTheirDefaultsOnCreationAndLoading) {
  TKesObjRef scene = Create(eScenes, root, TGameXML::GameSceneLinks);
  TKesObjRef sceneName = scene.GetLink(TGameXML::SceneName);
  EXPECT_EQ(sceneName.GetId().GetTable(), eTexts);
  EXPECT_EQ(sceneName.GetParent(), scene);
  EXPECT_FALSE(scene.GetBool(TGameXML::SceneScrollOnEdges));
  ExpectInts(scene, {{TGameXML::SceneMusicVolume, 100},
                     {TGameXML::SceneMusicBalance, 0},
                     {TGameXML::SceneSavegameScrollStep, 1},
                     {TGameXML::SceneBrightness, -1}});  // brightness is set only on loading
  GetScenesTypeGroup().CallLoadCallback(scene.GetObject());
  EXPECT_EQ(scene.GetInt(TGameXML::SceneBrightness), 100);

  // An object created inside a scene owns a name text and gets scroll factors of 100 when created.
  // Visibility, shader set, matrix id, offset, rotation and scale are checked only after its load
  // callback has run.
  TKesObjRef object = Create(eObjects, scene, TGameXML::SceneObjects);
  EXPECT_EQ(object.GetLink(TGameXML::ObjectName).GetId().GetTable(), eTexts);
  ExpectInts(object, {{TGameXML::ObjectScrollFactorX, 100}, {TGameXML::ObjectScrollFactorY, 100}});
  GetObjectsTypeGroup().CallLoadCallback(object.GetObject());
  ExpectInts(object, {{TGameXML::ObjectVisibility, 100},
                      {TGameXML::ObjectDestVisibility, 100},
                      {TGameXML::ObjectShaderSet, -1},
                      {TGameXML::ObjectMatrixId, 1}});
  EXPECT_EQ(object.GetPoint(TGameXML::ObjectOffset), (TPoint{0, 0}));
  EXPECT_EQ(object.GetPoint(TGameXML::ObjectRotationCenter), (TPoint{-1, -1}));
  EXPECT_EQ(object.GetFloat(TGameXML::ObjectRotation), 0.0f);
  EXPECT_EQ(object.GetFloat(TGameXML::ObjectScale), 1.0f);
}

// Creating an area action also creates an Actions object that the area action owns. That action
// gets execution type 29, and the character link is set to the any-object value.
TEST_F(KestruneGameTest, ANewAreaActionRunsANewActionForAnyCharacter) {
  TKesObjRef scene = Create(eScenes, root, TGameXML::GameSceneLinks);
  TKesObjRef area = Create(eActionAreas, scene, TGameXML::SceneActionAreas);
  TKesObjRef areaAction = Create(eAreaActions, area, TGameXML::ActionAreaActions);
  TKesObjRef action = areaAction.GetLink(TGameXML::AreaActionAction);
  ASSERT_FALSE(action.IsInvalid());
  EXPECT_EQ(action.GetId().GetTable(), eActions);
  EXPECT_EQ(action.GetParent(), areaAction);
  EXPECT_EQ(action.GetInt(TGameXML::ActionExecutionType), 29);
  EXPECT_TRUE(areaAction.GetLink(TGameXML::AreaActionCharacter).IsAnyObject());
}

// A new interface links to the first of the game's interface classes. The class remains owned by
// the game object; the interface only links to it.
TEST_F(KestruneGameTest, ANewInterfaceBelongsToTheFirstInterfaceClass) {
  TKesObjRef face = Create(eInterfaces, root, TGameXML::GameInterfaces);
  TKesObjRef interfaceClass = face.GetLink(TGameXML::InterfaceInterfaceClass);
  ASSERT_FALSE(interfaceClass.IsInvalid());
  EXPECT_EQ(ToUtf8(interfaceClass.GetString(TGameXML::InterfaceClassName)), "MainInterface");
  EXPECT_EQ(interfaceClass.GetParent(), root);  // a plain link; the game still owns the class
  ExpectInts(face, {{TGameXML::InterfaceDisplacement, 1}, {TGameXML::InterfaceScrollStepSize, 1}});
  EXPECT_TRUE(face.GetBool(TGameXML::InterfaceVisible));

  // Visibility fields and the scroll position are moved away from their defaults so that the load
  // callback below visibly resets each of them.
  face.SetBool(TGameXML::InterfaceVisible, false, TWriteMode::kSilent);
  face.SetInt(TGameXML::InterfaceVisibility, 3, TWriteMode::kSilent);
  face.SetInt(TGameXML::InterfaceItemsScrollPosition, 7, TWriteMode::kSilent);
  GetInterfacesTypeGroup().CallLoadCallback(face.GetObject());
  EXPECT_TRUE(face.GetBool(TGameXML::InterfaceVisible));
  ExpectInts(face, {{TGameXML::InterfaceVisibility, 100},
                    {TGameXML::InterfaceDestVisibility, 100},
                    {TGameXML::InterfaceTimeToDestVisibility, 0},
                    {TGameXML::InterfaceItemsScrollPosition, 0}});

  // Without any interface class the link stays empty.
  for (const TKesObjRef& c : Links(root, TGameXML::GameInterfaceClasses)) game.RemoveObject(c.GetObject());
  // Once every interface class has been removed through the game, the list must be empty before
  // the next creation is tested.
  EXPECT_TRUE(Links(root, TGameXML::GameInterfaceClasses).empty());
  // With no class left to pick, creation still succeeds, but the class link stays invalid instead
  // of pointing at a removed object.
  TKesObjRef lonely = Create(eInterfaces, root, TGameXML::GameInterfaces);
  EXPECT_TRUE(lonely.GetLink(TGameXML::InterfaceInterfaceClass).IsInvalid());
}

TEST_F(KestruneGameTest, ButtonsCursorsAndFontsGetTheirDefaults) {
  TKesObjRef face = Create(eInterfaces, root, TGameXML::GameInterfaces);
  TKesObjRef button = Create(eButtons, face, TGameXML::InterfaceButtons);
  // A new button owns two texts and two sprites. The name and the conjunction must be distinct
  // Texts objects, not one shared text.
  EXPECT_EQ(button.GetLink(TGameXML::ButtonName).GetId().GetTable(), eTexts);
  EXPECT_EQ(button.GetLink(TGameXML::ButtonConjunction).GetId().GetTable(), eTexts);
  EXPECT_EQ(button.GetLink(TGameXML::ButtonActiveSprite).GetId().GetTable(), eSprites);
  EXPECT_EQ(button.GetLink(TGameXML::ButtonInactiveSprite).GetId().GetTable(), eSprites);
  EXPECT_NE(button.GetLink(TGameXML::ButtonName), button.GetLink(TGameXML::ButtonConjunction));
  ExpectInts(button, {{TGameXML::ButtonType, 3}, {TGameXML::ButtonCommandType, 0}, {TGameXML::ButtonUse, 2}});
  EXPECT_FALSE(button.GetBool(TGameXML::ButtonDraggable));

  TKesObjRef cursor = Create(eCursors, root, TGameXML::GameCursors);
  // Each cursor animation gets the general Animations defaults. Its direction stays -1 because
  // only outfit creation assigns directions.
  for (TFieldId field : {TGameXML::CursorActiveAnimation, TGameXML::CursorInactiveAnimation}) {
    TKesObjRef animation = cursor.GetLink(field);
    ASSERT_FALSE(animation.IsInvalid()) << field;
    EXPECT_EQ(animation.GetId().GetTable(), eAnimations);
    EXPECT_EQ(animation.GetPoint(TGameXML::AnimationPosition), (TPoint{0, 0}));
    ExpectInts(animation, {{TGameXML::AnimationPause, 20},
                           {TGameXML::AnimationNumberOfLoops, 1},
                           {TGameXML::AnimationReplay, 0},
                           {TGameXML::AnimationDirection, -1}});  // an outfit sets it, a cursor does not
  }

  TKesObjRef font = Create(eFonts, root, TGameXML::GameFontLinks);
  EXPECT_FALSE(font.GetBool(TGameXML::FontTrueTypeFont));
  // Font sizes are floats, and the expected literals are exactly representable, so exact
  // comparison holds.
  EXPECT_EQ(font.GetFloat(TGameXML::FontSize), 12.0f);
  EXPECT_EQ(font.GetFloat(TGameXML::FontBorderSize), 2.0f);
  EXPECT_EQ(font.GetPoint(TGameXML::FontShadowOffset), (TPoint{1, 1}));
  ExpectBools(font, {{TGameXML::FontBorder, true}, {TGameXML::FontShadow, true}, {TGameXML::FontAutoLineBreak, false}});
  ExpectInts(font, {{TGameXML::FontColor, 0xFFFFFF},
                    {TGameXML::FontBorderColor, 0},
                    {TGameXML::FontLetterSpacing, -4},
                    {TGameXML::VerticalLetterSpacing, 3},
                    {TGameXML::FontSpaceWidth, 10},
                    {TGameXML::FontLineWidth, 100}});
  const std::wstring alphabet = font.GetString(TGameXML::FontAlphabet);
  // The 62 characters are the 26 lowercase letters, the 26 uppercase letters and the 10 digits.
  EXPECT_EQ(alphabet.size(), 62u);
  EXPECT_EQ(ToUtf8(alphabet), "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}

// An action is named "Action" only when it is created under CharacterActions, GameRightClickAction
// or GameStartAction. Under any other owner the name is something else.
TEST_F(KestruneGameTest, ActionsAreNamedByTheirOwners) {
  TKesObjRef character = Create(eCharacters, root, TGameXML::GameCharacterLinks);
  EXPECT_EQ(Name(Create(eActions, character, TGameXML::CharacterActions)), "Action");
  EXPECT_EQ(Name(Create(eActions, root, TGameXML::GameRightClickAction)), "Action");
  EXPECT_EQ(Name(Create(eActions, root, TGameXML::GameStartAction)), "Action");

  TKesObjRef scene = Create(eScenes, root, TGameXML::GameSceneLinks);
  TKesObjRef sceneAction = Create(eActions, scene, TGameXML::SceneActions);
  TKesObjRef object = Create(eObjects, scene, TGameXML::SceneObjects);
  TKesObjRef objectAction = Create(eActions, object, TGameXML::ObjectActions);
  TKesObjRef gameAction = Create(eActions, root, TGameXML::GameActions);
  // An invalid parent handle together with field -1 creates an action that has no owner at all.
  TKesObjRef unowned = Create(eActions, TKesObjRef(), -1);

  // An action created under an object receives execution type 6. Actions under a scene, under the
  // game's action list and without an owner keep -1.
  EXPECT_EQ(objectAction.GetInt(TGameXML::ActionExecutionType), 6);
  for (const TKesObjRef& left : {objectAction, sceneAction, gameAction, unowned}) EXPECT_NE(Name(left), "Action");
  for (const TKesObjRef& left : {sceneAction, gameAction, unowned})
    EXPECT_EQ(left.GetInt(TGameXML::ActionExecutionType), -1);  // the creation default
}

TEST_F(KestruneGameTest, SmallTablesGetTheirDefaults) {
  TKesObjRef action = Create(eActions, root, TGameXML::GameActions);
  TKesObjRef part = Create(eActionParts, action, TGameXML::ActionActionParts);
  ExpectInts(part, {{TGameXML::ActionPartCommand, 0},
                    {TGameXML::ActionPartAltInt, 0},
                    {TGameXML::ActionPartAltInt2, 0},
                    {TGameXML::ActionPartInt, 0}});

  TKesObjRef scene = Create(eScenes, root, TGameXML::GameSceneLinks);
  TKesObjRef condition = Create(eConditions, scene, TGameXML::SceneConditions);
  EXPECT_TRUE(condition.GetBool(TGameXML::ConditionIsVariable));
  EXPECT_EQ(condition.GetInt(TGameXML::ConditionOperator), 0);

  TKesObjRef script = Create(eScripts, root, TGameXML::GameScriptLinks);
  EXPECT_EQ(script.GetInt(TGameXML::ScriptType), 1);

  // Animations and comment sets can be created without a parent, and their children are still
  // created under them normally.
  TKesObjRef animation = Create(eAnimations, TKesObjRef(), -1);
  TKesObjRef frame = Create(eAnimationFrames, animation, TGameXML::AnimationPropertyFrames);
  ExpectInts(frame, {{TGameXML::AnimationFrameSoundVolume, 100}, {TGameXML::AnimationFrameSoundBalance, 0}});

  TKesObjRef commentSet = Create(eCommentSets, TKesObjRef(), -1);
  TKesObjRef entry = Create(eCommentSetEntries, commentSet, TGameXML::CommentSetEntries);
  // A new comment set entry owns its text object, which is created together with the entry.
  TKesObjRef entryText = entry.GetLink(TGameXML::CommentSetEntryText);
  EXPECT_EQ(entryText.GetId().GetTable(), eTexts);
  EXPECT_EQ(entryText.GetParent(), entry);

  TKesObjRef value = Create(eValues, scene, TGameXML::SceneValues);
  EXPECT_EQ(value.GetInt(TGameXML::ValueInt), -1);  // no callback: the creation default
}

TEST_F(KestruneGameTest, ANewDialogPartOwnsThreeTexts) {
  TKesObjRef dialog = Create(eDialogs, TKesObjRef(), -1);
  // A new dialog part owns three separate texts. DialogPartAvailable is false on creation and
  // becomes true once the load callback has run.
  TKesObjRef part = Create(eDialogParts, dialog, TGameXML::DialogDialogParts);
  EXPECT_EQ(part.GetInt(TGameXML::DialogPartReturn), 0);
  std::vector<TObjectId> texts;
  for (TFieldId field : {TGameXML::DialogPartText, TGameXML::DialogPartAnswerText, TGameXML::DialogPartAltText}) {
    TKesObjRef text = part.GetLink(field);
    ASSERT_FALSE(text.IsInvalid()) << field;
    EXPECT_EQ(text.GetId().GetTable(), eTexts);
    EXPECT_EQ(text.GetParent(), part);
    texts.push_back(text.GetId());
  }
  // Comparing consecutive ids shows that no two neighbouring links share one text object.
  EXPECT_NE(texts[0], texts[1]);
  EXPECT_NE(texts[1], texts[2]);
  EXPECT_FALSE(part.GetBool(TGameXML::DialogPartAvailable));
  GetDialogPartsTypeGroup().CallLoadCallback(part.GetObject());
  EXPECT_TRUE(part.GetBool(TGameXML::DialogPartAvailable));
}

TEST_F(KestruneGameTest, ParticlesStartWithFlatCurves) {
  TKesObjRef container = Create(eParticleContainers, root, TGameXML::GameParticleContainerLinks);
  EXPECT_EQ(container.GetInt(TGameXML::ParticleContainerLeadTime), 0);
  EXPECT_EQ(container.GetFloat(TGameXML::ParticleContainerCameraZPosition), -3.0f);
  // The expected value must match the stored float bit for bit, because EXPECT_EQ compares floats
  // exactly.
  EXPECT_EQ(container.GetFloat(TGameXML::ParticleContainerCameraZoom), 0.6666667f);

  TKesObjRef particle = Create(eParticles, container, TGameXML::ParticleContainerParticles);
  TIntVector control;
  TFloatVector curve;
  for (TFieldId field : {TGameXML::ParticleBlendColorCurve0, TGameXML::ParticleBlendColorCurve3,
                         TGameXML::ParticleBlendTilesCurve}) {
    // GetFloatList returns the number of elements it filled. Each blend curve checked here holds
    // 100 values, all of them 0.0f.
    ASSERT_EQ(particle.GetFloatList(field, curve), 100) << field;
    EXPECT_EQ(std::count(curve.begin(), curve.end(), 0.0f), 100) << field;
  }
  // The size curve also holds 100 values, but they are all 1.0f rather than 0.0f.
  ASSERT_EQ(particle.GetFloatList(TGameXML::ParticleBlendSizeCurve, curve), 100);
  EXPECT_EQ(std::count(curve.begin(), curve.end(), 1.0f), 100);
  for (TFieldId field : {TGameXML::ParticleColorControlPoints0, TGameXML::ParticleColorControlPoints2,
                         TGameXML::ParticleSizeControlPoints, TGameXML::ParticleBlendTilesControlPoints}) {
    // Each control-point list holds 100 entries. Only the first and last are 1, and the 98 in
    // between are 0, which makes every curve flat between its two end points.
    ASSERT_EQ(particle.GetIntList(field, control), 100) << field;
    EXPECT_EQ(control.front(), 1);
    EXPECT_EQ(control.back(), 1);
    EXPECT_EQ(std::count(control.begin(), control.end(), 0), 98);
  }
  ExpectInts(particle, {{TGameXML::ParticleMaterialMode, 2},
                        {TGameXML::ParticleTilesX, 1},
                        {TGameXML::ParticleType, 1},
                        {TGameXML::ParticlePosX, 200},
                        {TGameXML::ParticleEmitterSizeY, 200},
                        {TGameXML::ParticleEmitterSizeZ, 0},
                        {TGameXML::ParticleMaxParticles, 250},
                        {TGameXML::ParticlePhiY, 22},
                        {TGameXML::ParticleMaxLife, 60},
                        {TGameXML::ParticleMinColor, 0x7F7F7F},
                        {TGameXML::ParticleMaxColor, 0xFFFFFF},
                        {TGameXML::ParticleActiveStages, 1},
                        {TGameXML::ParticleBlendMaxTile, -1}});
  // These float literals go through the same float conversion as the stored values, so exact
  // equality is expected.
  EXPECT_EQ(particle.GetFloat(TGameXML::ParticleMinSize), 0.03f);
  EXPECT_EQ(particle.GetFloat(TGameXML::ParticleMaxVelocity), 0.02f);
  EXPECT_EQ(particle.GetFloat(TGameXML::ParticleForceBlend), 0.999f);
  // A new particle starts with an empty texture path.
  EXPECT_TRUE(particle.GetPath(TGameXML::ParticleTexture).empty());
}

// CreateActiveObject makes a running copy that links back to its source through a saved-object
// field. Each copy starts in a not-yet-started state, for example with the action part index at
// -1.
TEST_F(KestruneGameTest, RunningObjectsStartBeforeTheirFirstStep) {
  TKesObjRef action = Create(eActions, root, TGameXML::GameActions);
  // The running action is created in eActiveActions, and its ActionSavedObject link points at the
  // stored action it was created from.
  TKesObjRef running = game.CreateActiveObject(eActiveActions, action);
  EXPECT_EQ(running.GetLink(TGameXML::ActionSavedObject), action);
  ExpectInts(running, {{TGameXML::ActionActionPartIndex, -1}, {TGameXML::ActionContinueWaitForEndIfElse, 0}});
  ExpectBools(running, {{TGameXML::ActionTimerStarted, false}, {TGameXML::ActionActionPartStarted, false}});

  TKesObjRef animation = Create(eAnimations, TKesObjRef(), -1);
  // A playing animation starts with sprite index -1, no frames and every flag false. Its size is
  // -1.0f, not the stored animation's value.
  TKesObjRef playing = game.CreateActiveObject(eActiveAnimations, animation);
  ExpectInts(playing, {{TGameXML::AnimationCurrentSpriteIndex, -1},
                       {TGameXML::FrameCount, 0},
                       {TGameXML::AnimationWaitingTime, 0}});
  ExpectBools(playing, {{TGameXML::PlayOppositeDirection, false},
                        {TGameXML::AnimationPreloaded, false},
                        {TGameXML::AnimationActive, false},
                        {TGameXML::AnimationStartedByUser, false}});
  EXPECT_EQ(playing.GetFloat(TGameXML::AnimationSize), -1.0f);

  TKesObjRef text = Create(eTexts, TKesObjRef(), -1);
  // The shown text is inactive on creation and links back to its source text through
  // TextSavedObject.
  TKesObjRef shown = game.CreateActiveObject(eActiveTexts, text);
  EXPECT_FALSE(shown.GetBool(TGameXML::TextActive));
  EXPECT_EQ(shown.GetLink(TGameXML::TextSavedObject), text);
}

}  // namespace
