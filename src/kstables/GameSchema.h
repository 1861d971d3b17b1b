// The game schema: the 38 static type groups (one per data table, the game object's and the
// clipboard root's), the descriptor rows that fill them, the names and numbers of the 36 tables,
// and the registration pass that lays every group out for a pair of data versions.
#pragma once

#include <cstdint>
#include <span>

#include "datastruct/ObjectId.h"
#include "datastruct/TypeGroup.h"
#include "kstables/GameIds.h"

// The data version of the running program's schema.
inline constexpr int kGameDataVersion = 178;

// Save modes of descriptors and groups.
inline constexpr int kSaveProject = 0;
inline constexpr int kSaveSavegame = 1;
inline constexpr int kSaveBoth = 2;

// One row of a table's field list: everything a TFieldDescriptor is built from.
struct TSchemaField {
  TFieldId id;
  TFieldType type;
  TTableId linkTable;  // eNoTable unless the field is registered with a link target table
  int saveMode;
  int from;  // project window [from, to), -1 open
  int to;
  int savegameFrom;  // savegame window, -1 open
  int savegameTo;

  // The descriptor, built with the constructor that fits the row: the link form for rows with a
  // link table, the short form for project-only rows with an open savegame window, else the full one.
  TFieldDescriptor MakeDescriptor() const;
};

// The names and numbers that identify one data table.
struct TGameTableInfo {
  TTableId tableId;
  const wchar_t* pluralName;      // also the XML name of the table's element
  const wchar_t* singularName;
  const wchar_t* identifierName;  // "e" + plural name, the scripts' name of the table
  int descriptionId;              // XML name id of the table's element
  int objectElementId;            // XML name id of its objects' elements
  TFieldId activeObjectField;     // -1 except for the three active tables
  uint8_t flag;                   // 1 for Languages and Loadings
  TTypeGroup& (*typeGroup)();
};

// The 36 tables in the order in which the game database adds them (Loadings first, then by id).
std::span<const TGameTableInfo> GetGameTables();
// The table with this id, or null.
const TGameTableInfo* FindGameTable(TTableId tableId);

// The static type groups. Each getter returns the same group for the life of the process.
TTypeGroup& GetGameTypeGroup();
TTypeGroup& GetCharactersTypeGroup();
TTypeGroup& GetInterfacesTypeGroup();
TTypeGroup& GetButtonsTypeGroup();
TTypeGroup& GetFontsTypeGroup();
TTypeGroup& GetScenesTypeGroup();
TTypeGroup& GetPointsTypeGroup();
TTypeGroup& GetObjectsTypeGroup();
TTypeGroup& GetActionsTypeGroup();
TTypeGroup& GetActionPartsTypeGroup();
TTypeGroup& GetAnimationsTypeGroup();
TTypeGroup& GetConditionsTypeGroup();
TTypeGroup& GetDialogsTypeGroup();
TTypeGroup& GetDialogPartsTypeGroup();
TTypeGroup& GetSpritesTypeGroup();
TTypeGroup& GetTextsTypeGroup();
TTypeGroup& GetCursorsTypeGroup();
TTypeGroup& GetCommentSetsTypeGroup();
TTypeGroup& GetOutfitsTypeGroup();
TTypeGroup& GetLanguagesTypeGroup();
TTypeGroup& GetTextLanguagesTypeGroup();
TTypeGroup& GetValuesTypeGroup();
TTypeGroup& GetLoadingsTypeGroup();
TTypeGroup& GetParticlesTypeGroup();
TTypeGroup& GetParticleContainersTypeGroup();
TTypeGroup& GetActiveTextsTypeGroup();
TTypeGroup& GetActiveActionsTypeGroup();
TTypeGroup& GetActiveAnimationsTypeGroup();
TTypeGroup& GetCommentSetEntriesTypeGroup();
TTypeGroup& GetAnimationFramesTypeGroup();
TTypeGroup& GetWaySystemsTypeGroup();
TTypeGroup& GetScriptsTypeGroup();
TTypeGroup& GetInterfaceClassesTypeGroup();
TTypeGroup& GetActionAreasTypeGroup();
TTypeGroup& GetAreaActionsTypeGroup();
TTypeGroup& GetScriptVariablesTypeGroup();
TTypeGroup& GetModelsTypeGroup();
TTypeGroup& GetClipboardTypeGroup();

// Registration functions: Reset the group with the two versions, add its descriptors in order,
// install its callbacks.
void RegisterGameFields(int fileVersion, int programVersion);
void RegisterCharactersFields(int fileVersion, int programVersion);
void RegisterInterfacesFields(int fileVersion, int programVersion);
void RegisterButtonsFields(int fileVersion, int programVersion);
void RegisterFontsFields(int fileVersion, int programVersion);
void RegisterScenesFields(int fileVersion, int programVersion);
void RegisterPointsFields(int fileVersion, int programVersion);
void RegisterObjectsFields(int fileVersion, int programVersion);
void RegisterActionsFields(int fileVersion, int programVersion);
void RegisterActionPartsFields(int fileVersion, int programVersion);
void RegisterAnimationsFields(int fileVersion, int programVersion);
void RegisterConditionsFields(int fileVersion, int programVersion);
void RegisterDialogsFields(int fileVersion, int programVersion);
void RegisterDialogPartsFields(int fileVersion, int programVersion);
void RegisterSpritesFields(int fileVersion, int programVersion);
void RegisterTextsFields(int fileVersion, int programVersion);
void RegisterCursorsFields(int fileVersion, int programVersion);
void RegisterCommentSetsFields(int fileVersion, int programVersion);
void RegisterOutfitsFields(int fileVersion, int programVersion);
void RegisterLanguagesFields(int fileVersion, int programVersion);
void RegisterTextLanguagesFields(int fileVersion, int programVersion);
void RegisterValuesFields(int fileVersion, int programVersion);
void RegisterLoadingsFields(int fileVersion, int programVersion);
void RegisterParticlesFields(int fileVersion, int programVersion);
void RegisterParticleContainersFields(int fileVersion, int programVersion);
void RegisterActiveTextsFields(int fileVersion, int programVersion);
void RegisterActiveActionsFields(int fileVersion, int programVersion);
void RegisterActiveAnimationsFields(int fileVersion, int programVersion);
void RegisterCommentSetEntriesFields(int fileVersion, int programVersion);
void RegisterAnimationFramesFields(int fileVersion, int programVersion);
void RegisterWaySystemsFields(int fileVersion, int programVersion);
void RegisterScriptsFields(int fileVersion, int programVersion);
void RegisterInterfaceClassesFields(int fileVersion, int programVersion);
void RegisterActionAreasFields(int fileVersion, int programVersion);
void RegisterAreaActionsFields(int fileVersion, int programVersion);
void RegisterScriptVariablesFields(int fileVersion, int programVersion);
void RegisterModelsFields(int fileVersion, int programVersion);
void RegisterClipboardFields(int fileVersion, int programVersion);

// One of the 38 type groups with its registration function and its descriptor rows.
struct TSchemaGroupInfo {
  const wchar_t* name;  // "Game", a table's plural name, or "Clipboard"
  TTableId tableId;     // -1 for the game object and the clipboard root
  TTypeGroup& (*typeGroup)();
  void (*registerFields)(int fileVersion, int programVersion);
  std::span<const TSchemaField> (*fields)();
};

// The 38 groups in registration order (Game, Loadings, Characters, ..., clipboard root,
// ScriptVariables, Models).
std::span<const TSchemaGroupInfo> GetSchemaGroups();

// Fills all 38 groups for file version `fileVersion` and program version 178, in the fixed
// registration order, after allocating the field registry if needed and clearing its flags.
void RegisterGameSchema(int fileVersion);

// Adds the rows to the group after resetting it with the two versions (the common part of
// every registration function).
void AddSchemaFields(TTypeGroup& group, std::span<const TSchemaField> rows, int fileVersion, int programVersion);

// The static type group of a table id (0..35, -1 the game object); null for any other id.
TTypeGroup* GetTableTypeGroup(int tableId);
// The first descriptor of the group with this field id, by a linear search in registration order;
// null when the group (or the group pointer) has none.
const TFieldDescriptor* FindFieldDescriptor(const TTypeGroup* group, TFieldId fieldId);

// The XML names of ids 100..794, in id order (entry k is id 100 + k).
inline constexpr int kGameXMLNameFirst = 100;
inline constexpr int kGameXMLNameLast = 794;
std::span<const char* const> GetGameXMLNames();
