/*
 * Binds heap TSprite objects to Lua as full userdata that hold one pointer, which the userdata
 * owns and frees in __gc; a shared methods table serves as __index. RegisterSpriteMetatable must
 * run before any sprite is pushed or checked, because PushOwnedSprite and luaL_checkudata find the
 * metatable by its registry name. getSize answers only through the lookup given to
 * LuaSetSpriteCacheLookup. TSprite::FromLuaText evaluates the text as a Lua expression in a
 * separate, bounded state and copies the result in only on success.
 */
#include "kscommon/scripting/LuaSprite.h"

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <luajit.h>
}

#include "baselib/Format.h"
#include "baselib/StringConv.h"
#include "kscommon/scripting/LuaConvert.h"

namespace {

// While empty, getSize reports (-1,-1) for every sprite.
TSpriteCacheLookup g_cacheLookup;

// Returns a reference into the userdata so SpriteGc can null the pointer; raises a Lua argument
// error when the value is not a sprite userdata.
TSprite*& SpriteSlot(lua_State* L, int index) {
  return *static_cast<TSprite**>(luaL_checkudata(L, index, kLuaSpriteMetatable));
}

// Pushes a new userdata owning the given heap sprite.
void PushOwnedSprite(lua_State* L, TSprite* sprite) {
  auto** slot = static_cast<TSprite**>(lua_newuserdata(L, sizeof(TSprite*)));
  *slot = sprite;
  luaL_getmetatable(L, kLuaSpriteMetatable);
  lua_setmetatable(L, -2);
}

int SpriteToString(lua_State* L) {
  const TSprite* sprite = LuaCheckSprite(L, 1);
  std::string text;
  if (sprite->IsEmpty()) {
    text = "Sprite: Empty";
  } else {
    const TPoint position = sprite->GetPosition();
    text = KesFormat("Sprite: path %s, width %d, height %d, pos (%d,%d)", sprite->GetPath().GetPathString(1),
                     sprite->GetWidth(), sprite->GetHeight(), position.x, position.y);
  }
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

// Nulling the slot makes a later LuaCheckSprite on the same userdata raise an error instead of
// reaching freed memory.
int SpriteGc(lua_State* L) {
  TSprite*& slot = SpriteSlot(L, 1);
  delete slot;
  slot = nullptr;
  return 0;
}

int SpriteSetPath(lua_State* L) {
  TSprite* sprite = LuaCheckSprite(L, 1);
  // Any argument that is not a Lua string, numbers included, leaves the path unchanged.
  if (lua_type(L, 2) == LUA_TSTRING) sprite->SetPath(TUtf8String(lua_tostring(L, 2)));
  return 0;
}

int SpriteGetPath(lua_State* L) {
  const std::string path = ToUtf8(LuaCheckSprite(L, 1)->GetPath().GetPathString(1));
  lua_pushlstring(L, path.data(), path.size());
  return 1;
}

int SpriteGetSize(lua_State* L) {
  TSprite* sprite = LuaCheckSprite(L, 1);
  // An undefined transparency is turned into alpha on the sprite itself before the cache key is
  // built, so the key and later calls see alpha.
  if (sprite->GetTransparency() == eTransparencyUndefined) sprite->SetTransparency(eTransparencyAlpha, 0);
  const int mode = sprite->GetTransparency();
  // Only a colour-keyed sprite puts its key colour into the cache key; every other mode
  // contributes 0.
  const int keyColour = mode == eTransparencyColorKey ? static_cast<int32_t>(sprite->GetTransparencyColor()) : 0;
  const std::string key = KesFormat("%s_%d_%d_%d_%d", sprite->GetFileName().string(), 0, mode, keyColour, 0);
  TPoint size{-1, -1};
  int width = 0;
  int height = 0;
  // A missing lookup or a miss leaves (-1,-1); width and height are used only on a hit.
  if (g_cacheLookup && g_cacheLookup(key, width, height)) size = TPoint{width, height};
  LuaPushPoint(L, size);
  return 1;
}

int SpriteSetPosition(lua_State* L) {
  TSprite* sprite = LuaCheckSprite(L, 1);
  // A non-table argument is ignored; a missing x or y reads as 0 because lua_tonumber of nil gives
  // 0.
  if (!lua_istable(L, 2)) return 0;
  lua_getfield(L, 2, "x");
  lua_getfield(L, 2, "y");
  const TPoint position{TruncateToInt32(lua_tonumber(L, -2)), TruncateToInt32(lua_tonumber(L, -1))};
  lua_pop(L, 2);
  sprite->SetPosition(position, -1.0f);
  return 0;
}

int SpriteGetPosition(lua_State* L) {
  LuaPushPoint(L, LuaCheckSprite(L, 1)->GetPosition());
  return 1;
}

const luaL_Reg kSpriteMethods[] = {
    {"__tostring", SpriteToString}, {"__gc", SpriteGc},           {"setPath", SpriteSetPath},
    {"getPath", SpriteGetPath},     {"getSize", SpriteGetSize},   {"setPosition", SpriteSetPosition},
    {"getPosition", SpriteGetPosition}, {nullptr, nullptr}};

}  // namespace

void LuaSetSpriteCacheLookup(TSpriteCacheLookup lookup) { g_cacheLookup = std::move(lookup); }

TSprite* LuaCheckSprite(lua_State* L, int index) {
  TSprite* sprite = SpriteSlot(L, index);
  // Only a finalised userdata (reached again through a finaliser of another value) has none.
  if (!sprite) luaL_argerror(L, index, "the sprite has been collected");
  return sprite;
}

void LuaPushSpriteCopy(lua_State* L, const TSprite& sprite) { PushOwnedSprite(L, new TSprite(sprite)); }

int LuaCreateSprite(lua_State* L) {
  size_t length = 0;
  const char* path = luaL_checklstring(L, 1, &length);
  auto* sprite = new TSprite();
  sprite->SetPath(TUtf8String(path, path + length));
  PushOwnedSprite(L, sprite);
  return 1;
}

void RegisterSpriteMetatable(lua_State* L) {
  const int top = lua_gettop(L);
  // The methods table, with __call making a sprite; its own metatable only has `new`, itself.
  lua_newtable(L);
  const int methods = lua_gettop(L);
  lua_pushcfunction(L, LuaCreateSprite);
  lua_setfield(L, methods, "__call");
  for (const luaL_Reg* entry = kSpriteMethods; entry->name; ++entry) {
    lua_pushcfunction(L, entry->func);
    lua_setfield(L, methods, entry->name);
  }
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "new");
  lua_setmetatable(L, methods);

  luaL_newmetatable(L, kLuaSpriteMetatable);
  const int metatable = lua_gettop(L);
  lua_pushvalue(L, methods);
  // __metatable makes getmetatable on a sprite return the methods table and makes setmetatable on
  // it fail.
  lua_setfield(L, metatable, "__metatable");
  lua_pushcfunction(L, SpriteToString);
  lua_setfield(L, metatable, "__tostring");
  lua_pushvalue(L, methods);
  lua_setfield(L, metatable, "__index");
  lua_pushcfunction(L, SpriteGc);
  lua_setfield(L, metatable, "__gc");

  // Scripts build sprites with createSprite(path); a non-string path raises an argument error.
  lua_pushcfunction(L, LuaCreateSprite);
  lua_setglobal(L, "createSprite");
  lua_settop(L, top);
}

namespace {

// Reading a sprite's Lua text form runs in a state of its own with no library and only the
// transparency names, and stops after a bounded number of instructions: the text is data.
constexpr int kSpriteTextInstructionLimit = 100000;

// Raising from the count hook aborts the chunk; lua_pcall in FromLuaText turns this into a false
// result.
void StopLongSpriteText(lua_State* L, lua_Debug*) { luaL_error(L, "sprite text takes too long"); }

int ReadSpriteText(lua_State* L) {
  // Both arguments are light userdata pushed by FromLuaText: the copy to fill and the chunk text.
  auto* sprite = static_cast<TSprite*>(lua_touserdata(L, 1));
  auto* chunk = static_cast<const std::string*>(lua_touserdata(L, 2));
  lua_settop(L, 0);
  static const struct {
    const char* name;
    int mode;
  } kModes[] = {{"eTransparencyUndefined", eTransparencyUndefined},
                {"eTransparencyNone", eTransparencyNone},
                {"eTransparencyColorKey", eTransparencyColorKey},
                {"eTransparencyAlpha", eTransparencyAlpha}};
  for (const auto& mode : kModes) {
    lua_pushinteger(L, mode.mode);
    lua_setglobal(L, mode.name);
  }
  // The leading "=" makes error messages show "sprite text" as the source name.
  if (luaL_loadbuffer(L, chunk->data(), chunk->size(), "=sprite text") != 0) return lua_error(L);
  lua_call(L, 0, 1);
  const bool ok = lua_istable(L, -1) && LuaToSprite(L, *sprite, -2);
  lua_pushboolean(L, ok);
  return 1;
}

}  // namespace

bool TSprite::FromLuaText(const std::wstring& text) {
  lua_State* L = luaL_newstate();
  if (!L) return false;
  // The JIT is switched off so that the code runs in the interpreter and the instruction-count
  // hook fires.
  luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
  lua_sethook(L, StopLongSpriteText, LUA_MASKCOUNT, kSpriteTextInstructionLimit);
  // Read into a copy, so that a text that fails part-way leaves this sprite unchanged.
  TSprite read(*this);
  // For example, the text {x=1} becomes the chunk "return {x=1}", so the text must be a single
  // expression.
  const std::string chunk = "return " + ToUtf8(text);
  lua_pushcfunction(L, ReadSpriteText);
  lua_pushlightuserdata(L, &read);
  lua_pushlightuserdata(L, const_cast<std::string*>(&chunk));
  // Load errors, runtime errors, the instruction limit and a false answer from ReadSpriteText all
  // give false.
  const bool ok = lua_pcall(L, 2, 1, 0) == 0 && lua_toboolean(L, -1);
  // The state is closed before Assign; the light userdata pointed at the locals read and chunk,
  // and the state holds no other references to them.
  lua_close(L);
  if (ok) Assign(read);
  return ok;
}
