// Fields of what a game does and says: actions and their parts, conditions, values, dialogs and
// dialog parts, texts and their languages, comment sets; with the defaults of new objects and
// the caption by which a dialog part is named.
#include <string>

#include "baselib/Format.h"
#include "baselib/StringConv.h"
#include "datastruct/KesObjRef.h"
#include "datastruct/Kestrune.h"
#include "kstables/ActionCommands.h"
#include "kstables/DisplayNames.h"
#include "kstables/GameSchema.h"
#include "kstables/SchemaHelpers.h"
#include "kstables/SchemaRows.h"
#include "kstables/TextLanguage.h"

namespace {

// Each row begins with the number of the field named in its trailing comment, then its value type.
// Link and links rows may name the table their targets belong to, and every other row gives
// eNoTable. The Register functions below add these arrays to their type groups, and the Rows
// accessors hand them out as spans.
const TSchemaField kActionsFields[] = {
    {159, t_int, eNoTable, kP, 1, -1, -1, -1},                        // ActionExecutionType
    {160, t_link, eNoTable, kP, 1, -1, -1, -1},                       // ActionFixture
    {161, t_link, eNoTable, kP, 1, -1, -1, -1},                       // ActionCommand
    {162, t_links, eActionParts, kP, 1, -1, -1, -1},                  // ActionActionParts
};

const TSchemaField kActionPartsFields[] = {
    {179, t_int, eNoTable, kP, 1, -1, -1, -1},                        // ActionPartCommand
    {180, t_link, eNoTable, kP, 1, -1, -1, -1},                       // ActionPartLink
    {181, t_path, eNoTable, kP, 1, -1, -1, -1},                       // ActionPartPath
    {242, t_int, eNoTable, kP, 19, -1, -1, -1},                       // ActionPartInt
    {290, t_link, eNoTable, kP, 23, -1, -1, -1},                      // ActionPartAltLink
    {291, t_int, eNoTable, kP, 23, -1, -1, -1},                       // ActionPartAltInt
    {591, t_int, eNoTable, kP, 99, -1, -1, -1},                       // ActionPartAltInt2
    {654, t_string, eNoTable, kP, 100, -1, -1, -1},                   // ActionPartString
};

const TSchemaField kConditionsFields[] = {
    {193, t_bool, eNoTable, kP, 1, -1, -1, -1},                       // ConditionIsVariable
    {194, t_bool, eNoTable, kPS, 1, -1, -1, -1},                      // ConditionValue
    {195, t_bool, eNoTable, kP, 1, -1, -1, -1},                       // ConditionReturnNegate
    {196, t_bool, eNoTable, kP, 1, -1, -1, -1},                       // ConditionCondition1Negate
    {197, t_bool, eNoTable, kP, 1, -1, -1, -1},                       // ConditionCondition2Negate
    {198, t_int, eNoTable, kP, 1, -1, -1, -1},                        // ConditionOperator
    {199, t_link, eNoTable, kP, 1, -1, -1, -1},                       // ConditionCondition1
    {200, t_link, eNoTable, kP, 1, -1, -1, -1},                       // ConditionCondition2
};

const TSchemaField kValuesFields[] = {
    {328, t_int, eNoTable, kPS, 1, -1, 43, -1},                       // ValueInt
    {345, t_bool, eNoTable, kP, 25, -1, -1, -1},                      // ValueRandom
    {346, t_int, eNoTable, kP, 25, -1, -1, -1},                       // ValueRandomMin
    {347, t_int, eNoTable, kP, 25, -1, -1, -1},                       // ValueRandomMax
    {632, t_string, eNoTable, kPS, 100, -1, 100, -1},                 // ValueString
    {376, t_int, eNoTable, kS, -1, -1, 37, 43},                       // ValueCurrent
};

const TSchemaField kDialogsFields[] = {
    {202, t_links, eDialogParts, kP, 1, -1, -1, -1},                  // DialogDialogParts
};

const TSchemaField kDialogPartsFields[] = {
    {204, t_link, eNoTable, kP, 1, -1, -1, -1},                       // DialogPartCondition
    {219, t_bool, eNoTable, kP, 10, 100, -1, -1},                     // DialogPartConditionValue
    {614, t_bool, eNoTable, kP, 100, -1, -1, -1},                     // DialogPartConditionNegate
    {205, t_link, eNoTable, kP, 1, -1, -1, -1},                       // DialogPartText
    {206, t_link, eActions, kP, 1, -1, -1, -1},                       // DialogPartAction
    {655, t_link, eActions, kP, 104, -1, -1, -1},                     // DialogPartLinkedAction
    {286, t_link, eNoTable, kP, 23, -1, -1, -1},                      // DialogPartAnswerText
    {287, t_int, eNoTable, kP, 23, -1, -1, -1},                       // DialogPartReturn
    {288, t_bool, eNoTable, kP, 23, -1, -1, -1},                      // DialogPartRemove
    {289, t_link, eDialogs, kP, 23, -1, -1, -1},                      // DialogPartNextDialog
    {465, t_link, eNoTable, kP, 41, -1, -1, -1},                      // DialogPartAltText
    {466, t_bool, eNoTable, kP, 41, -1, -1, -1},                      // DialogPartUseAltText
    {317, t_bool, eNoTable, kS, -1, -1, 23, -1},                      // DialogPartAvailable
};

const TSchemaField kTextsFields[] = {
    {253, t_links, eNoTable, kP, 23, 167, -1, -1},                    // TextAll
    {761, t_texts, eNoTable, kP, 167, -1, -1, -1},                    // TextTextLanguages
};

const TSchemaField kTextLanguagesFields[] = {
    {256, t_string, eNoTable, kP, 1, -1, -1, -1},                     // TextLanguageText
    {257, t_path, eNoTable, kP, 1, -1, -1, -1},                       // TextLanguageSound
    {258, t_link, eNoTable, kP, 1, -1, -1, -1},                       // TextLanguageLanguage
};

const TSchemaField kCommentSetsFields[] = {
    {264, t_links, eTexts, kP, -1, 48, -1, -1},                       // CommentSetElements
    {557, t_links, eCommentSetEntries, kP, 48, -1, -1, -1},           // CommentSetEntries
};

const TSchemaField kCommentSetEntriesFields[] = {
    {559, t_link, eNoTable, kP, 1, -1, -1, -1},                       // CommentSetEntryText
    {560, t_link, eNoTable, kP, 1, -1, -1, -1},                       // CommentSetEntryCommand
};

// Actions of characters and the game's right-click and start actions are named "Action"; the
// actions of objects run as object actions (execution type 6).
void SetActionDefaults(TKestruneObject* object) {
  // This is the create callback of the Actions type group. An action without a valid parent keeps
  // every field as created. Otherwise the owner's table and the field the action hangs in decide
  // its defaults.
  TKesObjRef action(object);
  TKesObjRef owner = action.GetParent();
  if (owner.IsInvalid()) return;
  const TTableId ownerTable = owner.GetId().GetTable();
  const TFieldId ownerField = action.GetParentFieldId();
  // The three naming checks are independent and all write the same name. An action that matches
  // more than one is named twice with the same value.
  if (ownerTable == eCharacters) action.SetName(L"Action");
  if (ownerField == TGameXML::GameRightClickAction) action.SetName(L"Action");
  if (ownerField == TGameXML::GameStartAction) action.SetName(L"Action");
  // Only actions owned by objects get an execution type here: ActionCommand (6), written in silent
  // mode. Actions of scenes, items, characters and areas keep whatever the new object holds.
  if (ownerTable == eObjects)
    action.SetInt(TGameXML::ActionExecutionType, TExecutionType::ActionCommand, TWriteMode::kSilent);
}

// Zeroes the command and the three int fields of a new action part. Command 0 lies below
// TActionCommand::kFirst (Else = 5), so IsCommandWithoutEffect(0) is true, and a fresh part runs
// without effect until a command is chosen.
void SetActionPartDefaults(TKestruneObject* object) {
  TKesObjRef part(object);
  part.SetInt(TGameXML::ActionPartCommand, 0, TWriteMode::kSilent);
  part.SetInt(TGameXML::ActionPartAltInt, 0, TWriteMode::kSilent);
  part.SetInt(TGameXML::ActionPartAltInt2, 0, TWriteMode::kSilent);
  part.SetInt(TGameXML::ActionPartInt, 0, TWriteMode::kSilent);
}

// A new condition starts as a variable with operator 0. Unlike the action and action part
// defaults, these writes use kNotifyOnChange.
void SetConditionDefaults(TKestruneObject* object) {
  TKesObjRef condition(object);
  condition.SetBool(TGameXML::ConditionIsVariable, true, TWriteMode::kNotifyOnChange);
  condition.SetInt(TGameXML::ConditionOperator, 0, TWriteMode::kNotifyOnChange);
}

// Besides DialogPartReturn 0, a new dialog part gets three new Texts objects, created in the part
// under its text, answer text and alt text fields. This happens only when GetKestrune gives a
// database; otherwise those links stay unset.
void SetDialogPartDefaults(TKestruneObject* object) {
  TKesObjRef part(object);
  part.SetInt(TGameXML::DialogPartReturn, 0, TWriteMode::kNotifyOnChange);
  if (TKestrune* db = part.GetKestrune()) {
    db->CreateObject(eTexts, part, TGameXML::DialogPartText);
    db->CreateObject(eTexts, part, TGameXML::DialogPartAnswerText);
    db->CreateObject(eTexts, part, TGameXML::DialogPartAltText);
  }
}

// This is the load callback of dialog parts. Every loaded part has DialogPartAvailable set to true
// in silent mode, whatever it held before, so availability always starts from true after loading.
int ResetDialogPartRuntimeValues(TKestruneObject* object) {
  TKesObjRef(object).SetBool(TGameXML::DialogPartAvailable, true, TWriteMode::kSilent);
  return 0;
}

// Like a dialog part, a new comment set entry gets its own Texts object in its text field, but
// only when it belongs to a database.
void SetCommentSetEntryDefaults(TKestruneObject* object) {
  TKesObjRef entry(object);
  if (TKestrune* db = entry.GetKestrune()) db->CreateObject(eTexts, entry, TGameXML::CommentSetEntryText);
}

}  // namespace

// Each accessor gives a view of a static array, so the span stays valid for the whole program.
// Languages has no rows, so its span is empty.
std::span<const TSchemaField> ActionsRows() { return kActionsFields; }
std::span<const TSchemaField> ActionPartsRows() { return kActionPartsFields; }
std::span<const TSchemaField> ConditionsRows() { return kConditionsFields; }
std::span<const TSchemaField> ValuesRows() { return kValuesFields; }
std::span<const TSchemaField> DialogsRows() { return kDialogsFields; }
std::span<const TSchemaField> DialogPartsRows() { return kDialogPartsFields; }
std::span<const TSchemaField> TextsRows() { return kTextsFields; }
std::span<const TSchemaField> TextLanguagesRows() { return kTextLanguagesFields; }
std::span<const TSchemaField> CommentSetsRows() { return kCommentSetsFields; }
std::span<const TSchemaField> CommentSetEntriesRows() { return kCommentSetEntriesFields; }
std::span<const TSchemaField> LanguagesRows() { return {}; }

// Builds the caption of a dialog part: the dotted positions of the part and of each enclosing part
// in their dialogs, outermost first, then a space and the part's text.
std::wstring GetDialogPartCaption(const TKesObjRef& dialogPart) {
  std::wstring caption;
  TKesObjRef current = dialogPart;
  TKesObjRef owner = dialogPart.GetParent();
  // Walks up the parents. A dialog part owner becomes the part to look up next, and a dialog owner
  // prepends the 1-based position of the current part in its DialogDialogParts list. Any other
  // table, or an invalid parent, ends the walk. Example: the 2nd part of dialog D2, where D2 is
  // owned by the 3rd part of D1, which is owned by something else. The walk gives "2.", then
  // current becomes that owning part, then "3." is prepended for a result of "3.2.".
  while (!owner.IsInvalid()) {
    const TTableId table = owner.GetId().GetTable();
    if (table == eDialogParts) {
      current = owner;
    } else if (table == eDialogs) {
      TObjectList parts;
      owner.GetLinks(TGameXML::DialogDialogParts, 1, parts.objects);
      // The comparison is by object id. If the part is not in the dialog's list, nothing is
      // prepended for that dialog and the walk goes on to its parent.
      for (size_t i = 0; i < parts.objects.size(); ++i) {
        if (parts.objects[i]->GetId() == current.GetId()) {
          // Prepending, rather than appending, puts the outermost dialog's position first, since
          // the walk goes from the inside out.
          caption = FromUtf8(KesFormat("%d.", static_cast<int>(i + 1))) + caption;
          break;
        }
      }
    } else {
      break;
    }
    owner = owner.GetParent();
  }
  // The space is always added. A part with no valid text therefore gets a caption that ends in a
  // space, and a part outside any dialog gets one that starts with it.
  caption += L" ";
  TTText text(dialogPart.GetLink(TGameXML::DialogPartText));
  if (!text.IsInvalid()) {
    std::wstring words = text.GetText();
    // Texts over 80 characters are cut to their first 77 plus "...", so the shown text is never
    // longer than 80. For example, a 100-character text becomes 77 + 3 = 80 characters, while one
    // of exactly 80 stays whole.
    if (words.size() > 80) words = words.substr(0, 77) + L"...";
    caption += words;
  }
  return caption;
}

// Each Register function adds its table's rows to the type group, passing both versions on, and
// then installs any callbacks. Tables without defaults only add their rows.
void RegisterActionsFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetActionsTypeGroup();
  AddSchemaFields(group, kActionsFields, fileVersion, programVersion);
  group.SetCreateCallback(SetActionDefaults);
}

void RegisterActionPartsFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetActionPartsTypeGroup();
  AddSchemaFields(group, kActionPartsFields, fileVersion, programVersion);
  group.SetCreateCallback(SetActionPartDefaults);
  // Action parts and texts are the only groups here that get a name callback. It wraps the raw
  // object in a TKesObjRef and returns the display name built from it.
  group.SetNameCallback([](TKestruneObject* part) { return GetActionPartDisplayName(TKesObjRef(part)); });
}

void RegisterConditionsFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetConditionsTypeGroup();
  AddSchemaFields(group, kConditionsFields, fileVersion, programVersion);
  group.SetCreateCallback(SetConditionDefaults);
}

void RegisterValuesFields(int fileVersion, int programVersion) {
  AddSchemaFields(GetValuesTypeGroup(), kValuesFields, fileVersion, programVersion);
}

void RegisterDialogsFields(int fileVersion, int programVersion) {
  AddSchemaFields(GetDialogsTypeGroup(), kDialogsFields, fileVersion, programVersion);
}

void RegisterDialogPartsFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetDialogPartsTypeGroup();
  AddSchemaFields(group, kDialogPartsFields, fileVersion, programVersion);
  group.SetCreateCallback(SetDialogPartDefaults);
  // Dialog parts are the only group here with a load callback, in addition to the create callback
  // that makes their texts.
  group.SetLoadCallback(ResetDialogPartRuntimeValues);
}

void RegisterTextsFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetTextsTypeGroup();
  AddSchemaFields(group, kTextsFields, fileVersion, programVersion);
  group.SetNameCallback([](TKestruneObject* text) { return GetTextDisplayName(TKesObjRef(text)); });
}

void RegisterTextLanguagesFields(int fileVersion, int programVersion) {
  AddSchemaFields(GetTextLanguagesTypeGroup(), kTextLanguagesFields, fileVersion, programVersion);
}

void RegisterCommentSetsFields(int fileVersion, int programVersion) {
  AddSchemaFields(GetCommentSetsTypeGroup(), kCommentSetsFields, fileVersion, programVersion);
}

void RegisterCommentSetEntriesFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetCommentSetEntriesTypeGroup();
  AddSchemaFields(group, kCommentSetEntriesFields, fileVersion, programVersion);
  // Only the create callback is installed, so a loaded comment set entry keeps the links stored
  // with it.
  group.SetCreateCallback(SetCommentSetEntryDefaults);
}

// A language has only its object name.
void RegisterLanguagesFields(int fileVersion, int programVersion) {
  // Like the others, this is still called with both versions, but the empty list adds no fields.
  AddSchemaFields(GetLanguagesTypeGroup(), {}, fileVersion, programVersion);
}
