/*
 * Reads the Lua arguments of one script-command call into typed TArgValues, checked against a
 * TArgSyntax. ParseArguments reads leading numbers for declared int arguments directly and hands
 * any other call to ParseAll and ParseFrom, which convert each stack slot through ParseArgument
 * and ToArgValue. A last table with a "flags" field goes to ParseFlags, which reads each declared
 * flag by its long or short key into m_flags. Variant table arguments are typed by
 * DetectVariantTableType from their fields or their first element. Refusals are logged and return
 * false, and FindArgument, GetFlag and FindFlagArgument read the results until Clear.
 */
#include "kscommon/scripting/argumentParser.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "kscommon/objAccess.h"
#include "kscommon/scripting/LuaConvert.h"
#include "kscommon/scripting/kesLua.h"
#include "kscommon/scripting/kestruneobjectLua.h"

// A refused call is logged as ParseArguments' answer, whichever of its steps (ParseAll,
// ParseArgument, ParseFlags, CheckMandatoryFlags) finds the fault: that is the operation a
// command's caller knows.
#define KES_LOG_REFUSAL(...) KES_LOG_NAMED(kLogError, "TArgParser::ParseArguments", __VA_ARGS__)

namespace {

// Names this long or shorter are treated as short flag names by FindFlagArgument, matching the
// limit TArgSyntax::AddFlag puts on short names.
constexpr size_t kMaxShortName = 3;

// Turns a negative, stack-relative index into an absolute one, so it still names the same slot
// after the helpers push keys. For example, with 5 values on the stack, -1 becomes 5.
// Pseudo-indices such as the registry are returned unchanged.
int AbsoluteIndex(lua_State* L, int index) {
  return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(L) + index + 1 : index;
}

// Reads the field through lua_gettable, so an __index metamethod may answer. The index must be
// absolute because of the push, and the stack is restored before returning.
bool FieldIsNotNil(lua_State* L, int index, const char* key) {
  lua_pushstring(L, key);
  lua_gettable(L, index);
  const bool present = !lua_isnil(L, -1);
  lua_pop(L, 1);
  return present;
}

bool FieldIsString(lua_State* L, int index, const char* key) {
  lua_pushstring(L, key);
  lua_gettable(L, index);
  const bool isString = lua_type(L, -1) == LUA_TSTRING;
  lua_pop(L, 1);
  return isString;
}

// The single-value kinds of a table: sprite, rect, point, text; none otherwise.
int DetectRecordType(lua_State* L, int index) {
  // The path test comes first because a sprite table also has x and y. So {x=1,y=2,path="a"} is a
  // sprite, and a rect needs all four of x, y, width and height.
  if (FieldIsString(L, index, "path")) return eArgSprite;
  if (FieldIsNotNil(L, index, "x") && FieldIsNotNil(L, index, "y")) {
    if (FieldIsNotNil(L, index, "width") && FieldIsNotNil(L, index, "height")) return eArgRect;
    return eArgPoint;
  }
  if (FieldIsString(L, index, "text")) return eArgText;
  return eArgNone;
}

}  // namespace

bool IsFlagsTable(lua_State* L, int index) {
  index = AbsoluteIndex(L, index);
  return lua_type(L, index) == LUA_TTABLE && FieldIsNotNil(L, index, "flags");
}

// If the table is not a single record, its kind is judged from element 1 alone. Numbers give
// eArgFloats and never eArgInts. An empty table, or one whose first element is nil, stays
// eArgVariant.
int DetectVariantTableType(lua_State* L, int index) {
  index = AbsoluteIndex(L, index);
  const int record = DetectRecordType(L, index);
  if (record != eArgNone) return record;
  lua_pushinteger(L, 1);
  lua_gettable(L, index);
  int type = eArgVariant;
  switch (lua_type(L, -1)) {
    case LUA_TNUMBER: type = eArgFloats; break;
    case LUA_TSTRING: type = eArgStrings; break;
    case LUA_TUSERDATA: type = eArgObjects; break;
    case LUA_TTABLE:
      // Element 1 is on the stack top, so lua_gettop gives its absolute index.
      switch (DetectRecordType(L, lua_gettop(L))) {
        case eArgSprite: type = eArgSprites; break;
        case eArgRect: type = eArgRects; break;
        case eArgPoint: type = eArgPoints; break;
        case eArgText: type = eArgTexts; break;
        default: break;
      }
      break;
    default: break;
  }
  lua_pop(L, 1);
  return type;
}

namespace {

// LuaToArgValue for an absolute index whose Lua type is known.
bool ToArgValue(lua_State* L, TArgValue& value, int type, int index, int luaType) {
  switch (luaType) {
    case LUA_TBOOLEAN:
      // A boolean is only accepted where a bool or variant is expected. Numbers are never turned
      // into bools or the other way round.
      if (type != eArgBool && type != eArgVariant) return false;
      value.SetBool(lua_toboolean(L, index) != 0);
      return true;
    case LUA_TNUMBER:
      if (type == eArgInt) {
        value.SetInt(TruncateToInt32(lua_tonumber(L, index)));
        return true;
      }
      if (type != eArgFloat && type != eArgVariant) return false;
      value.SetFloat(lua_tonumber(L, index));
      return true;
    case LUA_TSTRING: {
      const std::wstring text = FromUtf8(lua_tostring(L, index));
      if (type == eArgString || type == eArgVariant) {
        value.SetString(text);
        return true;
      }
      if (type == eArgPath) {
        value.SetPath(text);
        return true;
      }
      if (type == eArgObject) {
        TKesObjRef object;
        // An empty string is accepted as an empty object reference. A non-empty one must resolve
        // through FindObjectByPath, or the argument is refused.
        if (!text.empty() && !FindObjectByPath(text, object, true)) return false;
        value.SetObject(object);
        return true;
      }
      return false;
    }
    case LUA_TTABLE: {
      // A raw table is accepted without touching value; the command reads the table from the stack
      // itself.
      if (type == eArgRawTable) return true;
      // When detection cannot tell the kind, type stays eArgVariant, and the eArgVariant case
      // below clears value and accepts the table.
      if (type == eArgVariant) type = DetectVariantTableType(L, index);
      switch (type) {
        case eArgPoint: {
          TPoint v(0, 0);
          if (!LuaToPoint(L, v, index)) return false;
          value.SetPoint(v);
          return true;
        }
        case eArgRect: {
          TRect v{};
          if (!LuaToRect(L, v, index)) return false;
          value.SetRect(v);
          return true;
        }
        case eArgSprite: {
          TSprite v;
          if (!LuaToSprite(L, v, index)) return false;
          value.SetSprite(v);
          return true;
        }
        case eArgText: {
          TTextItem v;
          if (!LuaToText(L, v, index)) return false;
          value.SetText(v);
          return true;
        }
        case eArgInts: {
          TIntVector v;
          if (!LuaToInts(L, v, index)) return false;
          value.SetInts(v);
          return true;
        }
        case eArgFloats: {
          TFloatVector v;
          if (!LuaToFloats(L, v, index)) return false;
          value.SetFloats(v);
          return true;
        }
        case eArgPoints: {
          TPointVector v;
          if (!LuaToPoints(L, v, index)) return false;
          value.SetPoints(v);
          return true;
        }
        case eArgRects: {
          TRectVector v;
          if (!LuaToRects(L, v, index)) return false;
          value.SetRects(v);
          return true;
        }
        case eArgStrings:
        case eArgPaths: {
          TStringVector v;
          if (!LuaToStrings(L, v, index)) return false;
          if (type == eArgStrings)
            value.SetStrings(v);
          else
            value.SetPaths(v);
          return true;
        }
        case eArgSprites: {
          TSpriteVector v;
          if (!LuaToSprites(L, v, index)) return false;
          value.SetSprites(v);
          return true;
        }
        case eArgTexts: {
          TTextVector v;
          if (!LuaToTexts(L, v, index)) return false;
          value.SetTexts(v);
          return true;
        }
        case eArgObjects: {
          TObjectVector list;
          const bool read = LuaToObjectVector(L, list, index);
          if (read) value.SetObjects(list);
          // The list is released whether or not the conversion succeeded.
          ReleaseObjectVector(list);
          return read;
        }
        case eArgVariant:
          value.Clear();
          return true;
        default:
          return false;
      }
    }
    case LUA_TUSERDATA: {
      if (type != eArgObject && type != eArgVariant) return false;
      TKesObjRef object;
      LuaGetObjectRef(L, object, index);
      value.SetObject(object);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

bool LuaToArgValue(lua_State* L, TArgValue& value, int type, int index) {
  index = AbsoluteIndex(L, index);
  return ToArgValue(L, value, type, index, lua_type(L, index));
}

bool TArgParser::ParseArguments(const TArgSyntax* syntax, lua_State* L) {
  // Without a state from the caller or the engine, the syntax is still recorded so GetSyntax
  // answers. The call returns false without logging.
  if (!L) L = LuaGetState();
  if (!L) {
    m_syntax = syntax;
    return false;
  }
  return ParseArguments(syntax, L, lua_gettop(L));
}

bool TArgParser::ParseAll(lua_State* L, int n) {
  if (!m_syntax) return false;
  // Too few arguments are refused before any of them is read, so m_values gains nothing.
  if (n < m_syntax->GetMandatoryCount()) {
    KES_LOG_REFUSAL("Command has too few arguments.");
    return false;
  }
  return ParseFrom(L, 1, n);
}

// The loop can start past 1 when the inline fast path has already read leading ints. Values are
// appended in stack order, so argument i lands at m_values index i-1.
bool TArgParser::ParseFrom(lua_State* L, int i, int n) {
  const TArgSyntax* syntax = m_syntax;
  const int declared = syntax->GetArgCount();
  for (; i <= n; ++i) {
    const int luaType = lua_type(L, i);
    // The most common case, a number for a declared int, without the general steps.
    if (luaType == LUA_TNUMBER && i <= declared && syntax->GetArgType(i - 1) == eArgInt) {
      m_values.Emplace(TruncateToInt32(lua_tonumber(L, i)));
      continue;
    }
    const TStep step = ParseArgument(L, i, n, luaType);
    if (step == TStep::eRefused) return false;
    // eDone means a flags table was read. ParseFlags has checked mandatory flags itself, so the
    // check below is skipped.
    if (step == TStep::eDone) return true;
  }
  // Reaching here means no flags table was given, so any declared mandatory flag is missing and
  // the call is refused.
  return !syntax->HasMandatoryFlags() || CheckMandatoryFlags();
}

TArgParser::TStep TArgParser::ParseArgument(lua_State* L, int i, int n, int luaType) {
  const TArgSyntax* syntax = m_syntax;
  // Example: with two mandatory arguments, f(1,{flags=1}) is refused at i=2, and
  // f(1,2,{flags=1},3) is refused because the table is not last.
  if (luaType == LUA_TTABLE && FieldIsNotNil(L, i, "flags")) {
    if (i <= syntax->GetMandatoryCount()) {
      KES_LOG_REFUSAL("Command has too few arguments, flags found instead of Argument #%d.", i);
      return TStep::eRefused;
    }
    if (i < n) {
      KES_LOG_REFUSAL("Flags must be last parameter.");
      return TStep::eRefused;
    }
    return ParseFlags(L, i) ? TStep::eDone : TStep::eRefused;
  }
  if (i > syntax->GetArgCount()) {
    KES_LOG_REFUSAL("Command has more arguments than defined in command syntax.");
    return TStep::eRefused;
  }
  // The slot is added before conversion and removed again on failure, so m_values only ever holds
  // arguments that were read.
  TArgValue& value = m_values.Add();
  const int type = syntax->GetArgType(i - 1);
  if (!ToArgValue(L, value, type, i, luaType)) {
    m_values.RemoveLast();
    KES_LOG_REFUSAL("Wrong argument type for Argument #%d (expected %s)", i, TArgSyntax::LogTypeName(type));
    return TStep::eRefused;
  }
  return TStep::eNext;
}

bool TArgParser::CheckMandatoryFlags() const {
  // The first mandatory flag the long-name map yields is the one reported.
  for (const auto& entry : m_syntax->GetFlagsByLongName()) {
    if (entry.second->mandatory) {
      KES_LOG_REFUSAL("Mandatory flag %s is missing.", entry.first);
      return false;
    }
  }
  return true;
}

// Only declared flags are looked up, so other keys in the table, "flags" among them, are ignored.
// The long key is tried first, so when both keys are given the long one wins. The stack is reset
// to top after each flag.
bool TArgParser::ParseFlags(lua_State* L, int index) {
  const int top = lua_gettop(L);
  for (const auto& entry : m_syntax->GetFlagsByLongName()) {
    const TArgFlag* flag = entry.second;
    lua_pushlstring(L, flag->longKey.data(), flag->longKey.size());
    lua_gettable(L, index);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_pushlstring(L, flag->shortKey.data(), flag->shortKey.size());
      lua_gettable(L, index);
    }
    if (lua_isnil(L, -1)) {
      lua_settop(L, top);
      if (flag->mandatory) {
        KES_LOG_REFUSAL("Mandatory flag %s is missing.", flag->longName);
        return false;
      }
      continue;
    }
    TArgValue value;
    const bool converted = LuaToArgValue(L, value, flag->type, lua_gettop(L));
    lua_settop(L, top);
    if (!converted) {
      KES_LOG_REFUSAL("Wrong argument type for Flag %s (expected %s)", flag->longName,
                      TArgSyntax::LogTypeName(flag->type));
      return false;
    }
    // An entry with the same long name is reused, so each flag appears at most once in m_flags.
    TFlagValue* given = FindGivenFlag(flag->longName);
    if (!given) {
      given = &m_flags.Add();
      given->flag = flag;
    }
    given->value = std::move(value);
  }
  return true;
}

TArgParser::TFlagValue* TArgParser::FindGivenFlag(std::wstring_view longName) const {
  for (size_t i = 0; i < m_flags.Size(); ++i)
    if (m_flags[i].flag->longName == longName) return &m_flags[i];
  return nullptr;
}

// A short name is mapped to its long name through the syntax, and an unknown short one is logged.
// A long name is not checked: if it was not given, or not declared, the result is null.
TArgValue* TArgParser::FindFlagArgument(std::wstring_view name) const {
  std::wstring_view longName = name;
  if (name.size() <= kMaxShortName) {
    const TArgFlag* flag = m_syntax ? m_syntax->FindShortFlag(name) : nullptr;
    if (!flag) {
      KES_LOG_ERROR("TArgParser::FindFlagArgument Invalid flag \"%s\".", std::wstring(name));
      return nullptr;
    }
    longName = flag->longName;
  }
  TFlagValue* given = FindGivenFlag(longName);
  return given ? &given->value : nullptr;
}

// Returns false, leaving *value untouched, when the out-pointer is null or the flag was not given.
bool TArgParser::GetFlag(std::wstring_view name, TArgValue** value) const {
  if (!value) return false;
  TArgValue* found = FindFlagArgument(name);
  if (!found) return false;
  *value = found;
  return true;
}

// The position counts flags in the order ParseFlags stored them, which follows the syntax's
// long-name map.
bool TArgParser::GetFlagName(int position, std::wstring& name) const {
  if (position < 0 || position >= static_cast<int>(m_flags.Size())) {
    KES_LOG_ERROR("TArgParser::GetFlagName Position out of range.");
    return false;
  }
  name = m_flags[static_cast<size_t>(position)].flag->longName;
  return true;
}

bool TArgParser::IsEditFlagSet() const {
  const TFlagValue* given = FindGivenFlag(L"edit");
  // Counts as set only when "edit" was given as a boolean true. A value of any other type reads as
  // not set.
  return given && given->value.GetType() == eArgBool && given->value.GetBool();
}

// ParseArguments appends without clearing, so a parser that is reused for another call needs Clear
// first.
void TArgParser::Clear() {
  m_flags.Clear();
  m_values.Clear();
}
