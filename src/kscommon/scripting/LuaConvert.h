// Engine values as plain Lua tables with fixed keys, both ways: points {x,y}, rectangles
// {x,y,width,height}, sprite values {path,position,transparency,transpcolor,pause}, text items
// {text,sound,language} and arrays of these, of numbers and of strings.
//
// Readers fill an engine value from the Lua table at a stack index, report success and leave the
// stack as they found it; they log nothing. The index is used after one key has been pushed, so
// callers pass an absolute index, or -2 for the value on top of the stack at the call. A failing
// reader keeps what it read before the failure. Pushers leave one new table on top.
// Every function works on the Lua state it is given: a bound function passes its own state, so
// that a call made inside a coroutine works on that coroutine's stack.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "baselib/Geometry.h"
#include "datastruct/FieldValue.h"
#include "datastruct/ObjectId.h"
#include "datastruct/Sprite.h"

struct lua_State;

// Truncates a Lua number toward zero into 32 bits: out-of-range values saturate at the limits
// and NaN gives 0, so that no number wraps silently.
inline int32_t TruncateToInt32(double value) {
  // Every number strictly between these truncates to a 32-bit value (NaN fails both tests).
  if (value > -2147483649.0 && value < 2147483648.0) [[likely]]
    return static_cast<int32_t>(value);
  if (std::isnan(value)) return 0;
  return value > 0.0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
}

bool LuaToPoint(lua_State* L, TPoint& point, int index);
// The same reading with the keys copied from two absolute stack slots or pseudo-indices that hold
// the strings "x" and "y" (see LuaPushPointWithKeys).
bool LuaToPointWithKeys(lua_State* L, TPoint& point, int index, int xKey, int yKey);
bool LuaToRect(lua_State* L, TRect& rect, int index);
bool LuaToSprite(lua_State* L, TSprite& sprite, int index);
bool LuaToText(lua_State* L, TTextItem& item, int index);
bool LuaToInts(lua_State* L, TIntVector& values, int index);
bool LuaToFloats(lua_State* L, TFloatVector& values, int index);
bool LuaToStrings(lua_State* L, TStringVector& values, int index);
bool LuaToPoints(lua_State* L, TPointVector& values, int index);
bool LuaToRects(lua_State* L, TRectVector& values, int index);
bool LuaToSprites(lua_State* L, TSpriteVector& values, int index);
bool LuaToTexts(lua_State* L, TTextVector& values, int index);

void LuaPushPoint(lua_State* L, const TPoint& point);
// The same point table with its keys copied from two absolute stack slots or pseudo-indices
// (upvalues, say) that hold the strings "x" and "y", made once by the caller, so that no key is made from a
// C text on the way.
void LuaPushPointWithKeys(lua_State* L, const TPoint& point, int xKey, int yKey);
void LuaPushRect(lua_State* L, const TRect& rect);
void LuaPushSprite(lua_State* L, const TSprite& sprite);
void LuaPushText(lua_State* L, const TTextItem& item);
void LuaPushInts(lua_State* L, const TIntVector& values);
void LuaPushFloats(lua_State* L, const TFloatVector& values);
void LuaPushPaths(lua_State* L, const TStringVector& values);  // also string lists
void LuaPushPoints(lua_State* L, const TPointVector& values);
void LuaPushRects(lua_State* L, const TRectVector& values);
void LuaPushSprites(lua_State* L, const TSpriteVector& values);
void LuaPushTexts(lua_State* L, const TTextVector& values);
