// Engine values as Lua tables: the readers with their partial results and failures, and the
// pushers with their key names and path forms.
#include <gtest/gtest.h>

#include <string>

#include "LuaFixture.h"
#include "kscommon/scripting/LuaConvert.h"

namespace {

class LuaConvertTest : public LuaFixture {
 protected:
  // Pushes the value of a Lua expression.
  void Push(const std::string& expression) {
    // Prefixing "return" makes the expression a chunk with one result, which lua_pcall leaves on
    // top of the stack; on failure the error text is streamed.
    ASSERT_EQ(luaL_loadstring(L, ("return " + expression).c_str()), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  }
};

// Each row gives the expected success and point after reading into {99, 99}: 3.9 and -3.9 truncate
// toward zero, '5' converts to 5, true reads as 0, a missing y fails with x already written, a
// missing x fails with nothing written, and 1e12 clamps to the int limits.
TEST_F(LuaConvertTest, PointsAndRects) {
  struct {
    const char* table;
    bool ok;
    TPoint point;
  } cases[] = {
      {"{x=3.9, y=-3.9}", true, {3, -3}}, {"{x=1}", false, {1, 99}},   {"{x='5', y=2}", true, {5, 2}},
      {"{x=true, y=2}", true, {0, 2}},     {"{y=2}", false, {99, 99}}, {"{x=1e12, y=-1e12}", true, {2147483647, -2147483647 - 1}},
  };
  for (const auto& c : cases) {
    Push(c.table);
    TPoint point{99, 99};
    EXPECT_EQ(LuaToPoint(L, point, -2), c.ok) << c.table;
    EXPECT_EQ(point, c.point) << c.table;
    lua_pop(L, 1);
  }
  Push("{x=1, y=2, width=3}");
  TRect rect{9, 9, 9, 9};
  // The missing height fails the read, but x, y and width are already stored: width becomes 3
  // while height keeps its 9.
  EXPECT_FALSE(LuaToRect(L, rect, lua_gettop(L)));
  EXPECT_EQ(rect.width, 3);
  EXPECT_EQ(rect.height, 9);
  lua_pop(L, 1);

  LuaPushRect(L, {1, 2, 3, 4});
  lua_setglobal(L, "r");
  // Each field is weighted by its own power of ten, 1 + 2*10 + 3*100 + 4*1000 = 4321, so every
  // field shows under its own key.
  EXPECT_EQ(Eval("return r.x + r.y * 10 + r.width * 100 + r.height * 1000"), "4321");
}

TEST_F(LuaConvertTest, MetamethodsApplyWhenReading) {
  // The table is empty, so both fields come through __index: 'x' gives 4 and every other key 5.
  Push("setmetatable({}, {__index = function(t, k) return k == 'x' and 4 or 5 end})");
  TPoint point;
  EXPECT_TRUE(LuaToPoint(L, point, -2));
  EXPECT_EQ(point, (TPoint{4, 5}));
  lua_pop(L, 1);
}

TEST_F(LuaConvertTest, Sprites) {
  Push("{position={x=1,y=2}}");
  TSprite sprite;
  sprite.SetPath("keep.png");
  // Without a path the read fails and the sprite keeps its earlier path.
  EXPECT_FALSE(LuaToSprite(L, sprite, -2));
  EXPECT_STREQ(sprite.GetPath().c_str(), "keep.png");
  lua_pop(L, 1);

  // The C++ literal holds two backslashes, which the Lua literal turns into one, so the stored
  // path is pics\a.png.
  Push("{path='pics\\\\a.png'}");
  sprite.SetPosition({5, 5}, 50.0f);
  // Fields absent from the table are reset, position to (0, 0) and transparency and pause to -1,
  // while the scale of 50 set before is kept.
  EXPECT_TRUE(LuaToSprite(L, sprite, -2));
  EXPECT_STREQ(sprite.GetPath().c_str(), "pics\\a.png");
  EXPECT_EQ(sprite.GetPosition(), (TPoint{0, 0}));
  EXPECT_EQ(sprite.GetScale(), 50.0f);
  EXPECT_EQ(sprite.GetTransparency(), -1);
  EXPECT_EQ(sprite.GetPause(), -1);
  lua_pop(L, 1);

  // A position without y gives y 0; a pause of 70000 is stored as int16_t, 70000 - 65536 = 4464,
  // the value the push below shows.
  Push("{path='b.png', position={x=7}, transparency=1, transpcolor=255, pause=70000}");
  EXPECT_TRUE(LuaToSprite(L, sprite, -2));
  EXPECT_EQ(sprite.GetPosition(), (TPoint{7, 0}));
  EXPECT_EQ(sprite.GetTransparency(), 1);
  EXPECT_EQ(sprite.GetTransparencyColor(), 255u);
  EXPECT_EQ(sprite.GetPause(), static_cast<int16_t>(70000));
  lua_pop(L, 1);

  // Pushing writes the path with forward slashes; a path list keeps the stored text.
  sprite.SetPath("pics\\a.png");
  LuaPushSprite(L, sprite);
  lua_setglobal(L, "s");
  EXPECT_EQ(Eval("return s.path .. ' ' .. s.position.x .. ' ' .. s.transparency .. ' ' .. s.transpcolor .. ' ' .. s.pause"),
            "pics/a.png 7 1 255 4464");
  // Unlike LuaPushSprite, LuaPushPaths leaves the backslash as it is.
  LuaPushPaths(L, {TUtf8String("pics\\a.png")});
  lua_setglobal(L, "paths");
  EXPECT_EQ(Eval("return paths[1]"), "pics\\a.png");
}

TEST_F(LuaConvertTest, Texts) {
  TTextItem item;
  item.languageId = 7;
  Push("{text='Hi'}");
  // A text without a sound field fails; the next table's empty sound succeeds and replaces the
  // language 7 with -1.
  EXPECT_FALSE(LuaToText(L, item, -2));
  lua_pop(L, 1);
  Push("{text='Hi', sound=''}");
  EXPECT_TRUE(LuaToText(L, item, -2));
  EXPECT_STREQ(item.text.c_str(), "Hi");
  EXPECT_EQ(item.languageId, -1);
  lua_pop(L, 1);
}

// In these rows 2.5 truncates to 2 for ints, the string '2' ends the read with failure after
// keeping 1, and reading stops at the first nil with success, so {nil, 5} gives nothing and {1, 2,
// nil, 4} gives 1 and 2.
TEST_F(LuaConvertTest, NumberAndStringLists) {
  struct {
    const char* table;
    bool intsOk;
    TIntVector ints;
    bool floatsOk;
    TFloatVector floats;
  } cases[] = {
      {"{1, 2.5, 3}", true, {1, 2, 3}, true, {1.0f, 2.5f, 3.0f}},
      {"{1, '2', 3}", false, {1}, false, {1.0f}},
      {"{}", true, {}, true, {}},
      {"{nil, 5}", true, {}, true, {}},
      {"{1, 2, nil, 4}", true, {1, 2}, true, {1.0f, 2.0f}},
  };
  for (const auto& c : cases) {
    Push(c.table);
    TIntVector ints;
    TFloatVector floats;
    EXPECT_EQ(LuaToInts(L, ints, -2), c.intsOk) << c.table;
    EXPECT_EQ(ints, c.ints) << c.table;
    EXPECT_EQ(LuaToFloats(L, floats, -2), c.floatsOk) << c.table;
    EXPECT_EQ(floats, c.floats) << c.table;
    lua_pop(L, 1);
  }
  Push("{'a', 5}");
  TStringVector strings;
  // The number 5 is not taken as a string: the read fails with 'a' kept.
  EXPECT_FALSE(LuaToStrings(L, strings, -2));
  ASSERT_EQ(strings.size(), 1u);
  EXPECT_STREQ(strings[0].c_str(), "a");
  lua_pop(L, 1);

  LuaPushInts(L, {});
  lua_setglobal(L, "empty");
  // The pushed empty list has length 0 and no keys at all.
  EXPECT_EQ(Eval("return #empty .. tostring(next(empty))"), "0nil");
  LuaPushFloats(L, {0.5f, -1.25f});
  lua_setglobal(L, "fl");
  EXPECT_EQ(Eval("return fl[1] + fl[2]"), "-0.75");
}

TEST_F(LuaConvertTest, TableLists) {
  Push("{{x=1,y=2}, {x=3,y=4}}");
  TPointVector points;
  EXPECT_TRUE(LuaToPoints(L, points, -2));
  EXPECT_EQ(points, (TPointVector{{1, 2}, {3, 4}}));
  lua_pop(L, 1);

  Push("{{x=1,y=2}, 'text'}");
  points.clear();
  // The string element fails the read after the first point is kept.
  EXPECT_FALSE(LuaToPoints(L, points, -2));
  EXPECT_EQ(points.size(), 1u);
  lua_pop(L, 1);

  // A number element is indexed like a table, and Lua raises its error.
  EXPECT_NE(Eval("local ok = pcall(function() end) return 1").find("1"), std::string::npos);
  // The reader runs in a C function called through lua_pcall, so the error raised for the number
  // element comes back as a status and a message.
  lua_pushcfunction(L, [](lua_State* S) {
    TPointVector list;
    LuaToPoints(S, list, 1);
    return 0;
  });
  Push("{{x=1,y=2}, 7}");
  EXPECT_NE(lua_pcall(L, 1, 0, 0), 0);
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("attempt to index"), std::string::npos) << lua_tostring(L, -1);
  lua_pop(L, 1);

  Push("{{path='a.png'}, {path='b.png', pause=3}, {}}");
  TSpriteVector sprites;
  // The third element has no path: the read fails, keeping the two sprites before it.
  EXPECT_FALSE(LuaToSprites(L, sprites, -2));
  ASSERT_EQ(sprites.size(), 2u);
  EXPECT_EQ(sprites[1].GetPause(), 3);
  lua_pop(L, 1);

  Push("{{x=1,y=2,width=3,height=4}}");
  TRectVector rects;
  EXPECT_TRUE(LuaToRects(L, rects, -2));
  EXPECT_EQ(rects.size(), 1u);
  lua_pop(L, 1);

  Push("{{text='a', sound='s.ogg', language=3}, {text='b', sound=''}}");
  TTextVector texts;
  EXPECT_TRUE(LuaToTexts(L, texts, -2));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].languageId, 3);
  EXPECT_EQ(texts[1].languageId, -1);
  lua_pop(L, 1);

  // Four tables are pushed and each lua_setglobal pops the top one, so the names go in reverse
  // order of the pushes: sp gets the sprites, ts the texts.
  LuaPushTexts(L, texts);
  LuaPushPoints(L, {{1, 2}});
  LuaPushRects(L, {{1, 2, 3, 4}});
  LuaPushSprites(L, sprites);
  lua_setglobal(L, "sp");
  lua_setglobal(L, "rs");
  lua_setglobal(L, "ps");
  lua_setglobal(L, "ts");
  // The expected text joins ts[2].text "b", ps[1].y 2, rs[1].height 4 and sp[2].path "b.png".
  EXPECT_EQ(Eval("return ts[2].text .. ps[1].y .. rs[1].height .. sp[2].path"), "b24b.png");
}

}  // namespace
