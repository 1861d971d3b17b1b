/*
 * Converts the game's Lua globals to and from ScriptVariables objects of the database.
 * SaveScriptTables walks the globals table with TraverseTable. TraverseTable creates one object
 * per kept entry and recurses into table values, using path to cut cycles and deep nesting.
 * RestoreScriptTables hands the objects flagged as globals to RestoreTable, which pushes each
 * value, rebuilds table values from their linked item objects and stores them under their keys.
 * Both entry points put the Lua stack back to the top they found.
 */
#include "ruvarero/scripting/scriptingutils.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

extern "C" {
#include <lua.h>
}

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "baselib/Utf8String.h"
#include "datastruct/Kestrune.h"
#include "datastruct/KestruneObject.h"
#include "kscommon/scripting/LuaConstants.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"

namespace {

// Lua's type tags under local names; these same numbers are what the key-type and value-type
// fields store.
constexpr int kLuaBoolean = LUA_TBOOLEAN;
constexpr int kLuaNumber = LUA_TNUMBER;
constexpr int kLuaString = LUA_TSTRING;
constexpr int kLuaTable = LUA_TTABLE;

// The number as "%.17g" writes it, whatever the locale says.
std::string DoubleText(double value) {
  // Room for the longest 17-digit general form, with sign, point and exponent.
  char text[40];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
  return std::string(text, result.ptr);
}

bool ParseNumber(const std::string& text, double& value) { return TUtf8String(text.c_str()).ToDouble(value); }

// Holds the retained objects of a vector and releases them at the end.
struct TRetainedObjects {
  TObjectVector list;
  // Releasing in the destructor covers every way out of the scope, including the continue paths of
  // the restore loop.
  ~TRetainedObjects() { ReleaseObjectVector(list); }
};

}  // namespace

std::string FormatIntegerText(int32_t value) {
  char text[16];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string FormatNumberText(double value) {
  // 3.0 gives "3", while 2.5 and 1e10 (above INT32_MAX) go through DoubleText as "2.5" and
  // "10000000000"; -0.0 is kept out of the integer path so its sign survives as "-0".
  if (std::isfinite(value) && value == std::trunc(value) && value >= INT32_MIN && value <= INT32_MAX &&
      !(value == 0 && std::signbit(value)))
    return FormatIntegerText(static_cast<int32_t>(value));
  return DoubleText(value);
}

void TraverseTable(lua_State* L, int tableIndex, const TKesObjRef& parent, TKestrune& database, int depth,
                   const std::string& globalName, std::vector<const void*>& path) {
  const bool globals = tableIndex == LUA_GLOBALSINDEX;
  // Key, value, and the "_temporary_" probe on top of them.
  if (!lua_checkstack(L, 4)) return;
  lua_pushnil(L);
  while (lua_next(L, tableIndex) != 0) {
    // Stack: key at -2, value at -1. The key is never converted in place: lua_next needs it as it is.
    const int keyType = lua_type(L, -2);
    const int valueType = lua_type(L, -1);
    std::string keyText;
    if (keyType == kLuaString) {
      size_t length = 0;
      const char* text = lua_tolstring(L, -2, &length);
      keyText.assign(text, length);
    } else if (keyType == kLuaNumber) {
      keyText = FormatNumberText(lua_tonumber(L, -2));
    }
    // Only string and number keys holding a boolean, number, string or table are kept; functions,
    // userdata and the rest are dropped.
    bool save = (keyType == kLuaString || keyType == kLuaNumber) &&
                (valueType == kLuaBoolean || valueType == kLuaNumber || valueType == kLuaString ||
                 valueType == kLuaTable);
    // Predefined names are filtered only at the top level; a nested key with the same name is
    // still saved.
    if (save && globals && LuaIsPredefinedGlobal(FromUtf8(keyText))) save = false;
    if (save && valueType == kLuaTable) {
      lua_pushstring(L, "_temporary_");
      // lua_rawget bypasses metatables; any non-nil marker, false included, excludes the table.
      lua_rawget(L, -2);
      if (!lua_isnil(L, -1)) save = false;
      lua_pop(L, 1);
    }
    if (save) {
      // Top-level entries become objects of their own; nested entries are created under the parent
      // object's ScriptVariableItems link.
      TKesObjRef object = parent.IsInvalid()
                              ? database.CreateActiveObject(eScriptVariables, TObjectId())
                              : database.CreateObject(eScriptVariables, parent, TGameXML::ScriptVariableItems);
      if (!object.IsInvalid()) {
        object.SetName(TUtf8String(keyText.c_str()));
        object.SetInt(TGameXML::ScriptVariableKeyType, keyType, TWriteMode::kSilent);
        object.SetInt(TGameXML::ScriptVariableValueType, valueType, TWriteMode::kSilent);
        object.SetBool(TGameXML::ScriptVariableIsGlobalVar, globals, TWriteMode::kSilent);
        // The warning names the global at the root of the chain, so nested tables pass that name
        // down unchanged.
        const std::string& owner = globals ? keyText : globalName;
        switch (valueType) {
          case kLuaBoolean:
            object.SetString(TGameXML::ScriptVariableValue, lua_toboolean(L, -1) ? L"true" : L"false",
                             TWriteMode::kSilent);
            break;
          case kLuaNumber:
            object.SetString(TGameXML::ScriptVariableValue, FromUtf8(DoubleText(lua_tonumber(L, -1))),
                             TWriteMode::kSilent);
            break;
          case kLuaString: {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            object.SetString(TGameXML::ScriptVariableValue, FromUtf8(std::string_view(text, length)),
                             TWriteMode::kSilent);
            break;
          }
          case kLuaTable: {
            const void* table = lua_topointer(L, -1);
            const int level = depth + 1;
            // A global's table is level 1, so the table nine steps below it reaches level 10 and
            // is kept only as an empty object with the warning. A table already on path is cut the
            // same way.
            if (level >= kMaxScriptTableDepth || std::find(path.begin(), path.end(), table) != path.end()) {
              KES_LOG_WARNING(
                  "The whole lua table '%s' was not saved because there are more than 10 nested levels. Either fix "
                  "possible cyclic reference or use '_temporary_' field to avoid table being stored in savegames.",
                  owner);
            } else {
              path.push_back(table);
              // lua_gettop gives the value table's absolute index, which stays valid while the
              // nested walk pushes its own keys and values; -1 would not.
              TraverseTable(L, lua_gettop(L), object, database, level, owner, path);
              path.pop_back();
            }
            break;
          }
          default:
            break;
        }
      }
    }
    // Pops only the value; the key must stay on top for the next lua_next call.
    lua_pop(L, 1);
  }
}

void SaveScriptTables(TKestrune& database) {
  lua_State* L = LuaGetState();
  if (!L) return;
  const int top = lua_gettop(L);
  // The globals table counts as the first one on the path: a global holding it (or a table
  // reaching it) is cut like any other cycle.
  std::vector<const void*> path{lua_topointer(L, LUA_GLOBALSINDEX)};
  TraverseTable(L, LUA_GLOBALSINDEX, TKesObjRef(), database, 0, std::string(), path);
  lua_settop(L, top);
}

void RestoreTable(lua_State* L, const std::vector<TKesObjRef>& objects, int tableIndex, TKestrune& database,
                  int depth) {
  const bool globals = tableIndex == LUA_GLOBALSINDEX;
  if (!lua_checkstack(L, 4)) return;
  for (const TKesObjRef& object : objects) {
    const int keyType = object.GetInt(TGameXML::ScriptVariableKeyType);
    const int valueType = object.GetInt(TGameXML::ScriptVariableValueType);
    const std::string valueText = ToUtf8(object.GetString(TGameXML::ScriptVariableValue));
    const std::string name(object.GetName().View());

    // The key first (globals are set by name), so that a bad key skips the value's work.
    double numberKey = 0;
    // Global keys are not checked for type: a global is always stored by name through
    // lua_setfield.
    if (!globals) {
      if (keyType == kLuaNumber) {
        // A NaN key cannot index a table.
        if (!ParseNumber(name, numberKey) || std::isnan(numberKey)) continue;
      } else if (keyType != kLuaString) {
        continue;
      }
    }

    switch (valueType) {
      case kLuaNumber: {
        double number = 0;
        // A value that does not parse skips the entry before anything is pushed, keeping the stack
        // balanced.
        if (!ParseNumber(valueText, number)) continue;
        lua_pushnumber(L, number);
        break;
      }
      case kLuaString:
        lua_pushlstring(L, valueText.data(), valueText.size());
        break;
      case kLuaBoolean:
        // Any text other than "true" restores as false.
        lua_pushboolean(L, valueText == "true");
        break;
      case kLuaTable: {
        lua_newtable(L);
        // A savegame never holds deeper tables; a damaged one that links its items in a circle
        // ends here.
        if (depth + 1 < kMaxScriptTableDepth) {
          TRetainedObjects items;
          object.GetLinks(TGameXML::ScriptVariableItems, 0, items.list);
          std::vector<TKesObjRef> children(items.list.begin(), items.list.end());
          // The new table's absolute index is passed so that the children's pushes do not move it.
          RestoreTable(L, children, lua_gettop(L), database, depth + 1);
        }
        break;
      }
      default:
        // Unknown value types push nothing and are skipped.
        continue;
    }

    if (globals) {
      // lua_setfield pops the value.
      lua_setfield(L, LUA_GLOBALSINDEX, name.c_str());
    } else {
      if (keyType == kLuaNumber)
        lua_pushnumber(L, numberKey);
      else
        lua_pushlstring(L, name.data(), name.size());
      // Moves the key below the value, the order lua_settable expects; it pops both, leaving the
      // stack as it was before this object.
      lua_insert(L, -2);
      lua_settable(L, tableIndex);
    }
  }
}

void RestoreScriptTables(TKestrune& database) {
  lua_State* L = LuaGetState();
  if (!L) return;
  TRetainedObjects all;
  database.GetTableObjects(eScriptVariables, all.list, false);
  std::vector<TKesObjRef> globals;
  // GetTableObjects also returns nested entries; only objects flagged as globals start the
  // restore, and the rest are reached through their parents' item links.
  for (TKestruneObject* object : all.list) {
    TKesObjRef handle(object);
    if (handle.GetBool(TGameXML::ScriptVariableIsGlobalVar)) globals.push_back(handle);
  }
  if (globals.empty()) return;
  const int top = lua_gettop(L);
  RestoreTable(L, globals, LUA_GLOBALSINDEX, database, 0);
  lua_settop(L, top);
}
