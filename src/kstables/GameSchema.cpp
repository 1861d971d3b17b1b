// The 38 static type groups, the table list and the registration pass of the game schema.
#include "kstables/GameSchema.h"

#include <array>

#include "kstables/SchemaRows.h"

// Picks a constructor from the row's values, tested in this order. A row with a link table takes
// the link form, which passes only id, type, table and project window, so its saveMode and
// savegame bounds are not passed on. Next, a row whose saveMode is kSaveProject and whose savegame
// bounds are both -1 takes the short form. Every other row takes the full form. Example:
// InterfaceButtons {140, t_links, eButtons, ..., 1, -1, ...} becomes TFieldDescriptor(140,
// t_links, eButtons, 1, -1).
TFieldDescriptor TSchemaField::MakeDescriptor() const {
  if (linkTable != eNoTable) return TFieldDescriptor(id, type, linkTable, from, to);
  // Both savegame bounds must be open. A project-mode row with only savegameTo set still falls
  // through to the full form.
  if (saveMode == kSaveProject && savegameFrom == -1 && savegameTo == -1) return TFieldDescriptor(id, type, from, to);
  // Example: InterfaceScrollStepSize {138, t_int, eNoTable, kPS, -1, -1, 100, -1} has no link
  // table and savegameFrom 100, so all seven values are passed here.
  return TFieldDescriptor(id, type, saveMode, from, to, savegameFrom, savegameTo);
}

// Each group is built on first use with its element name id, table id, save mode and windows,
// and lives until the program ends. The groups of Game, Characters, Conditions, DialogParts,
// Values and the clipboard root take the short form (saved to both, savegame window open).
#define KES_TYPE_GROUP(Getter, ...)      \
  TTypeGroup& Getter() {                 \
    static TTypeGroup group(__VA_ARGS__); \
    return group;                        \
  }

// Each getter keeps its group as a function-local static, so the group is constructed once, on the
// first call from any thread. Every later call returns that same object, including calls made
// through the function pointers stored in kGameTables and kSchemaGroups. Two argument shapes reach
// the TTypeGroup constructor: four values for the short form and eight for the full one. The
// numbers are passed as they stand.
KES_TYPE_GROUP(GetGameTypeGroup, TGameXML::Game, eGame, -1, -1)
KES_TYPE_GROUP(GetCharactersTypeGroup, TGameXML::Character, eCharacters, -1, -1)
KES_TYPE_GROUP(GetInterfacesTypeGroup, TGameXML::Interface, eInterfaces, kSaveBoth, 1, -1, 100, -1)
KES_TYPE_GROUP(GetButtonsTypeGroup, TGameXML::Button, eButtons, kSaveProject, -1, -1, -1, -1)
KES_TYPE_GROUP(GetFontsTypeGroup, TGameXML::Font, eFonts, kSaveProject, -1, -1, -1, -1)
KES_TYPE_GROUP(GetScenesTypeGroup, TGameXML::Scene, eScenes, kSaveBoth, 1, -1, 43, -1)
KES_TYPE_GROUP(GetPointsTypeGroup, TGameXML::Point, ePoints, kSaveProject, -1, -1, -1, -1)
KES_TYPE_GROUP(GetObjectsTypeGroup, TGameXML::Object, eObjects, kSaveBoth, 1, -1, 100, -1)
KES_TYPE_GROUP(GetActionsTypeGroup, TGameXML::Action, eActions, kSaveProject, -1, -1, -1, -1)
KES_TYPE_GROUP(GetActionPartsTypeGroup, TGameXML::ActionPart, eActionParts, kSaveProject, -1, -1, -1, -1)
KES_TYPE_GROUP(GetAnimationsTypeGroup, TGameXML::Animation, eAnimations, kSaveProject, -1, -1, -1, -1)
KES_TYPE_GROUP(GetConditionsTypeGroup, TGameXML::Condition, eConditions, -1, -1)
KES_TYPE_GROUP(GetDialogsTypeGroup, TGameXML::Dialog, eDialogs, kSaveProject, -1, -1, -1, -1)
KES_TYPE_GROUP(GetDialogPartsTypeGroup, TGameXML::DialogPart, eDialogParts, -1, -1)
KES_TYPE_GROUP(GetSpritesTypeGroup, TGameXML::Sprite, eSprites, kSaveProject, -1, -1, -1, -1)
KES_TYPE_GROUP(GetTextsTypeGroup, TGameXML::Text, eTexts, kSaveProject, -1, -1, -1, -1)
KES_TYPE_GROUP(GetCursorsTypeGroup, TGameXML::Cursor, eCursors, kSaveProject, 15, -1, -1, -1)
KES_TYPE_GROUP(GetCommentSetsTypeGroup, TGameXML::CommentSet, eCommentSets, kSaveProject, 23, -1, -1, -1)
KES_TYPE_GROUP(GetOutfitsTypeGroup, TGameXML::Outfit, eOutfits, kSaveBoth, 23, -1, 100, -1)
KES_TYPE_GROUP(GetLanguagesTypeGroup, TGameXML::Language, eLanguages, kSaveProject, 23, -1, -1, -1)
KES_TYPE_GROUP(GetTextLanguagesTypeGroup, TGameXML::TextLanguage, eTextLanguages, kSaveProject, 23, 165, -1, -1)
KES_TYPE_GROUP(GetValuesTypeGroup, TGameXML::Value, eValues, 24, -1)
KES_TYPE_GROUP(GetLoadingsTypeGroup, TGameXML::Loading, eLoadings, kSaveProject, 26, -1, -1, -1)
KES_TYPE_GROUP(GetParticlesTypeGroup, TGameXML::Particle, eParticles, kSaveProject, 41, -1, -1, -1)
KES_TYPE_GROUP(GetParticleContainersTypeGroup, TGameXML::ParticleContainer, eParticleContainers, kSaveProject, 41, -1,
               -1, -1)
KES_TYPE_GROUP(GetActiveTextsTypeGroup, TGameXML::ActiveText, eActiveTexts, kSaveSavegame, -1, -1, -1, -1)
KES_TYPE_GROUP(GetActiveActionsTypeGroup, TGameXML::ActiveAction, eActiveActions, kSaveSavegame, -1, -1, -1, -1)
KES_TYPE_GROUP(GetActiveAnimationsTypeGroup, TGameXML::ActiveAnimation, eActiveAnimations, kSaveSavegame, -1, -1, -1,
               -1)
KES_TYPE_GROUP(GetCommentSetEntriesTypeGroup, TGameXML::CommentSetEntry, eCommentSetEntries, kSaveProject, 48, -1, -1,
               -1)
KES_TYPE_GROUP(GetAnimationFramesTypeGroup, TGameXML::AnimationFrame, eAnimationFrames, kSaveProject, 54, -1, -1, -1)
KES_TYPE_GROUP(GetWaySystemsTypeGroup, TGameXML::WaySystem, eWaySystems, kSaveProject, 99, -1, -1, -1)
KES_TYPE_GROUP(GetScriptsTypeGroup, TGameXML::Script, eScripts, kSaveProject, 100, -1, -1, -1)
KES_TYPE_GROUP(GetInterfaceClassesTypeGroup, TGameXML::InterfaceClass, eInterfaceClasses, kSaveProject, 114, -1, -1,
               -1)
KES_TYPE_GROUP(GetActionAreasTypeGroup, TGameXML::ActionArea, eActionAreas, kSaveProject, 120, -1, -1, -1)
KES_TYPE_GROUP(GetAreaActionsTypeGroup, TGameXML::AreaAction, eAreaActions, kSaveProject, 120, -1, -1, -1)
KES_TYPE_GROUP(GetScriptVariablesTypeGroup, TGameXML::ScriptVariable, eScriptVariables, kSaveSavegame, -1, -1, 133, -1)
KES_TYPE_GROUP(GetModelsTypeGroup, TGameXML::Model, eModels, kSaveBoth, 140, 143, 140, 145)
// The clipboard root's element is the structural name "Clipboard" (37); its group carries table -1.
KES_TYPE_GROUP(GetClipboardTypeGroup, 37, eGame, -1, -1)

#undef KES_TYPE_GROUP

namespace {

// Marks a table with no active-object field. Only ActiveTexts, ActiveActions and ActiveAnimations
// name a TGameXML field in that slot instead.
constexpr TFieldId kNoActiveField = -1;

// The order in which the game database adds its tables.
const std::array<TGameTableInfo, kGameTableCount> kGameTables = {{
    {eLoadings, L"Loadings", L"Loading", L"eLoadings", 351, 352, kNoActiveField, 1, GetLoadingsTypeGroup},
    {eCharacters, L"Characters", L"Character", L"eCharacters", 105, 148, kNoActiveField, 0, GetCharactersTypeGroup},
    {eInterfaces, L"Interfaces", L"Interface", L"eInterfaces", 102, 137, kNoActiveField, 0, GetInterfacesTypeGroup},
    {eButtons, L"Buttons", L"Button", L"eButtons", 106, 152, kNoActiveField, 0, GetButtonsTypeGroup},
    {eFonts, L"Fonts", L"Font", L"eFonts", 103, 141, kNoActiveField, 0, GetFontsTypeGroup},
    {eScenes, L"Scenes", L"Scene", L"eScenes", 101, 129, kNoActiveField, 0, GetScenesTypeGroup},
    {ePoints, L"Points", L"Point", L"ePoints", 104, 144, kNoActiveField, 0, GetPointsTypeGroup},
    {eObjects, L"Objects", L"Object", L"eObjects", 107, 163, kNoActiveField, 0, GetObjectsTypeGroup},
    {eActions, L"Actions", L"Action", L"eActions", 108, 158, kNoActiveField, 0, GetActionsTypeGroup},
    {eActionParts, L"ActionParts", L"ActionPart", L"eActionParts", 109, 178, kNoActiveField, 0,
     GetActionPartsTypeGroup},
    {eAnimations, L"Animations", L"Animation", L"eAnimations", 110, 182, kNoActiveField, 0, GetAnimationsTypeGroup},
    {eConditions, L"Conditions", L"Condition", L"eConditions", 111, 192, kNoActiveField, 0, GetConditionsTypeGroup},
    {eDialogs, L"Dialogs", L"Dialog", L"eDialogs", 112, 201, kNoActiveField, 0, GetDialogsTypeGroup},
    {eDialogParts, L"DialogParts", L"DialogPart", L"eDialogParts", 113, 203, kNoActiveField, 0,
     GetDialogPartsTypeGroup},
    {eSprites, L"Sprites", L"Sprite", L"eSprites", 114, 207, kNoActiveField, 0, GetSpritesTypeGroup},
    {eTexts, L"Texts", L"Text", L"eTexts", 115, 209, kNoActiveField, 0, GetTextsTypeGroup},
    {eCursors, L"Cursors", L"Cursor", L"eCursors", 225, 226, kNoActiveField, 0, GetCursorsTypeGroup},
    {eCommentSets, L"CommentSets", L"CommentSet", L"eCommentSets", 262, 263, kNoActiveField, 0,
     GetCommentSetsTypeGroup},
    {eOutfits, L"Outfits", L"Outfit", L"eOutfits", 265, 266, kNoActiveField, 0, GetOutfitsTypeGroup},
    {eLanguages, L"Languages", L"Language", L"eLanguages", 260, 261, kNoActiveField, 1, GetLanguagesTypeGroup},
    {eTextLanguages, L"TextLanguages", L"TextLanguage", L"eTextLanguages", 254, 255, kNoActiveField, 0,
     GetTextLanguagesTypeGroup},
    {eValues, L"Values", L"Value", L"eValues", 326, 327, kNoActiveField, 0, GetValuesTypeGroup},
    {eParticles, L"Particles", L"Particle", L"eParticles", 390, 391, kNoActiveField, 0, GetParticlesTypeGroup},
    {eParticleContainers, L"ParticleContainers", L"ParticleContainer", L"eParticleContainers", 449, 450,
     kNoActiveField, 0, GetParticleContainersTypeGroup},
    {eActiveTexts, L"ActiveTexts", L"ActiveText", L"eActiveTexts", 532, 531, TGameXML::TextSavedObject, 0,
     GetActiveTextsTypeGroup},
    {eActiveActions, L"ActiveActions", L"ActiveAction", L"eActiveActions", 534, 533, TGameXML::ActionSavedObject, 0,
     GetActiveActionsTypeGroup},
    {eActiveAnimations, L"ActiveAnimations", L"ActiveAnimation", L"eActiveAnimations", 536, 535,
     TGameXML::AnimationSavedObject, 0, GetActiveAnimationsTypeGroup},
    {eCommentSetEntries, L"CommentSetEntries", L"CommentSetEntry", L"eCommentSetEntries", 557, 558, kNoActiveField, 0,
     GetCommentSetEntriesTypeGroup},
    {eAnimationFrames, L"AnimationFrames", L"AnimationFrame", L"eAnimationFrames", 569, 570, kNoActiveField, 0,
     GetAnimationFramesTypeGroup},
    {eWaySystems, L"WaySystems", L"WaySystem", L"eWaySystems", 636, 637, kNoActiveField, 0, GetWaySystemsTypeGroup},
    {eScripts, L"Scripts", L"Script", L"eScripts", 649, 650, kNoActiveField, 0, GetScriptsTypeGroup},
    {eInterfaceClasses, L"InterfaceClasses", L"InterfaceClass", L"eInterfaceClasses", 657, 658, kNoActiveField, 0,
     GetInterfaceClassesTypeGroup},
    {eActionAreas, L"ActionAreas", L"ActionArea", L"eActionAreas", 672, 673, kNoActiveField, 0,
     GetActionAreasTypeGroup},
    {eAreaActions, L"AreaActions", L"AreaAction", L"eAreaActions", 676, 677, kNoActiveField, 0,
     GetAreaActionsTypeGroup},
    {eScriptVariables, L"ScriptVariables", L"ScriptVariable", L"eScriptVariables", 692, 693, kNoActiveField, 0,
     GetScriptVariablesTypeGroup},
    {eModels, L"Models", L"Model", L"eModels", 704, 705, kNoActiveField, 0, GetModelsTypeGroup},
}};

// The registration order of the 38 groups.
const std::array<TSchemaGroupInfo, kGameTableCount + 2> kSchemaGroups = {{
    {L"Game", eGame, GetGameTypeGroup, RegisterGameFields, GameRows},
    {L"Loadings", eLoadings, GetLoadingsTypeGroup, RegisterLoadingsFields, LoadingsRows},
    {L"Characters", eCharacters, GetCharactersTypeGroup, RegisterCharactersFields, CharactersRows},
    {L"Interfaces", eInterfaces, GetInterfacesTypeGroup, RegisterInterfacesFields, InterfacesRows},
    {L"Buttons", eButtons, GetButtonsTypeGroup, RegisterButtonsFields, ButtonsRows},
    {L"Fonts", eFonts, GetFontsTypeGroup, RegisterFontsFields, FontsRows},
    {L"Scenes", eScenes, GetScenesTypeGroup, RegisterScenesFields, ScenesRows},
    {L"Points", ePoints, GetPointsTypeGroup, RegisterPointsFields, PointsRows},
    {L"Objects", eObjects, GetObjectsTypeGroup, RegisterObjectsFields, ObjectsRows},
    {L"Actions", eActions, GetActionsTypeGroup, RegisterActionsFields, ActionsRows},
    {L"ActionParts", eActionParts, GetActionPartsTypeGroup, RegisterActionPartsFields, ActionPartsRows},
    {L"Animations", eAnimations, GetAnimationsTypeGroup, RegisterAnimationsFields, AnimationsRows},
    {L"Conditions", eConditions, GetConditionsTypeGroup, RegisterConditionsFields, ConditionsRows},
    {L"Dialogs", eDialogs, GetDialogsTypeGroup, RegisterDialogsFields, DialogsRows},
    {L"DialogParts", eDialogParts, GetDialogPartsTypeGroup, RegisterDialogPartsFields, DialogPartsRows},
    {L"Sprites", eSprites, GetSpritesTypeGroup, RegisterSpritesFields, SpritesRows},
    {L"Texts", eTexts, GetTextsTypeGroup, RegisterTextsFields, TextsRows},
    {L"Cursors", eCursors, GetCursorsTypeGroup, RegisterCursorsFields, CursorsRows},
    {L"CommentSets", eCommentSets, GetCommentSetsTypeGroup, RegisterCommentSetsFields, CommentSetsRows},
    {L"Outfits", eOutfits, GetOutfitsTypeGroup, RegisterOutfitsFields, OutfitsRows},
    {L"Languages", eLanguages, GetLanguagesTypeGroup, RegisterLanguagesFields, LanguagesRows},
    {L"TextLanguages", eTextLanguages, GetTextLanguagesTypeGroup, RegisterTextLanguagesFields, TextLanguagesRows},
    {L"Values", eValues, GetValuesTypeGroup, RegisterValuesFields, ValuesRows},
    {L"Particles", eParticles, GetParticlesTypeGroup, RegisterParticlesFields, ParticlesRows},
    {L"ParticleContainers", eParticleContainers, GetParticleContainersTypeGroup, RegisterParticleContainersFields,
     ParticleContainersRows},
    {L"ActiveTexts", eActiveTexts, GetActiveTextsTypeGroup, RegisterActiveTextsFields, ActiveTextsRows},
    {L"ActiveActions", eActiveActions, GetActiveActionsTypeGroup, RegisterActiveActionsFields, ActiveActionsRows},
    {L"ActiveAnimations", eActiveAnimations, GetActiveAnimationsTypeGroup, RegisterActiveAnimationsFields,
     ActiveAnimationsRows},
    {L"CommentSetEntries", eCommentSetEntries, GetCommentSetEntriesTypeGroup, RegisterCommentSetEntriesFields,
     CommentSetEntriesRows},
    {L"AnimationFrames", eAnimationFrames, GetAnimationFramesTypeGroup, RegisterAnimationFramesFields,
     AnimationFramesRows},
    {L"WaySystems", eWaySystems, GetWaySystemsTypeGroup, RegisterWaySystemsFields, WaySystemsRows},
    {L"Scripts", eScripts, GetScriptsTypeGroup, RegisterScriptsFields, ScriptsRows},
    {L"InterfaceClasses", eInterfaceClasses, GetInterfaceClassesTypeGroup, RegisterInterfaceClassesFields,
     InterfaceClassesRows},
    {L"ActionAreas", eActionAreas, GetActionAreasTypeGroup, RegisterActionAreasFields, ActionAreasRows},
    {L"AreaActions", eAreaActions, GetAreaActionsTypeGroup, RegisterAreaActionsFields, AreaActionsRows},
    {L"Clipboard", eGame, GetClipboardTypeGroup, RegisterClipboardFields, ClipboardRows},
    {L"ScriptVariables", eScriptVariables, GetScriptVariablesTypeGroup, RegisterScriptVariablesFields,
     ScriptVariablesRows},
    {L"Models", eModels, GetModelsTypeGroup, RegisterModelsFields, ModelsRows},
}};

}  // namespace

// Returns a view of the static array, so the span stays valid for the whole run. Its order is the
// database's add order, with Loadings first and Models last.
std::span<const TGameTableInfo> GetGameTables() { return kGameTables; }

// A linear scan over the table list that returns the first entry whose tableId matches. eGame has
// no entry in that list, so FindGameTable(eGame) returns null, as does any other id that is not
// listed.
const TGameTableInfo* FindGameTable(TTableId tableId) {
  for (const TGameTableInfo& info : kGameTables)
    if (info.tableId == tableId) return &info;
  return nullptr;
}

// This order differs from kGameTables: Game comes first, Loadings follows it, and the Clipboard
// entry sits between AreaActions and ScriptVariables. Every pass over this span meets the groups
// in that order.
std::span<const TSchemaGroupInfo> GetSchemaGroups() { return kSchemaGroups; }

// The group is reset with both versions before any row is added. Rows are then added one by one in
// array order, so the group's field order is the row order that FindFieldDescriptor later scans.
// An empty span leaves the group reset with nothing added. Each row goes through MakeDescriptor,
// so the constructor form is chosen per row, not per group.
void AddSchemaFields(TTypeGroup& group, std::span<const TSchemaField> rows, int fileVersion, int programVersion) {
  group.Reset(fileVersion, programVersion);
  for (const TSchemaField& row : rows) group.AddField(row.MakeDescriptor());
}

// The registry is allocated and cleared before any group is filled. The groups then register
// strictly in kSchemaGroups order, each with the given file version and kGameDataVersion as the
// program version. Example: RegisterGameSchema(120) calls RegisterGameFields(120, 178) first, then
// RegisterLoadingsFields(120, 178), and so on down to RegisterModelsFields(120, 178).
void RegisterGameSchema(int fileVersion) {
  AllocateFieldRegistry();
  ClearFieldRegistry();
  // Only each entry's registerFields pointer is used in this pass; the name, tableId, typeGroup
  // and fields members are not read here.
  for (const TSchemaGroupInfo& info : kSchemaGroups) info.registerFields(fileVersion, kGameDataVersion);
}

// The game object is checked first because kGameTables has no eGame entry. Every other id goes
// through FindGameTable and the entry's getter. The clipboard group also carries eGame in
// kSchemaGroups but is never returned here, because eGame always yields the Game group. Example:
// eFonts finds the Fonts entry and returns &GetFontsTypeGroup(); an id with no entry returns null.
TTypeGroup* GetTableTypeGroup(int tableId) {
  if (tableId == eGame) return &GetGameTypeGroup();
  const TGameTableInfo* info = FindGameTable(tableId);
  return info ? &info->typeGroup() : nullptr;
}

// A null group gives null before any lookup. Otherwise the descriptors are scanned in the order
// the group holds them, and the first one whose GetId matches is returned. If a group held two
// rows with the same id, only the earlier one would ever be found.
const TFieldDescriptor* FindFieldDescriptor(const TTypeGroup* group, TFieldId fieldId) {
  if (!group) return nullptr;
  for (const TFieldDescriptor& descriptor : group->GetFields())
    if (descriptor.GetId() == fieldId) return &descriptor;
  return nullptr;
}
