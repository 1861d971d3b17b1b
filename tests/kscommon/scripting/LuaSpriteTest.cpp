// Sprite values as Lua userdata: createSprite, the methods, the text form, the renderer's cache
// lookup, calls inside coroutines, and the sprite value's own Lua text form read back.
#include <gtest/gtest.h>

#include <string>

#include "LuaFixture.h"
#include "kscommon/scripting/LuaSprite.h"

namespace {

// The fixture's TearDown removes any sprite cache lookup a test installed. The lambda in
// GetSizeReadsOnlyTheCache captures a local string by reference, so it must not stay installed
// once that test has ended.
class LuaSpriteTest : public LuaFixture {
 protected:
  void TearDown() override {
    LuaSetSpriteCacheLookup(nullptr);
    LuaFixture::TearDown();
  }
};

TEST_F(LuaSpriteTest, EmptyAndNamedSpritesPrint) {
  TSprite empty;
  LuaPushSpriteCopy(L, empty);
  lua_setglobal(L, "e");
  EXPECT_EQ(Eval("return tostring(e)"), "Sprite: Empty");
  // The C++ literal becomes two backslashes in the Lua source, so createSprite receives a single
  // backslash, and the text form shows it as a forward slash. Width and height print 0 because
  // nothing has given this sprite a size.
  EXPECT_EQ(Eval("local s = createSprite('pics\\\\door.png') s:setPosition({x=4, y=5}) return tostring(s)"),
            "Sprite: path pics/door.png, width 0, height 0, pos (4,5)");
  EXPECT_EQ(Eval("return createSprite('a/b.png'):getPath()"), "a/b.png");
  // Passing a table or nothing as the path raises a Lua argument error, and its message shows up
  // in what Eval returns.
  EXPECT_NE(Eval("return createSprite({})").find("bad argument #1"), std::string::npos);
  EXPECT_NE(Eval("return createSprite()").find("bad argument #1"), std::string::npos);
}

TEST_F(LuaSpriteTest, CopiesAreIndependent) {
  TSprite field;
  field.SetPath("field.png");
  field.SetPosition({1, 1}, -1.0f);
  LuaPushSpriteCopy(L, field);
  lua_setglobal(L, "s");
  // setPosition with only x stores y as 0, which gives the 9,0 below. The read-back shows that
  // neither setPath(17) nor setPosition('no') changed the Lua copy. The C++ sprite keeps (1,1)
  // because LuaPushSpriteCopy handed Lua a separate sprite.
  Run("s:setPosition({x=9}) s:setPath('other.png') s:setPath(17) s:setPosition('no')");
  EXPECT_EQ(field.GetPosition(), (TPoint{1, 1}));
  EXPECT_EQ(Eval("local p = s:getPosition() return p.x .. ',' .. p.y .. ' ' .. s:getPath()"), "9,0 other.png");
}

TEST_F(LuaSpriteTest, GetSizeReadsOnlyTheCache) {
  // With no lookup installed, getSize answers -1,-1.
  EXPECT_EQ(Eval("local s = createSprite('a.png') local z = s:getSize() return z.x .. ',' .. z.y"), "-1,-1");
  std::string askedKey;
  // The lookup records the key it is asked for. It answers only for the key that the color-keyed
  // sprite below produces, and any other key leaves width and height unset.
  LuaSetSpriteCacheLookup([&askedKey](const std::string& key, int& width, int& height) {
    askedKey = key;
    if (key != "b.png_0_1_255_0") return false;
    width = 64;
    height = 32;
    return true;
  });
  // The lookup fails here, yet the sprite's own width and height still print 0. So getSize only
  // reads the cache and stores nothing back into the sprite.
  EXPECT_EQ(Eval("local s = createSprite('a.png') s:getSize() return tostring(s)"), "Sprite: path a.png, width 0, height 0, pos (0,0)");
  EXPECT_EQ(askedKey, "a.png_0_2_0_0");  // an undefined mode becomes alpha
  TSprite keyed;
  keyed.SetPath("b.png");
  keyed.SetColorKey(255);
  LuaPushSpriteCopy(L, keyed);
  lua_setglobal(L, "k");
  // With color key 255 the key matches, and getSize returns the cached 64 by 32.
  EXPECT_EQ(Eval("local z = k:getSize() return z.x .. ',' .. z.y"), "64,32");
}

TEST_F(LuaSpriteTest, MetatableAndMethodChecks) {
  EXPECT_EQ(Eval("return createSprite('a.png').nothing"), "nil");
  // Reading an unknown key gives nil, but assigning any field on a sprite raises an error.
  EXPECT_NE(Eval("local s = createSprite('a.png') s.path = 'x'").find("error:"), std::string::npos);
  EXPECT_NE(Eval("local s = createSprite('a.png') return s.getPath({})").find("bad argument #1"), std::string::npos);
  EXPECT_EQ(Eval("local m = getmetatable(createSprite('a.png')) return type(m.getSize)"), "function");
  // The metatable's __call builds a sprite when called as a plain function. Calling the metatable
  // itself fails, since nothing makes the metatable callable.
  EXPECT_EQ(Eval("local m = getmetatable(createSprite('a.png')) return m.__call('c.png'):getPath()"), "c.png");
  EXPECT_NE(Eval("local m = getmetatable(createSprite('a.png')) return m('c.png')").find("error:"), std::string::npos);
  // Many sprites come and go; the collector frees each one's sprite.
  Run("for i = 1, 2000 do local s = createSprite('p' .. i .. '.png') s:getSize() end collectgarbage()");
}

TEST_F(LuaSpriteTest, BoundFunctionsUseTheCallingCoroutinesStack) {
  // The coroutine creates its sprite, yields, and resumes only after the main thread has made
  // another sprite. The returned text and the logged print line show that each bound call worked
  // on the coroutine's own stack.
  EXPECT_EQ(Eval("local co = coroutine.wrap(function(path)\n"
                 "  local s = createSprite(path)\n"
                 "  coroutine.yield()\n"
                 "  s:setPosition({x = 3, y = 4})\n"
                 "  print('in coroutine', s:getPath())\n"
                 "  local p = s:getPosition()\n"
                 "  return p.x .. ',' .. p.y .. ' ' .. s:getPath()\n"
                 "end)\n"
                 "co('c.png')\n"
                 "local outer = createSprite('outer.png')\n"
                 "return co()"),
            "3,4 c.png");
  EXPECT_TRUE(log.Contains(kLogMessage, "in coroutine\tc.png")) << log.Dump();
}

TEST(SpriteLuaTextTest, TextFormRoundTrips) {
  TSprite sprite;
  sprite.SetPath("pics\\hall.png");
  sprite.SetPosition({12, -3}, -1.0f);
  sprite.SetColorKey(0xFF00FF);
  sprite.SetPause(40);
  TSprite read;
  // In the round trip the backslash in the path comes back as a slash. Setting a color key makes
  // the transparency read back as eTransparencyColorKey with the same color value.
  ASSERT_TRUE(read.FromLuaText(sprite.ToLuaText()));
  EXPECT_STREQ(read.GetPath().c_str(), "pics/hall.png");
  EXPECT_EQ(read.GetPosition(), (TPoint{12, -3}));
  EXPECT_EQ(read.GetTransparency(), eTransparencyColorKey);
  EXPECT_EQ(read.GetTransparencyColor(), 0xFF00FFu);
  EXPECT_EQ(read.GetPause(), 40);

  TSprite noPause;
  noPause.SetPath("a.png");
  ASSERT_TRUE(read.FromLuaText(noPause.ToLuaText()));  // written as 65535
  // An unset pause reads back as -1 after the round trip, and a sprite without a color key keeps
  // undefined transparency.
  EXPECT_EQ(read.GetPause(), -1);
  EXPECT_EQ(read.GetTransparency(), eTransparencyUndefined);
}

TEST(SpriteLuaTextTest, BadTextsLeaveTheSpriteUnchanged) {
  TSprite sprite;
  sprite.SetPath("keep.png");
  // These texts are empty, lack a path, are cut off, are a bare number, or compute the path
  // through a call: os.exit, an endless loop, or io.open. Each one is rejected, and the sprite
  // keeps its old path afterward.
  const wchar_t* texts[] = {L"", L"{position={x=1,y=2}}", L"{path=", L"5", L"{path=os.exit()}",
                            L"{path=(function() while true do end end)()}", L"{path=io.open('x')}"};
  for (const wchar_t* text : texts) {
    EXPECT_FALSE(sprite.FromLuaText(text));
    EXPECT_STREQ(sprite.GetPath().c_str(), "keep.png");
  }
}

}  // namespace
