// Fields of a running game's state (the running texts, actions and animations), of the Lua
// scripts and saved script variables, and of the clipboard database's root object; with the
// defaults of new objects.
#include "datastruct/KesObjRef.h"
#include "kstables/GameSchema.h"
#include "kstables/SchemaRows.h"

namespace {

// Declares the field tables of six object groups (running texts, running actions, running
// animations, scripts, script variables and the clipboard) and the functions that register them.
// Each Register function passes its table, together with the file and program versions, to
// AddSchemaFields for the group's TTypeGroup. For texts, actions, animations and scripts it then
// installs a create callback that writes starting values into each new object. The Rows functions
// return spans over the same static tables, so callers see exactly the rows that registration
// used.
const TSchemaField kActiveTextsFields[] = {
    {624, t_link, eNoTable, kS, 1, -1, -1, -1},                       // TextSavedObject
    {521, t_string, eNoTable, kS, 1, -1, -1, -1},                     // TextRemainingText
    {522, t_string, eNoTable, kS, 1, -1, -1, -1},                     // TextCurrentText
    {523, t_point, eNoTable, kS, 1, -1, -1, -1},                      // TextPosition
    {524, t_int, eNoTable, kS, 1, -1, -1, -1},                        // TextTimeToWait
    {525, t_int, eNoTable, kS, 1, -1, -1, -1},                        // TextTimeElapsed
    {526, t_link, eNoTable, kS, 1, -1, -1, -1},                       // TextFont
    {527, t_bool, eNoTable, kS, 1, -1, -1, -1},                       // TextBackground
    {528, t_link, eNoTable, kS, -1, -1, -1, 124},                     // TextSpeaker
    {529, t_bool, eNoTable, kS, 1, -1, -1, -1},                       // TextActive
    {530, t_bool, eNoTable, kS, 1, -1, -1, -1},                       // TextWaitForAudio
    {684, t_link, eNoTable, kS, -1, -1, 125, -1},                     // TextOwner
    {744, t_int, eNoTable, kS, -1, -1, 155, -1},                      // TextAlignment
};

// All six rows use kS, with 1 in the fifth value and -1 in the other three.
// SetActiveActionDefaults writes four of these fields and leaves ActionSavedObject and
// ActionPauseTime unset.
const TSchemaField kActiveActionsFields[] = {
    {625, t_link, eNoTable, kS, 1, -1, -1, -1},                       // ActionSavedObject
    {488, t_bool, eNoTable, kS, 1, -1, -1, -1},                       // ActionActionPartStarted
    {489, t_int, eNoTable, kS, 1, -1, -1, -1},                        // ActionActionPartIndex
    {490, t_int, eNoTable, kS, 1, -1, -1, -1},                        // ActionContinueWaitForEndIfElse
    {491, t_bool, eNoTable, kS, 1, -1, -1, -1},                       // ActionTimerStarted
    {492, t_int, eNoTable, kS, 1, -1, -1, -1},                        // ActionPauseTime
};

// Some rows, such as PlayOppositeDirection and FrameCount, put -1 in the fifth value and a number
// in the seventh, while others put 1 in the fifth. The rows are not sorted by id (541 sits between
// 493 and 494), so the table order is the order AddSchemaFields receives.
const TSchemaField kActiveAnimationsFields[] = {
    {626, t_link, eNoTable, kS, 1, -1, -1, -1},                       // AnimationSavedObject
    {493, t_int, eNoTable, kS, 1, -1, -1, -1},                        // AnimationLoops
    {541, t_bool, eNoTable, kS, -1, -1, 42, -1},                      // PlayOppositeDirection
    {494, t_int, eNoTable, kS, 1, -1, -1, -1},                        // AnimationCurrentSpriteIndex
    {495, t_point, eNoTable, kS, 1, -1, -1, -1},                      // AnimationCurrentSpritePos
    {496, t_point, eNoTable, kS, 1, -1, -1, -1},                      // AnimationCurrentPosition
    {497, t_int, eNoTable, kS, 1, -1, -1, -1},                        // AnimationCalledTime
    {499, t_float, eNoTable, kS, 1, -1, -1, -1},                      // AnimationSize
    {500, t_bool, eNoTable, kS, 1, -1, -1, -1},                       // AnimationWaiting
    {501, t_int, eNoTable, kS, 1, -1, -1, -1},                        // AnimationWaitingTime
    {542, t_int, eNoTable, kS, -1, -1, 42, -1},                       // FrameCount
    {577, t_bool, eNoTable, kS, -1, -1, 54, -1},                      // AnimationPreloaded
    {580, t_bool, eNoTable, kS, -1, -1, 56, -1},                      // AnimationActive
    {644, t_int, eNoTable, kS, -1, -1, 99, -1},                       // AnimationFirstFrame
    {645, t_int, eNoTable, kS, -1, -1, 99, -1},                       // AnimationLastFrame
    {691, t_bool, eNoTable, kS, -1, -1, 133, -1},                     // AnimationStartedByUser
};

// Both rows use kP, unlike the running-state tables above, which all use kS.
const TSchemaField kScriptsFields[] = {
    {652, t_string, eNoTable, kP, 1, -1, -1, -1},                     // ScriptScript
    {653, t_int, eNoTable, kP, 1, -1, -1, -1},                        // ScriptType
};

// All five rows use kS and the same numbers -1, -1, 133, -1. The ids are not ascending: 695 comes
// before 694.
const TSchemaField kScriptVariablesFields[] = {
    {695, t_int, eNoTable, kS, -1, -1, 133, -1},                      // ScriptVariableValueType
    {694, t_int, eNoTable, kS, -1, -1, 133, -1},                      // ScriptVariableKeyType
    {696, t_string, eNoTable, kS, -1, -1, 133, -1},                   // ScriptVariableValue
    {697, t_bool, eNoTable, kS, -1, -1, 133, -1},                     // ScriptVariableIsGlobalVar
    {698, t_links, eNoTable, kS, -1, -1, 133, -1},                    // ScriptVariableItems
};

// Three kP rows: a list of links and two ints. RegisterClipboardFields installs no create
// callback, so nothing in this file gives them starting values.
const TSchemaField kClipboardFields[] = {
    {38, t_links, eNoTable, kP, 1, -1, -1, -1},                       // ClipboardObjects
    {56, t_int, eNoTable, kP, 1, -1, -1, -1},                         // ClipboardParentTable
    {57, t_int, eNoTable, kP, 1, -1, -1, -1},                         // ClipboardParentField
};

// Create callback for running texts. It writes only TextActive, as false and silently; the wait
// times, position and links get no value here.
void SetActiveTextDefaults(TKestruneObject* object) {
  TKesObjRef(object).SetBool(TGameXML::TextActive, false, TWriteMode::kSilent);
}

// A running action starts before its first part.
void SetActiveActionDefaults(TKestruneObject* object) {
  // Each setter below goes through this one TKesObjRef wrapping the new object.
  TKesObjRef action(object);
  // The value -1 keeps the part index before part 0. The next three writes clear the continue
  // counter and both started flags.
  action.SetInt(TGameXML::ActionActionPartIndex, -1, TWriteMode::kSilent);
  action.SetInt(TGameXML::ActionContinueWaitForEndIfElse, 0, TWriteMode::kSilent);
  action.SetBool(TGameXML::ActionTimerStarted, false, TWriteMode::kSilent);
  action.SetBool(TGameXML::ActionActionPartStarted, false, TWriteMode::kSilent);
}

// The writes are silent, as in the other running-state defaults. The two negative values, sprite
// index -1 and size -1.0f, stand apart from the zero and false written to every other field here.
void SetActiveAnimationDefaults(TKestruneObject* object) {
  TKesObjRef animation(object);
  animation.SetBool(TGameXML::PlayOppositeDirection, false, TWriteMode::kSilent);
  animation.SetInt(TGameXML::AnimationCurrentSpriteIndex, -1, TWriteMode::kSilent);
  animation.SetBool(TGameXML::AnimationPreloaded, false, TWriteMode::kSilent);
  animation.SetBool(TGameXML::AnimationActive, false, TWriteMode::kSilent);
  animation.SetInt(TGameXML::FrameCount, 0, TWriteMode::kSilent);
  animation.SetFloat(TGameXML::AnimationSize, -1.0f, TWriteMode::kSilent);
  animation.SetInt(TGameXML::AnimationWaitingTime, 0, TWriteMode::kSilent);
  animation.SetBool(TGameXML::AnimationStartedByUser, false, TWriteMode::kSilent);
}

// This is the only default in this file written with kNotifyOnChange rather than kSilent. A new
// script starts with ScriptType 1, and ScriptScript is left unset.
void SetScriptDefaults(TKestruneObject* object) {
  TKesObjRef(object).SetInt(TGameXML::ScriptType, 1, TWriteMode::kNotifyOnChange);
}

}  // namespace

// Each array converts to a std::span covering its full length, so a row added to a table shows up
// both here and in the matching Register call.
std::span<const TSchemaField> ActiveTextsRows() { return kActiveTextsFields; }
std::span<const TSchemaField> ActiveActionsRows() { return kActiveActionsFields; }
std::span<const TSchemaField> ActiveAnimationsRows() { return kActiveAnimationsFields; }
std::span<const TSchemaField> ScriptsRows() { return kScriptsFields; }
std::span<const TSchemaField> ScriptVariablesRows() { return kScriptVariablesFields; }
std::span<const TSchemaField> ClipboardRows() { return kClipboardFields; }

// AddSchemaFields runs before SetCreateCallback, so the callback is installed on a group that
// already holds TextActive, the field it writes.
void RegisterActiveTextsFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetActiveTextsTypeGroup();
  AddSchemaFields(group, kActiveTextsFields, fileVersion, programVersion);
  group.SetCreateCallback(SetActiveTextDefaults);
}

// Same steps as for texts: fields first, then the callback that sets the part index and flags.
void RegisterActiveActionsFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetActiveActionsTypeGroup();
  AddSchemaFields(group, kActiveActionsFields, fileVersion, programVersion);
  group.SetCreateCallback(SetActiveActionDefaults);
}

// The animation callback writes eight fields, each of them present in kActiveAnimationsFields.
void RegisterActiveAnimationsFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetActiveAnimationsTypeGroup();
  AddSchemaFields(group, kActiveAnimationsFields, fileVersion, programVersion);
  group.SetCreateCallback(SetActiveAnimationDefaults);
}

// Script fields are registered before SetScriptDefaults is installed as the create callback.
void RegisterScriptsFields(int fileVersion, int programVersion) {
  TTypeGroup& group = GetScriptsTypeGroup();
  AddSchemaFields(group, kScriptsFields, fileVersion, programVersion);
  group.SetCreateCallback(SetScriptDefaults);
}

// Script variables get fields but no create callback, so new ones receive no starting values from
// this file.
void RegisterScriptVariablesFields(int fileVersion, int programVersion) {
  AddSchemaFields(GetScriptVariablesTypeGroup(), kScriptVariablesFields, fileVersion, programVersion);
}

// The clipboard likewise gets only its fields, passed directly from GetClipboardTypeGroup without
// a local reference.
void RegisterClipboardFields(int fileVersion, int programVersion) {
  AddSchemaFields(GetClipboardTypeGroup(), kClipboardFields, fileVersion, programVersion);
}
