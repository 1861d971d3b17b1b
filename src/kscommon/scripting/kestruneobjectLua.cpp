#include "kscommon/scripting/kestruneobjectLua.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "baselib/XMLNames.h"
#include "datastruct/Kestrune.h"
#include "datastruct/Table.h"
#include "datastruct/TypeGroup.h"
#include "kscommon/objAccess.h"
#include "kscommon/scripting/ArgValue.h"
#include "kscommon/scripting/LuaBindings.h"
#include "kscommon/scripting/LuaConvert.h"
#include "kscommon/scripting/LuaSprite.h"
#include "kscommon/scripting/command.h"
#include "kscommon/scripting/commoncommands.h"
#include "kscommon/scripting/kesLua.h"
#include "kstables/GameIds.h"
#include "kstables/GameSchema.h"

namespace {

constexpr int kFieldTypeCode5 = 5;

lua_CFunction g_tweenCommand = nullptr;

struct TNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a < b; }
};
// Method name -> engine function; filled at registration.
std::map<std::string, lua_CFunction, TNameLess>& ObjectMethodMap() {
  static std::map<std::string, lua_CFunction, TNameLess> map;
  return map;
}

TKestruneObject** CheckSlot(lua_State* L, int index) {
  return static_cast<TKestruneObject**>(luaL_checkudata(L, index, kLuaObjectMetatable));
}

// The upvalues of `__index` and `__newindex`, set when the metatable is registered: the metatable
// itself, to recognise an object by its metatable without looking the metatable's name up in the
// registry on every access, and the keys of the point tables they read and push, so that no key
// is made again from a C text.
enum TMetamethodUpvalue : int { kUpvalueMetatable = 1, kUpvalueX, kUpvalueY, kUpvalueCount = kUpvalueY };

// Pushes the metamethod as a closure over the metatable on top of the stack and the point keys.
void PushMetamethod(lua_State* L, lua_CFunction function) {
  lua_pushvalue(L, -1);
  lua_pushliteral(L, "x");
  lua_pushliteral(L, "y");
  lua_pushcclosure(L, function, kUpvalueCount);
}

// The object slot of argument 1 of a metamethod when it is a full userdata with the metatable of
// the upvalue; null for anything else, and always when the function runs without its upvalues
// (the metatable upvalue is never nil), so that a non-null result also vouches for the keys.
TKestruneObject** FastObjectSlot(lua_State* L) {
  if (lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1)) return nullptr;
  const bool own = lua_rawequal(L, -1, lua_upvalueindex(kUpvalueMetatable)) != 0;
  lua_pop(L, 1);
  return own ? static_cast<TKestruneObject**>(lua_touserdata(L, 1)) : nullptr;
}

// Checks and removes argument 1; the handle keeps the object alive while the method runs.
TKesObjRef TakeObject(lua_State* L) { return TKesObjRef(LuaCheckObject(L, 1)); }

// ---- singular table names as UTF-8, cached per database ----

const std::string& SingularName(TKestrune* database, int tableId) {
  static const TKestrune* cachedFor = nullptr;
  static std::array<std::string, kGameTableCount + 1> names;
  static std::array<bool, kGameTableCount + 1> known{};
  static const std::string empty;
  if (!database || tableId < -1 || tableId >= kGameTableCount) return empty;
  if (cachedFor != database) {
    known.fill(false);
    cachedFor = database;
  }
  const size_t slot = static_cast<size_t>(tableId + 1);
  if (!known[slot]) {
    names[slot] = ToUtf8(database->GetTableNameSingular(tableId));
    known[slot] = true;
  }
  return names[slot];
}

// A leading V goes unless a, e or i follows.
const char* DropVPrefix(const char* name) {
  if (name[0] == 'V' && name[1] != '\0' && name[1] != 'i' && name[1] != 'a' && name[1] != 'e') return name + 1;
  return name;
}

int PrefixedXMLId(const std::string& prefix, const char* name) {
  if (prefix.empty()) return -1;
  char buffer[256];
  const size_t a = prefix.size();
  const size_t b = std::strlen(name);
  if (a + b + 1 > sizeof buffer) return TXMLNames::GetXMLId((prefix + name).c_str());
  std::memcpy(buffer, prefix.data(), a);
  std::memcpy(buffer + a, name, b + 1);
  return TXMLNames::GetXMLId(buffer);
}

int TableIdOf(const TKestruneObject* object) { return object ? object->GetId().GetTable() : -1; }

TKestrune* DatabaseOf(const TKestruneObject* object) {
  TKestrune* database = object ? object->GetKestrune() : nullptr;
  return database ? database : LuaGetDatabase();
}

void PushUtf8(lua_State* L, const TUtf8String& text) {
  const std::string_view view = text.View();
  lua_pushlstring(L, view.data(), view.size());
}

void PushIdTable(lua_State* L, const TKesObjRef& object) {
  const TObjectId& id = object.GetId();
  lua_createtable(L, 0, 2);
  lua_pushinteger(L, id.GetTable());
  lua_setfield(L, -2, "tableId");
  lua_pushinteger(L, id.GetIndex());
  lua_setfield(L, -2, "id");
}

// ---- typed field reads (the getters and reading by name) ----

int PushInt(lua_State* L, const TKesObjRef& o, int f) { lua_pushinteger(L, o.GetInt(f)); return 1; }
int PushFloat(lua_State* L, const TKesObjRef& o, int f) { lua_pushnumber(L, o.GetFloat(f)); return 1; }
int PushBool(lua_State* L, const TKesObjRef& o, int f) { lua_pushboolean(L, o.GetBool(f)); return 1; }
int PushStr(lua_State* L, const TKesObjRef& o, int f) { PushUtf8(L, o.GetRawString(f)); return 1; }
int PushPath(lua_State* L, const TKesObjRef& o, int f) {
  const std::string text = o.GetPath(f).generic_string();
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}
int PushSprite(lua_State* L, const TKesObjRef& o, int f) { LuaPushSpriteCopy(L, o.GetSprite(f)); return 1; }
int PushRect(lua_State* L, const TKesObjRef& o, int f) { LuaPushRect(L, o.GetRect(f)); return 1; }
int PushPoint(lua_State* L, const TKesObjRef& o, int f) { LuaPushPoint(L, o.GetPoint(f)); return 1; }
int PushLink(lua_State* L, const TKesObjRef& o, int f) { LuaNewObjectUserdata(L, o.GetLink(f).GetObject()); return 1; }
int PushLinks(lua_State* L, const TKesObjRef& o, int f) {
  TObjectVector list;
  o.GetLinks(f, 0, list);
  LuaPushObjectVector(L, list);
  ReleaseObjectVector(list);
  return 1;
}
int PushPoints(lua_State* L, const TKesObjRef& o, int f) {
  TPointVector v;
  o.GetPointList(f, v);
  LuaPushPoints(L, v);
  return 1;
}
int PushRects(lua_State* L, const TKesObjRef& o, int f) {
  TRectVector v;
  o.GetRectList(f, v);
  LuaPushRects(L, v);
  return 1;
}
int PushSprites(lua_State* L, const TKesObjRef& o, int f) {
  TSpriteVector v;
  o.GetSpriteList(f, v);
  LuaPushSprites(L, v);
  return 1;
}
int PushPaths(lua_State* L, const TKesObjRef& o, int f) {
  TStringVector v;
  o.GetPathList(f, v);
  LuaPushPaths(L, v);
  return 1;
}
int PushInts(lua_State* L, const TKesObjRef& o, int f) {
  TIntVector v;
  o.GetIntList(f, v);
  LuaPushInts(L, v);
  return 1;
}
int PushFloats(lua_State* L, const TKesObjRef& o, int f) {
  TFloatVector v;
  o.GetFloatList(f, v);
  LuaPushFloats(L, v);
  return 1;
}
int PushTexts(lua_State* L, const TKesObjRef& o, int f) {
  TTextVector v;
  o.GetTextListCopy(f, v);
  LuaPushTexts(L, v);
  return 1;
}

using TFieldPusher = int (*)(lua_State*, const TKesObjRef&, int);

// The getter of a value type; null for t_strings, code 5 and unknown types.
TFieldPusher PusherFor(int type) {
  switch (type) {
    case t_bool: return PushBool;
    case t_int: return PushInt;
    case t_string: return PushStr;
    case t_path: return PushPath;
    case t_float: return PushFloat;
    case t_rects: return PushRects;
    case t_sprites: return PushSprites;
    case t_points: return PushPoints;
    case t_ints: return PushInts;
    case t_paths: return PushPaths;
    case t_floats: return PushFloats;
    case t_point: return PushPoint;
    case t_rect: return PushRect;
    case t_sprite: return PushSprite;
    case t_link: return PushLink;
    case t_links: return PushLinks;
    case t_texts: return PushTexts;
    default: return nullptr;
  }
}

// A getter method: the object, then a field id; one nil when the id is not a number (a field
// name, say), so that the values after the call in an argument list keep their places.
template <TFieldPusher Push>
int FieldGetter(lua_State* L) {
  const TKesObjRef object = TakeObject(L);
  if (lua_type(L, 1) != LUA_TNUMBER) {
    lua_pushnil(L);
    return 1;
  }
  return Push(L, object, static_cast<int>(lua_tointeger(L, 1)));
}

// ---- the methods ----

int MethodIsEmpty(lua_State* L) {
  TKestruneObject* object = LuaCheckObject(L, 1);
  lua_pushboolean(L, !object || object->IsInvalid());
  return 1;
}

int MethodIsAnyObject(lua_State* L) {
  TKestruneObject* object = LuaCheckObject(L, 1);
  lua_pushboolean(L, object && object->IsAnyObject());
  return 1;
}

int MethodGetId(lua_State* L) {
  const TKesObjRef object = TakeObject(L);
  PushIdTable(L, object);
  return 1;
}

int MethodGetParent(lua_State* L) {
  const TKesObjRef object = TakeObject(L);
  LuaNewObjectUserdata(L, object.GetParent().GetObject());
  return 1;
}

int MethodGetObject(lua_State* L) {
  TKesObjRef object = TakeObject(L);
  if (lua_type(L, 1) != LUA_TSTRING) return 0;
  const std::wstring path = FromUtf8(lua_tostring(L, 1));
  if (!FindObjectByNameRelative(path, object, true)) object.Reset();
  LuaNewObjectUserdata(L, object.GetObject());
  return 1;
}

int MethodGetName(lua_State* L) {
  const TKesObjRef object = TakeObject(L);
  PushUtf8(L, object.GetName());
  return 1;
}

int MethodSetName(lua_State* L) {
  TKesObjRef object = TakeObject(L);
  if (lua_type(L, 1) == LUA_TSTRING) object.SetName(TUtf8String(lua_tostring(L, 1)));
  return 0;
}

// Writes setValue's failure message (name, table identifier name, index) into the buffer.
void FormatSetValueError(char* buffer, size_t size, const char* format, const TKesObjRef& object) {
  const std::string name(object.GetName().View());
  std::string table;
  if (TKestrune* database = DatabaseOf(object.GetObject()))
    table = ToUtf8(database->GetKesTableName(object.GetId().GetTable()));
  std::snprintf(buffer, size, format, name.c_str(), table.c_str(), object.GetId().GetIndex());
}

// Stores the value at stack index 2 into the field whose id is at index 1, notifying when the
// value changes; 1 stored, 0 refused, -1 nothing to do (a value of a type that is never stored).
// pointKeys: the stack slots of the keys "x" and "y" when the caller holds them made, else null.
int StoreValue(lua_State* L, TKesObjRef& object, const int* pointKeys = nullptr) {
  const int field = static_cast<int>(lua_tointeger(L, 1));
  const int type = object.GetFieldType(field);
  switch (lua_type(L, 2)) {
    case LUA_TBOOLEAN:
      return object.SetBool(field, lua_toboolean(L, 2) != 0, TWriteMode::kNotifyOnChange) ? 1 : 0;
    case LUA_TNUMBER: {
      const double number = lua_tonumber(L, 2);
      if (type == t_int) return object.SetInt(field, TruncateToInt32(number), TWriteMode::kNotifyOnChange) ? 1 : 0;
      if (type == t_bool) return object.SetBool(field, true, TWriteMode::kNotifyOnChange) ? 1 : 0;
      if (type == t_float)
        return object.SetFloat(field, static_cast<float>(number), TWriteMode::kNotifyOnChange) ? 1 : 0;
      return 0;
    }
    case LUA_TSTRING: {
      const std::wstring text = FromUtf8(lua_tostring(L, 2));
      if (type == t_string) return object.SetString(field, text, TWriteMode::kNotifyOnChange) ? 1 : 0;
      if (type == t_path)  // the script's bytes, as a file name
        return object.SetPath(field, std::filesystem::path(lua_tostring(L, 2)), TWriteMode::kNotifyOnChange) ? 1 : 0;
      if (type == t_link) {
        TKesObjRef target;
        if (!FindObjectByPath(text, target, true)) return 0;
        return object.AddLink(field, target, TLinkNotify::kNotify) ? 1 : 0;
      }
      return 0;
    }
    case LUA_TTABLE:
      switch (type) {
        case t_point: {
          TPoint point(0, 0);
          if (pointKeys)
            LuaToPointWithKeys(L, point, 2, pointKeys[0], pointKeys[1]);
          else
            LuaToPoint(L, point, 2);
          return object.SetPoint(field, point, TWriteMode::kNotifyOnChange) ? 1 : 0;
        }
        case t_rect: {
          TRect rect{};
          LuaToRect(L, rect, 2);
          return object.SetRect(field, rect, TWriteMode::kNotifyOnChange) ? 1 : 0;
        }
        case t_sprite: {
          TSprite sprite;
          LuaToSprite(L, sprite, 2);
          return object.SetSprite(field, sprite, TWriteMode::kNotifyOnChange) ? 1 : 0;
        }
        case t_points: {
          TPointVector v;
          LuaToPoints(L, v, 2);
          return object.SetPointList(field, v, TWriteMode::kNotifyOnChange) ? 1 : 0;
        }
        case t_rects: {
          TRectVector v;
          LuaToRects(L, v, 2);
          return object.SetRectList(field, v, TWriteMode::kNotifyOnChange) ? 1 : 0;
        }
        case t_sprites: {
          TSpriteVector v;
          LuaToSprites(L, v, 2);
          return object.SetSpriteList(field, v, TWriteMode::kNotifyOnChange) ? 1 : 0;
        }
        case t_texts: {
          TTextVector v;
          LuaToTexts(L, v, 2);
          return object.SetTextList(field, v, TWriteMode::kNotifyOnChange) ? 1 : 0;
        }
        case t_links: {
          TObjectVector list;
          const bool read = LuaToObjectVector(L, list, 2);
          const bool stored = read && object.SetLinks(field, list, TLinkNotify::kNotify);
          ReleaseObjectVector(list);
          return stored ? 1 : 0;
        }
        default:
          return 0;
      }
    case LUA_TUSERDATA:
      if (type != t_link) return 0;
      {
        TKesObjRef target(LuaPeekObject(L, 2));
        return object.AddLink(field, target, TLinkNotify::kNotify) ? 1 : 0;
      }
    default:
      return -1;
  }
}

int MethodSetValue(lua_State* L) {
  // The message is formatted before the error is raised, so that nothing with a destructor is
  // alive when Lua unwinds.
  char message[512];
  message[0] = '\0';
  {
    TKesObjRef object = TakeObject(L);
    if (lua_type(L, 1) != LUA_TNUMBER)
      FormatSetValueError(message, sizeof message,
                          "call to setValue on object %s (%s,%d) failed, first argument is not a number.\n", object);
    else if (StoreValue(L, object) == 0)
      FormatSetValueError(message, sizeof message, "call to setValue on object %s (%s,%d) failed\n", object);
  }
  if (message[0] != '\0') return luaL_error(L, "%s", message);
  return 0;
}

int MethodClearLink(lua_State* L) {
  TKesObjRef object = TakeObject(L);
  if (lua_type(L, 1) == LUA_TNUMBER) object.ClearLink(static_cast<int>(lua_tointeger(L, 1)), TLinkNotify::kNotify);
  return 0;
}

// The language of the text methods: the argument when it is a number, else the standard language.
int TextLanguage(lua_State* L, int index, const TKesObjRef& object) {
  if (lua_type(L, index) == LUA_TNUMBER) return static_cast<int>(lua_tointeger(L, index));
  TKestrune* database = DatabaseOf(object.GetObject());
  if (!database) return -1;
  return database->GetGameObject().GetLink(TGameXML::GameStandardLanguage).GetId().GetIndex();
}

int MethodSetTextStr(lua_State* L) {
  const TKesObjRef object = TakeObject(L);
  if (lua_type(L, 1) != LUA_TNUMBER || lua_type(L, 2) != LUA_TSTRING) return 0;
  const int language = TextLanguage(L, 3, object);
  const TKesObjRef text = object.GetLink(static_cast<int>(lua_tointeger(L, 1)));
  if (!text.GetObject()) return 0;
  TTextVector* items = nullptr;
  text.GetTextList(TGameXML::TextTextLanguages, items);
  if (!items) return 0;
  const TUtf8String value(lua_tostring(L, 2));
  for (TTextItem& item : *items) {
    if (item.languageId == language) {
      item.text = value;
      return 0;
    }
  }
  TTextItem item;
  item.languageId = language;
  item.text = value;
  items->push_back(item);
  return 0;
}

int MethodGetTextStr(lua_State* L) {
  const TKesObjRef object = TakeObject(L);
  if (lua_type(L, 1) != LUA_TNUMBER) {
    lua_pushnil(L);
    return 1;
  }
  const int language = TextLanguage(L, 2, object);
  const TKesObjRef text = object.GetLink(static_cast<int>(lua_tointeger(L, 1)));
  TTextVector* items = nullptr;
  if (text.GetObject()) text.GetTextList(TGameXML::TextTextLanguages, items);
  if (items) {
    for (const TTextItem& item : *items) {
      if (item.languageId == language) {
        PushUtf8(L, item.text);
        return 1;
      }
    }
  }
  lua_pushliteral(L, "");
  return 1;
}

// The traceback of the debug library, logged.
constexpr int kTracebackFirstLevels = 12;
constexpr int kTracebackLastLevels = 10;

int MethodDebug(lua_State* L) {
  int arg = 0;
  lua_State* L1 = L;
  if (lua_isthread(L, 1)) {
    arg = 1;
    L1 = lua_tothread(L, 1);
  }
  int level = 0;
  if (lua_isnumber(L, arg + 2)) {
    level = static_cast<int>(lua_tointeger(L, arg + 2));
    lua_pop(L, 1);
  } else {
    level = (L == L1) ? 1 : 0;
  }
  if (lua_gettop(L) == arg) {
    lua_pushliteral(L, "");
  } else if (!lua_isstring(L, arg + 1)) {
    lua_pushliteral(L, "");
  } else {
    lua_pushliteral(L, "\n");
  }
  lua_pushliteral(L, "stack traceback:");
  bool first = true;
  lua_Debug ar;
  while (lua_getstack(L1, level++, &ar)) {
    if (level > kTracebackFirstLevels && first) {
      if (!lua_getstack(L1, level + kTracebackLastLevels, &ar)) {
        level--;
      } else {
        lua_pushliteral(L, "\n\t...");
        while (lua_getstack(L1, level + kTracebackLastLevels, &ar)) level++;
      }
      first = false;
      continue;
    }
    lua_pushliteral(L, "\n\t");
    lua_getinfo(L1, "Snl", &ar);
    lua_pushfstring(L, "%s:", ar.short_src);
    if (ar.currentline > 0) lua_pushfstring(L, "%d:", ar.currentline);
    if (ar.namewhat && *ar.namewhat != '\0') {
      lua_pushfstring(L, " in function '%s'", ar.name);
    } else if (*ar.what == 'm') {
      lua_pushliteral(L, " in main chunk");
    } else if (*ar.what == 'C' || *ar.what == 't') {
      lua_pushliteral(L, " ?");
    } else {
      lua_pushfstring(L, " in function <%s:%d>", ar.short_src, ar.linedefined);
    }
    lua_concat(L, lua_gettop(L) - arg);
  }
  lua_concat(L, lua_gettop(L) - arg);
  KES_LOG_MESSAGE("%s", lua_tostring(L, -1));
  return 1;
}

int MethodTo(lua_State* L) {
  if (g_tweenCommand) {
    g_tweenCommand(L);
  } else {
    LuaPeekObject(L, 1);
  }
  return 0;
}

int MethodInfo(lua_State* L) {
  const TKesObjRef object = TakeObject(L);
  const int tableId = object.GetObject() ? object.GetId().GetTable() : -1;
  lua_newtable(L);
  lua_pushstring(L, SingularName(DatabaseOf(object.GetObject()), tableId).c_str());
  lua_setfield(L, -2, "_Type");
  PushUtf8(L, object.GetName());
  lua_setfield(L, -2, "_Name");
  PushIdTable(L, object);
  lua_setfield(L, -2, "_Id");
  LuaNewObjectUserdata(L, object.GetParent().GetObject());
  lua_setfield(L, -2, "_Parent");
  if (const TTypeGroup* group = GetTableTypeGroup(tableId)) {
    for (const TFieldDescriptor& field : group->GetFields()) {
      const TFieldPusher push = PusherFor(field.GetType());
      const char* name = TXMLNames::GetXMLNameUtf8(field.GetId());
      if (!push || !name || !*name) continue;
      push(L, object, field.GetId());
      lua_setfield(L, -2, name);
    }
  }
  return 1;
}

struct TMethodEntry {
  const char* name;
  lua_CFunction function;
};

const TMethodEntry kMethods[] = {
    {"isEmpty", MethodIsEmpty},
    {"isAnyObject", MethodIsAnyObject},
    {"getId", MethodGetId},
    {"getParent", MethodGetParent},
    {"getObject", MethodGetObject},
    {"getName", MethodGetName},
    {"setName", MethodSetName},
    {"setValue", MethodSetValue},
    {"clearLink", MethodClearLink},
    {"setTextStr", MethodSetTextStr},
    {"getInt", FieldGetter<PushInt>},
    {"getFloat", FieldGetter<PushFloat>},
    {"getBool", FieldGetter<PushBool>},
    {"getStr", FieldGetter<PushStr>},
    {"getPath", FieldGetter<PushPath>},
    {"getSprite", FieldGetter<PushSprite>},
    {"getRect", FieldGetter<PushRect>},
    {"getPoint", FieldGetter<PushPoint>},
    {"getLink", FieldGetter<PushLink>},
    {"getLinks", FieldGetter<PushLinks>},
    {"debug", MethodDebug},
    {"getPoints", FieldGetter<PushPoints>},
    {"getRects", FieldGetter<PushRects>},
    {"getSprites", FieldGetter<PushSprites>},
    {"getPaths", FieldGetter<PushPaths>},
    {"getInts", FieldGetter<PushInts>},
    {"getFloats", FieldGetter<PushFloats>},
    {"getTexts", FieldGetter<PushTexts>},
    {"getTextStr", MethodGetTextStr},
    {"to", MethodTo},
    {"info", MethodInfo},
};

// The methods table of a metatable: only `__call`, with a metatable whose `new` is itself.
void PushMethodsTable(lua_State* L, lua_CFunction call) {
  lua_newtable(L);
  lua_pushcfunction(L, call);
  lua_setfield(L, -2, "__call");
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "new");
  lua_setmetatable(L, -2);
}

// ---- per-table order cache: the objects sorted by order, kept while the table is unchanged ----

struct TSortedCache {
  const TTable* table = nullptr;
  std::vector<const TKestruneObject*> members;  // the table's objects in index order when sorted
  std::vector<int> orders;                      // their orders then
  TObjectVector sorted;                         // no references of their own
};

std::array<TSortedCache, kGameTableCount>& SortedCaches() {
  static std::array<TSortedCache, kGameTableCount> caches;
  return caches;
}

// The table's objects sorted by order; rebuilt when an object came, went or changed its order.
const TObjectVector& SortedObjects(const TTable* table, int tableId) {
  TSortedCache& cache = SortedCaches()[static_cast<size_t>(tableId)];
  const TObjectVector& live = table->GetObjectList();
  bool valid = cache.table == table && cache.members.size() == live.size();
  for (size_t i = 0; valid && i < live.size(); ++i)
    valid = cache.members[i] == live[i] && cache.orders[i] == live[i]->GetOrder();
  if (!valid) {
    cache.table = table;
    cache.members.assign(live.begin(), live.end());
    cache.orders.resize(live.size());
    for (size_t i = 0; i < live.size(); ++i) cache.orders[i] = live[i]->GetOrder();
    TObjectVector list;
    table->GetObjects(list, true);
    cache.sorted.assign(list.begin(), list.end());
    ReleaseObjectVector(list);  // the table holds every member
  }
  return cache.sorted;
}

// ---- the lookups of field access, cached ----

// `object.Name` repeats the same few names, and each access looked the name up from scratch: in
// the methods, in the XML names (twice when the table's prefix is needed) and in the table's
// fields. A cache slot remembers one name with what its lookup found. A name is recognised by the
// address of Lua's string (Lua keeps one copy of each text) and confirmed by its text, so that a
// string freed and another made at the same address is never taken for it.
constexpr size_t kLookupSlots = 64;
constexpr size_t kMaxCachedName = 47;

template <typename TFound>
class TNameLookupCache {
 public:
  // What the slot of the name holds for the table of the database; null when it holds something else.
  const TFound* Find(const char* key, size_t length, const TKestrune* database, int tableId) const {
    const TSlot& slot = SlotOf(key, tableId);
    if (slot.key != key || slot.length != length || slot.database != database || slot.tableId != tableId)
      return nullptr;
    for (size_t i = 0; i < length; ++i)  // names are short: no library call
      if (slot.name[i] != key[i]) return nullptr;
    return &slot.found;
  }
  void Store(const char* key, size_t length, const TKestrune* database, int tableId, const TFound& found) {
    if (length > kMaxCachedName) return;
    TSlot& slot = SlotOf(key, tableId);
    slot.key = key;
    slot.length = length;
    std::memcpy(slot.name, key, length);
    slot.name[length] = '\0';
    slot.database = database;
    slot.tableId = tableId;
    slot.found = found;
  }
  void Clear() { m_slots.fill(TSlot()); }

 private:
  struct TSlot {
    const char* key = nullptr;
    size_t length = 0;
    char name[kMaxCachedName + 1] = {};
    const TKestrune* database = nullptr;
    int tableId = -2;
    TFound found{};
  };
  TSlot& SlotOf(const char* key, int tableId) {
    return m_slots[((reinterpret_cast<uintptr_t>(key) >> 4) + static_cast<uintptr_t>(tableId) * 7) % kLookupSlots];
  }
  const TSlot& SlotOf(const char* key, int tableId) const {
    return m_slots[((reinterpret_cast<uintptr_t>(key) >> 4) + static_cast<uintptr_t>(tableId) * 7) % kLookupSlots];
  }

  std::array<TSlot, kLookupSlots> m_slots{};
};

// The methods by name (null: the name is no method).
TNameLookupCache<lua_CFunction>& MethodLookups() {
  static TNameLookupCache<lua_CFunction> cache;
  return cache;
}
// The field ids of names read and of names written, per table and database, with the table's
// field list (one for the table's lifetime).
struct TFieldLookup {
  int id = -1;
  const TTypeGroup* group = nullptr;
};
TNameLookupCache<TFieldLookup>& FieldReadLookups() {
  static TNameLookupCache<TFieldLookup> cache;
  return cache;
}
TNameLookupCache<TFieldLookup>& FieldWriteLookups() {
  static TNameLookupCache<TFieldLookup> cache;
  return cache;
}

void ClearLookupCaches() {
  MethodLookups().Clear();
  FieldReadLookups().Clear();
  FieldWriteLookups().Clear();
}

// The method of the name, or null.
lua_CFunction FindMethod(const char* key, size_t length) {
  auto& cache = MethodLookups();
  if (const lua_CFunction* found = cache.Find(key, length, nullptr, -1)) return *found;
  const auto& methods = ObjectMethodMap();
  const auto it = methods.find(std::string_view(key, std::strlen(key)));
  const lua_CFunction function = it == methods.end() ? nullptr : it->second;
  cache.Store(key, length, nullptr, -1, function);
  return function;
}

}  // namespace

// ---- object userdata ----

void LuaNewObjectUserdata(lua_State* L, TKestruneObject* object) {
  auto** slot = static_cast<TKestruneObject**>(lua_newuserdata(L, sizeof(TKestruneObject*)));
  *slot = nullptr;
  if (object) {
    *slot = object->AddRef();
  } else if (TKestrune* database = LuaGetDatabase()) {
    *slot = database->GetNullObject().NewReference();
  }
  luaL_getmetatable(L, kLuaObjectMetatable);
  lua_setmetatable(L, -2);
}

int LuaNewEmptyObject(lua_State* L) {
  lua_settop(L, 0);
  LuaNewObjectUserdata(L, nullptr);
  return 1;
}

int LuaNewEmptyTable(lua_State* L) {
  lua_settop(L, 0);
  lua_newtable(L);
  luaL_getmetatable(L, kLuaTableMetatable);
  lua_setmetatable(L, -2);
  return 1;
}

TKestruneObject* LuaCheckObject(lua_State* L, int index) {
  TKestruneObject* object = *CheckSlot(L, index);
  lua_remove(L, index);
  return object;
}

TKestruneObject* LuaPeekObject(lua_State* L, int index) { return *CheckSlot(L, index); }

void LuaGetObjectRef(lua_State* L, TKesObjRef& handle, int index) { handle.SetObject(*CheckSlot(L, index)); }

void LuaGetObjectRef(TKesObjRef& handle, int index) {
  if (lua_State* L = LuaGetState()) LuaGetObjectRef(L, handle, index);
}

int GetObjectFieldId(TKestruneObject* object, const char* name) {
  name = DropVPrefix(name);
  const int tableId = TableIdOf(object);
  const TTypeGroup* group = GetTableTypeGroup(tableId);
  int id = TXMLNames::GetXMLId(name);
  if (id == -1 || !group || group->GetType(id, false) == static_cast<TFieldType>(-1))
    id = PrefixedXMLId(SingularName(DatabaseOf(object), tableId), name);
  if (id == -1 && tableId == eActiveAnimations) id = PrefixedXMLId(SingularName(DatabaseOf(object), eAnimations), name);
  return id;
}

int LuaObjectGetIndex(lua_State* L) {
  size_t length = 0;
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &length) : nullptr;
  TKestruneObject** slot = FastObjectSlot(L);
  const bool withUpvalues = slot != nullptr;
  auto& lookups = FieldReadLookups();
  // A name that the field cache holds is no method: the cache takes a name only after the method
  // lookup passed it, and both caches are emptied together when the methods are registered. So
  // the method lookup is only needed on a miss, and it still comes before the object's check.
  int id = -1;
  const TFieldDescriptor* field = nullptr;
  if (key && slot) {
    TKestruneObject* raw = *slot;
    if (const TFieldLookup* cached = lookups.Find(key, length, DatabaseOf(raw), TableIdOf(raw))) {
      id = cached->id;
      field = cached->group->FindField(id);
    }
  }
  if (key && !field) {
    if (const lua_CFunction method = FindMethod(key, length)) {
      lua_pushcfunction(L, method);
      return 1;
    }
  }
  if (!slot) slot = CheckSlot(L, 1);
  // The object stays at index 1 (and alive) while its field is pushed above the key.
  const TKesObjRef object(*slot);
  if (!key) return 0;
  if (!field) {
    TKestruneObject* raw = object.GetObject();
    const int tableId = TableIdOf(raw);
    const TTypeGroup* group = GetTableTypeGroup(tableId);
    id = GetObjectFieldId(raw, key);
    field = FindFieldDescriptor(group, id);
    if (id == -1 || !field) {
      KES_LOG_ERROR("Unknown data-field \"%s\".", key);
      return 0;
    }
    lookups.Store(key, length, DatabaseOf(raw), tableId, TFieldLookup{id, group});
  }
  const int type = field->GetType();
  if (type == t_point && withUpvalues) {
    LuaPushPointWithKeys(L, object.GetPoint(id), lua_upvalueindex(kUpvalueX), lua_upvalueindex(kUpvalueY));
    return 1;
  }
  const TFieldPusher push = PusherFor(type);
  if (!push) {
    lua_pushinteger(L, id);
    return 1;
  }
  return push(L, object, id);
}

int LuaObjectSetIndex(lua_State* L) {
  // The message is formatted before the error is raised, so that nothing with a destructor is
  // alive when Lua unwinds.
  char message[512];
  message[0] = '\0';
  {
    TKestruneObject** slot = FastObjectSlot(L);
    const bool withUpvalues = slot != nullptr;
    TKesObjRef hold(*(slot ? slot : CheckSlot(L, 1)));
    lua_remove(L, 1);
    TKestruneObject* raw = hold.GetObject();
    if (lua_type(L, 1) != LUA_TSTRING) return 0;
    size_t length = 0;
    const char* key = lua_tolstring(L, 1, &length);
    const char* name = DropVPrefix(key);
    const int tableId = TableIdOf(raw);
    const TKestrune* database = DatabaseOf(raw);
    auto& lookups = FieldWriteLookups();
    int id = -1;
    const TFieldLookup* cached = lookups.Find(key, length, database, tableId);
    if (cached && cached->group->FindField(cached->id)) {
      id = cached->id;
    } else {
      const TTypeGroup* group = GetTableTypeGroup(tableId);
      id = TXMLNames::GetXMLId(name);
      if (id == -1) id = PrefixedXMLId(SingularName(DatabaseOf(raw), tableId), name);
      if (id == -1 || !FindFieldDescriptor(group, id)) {
        KES_LOG_ERROR("Unknown data-field \"%s\".", name);
        return 0;
      }
      lookups.Store(key, length, database, tableId, TFieldLookup{id, group});
    }
    // What setValue stores: (field id, value), the object held here.
    lua_pushinteger(L, id);
    lua_replace(L, 1);
    lua_settop(L, 2);
    const int pointKeys[] = {lua_upvalueindex(kUpvalueX), lua_upvalueindex(kUpvalueY)};
    if (StoreValue(L, hold, withUpvalues ? pointKeys : nullptr) == 0)
      FormatSetValueError(message, sizeof message, "call to setValue on object %s (%s,%d) failed\n", hold);
  }
  if (message[0] != '\0') return luaL_error(L, "%s", message);
  return 0;
}

int LuaObjectToString(lua_State* L) {
  TKestruneObject* object = *CheckSlot(L, 1);
  if (!object || object->IsInvalid()) {
    lua_pushliteral(L, "---Empty---");
    return 1;
  }
  const TObjectId& id = object->GetId();
  lua_pushfstring(L, "%s (%d,%d)", object->GetName().c_str(), id.GetTable(), id.GetIndex());
  return 1;
}

int LuaObjectGc(lua_State* L) {
  TKestruneObject** slot = CheckSlot(L, 1);
  if (*slot) (*slot)->Release();
  *slot = nullptr;
  return 0;
}

void stackDump(lua_State* L) {
  const int top = lua_gettop(L);
  for (int i = 1; i <= top; ++i) {
    switch (lua_type(L, i)) {
      case LUA_TBOOLEAN: KES_LOG_MESSAGE("%d %s", i, lua_toboolean(L, i) ? "true" : "false"); break;
      case LUA_TNUMBER: KES_LOG_MESSAGE("%d %g", i, lua_tonumber(L, i)); break;
      case LUA_TSTRING: KES_LOG_MESSAGE("%d '%s'", i, lua_tostring(L, i)); break;
      default: KES_LOG_MESSAGE("%d %s", i, lua_typename(L, lua_type(L, i))); break;
    }
  }
}

void SetObjectTweenCommand(lua_CFunction command) { g_tweenCommand = command; }

void RegisterObjectMetatable(lua_State* L) {
  PushMethodsTable(L, LuaNewEmptyObject);
  luaL_newmetatable(L, kLuaObjectMetatable);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, "__metatable");
  lua_pushcfunction(L, LuaObjectToString);
  lua_setfield(L, -2, "__tostring");
  PushMetamethod(L, LuaObjectGetIndex);
  lua_setfield(L, -2, "__index");
  PushMetamethod(L, LuaObjectSetIndex);
  lua_setfield(L, -2, "__newindex");
  lua_pushcfunction(L, LuaObjectGc);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 2);
  for (const TMethodEntry& entry : kMethods) ObjectMethodMap()[entry.name] = entry.function;
  ClearLookupCaches();
  RegisterTableMetatable(L);
}

void RegisterTableMetatable(lua_State* L) {
  PushMethodsTable(L, LuaNewEmptyTable);
  luaL_newmetatable(L, kLuaTableMetatable);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, "__metatable");
  lua_pushcfunction(L, GetTableIndex);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 2);
  for (TSortedCache& cache : SortedCaches()) cache = TSortedCache();

  TKestrune* database = LuaGetDatabase();
  if (!database) return;
  for (int tableId = 0; tableId < kGameTableCount; ++tableId) {
    const std::string name = ToUtf8(database->GetTableNamePlural(tableId));
    if (name.empty()) continue;
    lua_newtable(L);
    lua_pushinteger(L, tableId);
    lua_setfield(L, -2, "tableId");
    luaL_getmetatable(L, kLuaTableMetatable);
    lua_setmetatable(L, -2);
    lua_setglobal(L, name.c_str());
  }
}

int GetTableIndex(lua_State* L) {
  const int keyType = lua_type(L, 2);
  if (keyType != LUA_TSTRING && keyType != LUA_TNUMBER) return 0;
  lua_pushliteral(L, "tableId");
  lua_rawget(L, 1);
  const bool perTable = !lua_isnil(L, -1);
  const int tableId = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);

  if (perTable) {
    TKestrune* database = LuaGetDatabase();
    TTable* table = nullptr;
    if (!database || tableId < 0 || tableId >= kGameTableCount || !database->GetTable(tableId, table) || !table)
      return 0;
    if (keyType == LUA_TNUMBER) {
      const lua_Integer k = lua_tointeger(L, 2);
      const TObjectVector& sorted = SortedObjects(table, tableId);
      if (k < 1 || k > static_cast<lua_Integer>(sorted.size())) {
        KES_LOG_ERROR("Index out of bounds %d", static_cast<long long>(k));
        return 0;
      }
      LuaNewObjectUserdata(L, sorted[static_cast<size_t>(k - 1)]);
      return 1;
    }
    const char* key = lua_tostring(L, 2);
    if (std::strcmp(key, "__len") == 0) {
      lua_pushinteger(L, table->GetObjectCount());
      return 1;
    }
    LuaNewObjectUserdata(L, table->FindByName(std::string_view(key, lua_objlen(L, 2))));
    return 1;
  }

  if (keyType == LUA_TNUMBER) {
    lua_pushvalue(L, 2);
    lua_rawget(L, 1);
    return 1;
  }
  size_t length = 0;
  const char* key = lua_tolstring(L, 2, &length);
  const std::string_view wanted(key, length);
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    TKestruneObject* object = *CheckSlot(L, lua_gettop(L));
    if (object && object->GetName().View() == wanted) {
      LuaNewObjectUserdata(L, object);
      return 1;
    }
    lua_pop(L, 1);
  }
  KES_LOG_ERROR("Kesobj %s could not be found in linklist", key);
  return 0;
}

void InstallObjectBindings() {
  TLuaObjectBindings bindings;
  bindings.registerObjects = RegisterObjectMetatable;
  // The common commands are the first to register on a newly opened state: the registry of a
  // state opened before is dropped with it.
  bindings.registerCommands = [](lua_State* L) {
    ClearCommandRegistry();
    RegisterCommonCommands(L);
  };
  bindings.pushObject = LuaNewObjectUserdata;
  bindings.checkObject = LuaPeekObject;
  bindings.findObjectByPath = [](const std::wstring& path, TKesObjRef& object) {
    return FindObjectByPath(path, object, true);
  };
  LuaSetObjectBindings(bindings);
}
