// Engine objects in Lua: reading and writing fields by name, the text form, the metatables, and
// the methods with setValue's conversions and errors.
#include <gtest/gtest.h>

extern "C" {
#include <lualib.h>
}

#include "ObjectFixture.h"
#include "kscommon/scripting/kestruneobjectLua.h"

namespace {

using ObjectBindingsTest = ObjectFixture;

TEST_F(ObjectBindingsTest, FieldsReadByTheirSeveralNames) {
  door.SetInt(TGameXML::ObjectVisibility, 100, TWriteMode::kNotifyOnChange);
  // Visibility, ObjectVisibility and VObjectVisibility all read the same field. Bracket and dot
  // indexing reach the same nested object.
  EXPECT_EQ(Eval("return Scenes['Hall'].SceneObjects['Door'].Visibility"), "100");
  door.SetInt(TGameXML::ObjectVisibility, 40, TWriteMode::kNotifyOnChange);
  EXPECT_EQ(Eval("return Scenes.Hall.SceneObjects.Door.ObjectVisibility"), "40");
  EXPECT_EQ(Eval("return Scenes.Hall.SceneObjects.Door.VObjectVisibility"), "40");
  // Name, CharacterName and VCharacterName all read the character's name link.
  const std::string nameId = std::to_string(characters[0].GetLink(TGameXML::CharacterName).GetId().GetIndex());
  for (const char* key : {"Name", "CharacterName", "VCharacterName"})
    EXPECT_EQ(Eval(std::string("return Characters.Hero.") + key + ":getId().id"), nameId) << key;
  // A value's ValueInt keeps its V (an a follows).
  value.SetInt(TGameXML::ValueInt, 7, TWriteMode::kNotifyOnChange);
  EXPECT_EQ(Eval("return Scenes.Hall.SceneValues.Counter.ValueInt"), "7");
  // A method name wins over any field; a number key gives nil.
  EXPECT_EQ(Eval("return type(game.getName)"), "function");
  EXPECT_EQ(Eval("return game[1]"), "nil");
  // None of these reads may have logged an unknown field.
  EXPECT_FALSE(log.Contains(kLogError, "Unknown data-field")) << log.Dump();
}

TEST_F(ObjectBindingsTest, UnknownFieldsAreLoggedWithoutALuaError) {
  // An unknown name reads as nil and logs an error, but the script goes on.
  EXPECT_EQ(Eval("return game.Nope"), "nil");
  EXPECT_TRUE(log.Contains(kLogError, "Unknown data-field \"Nope\".")) << log.Dump();
  log.Clear();
  EXPECT_EQ(Eval("local d = Scenes.Hall.SceneObjects.Door d.Nope = 1 return d.Nope"), "nil");
  // The write and the read in this script log one error each, two in all.
  EXPECT_EQ(log.Count(kLogError), 2u) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogError, "Unknown data-field \"Nope\".")) << log.Dump();
  // Assigning to a number key does nothing.
  Run("game[1] = 5");
  // Assigning to a number key does nothing, so the key still reads nil.
  EXPECT_EQ(Eval("return game[1]"), "nil");
}

// A name read or written again and again, on objects of several tables and by strings made at
// run time, keeps finding each table's own field; an unknown name is reported every time.
TEST_F(ObjectBindingsTest, RepeatedAccessFindsEachTablesOwnField) {
  door.SetInt(TGameXML::ObjectVisibility, 30, TWriteMode::kNotifyOnChange);
  characters[0].SetInt(TGameXML::CharacterVisibility, 70, TWriteMode::kNotifyOnChange);
  // The same name on the door and on the character reads each one's own field in every round,
  // including a key built at run time. That gives 30 and 70, three times.
  EXPECT_EQ(Eval("local d, h = Scenes.Hall.SceneObjects.Door, Characters.Hero local s = '' "
                 "for i = 1, 3 do s = s .. d.Visibility .. ',' .. h.Visibility .. ',' .. h['Visi' .. 'bility'] .. ';' end "
                 "return s"),
            "30,70,70;30,70,70;30,70,70;");
  // The last round's assignments stand: 3 on the door and 3 × 10 = 30 on the character.
  Run("local d, h = Scenes.Hall.SceneObjects.Door, Characters.Hero for i = 1, 3 do d.Visibility = i h.Visibility = 10 * i end");
  EXPECT_EQ(door.GetInt(TGameXML::ObjectVisibility), 3);
  EXPECT_EQ(characters[0].GetInt(TGameXML::CharacterVisibility), 30);
  // A method name stays a method on every object; a value has no Visibility.
  EXPECT_EQ(Eval("local s = '' for i = 1, 2 do s = s .. type(Characters.Hero.getName) .. type(Scenes.Hall.getName) end return s"),
            "functionfunctionfunctionfunction");
  EXPECT_FALSE(log.Contains(kLogError, "Unknown data-field")) << log.Dump();
  // A value object has no Visibility field. Each of the three reads and three writes logs one
  // error, six in all, and the loop carries on to its return.
  EXPECT_EQ(Eval("local v = Scenes.Hall.SceneValues.Counter for i = 1, 3 do local x = v.Visibility v.Visibility = 1 end return 'went on'"),
            "went on");
  EXPECT_EQ(log.Count(kLogError), 6u) << log.Dump();
  EXPECT_TRUE(log.Contains(kLogError, "Unknown data-field \"Visibility\".")) << log.Dump();
}

TEST_F(ObjectBindingsTest, ActiveAnimationCurrentPositionReadsButDoesNotWrite) {
  activeAnimation.SetPoint(TGameXML::AnimationCurrentPosition, TPoint(3, 4), TWriteMode::kNotifyOnChange);
  // CurrentPosition reads as a point on an active animation, but an assignment to it is treated as
  // an unknown field: it is logged, raises no Lua error, and leaves the stored point at (3,4).
  EXPECT_EQ(Eval("local p = ActiveAnimations.Running.CurrentPosition return p.x .. ',' .. p.y"), "3,4");
  EXPECT_FALSE(log.Contains(kLogError, "Unknown data-field")) << log.Dump();
  EXPECT_EQ(Eval("ActiveAnimations.Running.CurrentPosition = {x=9, y=9} return 'went on'"), "went on");
  EXPECT_TRUE(log.Contains(kLogError, "Unknown data-field \"CurrentPosition\".")) << log.Dump();
  EXPECT_EQ(activeAnimation.GetPoint(TGameXML::AnimationCurrentPosition), TPoint(3, 4));
}

TEST_F(ObjectBindingsTest, TextFormShowsNameTableAndIndex) {
  // The text form is the name followed by the table and the index in parentheses. The game
  // object's text ends with table -1.
  EXPECT_EQ(Eval("return tostring(Scenes.Hall.SceneObjects.Door)"), "Door (6,12)");
  EXPECT_EQ(Eval("return tostring(emptyObject)"), "---Empty---");
  EXPECT_EQ(Eval("return tostring(game):match('%(%-1,%d+%)$') ~= nil"), "true");
  // An object deleted while a script holds it prints as empty and says so.
  Run("held = Scenes.Hall.SceneObjects.Window");
  window.DeleteObject();
  // The userdata kept in a global outlives the deleted object, and it then prints as empty and
  // reports isEmpty true.
  EXPECT_EQ(Eval("return tostring(held) .. ' ' .. tostring(held:isEmpty())"), "---Empty--- true");
}

TEST_F(ObjectBindingsTest, MetatableCallGivesTheNullObjectNeverACrash) {
  EXPECT_EQ(Eval("local mt = getmetatable(game) return type(mt) .. ' ' .. type(mt.__call)"), "table function");
  // __call with any argument, here 42, gives an empty object whose methods answer with defaults.
  // These are an empty name, -1 for the int, id -1,-1, and an empty link.
  EXPECT_EQ(Eval("local o = getmetatable(game).__call(42) "
                 "return tostring(o) .. '|' .. tostring(o:isEmpty()) .. '|' .. o:getName() .. '|' .. "
                 "o:getInt(VObjectVisibility) .. '|' .. o:getId().tableId .. ',' .. o:getId().id .. '|' .. "
                 "tostring(o:getLink(VGameCurrentScene))"),
            "---Empty---|true||-1|-1,-1|---Empty---");
  // Calling the metatable itself fails under pcall.
  EXPECT_EQ(Eval("local ok = pcall(getmetatable(game)) return ok"), "false");
  // The metatable's own metatable has a field new that points back to that same metatable.
  EXPECT_EQ(Eval("return getmetatable(getmetatable(game)).new == getmetatable(getmetatable(game))"), "true");
  // The table metatable has the same arrangement.
  EXPECT_EQ(Eval("local t = getmetatable(Characters).__call(1) return getmetatable(t) == getmetatable(Characters)"),
            "true");
}

TEST_F(ObjectBindingsTest, MethodsOnOtherValuesRaiseTheArgumentTypeError) {
  // A number or a sprite in the object's place raises the argument error that names the object
  // type.
  EXPECT_NE(Eval("return game.getName(5)").find("Kestrune.TKestruneObject expected"), std::string::npos);
  EXPECT_NE(Eval("return game.isEmpty(createSprite('a.png'))").find("Kestrune.TKestruneObject expected"),
            std::string::npos);
}

// The metamethods reached directly (through the debug library) check their first argument like
// every method: only an object userdata passes, not another userdata nor a table that was given
// the object metatable; a method name is still found before the check.
TEST_F(ObjectBindingsTest, MetamethodsReachedDirectlyCheckTheirObject) {
  Run("mt = debug.getmetatable(game)");
  // A number, a plain table, a sprite, and a table given the object metatable each fail the check,
  // both in __index and in __newindex.
  for (const char* call :
       {"mt.__index(5, 'Visibility')", "mt.__index({}, 'Position')", "mt.__index(createSprite('a.png'), 'Position')",
        "mt.__index(setmetatable({}, mt), 'Position')", "mt.__newindex(5, 'Position', {x=1, y=2})",
        "mt.__newindex(createSprite('a.png'), 'Position', {x=1, y=2})",
        "mt.__newindex(setmetatable({}, mt), 'Position', {x=1, y=2})"}) {
    EXPECT_NE(Eval(std::string("return ") + call).find("Kestrune.TKestruneObject expected"), std::string::npos) << call;
  }
  EXPECT_EQ(Eval("return type(mt.__index(5, 'getName'))"), "function");
  door.SetPoint(TGameXML::ObjectPosition, TPoint(4, -5), TWriteMode::kNotifyOnChange);
  // A real object passes the check, and __index returns its Position as a table.
  EXPECT_EQ(Eval("local p = mt.__index(Scenes.Hall.SceneObjects.Door, 'Position') return p.x .. ',' .. p.y"), "4,-5");
  Run("mt.__newindex(Scenes.Hall.SceneObjects.Door, 'Position', {x=6, y=7})");
  EXPECT_EQ(door.GetPoint(TGameXML::ObjectPosition), TPoint(6, 7));
  // The metamethods as plain functions, without what the registered ones carry, answer alike.
  lua_pushcfunction(L, LuaObjectGetIndex);
  lua_setglobal(L, "plainIndex");
  lua_pushcfunction(L, LuaObjectSetIndex);
  lua_setglobal(L, "plainNewIndex");
  Run("plainNewIndex(Scenes.Hall.SceneObjects.Door, 'Position', {x=8, y=-9})");
  EXPECT_EQ(door.GetPoint(TGameXML::ObjectPosition), TPoint(8, -9));
  EXPECT_EQ(Eval("local p = plainIndex(Scenes.Hall.SceneObjects.Door, 'Position') return p.x .. ',' .. p.y"), "8,-9");
  // The bare index function still rejects a plain table in place of an object.
  EXPECT_NE(Eval("return plainIndex({}, 'Position')").find("Kestrune.TKestruneObject expected"), std::string::npos);
}

// A point field reads as a new table holding exactly x and y, again and again across
// collections; it is written from any table whose x and y read as numbers, metamethods included.
TEST_F(ObjectBindingsTest, PointFieldsTravelAsPlainTables) {
  door.SetPoint(TGameXML::ObjectPosition, TPoint(-3, 12), TWriteMode::kNotifyOnChange);
  // Each round counts exactly two keys, then writes p.x and runs a full collection. The next read
  // is unchanged, so writing the table never reaches the door.
  EXPECT_EQ(Eval("local d = Scenes.Hall.SceneObjects.Door local s = '' "
                 "for i = 1, 3 do local p = d.Position local n = 0 for k, v in pairs(p) do n = n + 1 end "
                 "s = s .. n .. ':' .. p.x .. ',' .. p['y'] .. ';' p.x = 100 collectgarbage('collect') end "
                 "return s"),
            "2:-3,12;2:-3,12;2:-3,12;");
  // Two reads give two distinct tables.
  EXPECT_EQ(Eval("local d = Scenes.Hall.SceneObjects.Door return rawequal(d.Position, d.Position)"), "false");
  EXPECT_EQ(door.GetPoint(TGameXML::ObjectPosition), TPoint(-3, 12));
  // 3.9 and -3.9 truncate toward zero, and the numeric string '5' is accepted. A missing y stores
  // 0, and a table answering through __index supplies 7 and 8.
  const struct {
    const char* table;
    TPoint stored;
  } cases[] = {
      {"{x=3.9, y=-3.9}", TPoint(3, -3)},
      {"{x='5', y=2}", TPoint(5, 2)},
      {"{x=1}", TPoint(1, 0)},
      {"setmetatable({}, {__index = function(t, k) return k == 'x' and 7 or 8 end})", TPoint(7, 8)},
  };
  for (const auto& c : cases) {
    Run(std::string("Scenes.Hall.SceneObjects.Door.Position = ") + c.table);
    EXPECT_EQ(door.GetPoint(TGameXML::ObjectPosition), c.stored) << c.table;
  }
}

// Each opened state has its own object metatable: objects keep answering in a state opened after
// another was closed, and in a second state beside the engine's.
TEST_F(ObjectBindingsTest, ObjectsAnswerInEveryStateThatRegisteredThem) {
  door.SetPoint(TGameXML::ObjectPosition, TPoint(1, 2), TWriteMode::kNotifyOnChange);
  EXPECT_EQ(Eval("local p = Scenes.Hall.SceneObjects.Door.Position return p.x .. ',' .. p.y"), "1,2");
  // Reopening creates a new lua_State, so the fixture's L must be refreshed before the next Eval.
  ScriptingClose();
  ScriptingInit(&game, L"", L"");
  L = LuaGetState();
  ASSERT_NE(L, nullptr);
  // The script swaps x and y through the reopened state, turning (1,2) into (2,1).
  EXPECT_EQ(Eval("local d = Scenes.Hall.SceneObjects.Door local p = d.Position d.Position = {x=p.y, y=p.x} "
                 "return d.Position.x .. ',' .. d.Position.y"),
            "2,1");
  lua_State* other = luaL_newstate();
  ASSERT_NE(other, nullptr);
  luaL_openlibs(other);
  // A separate state that registers the object metatable can read and write the same door.
  RegisterObjectMetatable(other);
  LuaNewObjectUserdata(other, door.GetObject());
  lua_setglobal(other, "door");
  EXPECT_EQ(LuaEval(other, "door.Position = {x=30, y=40} local p = door.Position return p.x .. ',' .. p.y"), "30,40");
  // The object check applies in the second state too.
  EXPECT_NE(LuaEval(other, "return debug.getmetatable(door).__index(5, 'Position')")
                .find("Kestrune.TKestruneObject expected"),
            std::string::npos);
  // The write made in the second state is seen from the engine's state, and it still holds after
  // the second state is closed.
  EXPECT_EQ(Eval("local p = Scenes.Hall.SceneObjects.Door.Position return p.x .. ',' .. p.y"), "30,40");
  lua_close(other);
  EXPECT_EQ(Eval("return Scenes.Hall.SceneObjects.Door.Position.x"), "30");
}

TEST_F(ObjectBindingsTest, LinksAreNewUserdataEachTime) {
  // Two reads of the same link compare unequal, since each read gives a new userdata.
  EXPECT_EQ(Eval("return game:getLink(VGameCurrentScene) == game:getLink(VGameCurrentScene)"), "false");
  EXPECT_EQ(Eval("return game.GameCurrentScene:getName()"), "Hall");
  // The game object has no parent, while the door's parent is the scene Hall.
  EXPECT_EQ(Eval("return game:getParent():isEmpty()"), "true");
  EXPECT_EQ(Eval("return Scenes.Hall.SceneObjects.Door:getParent():getName()"), "Hall");
}

TEST_F(ObjectBindingsTest, SetValueConvertsByFieldType) {
  // For an int field a number truncates toward zero: 3.7 stores 3, and the assignment below stores
  // -2 for -2.9.
  Run("local d = Scenes.Hall.SceneObjects.Door d:setValue(VObjectVisibility, 3.7)");
  EXPECT_EQ(door.GetInt(TGameXML::ObjectVisibility), 3);
  Run("Scenes.Hall.SceneObjects.Door.Visibility = -2.9");
  EXPECT_EQ(door.GetInt(TGameXML::ObjectVisibility), -2);
  // For a bool field, 0 is true, as in Lua, and only false stores false.
  Run("Scenes.Hall:setValue(VSceneIsMenu, 0)");
  EXPECT_TRUE(hall.GetBool(TGameXML::SceneIsMenu));
  Run("Scenes.Hall:setValue(VSceneIsMenu, false)");
  EXPECT_FALSE(hall.GetBool(TGameXML::SceneIsMenu));
  Run("Scenes.Hall.SceneObjects.Door.Position = {x=5, y=6}");
  EXPECT_EQ(door.GetPoint(TGameXML::ObjectPosition), TPoint(5, 6));
  // nil changes nothing and raises nothing.
  Run("Scenes.Hall.SceneObjects.Door:setValue(VObjectVisibility, nil)");
  // The -2 is the value left by the assignment above.
  EXPECT_EQ(door.GetInt(TGameXML::ObjectVisibility), -2);
}

TEST_F(ObjectBindingsTest, SetValueFailuresRaiseTheirMessages) {
  // A field id that is not a number raises an error naming the object with its table and index.
  EXPECT_NE(Eval("Scenes.Hall.SceneObjects.Door:setValue('x', 1)")
                .find("call to setValue on object Door (eObjects,12) failed, first argument is not a number.\n"),
            std::string::npos);
  // A particle is created for a field whose setter rejects the given table. Its index is only
  // known at run time, so the expected message is built from it.
  TKesObjRef particle = game.CreateObject(eParticles, TKesObjRef(), -1);
  particle.SetName("Spark");
  const std::string failure = "call to setValue on object Spark (eParticles," +
                              std::to_string(particle.GetId().GetIndex()) + ") failed\n";
  EXPECT_NE(Eval("getObject('Particles[Spark]'):setValue(VParticleColorControlPoints0, {1, 2})").find(failure),
            std::string::npos);
  // A string for an int field raises an error ending in failed.
  EXPECT_NE(Eval("Scenes.Hall.SceneObjects.Door:setValue(VObjectVisibility, 'ten')").find("failed\n"),
            std::string::npos);
}

TEST_F(ObjectBindingsTest, SetValueOnLinksTakesPathsTuplesAndObjects) {
  // A link field takes a path string, an object userdata, or the string (-1,-1), which clears the
  // link.
  Run("game:setValue(VGameCurrentScene, 'Scenes[Kitchen]')");
  EXPECT_EQ(game.GetGameObject().GetLink(TGameXML::GameCurrentScene).GetName().View(), "Kitchen");
  Run("game.GameCurrentScene = Scenes.Hall");
  EXPECT_EQ(game.GetGameObject().GetLink(TGameXML::GameCurrentScene).GetName().View(), "Hall");
  Run("game:setValue(VGameCurrentScene, '(-1,-1)')");
  EXPECT_EQ(game.GetGameObject().GetLink(TGameXML::GameCurrentScene).GetObject(), nullptr);
  // An unknown path logs a warning and raises failed, and a sprite raises the object type error.
  EXPECT_NE(Eval("game:setValue(VGameCurrentScene, 'Scenes[Nowhere]')").find("failed\n"), std::string::npos);
  EXPECT_TRUE(log.Contains(kLogWarning, "Can't find object \"Nowhere\" in table \"Scenes\".")) << log.Dump();
  EXPECT_NE(Eval("game:setValue(VGameCurrentScene, createSprite('a.png'))").find("Kestrune.TKestruneObject expected"),
            std::string::npos);

  // A link list from an object and a path stores both; a number element stores nothing.
  Run("Characters.Hero:setValue(VCharacterItems, {Scenes.Hall.SceneObjects.Door, 'Scenes[Kitchen].SceneObjects[Thing3]'})");
  TObjectVector items;
  characters[0].GetLinks(TGameXML::CharacterItems, 0, items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->GetName().View(), "Door");
  EXPECT_EQ(items[1]->GetName().View(), "Thing3");
  ReleaseObjectVector(items);
  // A list holding a number fails as a whole: the sidekick ends with no items, not even the door.
  EXPECT_NE(Eval("Characters.Sidekick:setValue(VCharacterItems, {Scenes.Hall.SceneObjects.Door, 5})").find("failed\n"),
            std::string::npos);
  EXPECT_EQ(characters[1].GetListCount(TGameXML::CharacterItems), 0);
}

TEST_F(ObjectBindingsTest, TextMethodsReplaceOrAppendTheLanguage) {
  // Setting the same language again replaces the text instead of adding a second entry. The list
  // ends with exactly one language-3 item, and its Lua length matches the C++ list.
  Run("Characters.Hero:setTextStr(VCharacterName, 'Held', 3)");
  EXPECT_EQ(Eval("return Characters.Hero:getTextStr(VCharacterName, 3)"), "Held");
  Run("Characters.Hero:setTextStr(VCharacterName, 'Hero again', 3)");
  EXPECT_EQ(Eval("return Characters.Hero:getTextStr(VCharacterName, 3)"), "Hero again");
  TTextVector items;
  characters[0].GetLink(TGameXML::CharacterName).GetTextListCopy(TGameXML::TextTextLanguages, items);
  EXPECT_EQ(Eval("return #Characters.Hero.Name.TextTextLanguages"), std::to_string(items.size()));
  int inLanguage3 = 0;
  for (const TTextItem& item : items) inLanguage3 += item.languageId == 3 ? 1 : 0;
  EXPECT_EQ(inLanguage3, 1);
  // A language with no entry, and below a character whose name link was cleared, both give an
  // empty string.
  EXPECT_EQ(Eval("return Characters.Hero:getTextStr(VCharacterName, 99)"), "");
  // A character without a name text gives the empty string.
  characters[2].ClearLink(TGameXML::CharacterName, TLinkNotify::kQuiet);
  EXPECT_EQ(Eval("return Characters.Cat:getTextStr(VCharacterName, 3)"), "");
}

TEST_F(ObjectBindingsTest, TextMethodsDefaultToTheStandardLanguage) {
  TKesObjRef english = game.CreateObject(eLanguages, game.GetGameObject(), TGameXML::GameLanguages);
  game.GetGameObject().AddLink(TGameXML::GameStandardLanguage, english, TLinkNotify::kQuiet);
  const std::string index = std::to_string(english.GetId().GetIndex());
  // Once the game has a standard language, setTextStr and getTextStr without a language use it, so
  // the text is found under that language's index.
  Run("Characters.Hero:setTextStr(VCharacterName, 'Hero')");
  EXPECT_EQ(Eval("return Characters.Hero:getTextStr(VCharacterName, " + index + ")"), "Hero");
  EXPECT_EQ(Eval("return Characters.Hero:getTextStr(VCharacterName)"), "Hero");
  // The sidekick has no text in the standard language, so the result is empty.
  EXPECT_EQ(Eval("return Characters.Sidekick:getTextStr(VCharacterName)"), "");
}

TEST_F(ObjectBindingsTest, ToHandsTheStackToTheTweenCommand) {
  Run("Scenes.Hall.SceneObjects.Door:to(500, {Visibility = 0})");
  // With no tween command installed, to() does nothing and returns no values.
  EXPECT_EQ(Eval("return select('#', game:to(1, {}))"), "0");
  // seen is static so the lambda can reach it without a capture.
  static std::string seen;
  SetObjectTweenCommand([](lua_State* state) {
    seen = std::string(LuaPeekObject(state, 1)->GetName().View()) + " " + std::to_string(lua_tointeger(state, 2));
    return 0;
  });
  // The installed command receives the caller's stack, with the object at 1 and the duration at 2.
  // The command is removed again before the checks.
  Run("Scenes.Hall.SceneObjects.Door:to(500, {Visibility = 0})");
  SetObjectTweenCommand(nullptr);
  EXPECT_EQ(seen, "Door 500");
  // Even with no command installed, the object is checked as argument 1.
  EXPECT_NE(Eval("return game.to(5)").find("Kestrune.TKestruneObject expected"), std::string::npos);
}

TEST_F(ObjectBindingsTest, GetObjectFollowsARelativePath) {
  // An empty path gives the object itself.
  EXPECT_EQ(Eval("return Scenes.Hall:getObject('') :getName()"), "Hall");
  // A path starting with a dot walks fields from the object.
  EXPECT_EQ(Eval("return tostring(Scenes.Hall:getObject('.SceneObjects[Door]'))"), "Door (6,12)");
  // An unknown field in the path logs an error and gives an empty object.
  EXPECT_EQ(Eval("return Scenes.Hall:getObject('.Objects[Door]'):isEmpty()"), "true");
  EXPECT_TRUE(log.Contains(kLogError, "Unknown data-field \"Objects\".")) << log.Dump();
  // A path that is not a string gives nil.
  EXPECT_EQ(Eval("return Scenes.Hall:getObject(5)"), "nil");
}

TEST_F(ObjectBindingsTest, InfoDescribesEveryField) {
  // info() builds a table with _Type, _Name, _Id and _Parent, plus one entry per field under its
  // full name. The hero lives in table 0.
  EXPECT_EQ(Eval("return Characters.Hero:info()._Type"), "Character");
  EXPECT_EQ(Eval("return Characters.Hero:info()._Name"), "Hero");
  EXPECT_EQ(Eval("return Characters.Hero:info()._Id.tableId"), "0");
  EXPECT_EQ(Eval("local i = Characters.Hero:info() return i.CharacterPosition.x ~= nil and i.CharacterName ~= nil"),
            "true");
  // The parent's text form contains table -1.
  EXPECT_EQ(Eval("return tostring(Characters.Hero:info()._Parent)").rfind("(-1,", std::string::npos) != std::string::npos,
            true);
}

TEST_F(ObjectBindingsTest, SpriteGetterGivesUserdataAndListGetterTables) {
  // The single sprite getter returns a userdata, while the list getter returns a table.
  EXPECT_EQ(Eval("return type(Scenes.Hall:getSprite(VSceneSprite))"), "userdata");
  EXPECT_EQ(Eval("return type(Scenes.Hall:getSprites(VSceneSprite))"), "table");
  door.SetPointList(TGameXML::ObjectPolygon, TPointVector{TPoint(1, 2), TPoint(3, 4)}, TWriteMode::kNotifyOnChange);
  // A point list reads as a Lua array of x,y tables.
  EXPECT_EQ(Eval("local p = Scenes.Hall.SceneObjects.Door.Polygon return #p .. ':' .. p[2].x"), "2:3");
  // A getter given a field name string rather than a V constant returns nil.
  EXPECT_EQ(Eval("return Scenes.Hall:getInt('ObjectVisibility')"), "nil");
}

TEST_F(ObjectBindingsTest, GettersGivenAFieldNameGiveOneNil) {
  value.SetInt(TGameXML::ValueInt, 7, TWriteMode::kNotifyOnChange);
  for (const char* getter : {"getInt", "getFloat", "getBool", "getStr", "getPath", "getSprite", "getRect", "getPoint",
                             "getLink", "getLinks", "getPoints", "getRects", "getSprites", "getPaths", "getInts",
                             "getFloats", "getTexts", "getTextStr"}) {
    SCOPED_TRACE(getter);
    const std::string call = std::string("Scenes.Hall.SceneValues.Counter:") + getter + "('ValueInt')";
    // Each getter given a name string, or no argument at all, returns exactly one nil. The select
    // calls show that it takes one place in a list and shifts nothing after it. Only the V
    // constant reads the 7.
    EXPECT_EQ(Eval("return select('#', " + call + ")"), "1");
    EXPECT_EQ(Eval("return tostring(" + call + ")"), "nil");
    // In the middle of an argument list the values after it keep their places.
    EXPECT_EQ(Eval("return select(3, 'a', " + call + ", 'b')"), "b");
    EXPECT_EQ(Eval("return select('#', " + std::string("Scenes.Hall.SceneValues.Counter:") + getter + "())"), "1");
  }
  EXPECT_EQ(Eval("return Scenes.Hall.SceneValues.Counter:getInt(VValueInt)"), "7");
}

TEST_F(ObjectBindingsTest, DebugGivesATracebackAndLogsIt) {
  // debug returns the message followed by a traceback and also logs it.
  EXPECT_EQ(Eval("local t = game.debug('where') return t:sub(1, 22)"), "where\nstack traceback:");
  EXPECT_TRUE(log.Contains(kLogMessage, "stack traceback:")) << log.Dump();
  // In the colon form the first argument is the game object, and the call fails with a
  // concatenation error.
  EXPECT_NE(Eval("return game:debug()").find("attempt to concatenate"), std::string::npos);
}

TEST_F(ObjectBindingsTest, StackDumpLogsEverySlot) {
  lua_pushboolean(L, 1);
  lua_pushnumber(L, 2.5);
  lua_pushstring(L, "three");
  lua_newtable(L);
  // stackDump logs one line per slot, numbered from 1. Booleans and numbers appear as values,
  // strings in quotes, and tables by type.
  stackDump(L);
  // This removes the four pushed values.
  lua_settop(L, 0);
  EXPECT_TRUE(log.Contains(kLogMessage, "1 true"));
  EXPECT_TRUE(log.Contains(kLogMessage, "2 2.5"));
  EXPECT_TRUE(log.Contains(kLogMessage, "3 'three'"));
  EXPECT_TRUE(log.Contains(kLogMessage, "4 table"));
}

}  // namespace
