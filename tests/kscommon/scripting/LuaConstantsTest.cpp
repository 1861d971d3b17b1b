// The engine's globals: enumeration constants, field and table ids, the game and null objects,
// the separator point, the folder globals and the predefined-globals snapshot.
#include <gtest/gtest.h>

#include <string>

#include "LuaFixture.h"
#include "baselib/XMLNames.h"
#include "kscommon/scripting/LuaConstants.h"

namespace {

using LuaConstantsTest = LuaFixture;

// Each row is read back with Eval and compared as text, so a number shows as its decimal digits,
// e.g. eKeyModCtrl as "192" and eTransparencyUndefined as "-1".
TEST_F(LuaConstantsTest, ConstantsHoldTheirValues) {
  struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"eExecutionTypeLeftMouseDblClick", "12"}, {"eExecutionTypeFixtureDroppedImOther", "28"},
      {"eAtBeginningOfScene", "31"},             {"eAtEndOfScene", "32"},
      {"eEvtKeyDown", "1"},                      {"eEvtKeyUp", "2"},
      {"eEvtControllerAxis", "6"},               {"eEvtTouchMove", "18"},
      {"easeBackIn", "0"},                       {"easeBackOut", "1"},
      {"easeBounceIn", "3"},                     {"easeLinearIn", "15"},
      {"easeNoneIn", "18"},                      {"easeNoneInOut", "20"},
      {"easeQuadIn", "21"},                      {"easeSineInOut", "32"},
      {"eKeyModCtrl", "192"},                    {"eKeyModGui", "3072"},
      {"eKeyModMode", "16384"},                  {"eKeyBackspace", "8"},
      {"eTransparencyUndefined", "-1"},          {"eTransparencyAlpha", "2"},
      {"eTunnelEffect", "7"},                    {"eAlignCenteredWithLeftPos", "5"},
      {"VScriptVariableKeyType", "694"},         {"VScriptVariableValue", "696"},
      {"VScriptVariableItems", "698"},           {"VGameRegisteredEventHandlers", "759"},
      {"eGame", "-1"},                           {"eCharacters", "0"},
      {"eScriptVariables", "34"},                {"eModels", "35"},
      {"DIVIDING_POINT.x", "-10000"},            {"DIVIDING_POINT.y", "-10000"},
  };
  // The row's name goes after "return ", so dotted rows such as DIVIDING_POINT.x are Lua field
  // reads, and streaming the name makes a failing row name itself.
  for (const auto& c : cases) EXPECT_EQ(Eval(std::string("return ") + c.name), c.value) << c.name;
  // No constant for the execution types without a name, nor beyond the easing kinds.
  EXPECT_EQ(Eval("return easeSineInOut + 0 == 32 and easeSineOutIn"), "nil");
  // eTransparencyNone has no row above, and only its being a number is checked here.
  EXPECT_EQ(Eval("return type(eTransparencyNone)"), "number");
}

// Walks the 693 ids from 101 to 793 and expects each id that has an XML name to have a global of
// "V" plus that name, holding the id.
TEST_F(LuaConstantsTest, EveryFieldIdHasItsGlobalAndNoOther) {
  int defined = 0;
  for (int id = 101; id <= 793; ++id) {
    const std::string name = TXMLNames::GetXMLNameUtf8(id);
    // Ids without a name are skipped and not counted.
    if (name.empty()) continue;
    ++defined;
    EXPECT_EQ(Eval("return V" + name), std::to_string(id)) << name;
  }
  // Keeps the loop from passing with few ids checked: more than 600 of the 693 must have had a
  // name.
  EXPECT_GT(defined, 600);
  // The ids just outside the walked range, 100 and 794, must give no global.
  EXPECT_EQ(Eval(std::string("return V") + TXMLNames::GetXMLNameUtf8(100)), "nil");
  EXPECT_EQ(Eval(std::string("return V") + TXMLNames::GetXMLNameUtf8(794)), "nil");
}

// Scans _G for number values below zero and counts those not named eGame or
// eTransparencyUndefined, so any other negative global makes the count non-zero.
TEST_F(LuaConstantsTest, OnlyTransparencyUndefinedAndGameAreNegative) {
  EXPECT_EQ(Eval("local n = {} for k, v in pairs(_G) do"
                 "  if type(v) == 'number' and v < 0 and k ~= 'eGame' and k ~= 'eTransparencyUndefined' then"
                 "    n[#n + 1] = k end end return #n"),
            "0");
}

TEST_F(LuaConstantsTest, ObjectAndFolderGlobals) {
  EXPECT_EQ(Eval("return type(game)"), "userdata");
  EXPECT_EQ(Eval("return type(emptyObject)"), "userdata");
  EXPECT_EQ(Eval("return localAppDir"), "/home/player/.config/game");
  EXPECT_EQ(Eval("return localResourcesDir"), "nil");
  EXPECT_EQ(Eval("return DIVIDING_POINT.x == -10000 and DIVIDING_POINT.y == -10000"), "true");
}

TEST_F(LuaConstantsTest, SnapshotMarksEngineGlobalsOnly) {
  EXPECT_TRUE(LuaIsPredefinedGlobal(L"eGame"));
  EXPECT_TRUE(LuaIsPredefinedGlobal(L"createSprite"));
  EXPECT_TRUE(LuaIsPredefinedGlobal(L"print"));
  EXPECT_TRUE(LuaIsPredefinedGlobal(L"localAppDir"));
  EXPECT_FALSE(LuaIsPredefinedGlobal(L"EGAME"));  // exact, case-sensitive names

  // A game's own global is not predefined; an engine global stays predefined when changed.
  LuaDoString(L"gameCounter = 3 eGame = 99", L"Definitions");
  // gameCounter was created after the snapshot, so it is not predefined, while eGame stays
  // predefined after being set to 99: the test shows membership goes by name, not by value.
  EXPECT_FALSE(LuaIsPredefinedGlobal(L"gameCounter"));
  EXPECT_TRUE(LuaIsPredefinedGlobal(L"eGame"));

  // A later snapshot adds the globals defined since; keys that are not strings are skipped.
  Run("_G[1] = 'one' _G[true] = 2 playerModule = {}");
  // A second snapshot takes the string names now in _G, so playerModule is added; the number key 1
  // is not recorded as "1", yet _G[1] keeps its value.
  LuaSnapshotGlobals(L);
  EXPECT_TRUE(LuaIsPredefinedGlobal(L"playerModule"));
  EXPECT_FALSE(LuaIsPredefinedGlobal(L"1"));
  EXPECT_EQ(Eval("return _G[1]"), "one");
}

// Uses no fixture: it builds its own game and state with an empty app folder, and closes the state
// itself.
TEST(LuaFolderGlobalsTest, EmptyFoldersLeaveTheGlobalsUndefined) {
  TKestruneGame game;
  LuaInit(&game, L"", L"/opt/game/resources");
  lua_State* L = LuaGetState();
  lua_getglobal(L, "localAppDir");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_getglobal(L, "localResourcesDir");
  EXPECT_STREQ(lua_tostring(L, -1), "/opt/game/resources");
  // Pops the two values lua_getglobal pushed before LuaClose.
  lua_pop(L, 2);
  LuaClose();
}

}  // namespace
