// Tables in Lua: the per-table globals by position (sorted by order) and by name, and the
// link-list tables searched by name.
#include <gtest/gtest.h>

#include "ObjectFixture.h"
#include "datastruct/Table.h"

namespace {

using TableBindingsTest = ObjectFixture;

// Characters are created as Hero (order 20), Sidekick (30) and Cat (10), so positions 1 to 3 run
// Cat, Hero, Sidekick. Positions 0 and 4 fall outside 1..3, so they give nil and log an error
// naming the index. The Lua length operator gives 0 here, while the __len field carries the real
// count of 3.
TEST_F(TableBindingsTest, PositionsFollowTheOrderAndAreChecked) {
  EXPECT_EQ(Eval("return Characters[1]:getName() .. Characters[2]:getName() .. Characters[3]:getName()"),
            "CatHeroSidekick");
  EXPECT_EQ(Eval("return Characters[0]"), "nil");
  EXPECT_TRUE(log.Contains(kLogError, "Index out of bounds 0")) << log.Dump();
  EXPECT_EQ(Eval("return Characters[4]"), "nil");
  EXPECT_TRUE(log.Contains(kLogError, "Index out of bounds 4")) << log.Dump();
  EXPECT_EQ(Eval("return #Characters"), "0");
  EXPECT_EQ(Eval("return Characters.__len"), "3");
  EXPECT_EQ(Eval("return Characters.tableId"), "0");
}

// Setting Sidekick's order to 5 puts it ahead of Cat (10). Dog with order 1 then takes position 1
// and raises the count to 4. Deleting Dog brings back Sidekick first and a count of 3, so position
// 4 is out of range again.
TEST_F(TableBindingsTest, CachedOrderFollowsChanges) {
  EXPECT_EQ(Eval("return Characters[1]:getName()"), "Cat");
  characters[1].GetObject()->SetOrder(5);
  EXPECT_EQ(Eval("return Characters[1]:getName()"), "Sidekick");
  TKesObjRef dog = game.CreateObject(eCharacters, game.GetGameObject(), TGameXML::GameCharacterLinks);
  dog.SetName("Dog");
  dog.GetObject()->SetOrder(1);
  EXPECT_EQ(Eval("return Characters[1]:getName() .. Characters.__len"), "Dog4");
  dog.DeleteObject();
  EXPECT_EQ(Eval("return Characters[1]:getName() .. Characters.__len"), "Sidekick3");
  EXPECT_EQ(Eval("return Characters[4]"), "nil");
}

// A string key finds the scene the same way in dot and bracket form. An unknown name yields an
// empty object and a boolean key yields nil, and neither lookup logs anything. Assigning a field
// replaces it with a plain Lua value.
TEST_F(TableBindingsTest, NamesFindObjectsOrTheNullObjectSilently) {
  EXPECT_EQ(Eval("return Scenes.Kitchen:getId().id == Scenes['Kitchen']:getId().id"), "true");
  // Cleared so that the empty-log checks below see only records from these lookups.
  log.Clear();
  EXPECT_EQ(Eval("return Scenes.Nowhere:isEmpty()"), "true");
  EXPECT_TRUE(log.Records().empty()) << log.Dump();
  EXPECT_EQ(Eval("return Scenes[true]"), "nil");
  EXPECT_TRUE(log.Records().empty()) << log.Dump();
  Run("Scenes.Kitchen = 5");
  EXPECT_EQ(Eval("return Scenes.Kitchen"), "5");
}

// A link list takes both positions and names. An unknown name gives nil with an error log.
// Position 7 is past the hall's two links, and a boolean key also gives nil.
TEST_F(TableBindingsTest, LinkListsAreSearchedByName) {
  EXPECT_EQ(Eval("local t = Scenes.Hall:getLinks(VSceneObjects) return t[1]:getName() .. t.Window:getName()"),
            "DoorWindow");
  EXPECT_EQ(Eval("return Scenes.Hall.SceneObjects.Nowhere"), "nil");
  EXPECT_TRUE(log.Contains(kLogError, "Kesobj Nowhere could not be found in linklist")) << log.Dump();
  EXPECT_EQ(Eval("return Scenes.Hall.SceneObjects[7]"), "nil");
  EXPECT_EQ(Eval("return Scenes.Hall.SceneObjects[false]"), "nil");
  // A value that is no object inside a searched link list raises the argument error.
  EXPECT_NE(Eval("local t = Scenes.Hall.SceneObjects t[1] = 5 return t.Door").find("Kestrune.TKestruneObject"),
            std::string::npos);
}

}  // namespace
