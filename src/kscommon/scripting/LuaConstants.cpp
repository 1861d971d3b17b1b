/*
 * Sets the engine's numeric and folder globals on a Lua state and records which global names count
 * as the engine's own. LuaRegisterConstants writes the fixed enumeration table and then the easing
 * names. LuaRegisterFieldIds and LuaRegisterTableIds walk fixed id ranges and set a global only
 * where the lookup returns a non-empty name. LuaSetDirectoryGlobals adds the two folder strings.
 * LuaSnapshotGlobals copies every string key of the globals table into one process-wide set, which
 * LuaIsPredefinedGlobal queries later, so the snapshot must follow every registration whose names
 * should count as predefined.
 */
#include "kscommon/scripting/LuaConstants.h"

#include <string>
#include <unordered_set>

extern "C" {
#include <lua.h>
}

#include "baselib/FileNames.h"
#include "baselib/StringConv.h"
#include "baselib/XMLNames.h"
#include "datastruct/Kestrune.h"
#include "kstables/ActionCommands.h"
#include "kstables/GameValues.h"

namespace {

// One name and value pair, stored as a Lua number global; the value is an int so that enumeration
// members and plain literals fit in the same table.
struct TLuaConstant {
  const char* name;
  int value;
};

// The enumeration constants in registration order.
const TLuaConstant kConstants[] = {
    // Sprite transparency mode
    {"eTransparencyUndefined", -1},
    {"eTransparencyAlpha", 2},
    {"eTransparencyNone", 0},
    {"eTransparencyColorKey", 1},
    // Action execution type
    {"eExecutionTypeRightMouseClick", TExecutionType::RightMouseClick},
    {"eExecutionTypeMouseEntersArea", TExecutionType::MouseEntersArea},
    {"eExecutionTypeMouseLeavesArea", TExecutionType::MouseLeavesArea},
    {"eExecutionTypeFixtureDropped", TExecutionType::FixtureDropped},
    {"eExecutionTypeCalledByOtherAction", TExecutionType::CalledByOtherAction},
    {"eExecutionTypeActionCommand", TExecutionType::ActionCommand},
    {"eExecutionTypeLeftMouseClickIm", TExecutionType::LeftMouseClickIm},
    {"eExecutionTypeLeftMouseDblClick", TExecutionType::LeftMouseDblClick},
    {"eExecutionTypeLeftMouseDblClickIm", TExecutionType::LeftMouseDblClickIm},
    {"eExecutionTypeLeftMouseHold", TExecutionType::LeftMouseHold},
    {"eExecutionTypeLeftMouseHoldIm", TExecutionType::LeftMouseHoldIm},
    {"eExecutionTypeRightMouseClickIm", TExecutionType::RightMouseClickIm},
    {"eExecutionTypeActionCommandIm", TExecutionType::ActionCommandIm},
    {"eExecutionTypeCommandMouseClickIm", TExecutionType::CommandMouseClickIm},
    {"eExecutionTypeCombinedCommandMouseClickIm", TExecutionType::CombinedCommandMouseClickIm},
    {"eExecutionTypeFixtureDroppedIm", TExecutionType::FixtureDroppedIm},
    {"eExecutionTypeActionCommandBoth", TExecutionType::ActionCommandBoth},
    {"eExecutionTypeActionCommandImBoth", TExecutionType::ActionCommandImBoth},
    {"eExecutionTypeActionCommandOther", TExecutionType::ActionCommandOther},
    {"eExecutionTypeActionCommandImOther", TExecutionType::ActionCommandImOther},
    {"eExecutionTypeFixtureDroppedBoth", TExecutionType::FixtureDroppedBoth},
    {"eExecutionTypeFixtureDroppedImBoth", TExecutionType::FixtureDroppedImBoth},
    {"eExecutionTypeFixtureDroppedOther", TExecutionType::FixtureDroppedOther},
    {"eExecutionTypeFixtureDroppedImOther", TExecutionType::FixtureDroppedImOther},
    {"eAtBeginningOfScene", TExecutionType::AtBeginningOfScene},
    {"eAtEndOfScene", TExecutionType::AtEndOfScene},
    // Replay
    {"eReplayNormal", 0},
    {"eReplayReverse", 1},
    {"eReplayRandom", 2},
    // Button (normal, combined, give)
    {"eButtonNormal", 0},
    {"eButtonCombined", 1},
    {"eButtonGive", 2},
    // Button type
    {"eButtonPlaceholder", 0},
    {"eButtonScrollUp", 1},
    {"eButtonScrollDown", 2},
    {"eButtonCommand", 3},
    {"eButtonActionArea", 4},
    {"eButtonCommandGroup", 5},
    {"eButtonCommandInGroup", 6},
    // Use on
    {"eUseOnAll", 0},
    {"eUseOnCharacters", 1},
    {"eUseOnObjects", 2},
    // Animation kind
    {"eNoAnim", 0},
    {"eWalkAnim", 1},
    {"eTalkAnim", 2},
    {"eStandingAnim", 3},
    {"eCharacterAnim", 4},
    {"eRandomAnim", 5},
    // Dialog return
    {"eDialogReturnToSame", 0},
    {"eDialogReturnToUpper", 1},
    {"eDialogReturnToEnd", 2},
    // Interpolation
    {"eLinearInterpolation", 0},
    {"eNearestNeighborInterpolation", 1},
    {"eTriLinearInterpolation", 2},
    // Container
    {"eMainContainer", 0},
    {"eSingleContainer", 1},
    {"eMultipleContainers", 2},
    // Set standard command
    {"eSetStdCommandAlways", 0},
    {"eSetStdCommandNever", 1},
    {"eSetStdCommandOnSuccess", 2},
    // Mouse action behaviour
    {"eMouseActionBehaviourDoNotSendCharacter", 0},
    {"eMouseActionBehaviourSendCharacterToCursor", 1},
    {"eMouseActionBehaviourSendCharacterToObjects", 2},
    // Text and speech output
    {"eTextAndSpeechOutput", 0},
    {"eOnlySpeechOutput", 1},
    {"eOnlyTextOutput", 2},
    // Action text
    {"eDrawNoActionText", 0},
    {"eDrawActionTextAtCurrentPos", 1},
    {"eDrawActionTextAtRect", 2},
    // Disable interaction
    {"eDisableInteractionNever", 0},
    {"eDisableInteractionCharacterAnim", 1},
    {"eDisableInteractionAlways", 2},
    // Shader exclusion
    {"eShaderExcludeNothing", kShaderExcludeNothing},
    {"eShaderExcludeInterfaces", kShaderExcludeInterfaces},
    {"eShaderExcludeTextsAndCursor", kShaderExcludeTextsAndCursor},
    {"eShaderExcludeCursor", kShaderExcludeCursor},
    // Fade effect
    {"eFadeNo", kFadeNo},
    {"eFadeIn", kFadeIn},
    {"eFadeOut", kFadeOut},
    {"eFadeInAndOut", kFadeInAndOut},
    {"eFadeToNew", kFadeToNew},
    {"eShiftLeft", kShiftLeft},
    {"eShiftRight", kShiftRight},
    {"eTunnelEffect", kTunnelEffect},
    // Interface displacement
    {"eInterfaceDisplacementTop", 0},
    {"eInterfaceDisplacementBottom", 1},
    {"eInterfaceDisplacementLeft", 2},
    {"eInterfaceDisplacementRight", 3},
    {"eInterfaceDisplacementAbsolute", 4},
    {"eInterfaceDisplacementRelative", 5},
    // Script type
    {"eScriptTypeExecution", 0},
    {"eScriptTypeDefinition", 1},
    // Alignment
    {"eAlignLeft", 0},
    {"eAlignRight", 1},
    {"eAlignCentered", 2},
    {"eAlignLeftWithCenterPos", 3},
    {"eAlignRightWithCenterPos", 4},
    {"eAlignCenteredWithLeftPos", 5},
    // Volume kind
    {"eMusicVolume", 0},
    {"eSoundVolume", 1},
    {"eSpeechVolume", 2},
    {"eMovieVolume", 3},
    {"eGlobalVolume", 4},
    // Mouse and touch event
    {"eEvtMouseMove", 1},
    {"eEvtMouseLeftButtonDoubleClick", 2},
    {"eEvtMouseLeftButtonDown", 3},
    {"eEvtMouseLeftButtonUp", 4},
    {"eEvtMouseLeftButtonHold", 5},
    {"eEvtMouseLeftButtonHolding", 6},
    {"eEvtMouseRightButtonDoubleClick", 7},
    {"eEvtMouseRightButtonDown", 8},
    {"eEvtMouseRightButtonUp", 9},
    {"eEvtMouseMiddleButtonDown", 10},
    {"eEvtMouseMiddleButtonUp", 11},
    {"eEvtMouseWheelUp", 12},
    {"eEvtMouseWheelDown", 13},
    {"eEvtMultiGesture", 14},
    {"eEvtDollarGesture", 15},
    {"eEvtTouchDown", 16},
    {"eEvtTouchUp", 17},
    {"eEvtTouchMove", 18},
    // Key event
    {"eEvtKeyUp", 2},
    {"eEvtKeyDown", 1},
    {"eEvtKeyTextInput", 3},
    {"eEvtControllerKeyUp", 5},
    {"eEvtControllerKeyDown", 4},
    {"eEvtControllerAxis", 6},
    // Key modifier bits (SDL2's modifier bits; the combined ones join both sides)
    {"eKeyModLShift", 1},
    {"eKeyModRShift", 2},
    {"eKeyModLCtrl", 64},
    {"eKeyModRCtrl", 128},
    {"eKeyModLAlt", 256},
    {"eKeyModRAlt", 512},
    {"eKeyModLGui", 1024},
    {"eKeyModRGui", 2048},
    {"eKeyModNum", 4096},
    {"eKeyModCaps", 8192},
    {"eKeyModMode", 16384},
    {"eKeyModCtrl", 192},
    {"eKeyModShift", 3},
    {"eKeyModAlt", 768},
    {"eKeyModGui", 3072},
    // Key code (SDL2's key codes)
    {"eKeyReturn", 13},
    {"eKeyEscape", 27},
    {"eKeyBackspace", 8},
    {"eKeyTab", 9},
    {"eKeySpace", 32},
};

// Easing kinds: "ease" + family + In, Out or InOut, counted from 0 in this family order.
const char* const kEaseFamilies[] = {"Back", "Bounce", "Circ", "Cubic", "Elastic", "Linear",
                                     "None", "Quad", "Quart", "Quint", "Sine"};
// Each family takes three consecutive values in this mode order, so reordering either array
// renumbers every easing global that follows.
const char* const kEaseModes[] = {"In", "Out", "InOut"};

// Inclusive bounds: every id from 101 to 793 is looked up, and ids whose name comes back empty set
// no global.
constexpr int kFirstFieldId = 101;
constexpr int kLastFieldId = 793;
// Inclusive bounds as well, so 37 ids are tried, from -1 to 35.
constexpr int kFirstTableId = -1;
constexpr int kLastTableId = 35;

// The predefined globals; lives until the process ends and only grows.
std::unordered_set<std::wstring>& PredefinedGlobals() {
  // Allocated on the first call and never deleted, so no destructor runs at exit and a lookup made
  // during static destruction still finds the set.
  static auto* names = new std::unordered_set<std::wstring>();
  return *names;
}

// lua_setfield is not a raw set, so a __newindex on the globals table would see it; an existing
// global of the same name is overwritten, and a later write wins.
void SetNumber(lua_State* L, const char* name, double value) {
  lua_pushnumber(L, value);
  lua_setfield(L, LUA_GLOBALSINDEX, name);
}

}  // namespace

// The constants go in first, in array order, and the easing names follow them.
void LuaRegisterConstants(lua_State* L) {
  for (const TLuaConstant& constant : kConstants) SetNumber(L, constant.name, constant.value);
  int value = 0;
  // The counter runs across both loops: value = family index * 3 + mode index, so easeBackIn is 0,
  // easeBounceIn is 3, and easeSineInOut (family 10, mode 2) is 32, which gives 33 globals in all.
  for (const char* family : kEaseFamilies)
    for (const char* mode : kEaseModes) SetNumber(L, (std::string("ease") + family + mode).c_str(), value++);
}

// For an id such as 101 whose name is N, the global "V" followed by N holds 101; the V prefix
// keeps these apart from the table-id globals.
void LuaRegisterFieldIds(lua_State* L) {
  for (int id = kFirstFieldId; id <= kLastFieldId; ++id) {
    const std::string name = TXMLNames::GetXMLNameUtf8(id);
    if (!name.empty()) SetNumber(L, ("V" + name).c_str(), id);
  }
}

// With no database, no table-id global is set at all.
void LuaRegisterTableIds(lua_State* L, const TKestrune* database) {
  if (!database) return;
  for (int id = kFirstTableId; id <= kLastTableId; ++id) {
    // The name is taken by reference from the database and converted to UTF-8 before it becomes
    // the global's key; the global's value is the id itself.
    const std::wstring& name = database->GetKesTableName(static_cast<TTableId>(id));
    if (!name.empty()) SetNumber(L, ToUtf8(name).c_str(), id);
  }
}

// An empty folder text leaves any existing global of that name as it was, rather than clearing it.
void LuaSetDirectoryGlobals(lua_State* L, const std::wstring& localAppDir, const std::wstring& localResourcesDir) {
  if (!localAppDir.empty()) {
    lua_pushstring(L, PathBytesFromWide(localAppDir).c_str());
    lua_setfield(L, LUA_GLOBALSINDEX, "localAppDir");
  }
  if (!localResourcesDir.empty()) {
    lua_pushstring(L, PathBytesFromWide(localResourcesDir).c_str());
    lua_setfield(L, LUA_GLOBALSINDEX, "localResourcesDir");
  }
}

// lua_next with a nil key starts the walk; each step pushes a key and value, and only the value is
// popped so that the key remains for the next step.
void LuaSnapshotGlobals(lua_State* L) {
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
    // Only string keys name globals; converting another key in place would break the traversal.
    if (lua_type(L, -2) == LUA_TSTRING) {
      // Reading with the length keeps a key whole even when it contains zero bytes.
      size_t length = 0;
      const char* key = lua_tolstring(L, -2, &length);
      // The set is shared by every state in the process, so names snapshotted from one state count
      // as predefined for all of them.
      PredefinedGlobals().insert(FromUtf8(std::string_view(key, length)));
    }
    // The key stays on the stack: lua_next needs it to find the following entry, and it pops the
    // key itself once the walk ends.
    lua_pop(L, 1);
  }
}

// An exact, case-sensitive match on the wide name; an empty set, before any snapshot, answers
// false for every name.
bool LuaIsPredefinedGlobal(const std::wstring& name) { return PredefinedGlobals().count(name) != 0; }
