// Sprite values as Lua userdata with methods (`Kestrune.TSprite`): the userdata owns one heap
// copy of a TSprite from the moment it is made until the collector finalises it, so every method
// works on a real sprite. `createSprite(path)` makes one; object methods hand out copies of sprite
// fields. Changing the copy never changes a database field.
#pragma once

#include <functional>
#include <string>

#include "datastruct/Sprite.h"

struct lua_State;

inline constexpr char kLuaSpriteMetatable[] = "Kestrune.TSprite";

// Builds the metatable and its methods table and sets the global `createSprite`; the stack is
// left as it was found.
void RegisterSpriteMetatable(lua_State* L);
// Pushes a new sprite userdata owning a copy of the sprite.
void LuaPushSpriteCopy(lua_State* L, const TSprite& sprite);
// `createSprite(path)`: a new sprite userdata whose sprite has the given path.
int LuaCreateSprite(lua_State* L);
// The sprite of the sprite userdata at the index; the argument-type error for any other value.
TSprite* LuaCheckSprite(lua_State* L, int index);

// How `getSize` finds a picture's size in the renderer's sprite cache by its cache key
// ("%s_%d_%d_%d_%d"); the renderer installs it. Without one every picture counts as not cached.
using TSpriteCacheLookup = std::function<bool(const std::string& key, int& width, int& height)>;
void LuaSetSpriteCacheLookup(TSpriteCacheLookup lookup);
