// Argument values: types, ownership, getters without conversion, the conversions, pushing to Lua
// and object lists between Lua and the engine.
#include <gtest/gtest.h>

#include <string>

#include "LuaFixture.h"
#include "kscommon/scripting/ArgValue.h"
#include "kscommon/scripting/LuaBindings.h"
#include "kstables/GameIds.h"

namespace {

// A fresh value has type none. Each getter asked for another type than the stored one answers a
// default rather than converting: point (-1,-1), rect width 0, float 0, text language -1 and an
// empty sprite.
TEST(ArgValueTest, SettersGettersAndDefaults) {
  TArgValue value;
  EXPECT_EQ(value.GetType(), eArgNone);
  value.SetInt(5);
  EXPECT_EQ(value.GetInt(), 5);
  EXPECT_EQ(value.GetPoint(), (TPoint{-1, -1}));
  EXPECT_EQ(value.GetRect().width, 0);
  EXPECT_EQ(value.GetFloat(), 0.0f);
  EXPECT_EQ(value.GetText().languageId, -1);
  EXPECT_TRUE(value.GetSprite().IsEmpty());
  // SetFloat takes a double. GetFloat narrows it, so it compares equal to 0.1f, while GetDouble
  // keeps 0.1 exactly. GetInt answers 0 because the type is float and getters never convert.
  value.SetFloat(0.1);
  EXPECT_EQ(value.GetInt(), 0);
  EXPECT_EQ(value.GetFloat(), 0.1f);
  EXPECT_EQ(value.GetDouble(), 0.1);
  // The "kespath:" prefix is stripped on storing, so "kespath:a/b.png" reads back as "a/b.png".
  // GetString answers empty because the type is path, not string.
  value.SetPath(L"kespath:a/b.png");
  EXPECT_EQ(value.GetPath(), L"a/b.png");
  EXPECT_EQ(value.GetString(), L"");
  value.SetPath(L"c/d.png");
  EXPECT_EQ(value.GetPath(), L"c/d.png");
  value.Clear();
  EXPECT_EQ(value.GetType(), eArgNone);
}

// Reset sets each type from 1 to 19. Only types up to 5 carry a payload after it; the later ones
// stay empty.
TEST(ArgValueTest, ResetGivesEmptyPayloads) {
  for (int type = 1; type <= 19; ++type) {
    TArgValue value;
    value.Reset(type);
    EXPECT_EQ(value.GetType(), type);
    EXPECT_EQ(value.HasPayload(), type <= 5) << type;
  }
  TArgValue value;
  value.SetInt(3);
  // A type outside 1..19, here 20 and then -1, leaves the value as none and drops the int set
  // before.
  value.Reset(20);
  EXPECT_EQ(value.GetType(), eArgNone);
  value.Reset(-1);
  EXPECT_EQ(value.GetType(), eArgNone);
}

TEST(ArgValueTest, AppendersBuildListsAndReplaceOtherTypes) {
  TArgValue value;
  value.SetInt(1);
  // Appending to a value of another kind replaces it with a one-element list of the new kind.
  // Appending again grows that list, so the int becomes two paths.
  value.AddPath(L"kespath:x.png");
  value.AddPath(L"y.png");
  ASSERT_EQ(value.GetType(), eArgPaths);
  ASSERT_EQ(value.GetPaths().size(), 2u);
  // The path list holds narrow strings, compared through c_str, with the prefix already stripped.
  EXPECT_STREQ(value.GetPaths()[0].c_str(), "x.png");
  // Switching to a string list empties the path list, so only one kind of list is held at a time.
  value.AddString(L"s");
  EXPECT_EQ(value.GetType(), eArgStrings);
  EXPECT_EQ(value.GetStrings().size(), 1u);
  EXPECT_TRUE(value.GetPaths().empty());
  // An empty object reference still switches the type to objects but adds no element.
  value.AddObject(TKesObjRef());
  EXPECT_EQ(value.GetType(), eArgObjects);
  EXPECT_TRUE(value.GetObjects().empty());
  // SetInts replaces the whole list rather than appending, so only {3} remains.
  value.SetInts({1, 2});
  value.SetInts({3});
  EXPECT_EQ(value.GetInts(), (TIntVector{3}));
}

// ToInt truncates toward zero and clamps instead of wrapping. Values past the int32 range give the
// nearest bound: 2147483647.5 gives 2147483647 and -2147483648.5 gives -2147483648. NaN gives 0
// and the infinities give the bounds. The minimum is written as -2147483647 - 1 because the
// literal 2147483648 does not fit an int.
TEST(ArgValueTest, ConversionsTruncateTowardZeroWithoutWrapping) {
  struct {
    double in;
    int32_t out;
  } cases[] = {{2.9, 2},
               {-2.9, -2},
               {0.5, 0},
               {3e9, 2147483647},
               {-3e9, -2147483647 - 1},
               {0.0 / 0.0, 0},
               {2147483646.9, 2147483646},
               {2147483647.0, 2147483647},
               {2147483647.5, 2147483647},
               {2147483648.0, 2147483647},
               {-2147483647.9, -2147483647},
               {-2147483648.0, -2147483647 - 1},
               {-2147483648.5, -2147483647 - 1},
               {-2147483649.0, -2147483647 - 1},
               {1.0 / 0.0, 2147483647},
               {-1.0 / 0.0, -2147483647 - 1}};
  for (const auto& c : cases) {
    TArgValue value;
    value.SetFloat(c.in);
    // Every float converts, so ToInt reports true and the type becomes int.
    EXPECT_TRUE(value.ToInt());
    EXPECT_EQ(value.GetType(), eArgInt);
    EXPECT_EQ(value.GetInt(), c.out) << c.in;
  }
  TArgValue integer;
  integer.SetInt(4);
  // An int is already an int, so ToInt reports false. An empty value converts to int and to an int
  // list with true.
  EXPECT_FALSE(integer.ToInt());
  TArgValue none;
  EXPECT_TRUE(none.ToInt());
  EXPECT_TRUE(none.ToInts());
  EXPECT_EQ(none.GetType(), eArgInts);
  TArgValue floats;
  // A float list converts element by element with the same truncation: 1.9 gives 1 and -1.9 gives
  // -1.
  floats.SetFloats({1.9f, -1.9f});
  EXPECT_TRUE(floats.ToInts());
  EXPECT_EQ(floats.GetInts(), (TIntVector{1, -1}));
}

TEST(ArgValueTest, ObjectsHoldTheirReferences) {
  TKestruneGame game;
  TKesObjRef character = game.CreateObject(eCharacters, game.GetGameObject(), TGameXML::GameCharacterLinks);
  TKestruneObject* raw = game.GetGameObject().GetObject();
  {
    TArgValue value;
    // The value, its copy and a two-element list all refer to the same raw game object.
    value.SetObject(raw);
    TArgValue copy = value;
    EXPECT_EQ(copy.GetObject().GetObject(), raw);
    TObjectVector list{raw, raw};
    value.SetObjects(list);
    EXPECT_EQ(value.GetObjects().size(), 2u);
  }
  // Once the value, its copy and the list are destroyed, the game object is still valid.
  EXPECT_FALSE(game.GetGameObject().IsInvalid());
}

class ArgValueLuaTest : public LuaFixture {};

// PushToLua answers how many Lua values it pushed. Both spellings of the path push equal strings.
// An object-typed value without payload, a sprite-typed value without payload and a none value
// push nothing, so the stack ends empty.
TEST_F(ArgValueLuaTest, PushToLuaPushesOneValueByType) {
  TArgValue path, prefixed, point, texts, noObject, objects, sprite, none;
  path.SetPath(L"a/b.png");
  prefixed.SetPath(L"kespath:a/b.png");
  point.SetPoint({3, -3});
  texts.SetTexts({TTextItem{TUtf8String("Hi"), TUtf8String("snd\\a.ogg"), 2}});
  noObject.Reset(eArgObject);
  objects.SetObjects(TArgObjectList());
  sprite.Reset(eArgSprite);
  EXPECT_EQ(path.PushToLua(L), 1);
  EXPECT_EQ(prefixed.PushToLua(L), 1);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_pop(L, 2);
  EXPECT_EQ(noObject.PushToLua(L), 0);
  EXPECT_EQ(sprite.PushToLua(L), 0);
  EXPECT_EQ(none.PushToLua(L), 0);
  EXPECT_EQ(lua_gettop(L), 0);

  // A string or path without payload is the empty text.
  for (const TArgType type : {eArgString, eArgPath}) {
    TArgValue empty;
    empty.Reset(type);
    EXPECT_EQ(empty.PushToLua(L), 1) << "type " << type;
    ASSERT_EQ(lua_gettop(L), 1) << "type " << type;
    EXPECT_EQ(lua_type(L, -1), LUA_TSTRING) << "type " << type;
    EXPECT_EQ(lua_objlen(L, -1), 0u) << "type " << type;
    lua_pop(L, 1);
  }

  // Called without a state, PushToLua pushes onto the fixture's L, as the following setglobal
  // shows. A point becomes a table with x and y fields.
  EXPECT_EQ(point.PushToLua(), 1);
  lua_setglobal(L, "p");
  EXPECT_EQ(Eval("return p.x .. ',' .. p.y"), "3,-3");
  texts.PushToLua(L);
  lua_setglobal(L, "t");
  // A text list becomes an array of tables with text, sound and language fields. The backslash in
  // the sound path is pushed as a forward slash.
  EXPECT_EQ(Eval("return t[1].text .. ' ' .. t[1].sound .. ' ' .. t[1].language"), "Hi snd/a.ogg 2");
  objects.PushToLua(L);
  lua_setglobal(L, "list");
  // An empty object list still becomes a table with a metatable, and its length is 0.
  EXPECT_EQ(Eval("return #list .. ' ' .. tostring(getmetatable(list) ~= nil)"), "0 true");

  // A float value pushes the double it holds, so Lua reads 0.1 exactly, not the narrowed float.
  TArgValue number;
  number.SetFloat(0.1);
  number.PushToLua(L);
  EXPECT_EQ(lua_tonumber(L, -1), 0.1);
  lua_pop(L, 1);
}

TEST_F(ArgValueLuaTest, ObjectVectorReadsUntilNilAndResolvesPaths) {
  // Object paths resolve through the installed bindings; here a stand-in that knows "Hero".
  static TKesObjRef hero;
  // hero is static because the lambda captures nothing and can reach only names with static
  // storage.
  hero = game.CreateObject(eCharacters, game.GetGameObject(), TGameXML::GameCharacterLinks);
  TLuaObjectBindings bindings;
  bindings.findObjectByPath = [](const std::wstring& path, TKesObjRef& object) {
    if (path != L"Characters[Hero]") return false;
    object = hero;
    return true;
  };
  LuaSetObjectBindings(bindings);

  TObjectVector objects;
  // Reading stops at the first nil, so the trailing game is never read and two objects result. The
  // second comes from resolving the path through the bindings.
  Run("list = {game, 'Characters[Hero]', nil, game}");
  lua_getglobal(L, "list");
  EXPECT_TRUE(LuaToObjectVector(L, objects, -1));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[1], hero.GetObject());
  // The vector holds object references, so it is released before it is reused.
  ReleaseObjectVector(objects);

  Run("bad = {game, 'Characters[Nobody]', game}");
  lua_getglobal(L, "bad");
  // An unresolvable path fails the whole read, yet the game read before it stays in the vector.
  // The caller must still release it. lua_gettop names the same slot as -1.
  EXPECT_FALSE(LuaToObjectVector(L, objects, lua_gettop(L)));
  EXPECT_EQ(objects.size(), 1u);
  ReleaseObjectVector(objects);
  Run("odd = {5}");
  lua_getglobal(L, "odd");
  EXPECT_FALSE(LuaToObjectVector(L, objects, -1));
  // Pops the three tables list, bad and odd.
  lua_pop(L, 3);

  TArgValue text;
  text.SetString(L"Characters[Hero]");
  // ToObject resolves a string path through the installed bindings. The tuple string "(-2,-2)"
  // becomes the any-object reference. A failed resolve leaves the type as string.
  EXPECT_TRUE(text.ToObject());
  EXPECT_EQ(text.GetObject().GetObject(), hero.GetObject());
  TArgValue any;
  any.SetString(L"(-2,-2)");
  EXPECT_TRUE(any.ToObject());
  EXPECT_TRUE(any.GetObject().IsAnyObject());
  TArgValue missing;
  missing.SetString(L"Characters[Nobody]");
  EXPECT_FALSE(missing.ToObject());
  EXPECT_EQ(missing.GetType(), eArgString);
  TArgValue paths;
  paths.AddString(L"Characters[Hero]");
  paths.AddString(L"Characters[Nobody]");
  // ToObjects fails as a whole when any path fails, and the value stays a string list.
  EXPECT_FALSE(paths.ToObjects());
  EXPECT_EQ(paths.GetType(), eArgStrings);

  // Restores the default bindings and empties the static reference so neither outlives this test.
  LuaResetObjectBindings();
  hero.Reset();
}

}  // namespace
