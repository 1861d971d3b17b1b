/*
 * Converts between engine values and plain Lua tables. Each reader looks up one fixed key at a
 * time with lua_gettable and pops it at once, and stops at the first missing required key. The
 * array readers walk indices from 1 until the first nil, pass each element to the matching
 * single-value reader, and append the results to the caller's vector. The pushers build a fresh
 * table, fill each field, and nest the single-value pushers for arrays and for a sprite's
 * position.
 */
#include "kscommon/scripting/LuaConvert.h"

#include <string>

extern "C" {
#include <lua.h>
}

#include "baselib/StringConv.h"
#include "kscommon/scripting/ArgValue.h"

namespace {

// Pushes the value of one key of the table at the index (metamethods apply).
void GetKey(lua_State* L, int index, const char* key) {
  // The key is pushed first, so a relative index would now miss the table by one slot.
  lua_pushstring(L, key);
  lua_gettable(L, index);
}

// A present value that is not a number reads as 0.
int32_t NumberOnTop(lua_State* L) { return TruncateToInt32(lua_tonumber(L, -1)); }

// A value that is neither string nor number reads as the empty text.
TUtf8String TextOnTop(lua_State* L) {
  size_t length = 0;
  // lua_isstring also accepts numbers, and lua_tolstring then turns the pushed copy into a string
  // in place; the table entry itself keeps its number.
  const char* text = lua_isstring(L, -1) ? lua_tolstring(L, -1, &length) : nullptr;
  return text ? TUtf8String(text, text + length) : TUtf8String();
}

// Reads the integer keys in order, each pushed by pushKey(i); false at the first missing key (the
// earlier ones stay stored).
template <typename PushKey>
bool ReadInts(lua_State* L, int index, PushKey pushKey, int32_t* const* targets, int count) {
  // Example: reading {x = 3} fills point.x with 3, finds y missing, and returns false with x
  // already written.
  for (int i = 0; i < count; ++i) {
    pushKey(i);
    lua_gettable(L, index);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      return false;
    }
    *targets[i] = NumberOnTop(L);
    lua_pop(L, 1);
  }
  return true;
}

// Sets the field on the table just below the pushed value, so the target table must be on top when
// this is called.
void SetIntField(lua_State* L, const char* key, lua_Integer value) {
  lua_pushinteger(L, value);
  lua_setfield(L, -2, key);
}

void SetStringField(lua_State* L, const char* key, const std::string& value) {
  lua_pushlstring(L, value.data(), value.size());
  lua_setfield(L, -2, key);
}

// Reads an array element by element with the given element reader until the first nil.
template <typename Vector, typename Reader>
bool ReadList(lua_State* L, Vector& values, int index, Reader read) {
  // Example: {1, 2, nil, 4} reads two elements, because the walk stops at key 3. Values are
  // appended without clearing the vector first, and the elements read before a failing one stay in
  // it.
  for (int k = 1;; ++k) {
    lua_pushinteger(L, k);
    lua_gettable(L, index);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      return true;
    }
    const bool ok = read(values);
    lua_pop(L, 1);
    if (!ok) return false;
  }
}

template <typename Vector, typename Pusher>
void PushList(lua_State* L, const Vector& values, Pusher push) {
  lua_createtable(L, 0, static_cast<int>(values.size()));
  int k = 1;
  for (const auto& value : values) {
    push(value);
    // Raw sets with keys 1 to n, in vector order.
    lua_rawseti(L, -2, k++);
  }
}

}  // namespace

bool LuaToPoint(lua_State* L, TPoint& point, int index) {
  static const char* const kKeys[] = {"x", "y"};
  int32_t* const targets[] = {&point.x, &point.y};
  return ReadInts(
      L, index, [L](int i) { lua_pushstring(L, kKeys[i]); }, targets, 2);
}

bool LuaToPointWithKeys(lua_State* L, TPoint& point, int index, int xKey, int yKey) {
  const int keys[] = {xKey, yKey};
  int32_t* const targets[] = {&point.x, &point.y};
  return ReadInts(
      L, index, [L, &keys](int i) { lua_pushvalue(L, keys[i]); }, targets, 2);
}

// The keys are read in this order, so a table without width returns false after x and y have been
// stored.
bool LuaToRect(lua_State* L, TRect& rect, int index) {
  static const char* const kKeys[] = {"x", "y", "width", "height"};
  int32_t* const targets[] = {&rect.x, &rect.y, &rect.width, &rect.height};
  return ReadInts(
      L, index, [L](int i) { lua_pushstring(L, kKeys[i]); }, targets, 4);
}

// A nil path fails before anything in the sprite is changed; every later key is optional.
bool LuaToSprite(lua_State* L, TSprite& sprite, int index) {
  GetKey(L, index, "path");
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  // A path that is neither string nor number becomes the empty text.
  sprite.SetPath(TextOnTop(L));
  lua_pop(L, 1);

  TPoint position;
  GetKey(L, index, "position");
  // -2 is the position table pushed by GetKey. The reader's result is ignored, so a missing
  // position, or a partial one, leaves zeros or the part that was read.
  if (lua_istable(L, -1)) LuaToPoint(L, position, -2);
  lua_pop(L, 1);
  sprite.SetPosition(position, -1.0f);

  GetKey(L, index, "transparency");
  // Only a real number counts here: a transparency given as the string "2" gives the default of
  // -1.
  const int mode = lua_type(L, -1) == LUA_TNUMBER ? TruncateToInt32(lua_tonumber(L, -1)) : -1;
  lua_pop(L, 1);
  GetKey(L, index, "transpcolor");
  const int32_t colour = lua_type(L, -1) == LUA_TNUMBER ? TruncateToInt32(lua_tonumber(L, -1)) : -1;
  lua_pop(L, 1);
  // A missing colour of -1 reaches the sprite as 4294967295 after the unsigned cast.
  sprite.SetTransparency(mode, static_cast<uint32_t>(colour));

  GetKey(L, index, "pause");
  const int32_t pause = lua_type(L, -1) == LUA_TNUMBER ? TruncateToInt32(lua_tonumber(L, -1)) : -1;
  lua_pop(L, 1);
  sprite.SetPause(static_cast<int16_t>(pause));
  return true;
}

// The sound key is read before text, so a table that lacks text fails with item.sound already
// replaced.
bool LuaToText(lua_State* L, TTextItem& item, int index) {
  GetKey(L, index, "sound");
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  item.sound = TextOnTop(L);
  lua_pop(L, 1);
  GetKey(L, index, "text");
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  item.text = TextOnTop(L);
  lua_pop(L, 1);
  GetKey(L, index, "language");
  // Without a numeric language key, the id is -1.
  item.languageId = lua_type(L, -1) == LUA_TNUMBER ? TruncateToInt32(lua_tonumber(L, -1)) : -1;
  lua_pop(L, 1);
  return true;
}

// Only number-typed elements are accepted, so a numeric string such as "3" fails the whole read.
bool LuaToInts(lua_State* L, TIntVector& values, int index) {
  return ReadList(L, values, index, [L](TIntVector& out) {
    if (lua_type(L, -1) != LUA_TNUMBER) return false;
    out.push_back(TruncateToInt32(lua_tonumber(L, -1)));
    return true;
  });
}

bool LuaToFloats(lua_State* L, TFloatVector& values, int index) {
  return ReadList(L, values, index, [L](TFloatVector& out) {
    if (lua_type(L, -1) != LUA_TNUMBER) return false;
    out.push_back(static_cast<float>(lua_tonumber(L, -1)));
    return true;
  });
}

// Only string-typed elements are accepted; a number element fails the read even though TextOnTop
// would convert it.
bool LuaToStrings(lua_State* L, TStringVector& values, int index) {
  return ReadList(L, values, index, [L](TStringVector& out) {
    if (lua_type(L, -1) != LUA_TSTRING) return false;
    out.push_back(TextOnTop(L));
    return true;
  });
}

bool LuaToPoints(lua_State* L, TPointVector& values, int index) {
  return ReadList(L, values, index, [L](TPointVector& out) {
    TPoint point;
    // The element is on top when the lambda runs, so -2 names it once LuaToPoint has pushed its
    // key.
    if (!LuaToPoint(L, point, -2)) return false;
    out.push_back(point);
    return true;
  });
}

bool LuaToRects(lua_State* L, TRectVector& values, int index) {
  return ReadList(L, values, index, [L](TRectVector& out) {
    TRect rect;
    if (!LuaToRect(L, rect, -2)) return false;
    out.push_back(rect);
    return true;
  });
}

bool LuaToSprites(lua_State* L, TSpriteVector& values, int index) {
  return ReadList(L, values, index, [L](TSpriteVector& out) {
    TSprite sprite;
    // A non-table element fails the list before any of its keys is read.
    if (!lua_istable(L, -1) || !LuaToSprite(L, sprite, -2)) return false;
    out.push_back(sprite);
    return true;
  });
}

bool LuaToTexts(lua_State* L, TTextVector& values, int index) {
  return ReadList(L, values, index, [L](TTextVector& out) {
    TTextItem item;
    item.languageId = -1;
    if (!LuaToText(L, item, -2)) return false;
    out.push_back(item);
    return true;
  });
}

void LuaPushPoint(lua_State* L, const TPoint& point) {
  lua_createtable(L, 0, 2);
  SetIntField(L, "x", point.x);
  SetIntField(L, "y", point.y);
}

void LuaPushPointWithKeys(lua_State* L, const TPoint& point, int xKey, int yKey) {
  lua_createtable(L, 0, 2);
  lua_pushvalue(L, xKey);  // the new table has no metatable: raw sets are plain sets
  lua_pushinteger(L, point.x);
  lua_rawset(L, -3);
  lua_pushvalue(L, yKey);
  lua_pushinteger(L, point.y);
  lua_rawset(L, -3);
}

void LuaPushRect(lua_State* L, const TRect& rect) {
  lua_createtable(L, 0, 4);
  SetIntField(L, "x", rect.x);
  SetIntField(L, "y", rect.y);
  SetIntField(L, "width", rect.width);
  SetIntField(L, "height", rect.height);
}

void LuaPushSprite(lua_State* L, const TSprite& sprite) {
  lua_createtable(L, 0, 5);
  // The sprite's path is wide text and is converted to UTF-8 here.
  SetStringField(L, "path", ToUtf8(sprite.GetPath().GetPathString(1)));
  LuaPushPoint(L, sprite.GetPosition());
  lua_setfield(L, -2, "position");
  SetIntField(L, "transparency", sprite.GetTransparency());
  // The cast makes 4294967295 read back in Lua as -1, the value LuaToSprite uses when no colour is
  // given.
  SetIntField(L, "transpcolor", static_cast<int32_t>(sprite.GetTransparencyColor()));
  SetIntField(L, "pause", sprite.GetPause());
}

void LuaPushText(lua_State* L, const TTextItem& item) {
  lua_createtable(L, 0, 3);
  // The text is already UTF-8 and is copied out of its view unchanged.
  SetStringField(L, "text", std::string(item.text.View()));
  SetStringField(L, "sound", ToUtf8(item.sound.GetPathString(1)));
  SetIntField(L, "language", item.languageId);
}

void LuaPushInts(lua_State* L, const TIntVector& values) {
  PushList(L, values, [L](int32_t v) { lua_pushinteger(L, v); });
}

void LuaPushFloats(lua_State* L, const TFloatVector& values) {
  // Each float is widened to a double for Lua.
  PushList(L, values, [L](float v) { lua_pushnumber(L, v); });
}

void LuaPushPaths(lua_State* L, const TStringVector& values) {
  // lua_pushstring stops at the first zero byte, so each string is pushed up to that point.
  PushList(L, values, [L](const TUtf8String& v) { lua_pushstring(L, v.c_str()); });
}

void LuaPushPoints(lua_State* L, const TPointVector& values) {
  PushList(L, values, [L](const TPoint& v) { LuaPushPoint(L, v); });
}

void LuaPushRects(lua_State* L, const TRectVector& values) {
  PushList(L, values, [L](const TRect& v) { LuaPushRect(L, v); });
}

void LuaPushSprites(lua_State* L, const TSpriteVector& values) {
  PushList(L, values, [L](const TSprite& v) { LuaPushSprite(L, v); });
}

void LuaPushTexts(lua_State* L, const TTextVector& values) {
  PushList(L, values, [L](const TTextItem& v) { LuaPushText(L, v); });
}
