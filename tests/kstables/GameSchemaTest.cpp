// The game schema without a database: the table list, the descriptor rows, the registration for
// the program's version and for older files, the field registry and the lookups by table id.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "baselib/StringConv.h"
#include "baselib/XMLNames.h"
#include "kstables/GameSchema.h"
#include "kstables/KestruneGame.h"

namespace {

// Every test leaves the schema registered for the program's version, as a game database finds it.
class GameSchemaTest : public ::testing::Test {
 protected:
  // Tests that register an older version re-register the program's version at both ends, so no
  // test sees another test's registration.
  void SetUp() override { RegisterGameSchema(kGameDataVersion); }
  void TearDown() override { RegisterGameSchema(kGameDataVersion); }
};

// Looks up a field by id in the group's accepted descriptors; null when the current registration
// did not accept it.
const TFieldDescriptor* Field(TTypeGroup& group, TFieldId id) { return FindFieldDescriptor(&group, id); }

// There are 36 tables with ids 0 to 35, each used once. Every table's identifier is "e" plus its
// plural name, and its type group, table lookup and element id agree with its row. Only Languages
// and Loadings carry flag 1.
TEST_F(GameSchemaTest, TablesHaveTheirNamesAndNumbers) {
  const auto tables = GetGameTables();
  ASSERT_EQ(tables.size(), 36u);
  EXPECT_EQ(tables.front().tableId, eLoadings);  // the database adds Loadings first

  std::set<TTableId> ids;
  for (const TGameTableInfo& t : tables) {
    SCOPED_TRACE(ToUtf8(t.pluralName));
    ids.insert(t.tableId);
    EXPECT_EQ(std::wstring(t.identifierName), L"e" + std::wstring(t.pluralName));
    TTypeGroup& group = t.typeGroup();
    EXPECT_EQ(group.GetTableId(), t.tableId);
    EXPECT_EQ(group.GetElementNameId(), t.objectElementId);
    EXPECT_EQ(GetTableTypeGroup(t.tableId), &group);
    EXPECT_EQ(FindGameTable(t.tableId), &t);
    EXPECT_EQ(t.flag, (t.tableId == eLanguages || t.tableId == eLoadings) ? 1 : 0);
  }
  EXPECT_EQ(ids.size(), 36u);
  EXPECT_EQ(*ids.begin(), 0);
  EXPECT_EQ(*ids.rbegin(), 35);

  // Only the three active tables name an active-object field (624, 625, 626); every other table
  // has -1.
  const std::map<TTableId, TFieldId> active = {
      {eActiveTexts, 624}, {eActiveActions, 625}, {eActiveAnimations, 626}};
  for (const TGameTableInfo& t : tables)
    EXPECT_EQ(t.activeObjectField, active.count(t.tableId) ? active.at(t.tableId) : -1) << t.tableId;
}

// The XML names are set up first; each table's description element is named by its plural name and
// its object element by its singular name. Game and Clipboard have no table row but still have
// element names.
TEST_F(GameSchemaTest, TableNamesAreTheXMLNamesOfTheirElements) {
  TKestruneGame::InitXMLNames();
  for (const TGameTableInfo& t : GetGameTables()) {
    EXPECT_EQ(TXMLNames::GetXMLName(t.descriptionId), t.pluralName);
    EXPECT_EQ(TXMLNames::GetXMLName(t.objectElementId), t.singularName);
  }
  EXPECT_EQ(TXMLNames::GetXMLName(GetGameTypeGroup().GetElementNameId()), L"Game");
  EXPECT_EQ(TXMLNames::GetXMLName(GetClipboardTypeGroup().GetElementNameId()), L"Clipboard");
}

// Each case gives a group's save mode and its project and savegame windows as pairs, compared
// exactly as listed.
TEST_F(GameSchemaTest, TypeGroupsCarryTheirSaveModesAndWindows) {
  struct TCase {
    TTypeGroup& group;
    int saveMode;
    std::pair<int, int> project;
    std::pair<int, int> savegame;
  };
  const TCase cases[] = {
      {GetGameTypeGroup(), 2, {-1, -1}, {-1, -1}},
      {GetInterfacesTypeGroup(), 2, {1, -1}, {100, -1}},
      {GetScenesTypeGroup(), 2, {1, -1}, {43, -1}},
      {GetButtonsTypeGroup(), 0, {-1, -1}, {-1, -1}},
      {GetTextLanguagesTypeGroup(), 0, {23, 165}, {-1, -1}},
      {GetValuesTypeGroup(), 2, {24, -1}, {-1, -1}},
      {GetActiveTextsTypeGroup(), 1, {-1, -1}, {-1, -1}},
      {GetScriptVariablesTypeGroup(), 1, {-1, -1}, {133, -1}},
      {GetModelsTypeGroup(), 2, {140, 143}, {140, 145}},
      {GetClipboardTypeGroup(), 2, {-1, -1}, {-1, -1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.group.GetElementNameId());
    EXPECT_EQ(c.group.GetSaveMode(), c.saveMode);
    EXPECT_EQ(c.group.GetProjectWindow(), c.project);
    EXPECT_EQ(c.group.GetSavegameWindow(), c.savegame);
  }
  // The clipboard group belongs to no table and answers table id -1.
  EXPECT_EQ(GetClipboardTypeGroup().GetTableId(), -1);
}

// 38 groups: the 36 tables plus Game and Clipboard. The order is fixed and checked entry by entry;
// Clipboard lies between AreaActions and ScriptVariables, not at the end.
TEST_F(GameSchemaTest, GroupsAreRegisteredInTheirFixedOrder) {
  const auto groups = GetSchemaGroups();
  ASSERT_EQ(groups.size(), 38u);
  const wchar_t* const order[] = {
      L"Game", L"Loadings", L"Characters", L"Interfaces", L"Buttons", L"Fonts", L"Scenes", L"Points",
      L"Objects", L"Actions", L"ActionParts", L"Animations", L"Conditions", L"Dialogs", L"DialogParts", L"Sprites",
      L"Texts", L"Cursors", L"CommentSets", L"Outfits", L"Languages", L"TextLanguages", L"Values", L"Particles",
      L"ParticleContainers", L"ActiveTexts", L"ActiveActions", L"ActiveAnimations", L"CommentSetEntries",
      L"AnimationFrames", L"WaySystems", L"Scripts", L"InterfaceClasses", L"ActionAreas", L"AreaActions",
      L"Clipboard", L"ScriptVariables", L"Models"};
  for (size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(std::wstring(groups[i].name), order[i]) << i;
}

// Walks all 543 rows of all groups. Each field id appears once; apart from 38, 56 and 57, ids lie
// in 117 to 793. Every id has an XML name, every field with a link table is a link or link list
// saved with the project, and save modes are 0 to 2.
TEST_F(GameSchemaTest, EveryFieldIdBelongsToOneGroupAndNamesItsElement) {
  TKestruneGame::InitXMLNames();
  std::set<TFieldId> seen;
  size_t rows = 0;
  for (const TSchemaGroupInfo& info : GetSchemaGroups()) {
    for (const TSchemaField& f : info.fields()) {
      ++rows;
      EXPECT_TRUE(seen.insert(f.id).second) << "field " << f.id << " registered twice";
      const bool base = f.id == 38 || f.id == 56 || f.id == 57;
      EXPECT_TRUE(base || (f.id >= 117 && f.id <= 793)) << f.id;
      EXPECT_FALSE(TXMLNames::GetXMLName(f.id).empty()) << f.id;
      if (f.linkTable != eNoTable) {
        EXPECT_TRUE(f.type == t_link || f.type == t_links) << f.id;
        EXPECT_EQ(f.saveMode, kSaveProject) << f.id;
      }
      EXPECT_TRUE(f.saveMode >= 0 && f.saveMode <= 2) << f.id;
    }
  }
  EXPECT_EQ(rows, 543u);
}

// The numbers of accepted descriptors at the program's version, table by table.
TEST_F(GameSchemaTest, RegistrationForTheProgramVersionAcceptsTheCurrentFields) {
  const std::map<std::wstring, std::pair<size_t, size_t>> expected = {
      {L"Game", {124, 136}},       {L"Characters", {47, 52}}, {L"Outfits", {28, 33}}, {L"Interfaces", {23, 26}},
      {L"Buttons", {17, 19}},      {L"Cursors", {2, 5}},      {L"Texts", {1, 2}},     {L"DialogParts", {12, 13}},
      {L"Values", {5, 6}},         {L"Particles", {51, 56}},  {L"Animations", {16, 20}},
      {L"Objects", {30, 31}},      {L"CommentSets", {1, 2}},  {L"ActiveTexts", {12, 13}},
      {L"ScriptVariables", {5, 5}}, {L"Languages", {0, 0}},   {L"Clipboard", {3, 3}}};
  size_t accepted = 0, total = 0;
  for (const TSchemaGroupInfo& info : GetSchemaGroups()) {
    const size_t a = info.typeGroup().GetFields().size();
    const size_t t = info.fields().size();
    accepted += a;
    total += t;
    auto it = expected.find(info.name);
    if (it != expected.end()) {
      EXPECT_EQ(a, it->second.first) << ToUtf8(info.name);
      EXPECT_EQ(t, it->second.second) << ToUtf8(info.name);
    } else {
      EXPECT_EQ(a, t) << ToUtf8(info.name) << " keeps every descriptor";
    }
    // At the program's version every accepted field lies in block 0 and is present in the file.
    for (const TFieldDescriptor& d : info.typeGroup().GetFields()) {
      EXPECT_EQ(d.GetBlock(), 0) << d.GetId();
      EXPECT_TRUE(d.IsPresentInFile()) << d.GetId();
    }
  }
  EXPECT_EQ(accepted, 498u);
  EXPECT_EQ(total, 543u);

  // Retired ids are not found among the game's accepted descriptors.
  for (TFieldId retired : {562, 717, 475}) EXPECT_EQ(Field(GetGameTypeGroup(), retired), nullptr) << retired;
}

// The descriptor values come from its row. The scene list is a project-saved link list into Scenes
// from 1, with -1 as its end. The fade delay is saved in both, from 17 for projects and from 47
// for savegames; the character size is savegame-only from 158.
TEST_F(GameSchemaTest, DescriptorsCarryTheRowsValues) {
  // A link list with a link table, a plain link, a both-saved field and a savegame-only one.
  const TFieldDescriptor* scenes = Field(GetGameTypeGroup(), TGameXML::GameSceneLinks);
  ASSERT_NE(scenes, nullptr);
  EXPECT_EQ(scenes->GetType(), t_links);
  EXPECT_EQ(scenes->GetLinkTable(), eScenes);
  EXPECT_EQ(scenes->GetSaveMode(), kSaveProject);
  EXPECT_EQ(scenes->GetFrom(), 1);
  EXPECT_EQ(scenes->GetTo(), -1);

  const TFieldDescriptor* first = Field(GetGameTypeGroup(), TGameXML::GameFirstScene);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetType(), t_link);
  // The first scene is a single link whose link table is -2.
  EXPECT_EQ(first->GetLinkTable(), -2);

  const TFieldDescriptor* fade = Field(GetGameTypeGroup(), TGameXML::GameFadeDelay);
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->GetSaveMode(), kSaveBoth);
  EXPECT_EQ(fade->GetFrom(), 17);
  EXPECT_EQ(fade->GetSavegameFrom(), 47);

  const TFieldDescriptor* size = Field(GetCharactersTypeGroup(), TGameXML::CharacterSize);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->GetType(), t_float);
  EXPECT_EQ(size->GetSaveMode(), kSaveSavegame);
  EXPECT_EQ(size->GetSavegameFrom(), 158);

  EXPECT_EQ(GetGameTypeGroup().GetLinkTargetTable(TGameXML::GameModelLinks), -2);  // not registered at 178
  EXPECT_EQ(GetScenesTypeGroup().GetLinkTargetTable(TGameXML::SceneSavegameFont), eFonts);
  EXPECT_EQ(GetAreaActionsTypeGroup().GetLinkTargetTable(TGameXML::AreaActionCharacter), eCharacters);
  // Text language lists of texts have the type t_texts.
  EXPECT_EQ(GetTextsTypeGroup().GetType(TGameXML::TextTextLanguages, false), t_texts);
}

TEST_F(GameSchemaTest, RegistrationOrderIsTheRowOrder) {
  // ScriptVariables register 695 before 694; the game object starts with GameId and GameSaveGameName.
  const auto& vars = GetScriptVariablesTypeGroup().GetFields();
  ASSERT_EQ(vars.size(), 5u);
  EXPECT_EQ(vars[0].GetId(), 695);
  EXPECT_EQ(vars[1].GetId(), 694);
  const auto& game = GetGameTypeGroup().GetFields();
  EXPECT_EQ(game[0].GetId(), 370);
  EXPECT_EQ(game[1].GetId(), 537);
  EXPECT_EQ(game.back().GetId(), 790);
  // Offsets follow the order of the accepted fields.
  for (const TSchemaGroupInfo& info : GetSchemaGroups()) {
    const auto& fields = info.typeGroup().GetFields();
    for (size_t i = 1; i < fields.size(); ++i)
      EXPECT_GT(fields[i].GetOffset(), fields[i - 1].GetOffset()) << ToUtf8(info.name) << " " << fields[i].GetId();
  }
}

// Every accepted field has a registry entry that is marked present and names the owning group's
// table id and the field's index in that group's list.
TEST_F(GameSchemaTest, RegistryEntriesNameTheOwningGroup) {
  for (const TSchemaGroupInfo& info : GetSchemaGroups()) {
    const auto& fields = info.typeGroup().GetFields();
    for (size_t i = 0; i < fields.size(); ++i) {
      const TFieldRegistryEntry* entry = GetFieldRegistryEntry(fields[i].GetId());
      ASSERT_NE(entry, nullptr);
      EXPECT_TRUE(entry->present) << fields[i].GetId();
      EXPECT_EQ(entry->tableId, info.tableId) << fields[i].GetId();
      EXPECT_EQ(entry->position, static_cast<int>(i)) << fields[i].GetId();
    }
  }
  // Scripts and ScriptVariables do not see each other's fields.
  EXPECT_EQ(GetScriptsTypeGroup().GetType(TGameXML::ScriptVariableValue, false), -1);
  EXPECT_EQ(GetScriptVariablesTypeGroup().GetType(TGameXML::ScriptScript, false), -1);
  EXPECT_EQ(GetScriptsTypeGroup().GetType(TGameXML::ScriptScript, false), t_string);
  EXPECT_EQ(GetScriptVariablesTypeGroup().GetType(TGameXML::ScriptVariableValue, false), t_string);
  // A retired name has no field anywhere.
  for (const TSchemaGroupInfo& info : GetSchemaGroups())
    EXPECT_EQ(info.typeGroup().GetType(TGameXML::GameBagLinks, false), -1) << ToUtf8(info.name);
}

// Registering for version 100 accepts a field the program no longer uses and places it in block 1,
// present in the file. Re-registering for the program's version removes it and clears its registry
// flag.
TEST_F(GameSchemaTest, AnOlderFileKeepsRetiredFieldsInTheOldBlock) {
  RegisterGameSchema(100);
  const TFieldDescriptor* click = Field(GetGameTypeGroup(), TGameXML::GameLeftMouseClick);
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(click->GetBlock(), 1);  // its window 51-171 holds the file's version, not the program's
  EXPECT_TRUE(click->IsPresentInFile());
  RegisterGameSchema(kGameDataVersion);
  EXPECT_EQ(Field(GetGameTypeGroup(), TGameXML::GameLeftMouseClick), nullptr);
  const TFieldRegistryEntry* entry = GetFieldRegistryEntry(TGameXML::GameLeftMouseClick);
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->present);
}

// After registering for 100 and then for the program's version, every registry id below
// kFieldRegistrySize is marked present exactly when the current registration accepted it, so flags
// set for the old file do not survive.
TEST_F(GameSchemaTest, RegistryFlagsOfFieldsThatTheProgramDropsAreClear) {
  RegisterGameSchema(100);
  RegisterGameSchema(kGameDataVersion);
  std::set<TFieldId> accepted;
  for (const TSchemaGroupInfo& info : GetSchemaGroups())
    for (const TFieldDescriptor& d : info.typeGroup().GetFields()) accepted.insert(d.GetId());
  for (TFieldId id = 0; id < kFieldRegistrySize; ++id) {
    const TFieldRegistryEntry* entry = GetFieldRegistryEntry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->present, accepted.count(id) == 1) << id;
  }
}

// One case: the version to register, the group getter, the field, whether it is accepted, and if
// so its block and whether it is present in the file.
struct TOldFieldCase {
  int version;
  TTypeGroup& (*group)();
  TFieldId field;
  bool accepted;
  int block;
  bool present;
};

// The same field may be accepted at one version and not at the next (ObjectSprites at 22 but not
// 23, GameWaitForDialogSelection at 98 but not 100). Accepted fields in block 1 are present in the
// file. Fields in block 0 marked not present are accepted but not in the file at that version;
// ParticleXPos and ParticleYPos lie in block 1 beside ParticlePosX in block 0.
TEST_F(GameSchemaTest, FieldsOfOlderVersionsLieWhereTheUpgradeReadsThem) {
  const TOldFieldCase cases[] = {
      {100, GetGameTypeGroup, TGameXML::GameLeftMouseClick, true, 1, true},
      {98, GetGameTypeGroup, TGameXML::GameWaitForDialogSelection, true, 1, true},
      {100, GetGameTypeGroup, TGameXML::GameWaitForDialogSelection, false, 0, false},
      {100, GetGameTypeGroup, TGameXML::GameModelLinks, false, 0, false},
      {100, GetGameTypeGroup, TGameXML::GameExecuteCalledActionImmediately, true, 0, false},
      {22, GetObjectsTypeGroup, TGameXML::ObjectSprites, true, 1, true},
      {23, GetObjectsTypeGroup, TGameXML::ObjectSprites, false, 0, false},
      {150, GetParticlesTypeGroup, TGameXML::ParticleXPos, true, 1, true},
      {150, GetParticlesTypeGroup, TGameXML::ParticleYPos, true, 1, true},
      {150, GetParticlesTypeGroup, TGameXML::ParticlePosX, true, 0, false},
      {130, GetScriptVariablesTypeGroup, TGameXML::ScriptVariableValue, true, 0, false},
      {130, GetScriptVariablesTypeGroup, TGameXML::ScriptVariableItems, true, 0, false},
      {90, GetButtonsTypeGroup, TGameXML::ButtonAction, true, 1, true},
      {90, GetButtonsTypeGroup, TGameXML::ButtonCommandType, true, 0, false},
      {30, GetScenesTypeGroup, TGameXML::SceneBackgroundMusic, true, 0, false},  // P+S: effective 43-
      {162, GetTextsTypeGroup, TGameXML::TextAll, true, 1, true},
      {161, GetOutfitsTypeGroup, TGameXML::OutfitWalkCycleCurve, true, 1, true},
  };
  for (const TOldFieldCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " field " << c.field);
    RegisterGameSchema(c.version);
    const TFieldDescriptor* d = Field(c.group(), c.field);
    EXPECT_EQ(d != nullptr, c.accepted);
    if (d) {
      EXPECT_EQ(d->GetBlock(), c.block);
      EXPECT_EQ(d->IsPresentInFile(), c.present);
    }
  }
}

TEST_F(GameSchemaTest, TableIdLookupsGiveTheRegisteredGroups) {
  // Table id -1 gives the game group; ids outside 0 to 35, other than -1, give null.
  EXPECT_EQ(GetTableTypeGroup(-1), &GetGameTypeGroup());
  EXPECT_EQ(GetTableTypeGroup(eScenes), &GetScenesTypeGroup());
  EXPECT_EQ(GetTableTypeGroup(eModels), &GetModelsTypeGroup());
  for (int bad : {-3, -2, 36, 127, 1000}) EXPECT_EQ(GetTableTypeGroup(bad), nullptr) << bad;

  const TFieldDescriptor* d = FindFieldDescriptor(&GetScenesTypeGroup(), TGameXML::SceneObjects);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetLinkTable(), eObjects);
  EXPECT_EQ(FindFieldDescriptor(&GetScenesTypeGroup(), TGameXML::ObjectName), nullptr);
  // A null group gives null instead of a descriptor.
  EXPECT_EQ(FindFieldDescriptor(nullptr, TGameXML::SceneObjects), nullptr);
  EXPECT_EQ(FindFieldDescriptor(&GetClipboardTypeGroup(), 38)->GetType(), t_links);
}

// Replacements go left to right over matches that do not overlap; a partial match such as "<br"
// stays, and an empty text stays empty.
TEST(ReplaceAllOccurrencesTest, ReplacesEveryMatchOnce) {
  struct TCase {
    std::wstring text, expected;
  };
  const TCase cases[] = {
      {L"a<br>b<br>", L"a<br/>b<br/>"},
      {L"no breaks here", L"no breaks here"},
      {L"", L""},
      {L"<br><br>", L"<br/><br/>"},
      {L"<br", L"<br"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ReplaceAllOccurrences(c.text, L"<br>", L"<br/>"), c.expected) << ToUtf8(c.text);
  // Inserted text is not searched again: each of the three "a" becomes "aa", giving six.
  EXPECT_EQ(ReplaceAllOccurrences(L"aaa", L"a", L"aa"), L"aaaaaa");  // replacements are not searched again
  // An empty search string leaves the text unchanged.
  EXPECT_EQ(ReplaceAllOccurrences(L"abc", L"", L"x"), L"abc");
}

}  // namespace
