/*
 * Implements the TArgValue setters, appenders, getters, conversions and Lua push, plus the
 * conversion of object lists to and from Lua tables. Each setter stores a payload and then the
 * type code. Each getter reads through Payload<T>, which yields the payload only when the type
 * code matches, and otherwise returns a fixed default. List setters and appenders go through
 * ListPayload, which swaps in an empty list whenever the type differs. The To* conversions rewrite
 * a value in place, naming objects through LuaFindObjectByPath, and PushToLua dispatches on the
 * type code.
 */
#include "kscommon/scripting/ArgValue.h"

#include <cmath>
#include <limits>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kscommon/scripting/LuaBindings.h"
#include "kscommon/scripting/LuaConvert.h"
#include "kscommon/scripting/kesLua.h"

namespace {

// Strips one leading prefix only. For example, L"kespath:Game" becomes L"Game", while L"Game" or a
// text shorter than the prefix comes back unchanged.
std::wstring WithoutPrefix(const std::wstring& text) {
  const size_t prefixLength = std::char_traits<wchar_t>::length(kKesPathPrefix);
  if (text.compare(0, prefixLength, kKesPathPrefix) == 0) return text.substr(prefixLength);
  return text;
}

// The process-wide defaults of the getters; only ever read.
const std::wstring& EmptyString() {
  // The object is allocated once and never deleted, so the reference returned stays valid until
  // the process ends.
  static const std::wstring* value = new std::wstring();
  return *value;
}
const TSprite& EmptySprite() {
  static const TSprite* value = new TSprite();
  return *value;
}
const TTextItem& EmptyText() {
  // The default text has two empty strings and language -1.
  static const TTextItem* value = new TTextItem{TUtf8String(), TUtf8String(), -1};
  return *value;
}
template <typename T>
const T& EmptyList() {
  static const T* value = new T();
  return *value;
}

}  // namespace

// Clear runs first, so every path out of the switch starts from type 0 with no payload.
void TArgValue::Reset(int type) {
  Clear();
  switch (type) {
    case eArgBool: m_payload = false; break;
    case eArgInt: m_payload = int32_t{0}; break;
    case eArgFloat: m_payload = 0.0; break;
    case eArgPoint: m_payload = TPoint{}; break;
    case eArgRect: m_payload = TRect{}; break;
    default:
      // Types 6 to 19 keep the empty payload, so HasPayload is false. Type 0, 20, 21 or any
      // out-of-range code returns here with the value left at type 0; for example,
      // Reset(eArgVariant) yields none.
      if (type < eArgString || type > eArgTexts) return;
      break;
  }
  m_type = static_cast<TArgType>(type);
}

// SetScalarPayload rebuilds the variant in place when the old payload owns nothing.
void TArgValue::SetFloat(double value) {
  SetScalarPayload<double>(value);
  m_type = eArgFloat;
}
void TArgValue::SetPoint(const TPoint& value) {
  SetScalarPayload<TPoint>(value);
  m_type = eArgPoint;
}
void TArgValue::SetRect(const TRect& value) {
  SetScalarPayload<TRect>(value);
  m_type = eArgRect;
}
void TArgValue::SetString(const std::wstring& value) {
  m_payload = value;
  m_type = eArgString;
}
void TArgValue::SetPath(const std::wstring& value) {
  // The prefix is removed before storing, so GetPath never returns it.
  m_payload = WithoutPrefix(value);
  m_type = eArgPath;
}
void TArgValue::SetSprite(const TSprite& value) {
  m_payload = value;
  m_type = eArgSprite;
}
void TArgValue::SetObject(const TKesObjRef& value) {
  m_payload = value;
  m_type = eArgObject;
}
void TArgValue::SetObject(TKestruneObject* value) { SetObject(TKesObjRef(value)); }
void TArgValue::SetText(const TTextItem& value) {
  m_payload = value;
  m_type = eArgText;
}

// The list setters replace the list in place when the value already has that list type.
#define KES_ARG_LIST_SETTER(Name, Vector, Code)  \
  void TArgValue::Name(const Vector& values) {   \
    ListPayload<Vector>(Code) = values;          \
  }
// Each expansion assigns through ListPayload, so the old list storage is reused only when the
// value already has that list type.
KES_ARG_LIST_SETTER(SetInts, TIntVector, eArgInts)
KES_ARG_LIST_SETTER(SetFloats, TFloatVector, eArgFloats)
KES_ARG_LIST_SETTER(SetPoints, TPointVector, eArgPoints)
KES_ARG_LIST_SETTER(SetRects, TRectVector, eArgRects)
KES_ARG_LIST_SETTER(SetStrings, TStringVector, eArgStrings)
KES_ARG_LIST_SETTER(SetPaths, TStringVector, eArgPaths)
KES_ARG_LIST_SETTER(SetSprites, TSpriteVector, eArgSprites)
KES_ARG_LIST_SETTER(SetObjects, TArgObjectList, eArgObjects)
KES_ARG_LIST_SETTER(SetTexts, TTextVector, eArgTexts)
#undef KES_ARG_LIST_SETTER

void TArgValue::SetObjects(const TObjectVector& values) {
  // The list is cleared after ListPayload and then refilled, so an earlier list of the same type
  // is reused and not appended to.
  TArgObjectList& list = ListPayload<TArgObjectList>(eArgObjects);
  list.clear();
  for (TKestruneObject* object : values) list.emplace_back(object);
}

template <typename T>
T& TArgValue::ListPayload(TArgType type) {
  // Both tests are needed. eArgStrings and eArgPaths share TStringVector, and Reset leaves list
  // types with no payload. For example, AddPath on a value of type eArgStrings drops the strings
  // and starts an empty path list.
  if (m_type != type || !std::holds_alternative<T>(m_payload)) {
    m_payload = T();
    m_type = type;
  }
  return std::get<T>(m_payload);
}

void TArgValue::AddInt(int32_t value) { ListPayload<TIntVector>(eArgInts).push_back(value); }
void TArgValue::AddFloat(float value) { ListPayload<TFloatVector>(eArgFloats).push_back(value); }
void TArgValue::AddPoint(const TPoint& value) { ListPayload<TPointVector>(eArgPoints).push_back(value); }
void TArgValue::AddRect(const TRect& value) { ListPayload<TRectVector>(eArgRects).push_back(value); }
void TArgValue::AddString(const std::wstring& value) {
  ListPayload<TStringVector>(eArgStrings).emplace_back(value);
}
void TArgValue::AddPath(const std::wstring& value) {
  ListPayload<TStringVector>(eArgPaths).emplace_back(WithoutPrefix(value));
}
void TArgValue::AddSprite(const TSprite& value) { ListPayload<TSpriteVector>(eArgSprites).push_back(value); }
void TArgValue::AddObject(const TKesObjRef& value) {
  TArgObjectList& list = ListPayload<TArgObjectList>(eArgObjects);
  // An empty handle is not appended, but the value still becomes an object list, possibly empty.
  if (value.GetObject()) list.push_back(value);
}

// The stored value is a double, so values beyond float range or precision lose accuracy here.
float TArgValue::GetFloat() const { return static_cast<float>(GetDouble()); }
double TArgValue::GetDouble() const {
  const double* v = Payload<double>(eArgFloat);
  return v ? *v : 0.0;
}
TPoint TArgValue::GetPoint() const {
  const TPoint* v = Payload<TPoint>(eArgPoint);
  // (-1,-1), not (0,0), so a caller can tell a missing point from the origin.
  return v ? *v : TPoint{-1, -1};
}
TRect TArgValue::GetRect() const {
  const TRect* v = Payload<TRect>(eArgRect);
  return v ? *v : TRect{};
}
const std::wstring& TArgValue::GetString() const {
  const std::wstring* v = Payload<std::wstring>(eArgString);
  return v ? *v : EmptyString();
}
const std::wstring& TArgValue::GetPath() const {
  const std::wstring* v = Payload<std::wstring>(eArgPath);
  return v ? *v : EmptyString();
}
const TSprite& TArgValue::GetSprite() const {
  const TSprite* v = Payload<TSprite>(eArgSprite);
  return v ? *v : EmptySprite();
}
TKesObjRef TArgValue::GetObject() const {
  const TKesObjRef* v = Payload<TKesObjRef>(eArgObject);
  return v ? *v : TKesObjRef();
}
const TTextItem& TArgValue::GetText() const {
  const TTextItem* v = Payload<TTextItem>(eArgText);
  return v ? *v : EmptyText();
}

#define KES_ARG_LIST_GETTER(Name, Vector, Code)  \
  const Vector& TArgValue::Name() const {        \
    const Vector* v = Payload<Vector>(Code);     \
    return v ? *v : EmptyList<Vector>();         \
  }
KES_ARG_LIST_GETTER(GetInts, TIntVector, eArgInts)
KES_ARG_LIST_GETTER(GetFloats, TFloatVector, eArgFloats)
KES_ARG_LIST_GETTER(GetPoints, TPointVector, eArgPoints)
KES_ARG_LIST_GETTER(GetRects, TRectVector, eArgRects)
KES_ARG_LIST_GETTER(GetStrings, TStringVector, eArgStrings)
KES_ARG_LIST_GETTER(GetPaths, TStringVector, eArgPaths)
KES_ARG_LIST_GETTER(GetSprites, TSpriteVector, eArgSprites)
KES_ARG_LIST_GETTER(GetObjects, TArgObjectList, eArgObjects)
KES_ARG_LIST_GETTER(GetTexts, TTextVector, eArgTexts)
#undef KES_ARG_LIST_GETTER

bool TArgValue::ToInt() {
  // A none value stays none, with no int written, unlike ToInts and ToObject, which store an empty
  // result.
  if (m_type == eArgNone) return true;
  if (m_type != eArgFloat) return false;
  // The value is truncated toward zero, so 3.9 becomes 3 and -3.9 becomes -3.
  SetInt(TruncateToInt32(GetDouble()));
  return true;
}

bool TArgValue::ToInts() {
  if (m_type == eArgNone) {
    SetInts(TIntVector());
    return true;
  }
  if (m_type != eArgFloats) return false;
  TIntVector ints;
  // The result is built in a local vector first, so the floats are still readable until SetInts
  // replaces them.
  for (float value : GetFloats()) ints.push_back(TruncateToInt32(value));
  SetInts(ints);
  return true;
}

// The order of cases is none, then non-string, then a string without payload (as left by
// Reset(eArgString)); the last two give an empty handle. Only after these are the any-object
// marker and the path lookup tried.
bool TArgValue::ToObject() {
  if (m_type == eArgNone) {
    SetObject(TKesObjRef());
    return true;
  }
  if (m_type != eArgString) return false;
  if (!HasPayload()) {
    SetObject(TKesObjRef());
    return true;
  }
  const std::wstring text = GetString();
  TKesObjRef object;
  if (text == L"(-2,-2)") {
    TKestrune* database = LuaGetDatabase();
    // Without a database the conversion fails and the string is kept.
    if (!database) return false;
    object = database->GetAnyObject();
  } else if (!LuaFindObjectByPath(text, object)) {
    return false;
  }
  SetObject(object);
  return true;
}

bool TArgValue::ToObjects() {
  // Both none and a string list without payload become an empty object list.
  if (m_type == eArgNone || (m_type == eArgStrings && !HasPayload())) {
    SetObjects(TArgObjectList());
    return true;
  }
  if (m_type != eArgStrings) return false;
  TArgObjectList objects;
  // The stored elements are TUtf8String and are turned into wide text for the lookup.
  for (const TUtf8String& path : GetStrings()) {
    TKesObjRef object;
    // The conversion is all or nothing: one unknown path returns false before SetObjects, so the
    // string list stays intact.
    if (!LuaFindObjectByPath(path.GetString(), object)) return false;
    objects.push_back(object);
  }
  SetObjects(objects);
  return true;
}

int TArgValue::PushToLua() const {
  lua_State* L = LuaGetState();
  // With no engine state, nothing is pushed and 0 is returned.
  return L ? PushToLua(L) : 0;
}

int TArgValue::PushToLua(lua_State* L) const {
  // Int results take this branch before the range check and the switch.
  if (m_type == eArgInt) {  // the most common result, ahead of the general dispatch
    lua_pushinteger(L, GetInt());
    return 1;
  }
  // A string or path without payload is the empty text; the other owned types push nothing then.
  if (m_type >= eArgSprite && m_type <= eArgTexts && !HasPayload()) return 0;
  switch (m_type) {
    case eArgBool: lua_pushboolean(L, GetBool()); return 1;
    case eArgInt: lua_pushinteger(L, GetInt()); return 1;
    case eArgFloat: lua_pushnumber(L, GetDouble()); return 1;
    case eArgPoint: LuaPushPoint(L, GetPoint()); return 1;
    case eArgRect: LuaPushRect(L, GetRect()); return 1;
    case eArgString:
    case eArgPath: {
      // Wide text is converted to UTF-8 and pushed with its length, so embedded zero characters
      // survive.
      const std::string text = ToUtf8(m_type == eArgString ? GetString() : GetPath());
      lua_pushlstring(L, text.data(), text.size());
      return 1;
    }
    case eArgSprite: LuaPushSprite(L, GetSprite()); return 1;
    case eArgObject: LuaPushObjectRef(L, GetObject()); return 1;
    case eArgText: LuaPushText(L, GetText()); return 1;
    case eArgInts: LuaPushInts(L, GetInts()); return 1;
    case eArgFloats: LuaPushFloats(L, GetFloats()); return 1;
    case eArgPoints: LuaPushPoints(L, GetPoints()); return 1;
    case eArgRects: LuaPushRects(L, GetRects()); return 1;
    // Plain string lists are pushed with the same helper as path lists.
    case eArgStrings: LuaPushPaths(L, GetStrings()); return 1;
    case eArgPaths: LuaPushPaths(L, GetPaths()); return 1;
    case eArgSprites: LuaPushSprites(L, GetSprites()); return 1;
    case eArgObjects: LuaPushObjectVector(L, GetObjects()); return 1;
    case eArgTexts: LuaPushTexts(L, GetTexts()); return 1;
    // None, eArgVariant and eArgRawTable push nothing.
    default: return 0;
  }
}

void LuaPushObjectVector(lua_State* L, const TArgObjectList& objects) {
  lua_createtable(L, 0, static_cast<int>(objects.size()));
  luaL_getmetatable(L, kLuaTableMetatable);
  lua_setmetatable(L, -2);
  // Lua arrays start at 1, so object k of the list lands at index k.
  int k = 1;
  for (const TKesObjRef& object : objects) {
    LuaPushObjectRef(L, object);
    lua_rawseti(L, -2, k++);
  }
}

void LuaPushObjectVector(lua_State* L, const TObjectVector& objects) {
  // The raw pointers are wrapped in handles so that a single overload builds the table.
  TArgObjectList list(objects.begin(), objects.end());
  LuaPushObjectVector(L, list);
}

bool LuaToObjectVector(lua_State* L, TObjectVector& objects, int index) {
  // A relative index is made absolute before pushing, because each push moves the top;
  // pseudo-indices are left as they are. For example, with 3 values on the stack, -1 becomes 3.
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  // The table is read at keys 1, 2, 3 and so on through lua_gettable, so metamethods apply, until
  // the first nil.
  for (int k = 1;; ++k) {
    lua_pushinteger(L, k);
    lua_gettable(L, index);
    const int type = lua_type(L, -1);
    if (type == LUA_TNIL) {
      lua_pop(L, 1);
      return true;
    }
    bool ok = false;
    if (type == LUA_TUSERDATA) {
      // With the minimal bindings, a userdata of another metatable raises a Lua error here. A slot
      // that holds no object is skipped, but reading continues.
      TKestruneObject* object = LuaCheckObjectAt(L, -1);
      if (object) objects.push_back(object->AddRef());
      ok = true;
    } else if (type == LUA_TSTRING) {
      TKesObjRef object;
      ok = LuaFindObjectByPath(FromUtf8(lua_tostring(L, -1)), object);
      // A lookup that succeeds with an empty handle appends nothing and does not stop the loop.
      if (ok && object.GetObject()) objects.push_back(object.NewReference());
    }
    // The element is popped before the failure return as well, so the stack stays balanced either
    // way.
    lua_pop(L, 1);
    if (!ok) return false;
  }
}
