// Object access by path: the path language, id tuples, and the message of every failure.
#include <gtest/gtest.h>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "kscommon/objAccess.h"
#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"

namespace {

// Builds the game each test uses: two scenes that each hold an object named Door, so a name is
// unique only within the field that holds it, plus an object whose name contains a dot and a
// space.
class ObjAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TKesObjRef gameObject = game.GetGameObject();
    kitchen = game.CreateObject(eScenes, gameObject, TGameXML::GameSceneLinks);
    kitchen.SetName("Kitchen");
    TKesObjRef hall = game.CreateObject(eScenes, gameObject, TGameXML::GameSceneLinks);
    hall.SetName("Hall");
    door = game.CreateObject(eObjects, kitchen, TGameXML::SceneObjects);
    door.SetName("Door");
    TKesObjRef otherDoor = game.CreateObject(eObjects, hall, TGameXML::SceneObjects);
    otherDoor.SetName("Door");
    TKesObjRef dotted = game.CreateObject(eObjects, kitchen, TGameXML::SceneObjects);
    dotted.SetName("A.b c");
    // Gives Game.GameCurrentScene a target; PathsReachObjects follows this link and later clears
    // it.
    gameObject.AddLink(TGameXML::GameCurrentScene, kitchen, TLinkNotify::kQuiet);
    // The path functions look objects up in the database set here, so it is set once every object
    // exists; TearDown sets it back to null so nothing reaches this fixture's game after the
    // fixture is gone.
    SetObjAccessDatabase(&game);
  }
  void TearDown() override { SetObjAccessDatabase(nullptr); }

  TKestruneGame game;
  TKesObjRef kitchen, door;
  TLogCapture log{kLogInfo};
};

TEST_F(ObjAccessTest, PathsReachObjects) {
  TKesObjRef found;
  ASSERT_TRUE(FindObjectByPath(L"Scenes[Kitchen].SceneObjects[Door]", found, true));
  EXPECT_EQ(found, door);
  ASSERT_TRUE(FindObjectByPath(L"Scenes[Kitchen]", found, true));
  EXPECT_EQ(found, kitchen);
  ASSERT_TRUE(FindObjectByPath(L"Game", found, true));
  EXPECT_EQ(found, game.GetGameObject());
  ASSERT_TRUE(FindObjectByPath(L"Game.GameCurrentScene", found, true));
  EXPECT_EQ(found, kitchen);
  // The brackets hold the whole name, so the dot and the space inside them do not split the path.
  ASSERT_TRUE(FindObjectByPath(L"Scenes[Kitchen].SceneObjects[A.b c]", found, true));
  EXPECT_EQ(found.GetName().View(), "A.b c");
  // A tuple in parentheses reaches an object by id; (6,0) is the text ObjectIdText gives for door,
  // as PathsAndIdsAsText checks.
  ASSERT_TRUE(FindObjectByPath(L"(6,0)", found, true));
  EXPECT_EQ(found, door);
  ASSERT_TRUE(FindObjectByPath(L"(-1,0)", found, true));
  EXPECT_EQ(found, game.GetGameObject());
  // (-1,-1) and an unreadable tuple succeed without an object.
  for (const wchar_t* none : {L"(-1,-1)", L"(abc)"}) {
    TKesObjRef empty;
    EXPECT_TRUE(FindObjectByPath(none, empty, true)) << none;
    EXPECT_EQ(empty.GetObject(), nullptr) << none;
  }
  // A path ending in an empty link succeeds with an empty handle.
  game.GetGameObject().ClearLink(TGameXML::GameCurrentScene, TLinkNotify::kQuiet);
  // The link is empty after ClearLink, yet the lookup still reports success; only the null object
  // shows that nothing was found.
  EXPECT_TRUE(FindObjectByPath(L"Game.GameCurrentScene", found, true));
  EXPECT_EQ(found.GetObject(), nullptr);
  // None of the lookups above logged an error, including the ones that found no object.
  EXPECT_EQ(log.Count(kLogError), 0u) << log.Dump();
}

TEST_F(ObjAccessTest, BadPathsLogTheirMessage) {
  struct Case {
    const wchar_t* path;
    int level;
    const char* message;
  };
  // Each bad path is listed with the level and the text it logs: syntax and field errors log
  // errors, while a well-formed name that matches no object logs only a warning.
  const Case cases[] = {
      {L"Scenes", kLogError,
       "Table is missing \"index\". You must give an object-name or a number in square-brackets."},
      {L"Scenes[Kitchen", kLogError, "Missing closing bracket."},
      {L"Scene[Kitchen]", kLogError, "Path must start with a valid table-name."},
      {L"Game[1]", kLogError, "Table \"Game\" must not be indexed. There is only one game-object."},
      {L"Scenes[Kitchen]SceneObjects", kLogError, "Expecting '.' before next field-name in path."},
      {L"Scenes[Kitchen].Objects[Door]", kLogError, "Unknown data-field \"Objects\"."},
      {L"Scenes[Kitchen].SceneObjects", kLogError,
       "Field is missing \"index\". You must give an object-name or a number in square-brackets."},
      {L"Scenes[Kitchen].SceneObjects[Door", kLogError, "Missing closing bracket."},
      {L"Game.GameCurrentScene[Kitchen]", kLogError, "Field \"GameCurrentScene\" must not be indexed."},
      {L"Scenes[Kitchen].SceneIsMenu", kLogError, "Field \"SceneIsMenu\" is not a link-field."},
      {L"Scenes[Attic]", kLogWarning, "Can't find object \"Attic\" in table \"Scenes\"."},
      {L"Scenes[Kitchen].SceneObjects[Sofa]", kLogWarning, "Can't find object \"Sofa\" in field \"SceneObjects\"."},
  };
  for (const Case& c : cases) {
    log.Clear();
    // The handle starts out at kitchen, so the null check below proves that a failed lookup clears
    // it.
    TKesObjRef found(kitchen);
    EXPECT_FALSE(FindObjectByPath(c.path, found, true)) << ToUtf8(c.path);
    EXPECT_EQ(found.GetObject(), nullptr) << ToUtf8(c.path);
    EXPECT_TRUE(log.Contains(c.level, c.message)) << ToUtf8(c.path) << "\n" << log.Dump();
  }
  // Without not-found logging a missing object fails silently; other errors still log.
  log.Clear();
  TKesObjRef found;
  // With the last argument false, a name that matches nothing fails without writing any log
  // record.
  EXPECT_FALSE(FindObjectByPath(L"Scenes[Attic]", found, false));
  EXPECT_FALSE(FindObjectByPath(L"Scenes[Kitchen].SceneObjects[Sofa]", found, false));
  EXPECT_TRUE(log.Records().empty()) << log.Dump();
  EXPECT_FALSE(FindObjectByPath(L"", found, true));
}

TEST_F(ObjAccessTest, RelativeStepsKeepTheLastObjectReachedOnFailure) {
  // A relative path starting with '.' moves the handle at each step it completes, so when Nope is
  // unknown the handle is left at door instead of being cleared as FindObjectByPath clears it.
  TKesObjRef handle(kitchen);
  EXPECT_FALSE(FindObjectByNameRelative(L".SceneObjects[Door].Nope", handle, true));
  EXPECT_EQ(handle, door);
}

TEST_F(ObjAccessTest, PathsAndIdsAsText) {
  // With true the path runs from the game object through the link field that holds the scene; with
  // false it is only the object's own table and name.
  EXPECT_EQ(ToUtf8(GetObjectPath(door, true)), "Game.GameSceneLinks[Kitchen].SceneObjects[Door]");
  EXPECT_EQ(ToUtf8(GetObjectPath(door, false)), "Objects[Door]");
  EXPECT_EQ(ToUtf8(GetObjectPath(game.GetGameObject(), false)), "Game");
  EXPECT_EQ(GetObjectPath(TKesObjRef(), true), L"");
  EXPECT_EQ(GetTableFieldType(eScenes, TGameXML::SceneObjects), t_links);
  // A field the Scenes table does not have gives -1, and so does a table number that does not
  // exist.
  EXPECT_EQ(GetTableFieldType(eScenes, TGameXML::ObjectVisibility), -1);
  EXPECT_EQ(GetTableFieldType(99, TGameXML::SceneObjects), -1);
  EXPECT_EQ(GetXMLIdWithoutPrefix(L"VSceneObjects"), TGameXML::SceneObjects);
  // Both texts are fetched before either is compared, so the test passes only if the second call
  // leaves the first result intact.
  const char* first = ObjectIdText(door.GetId());
  const char* second = ObjectIdText(kitchen);
  EXPECT_STREQ(first, "(6,0)");
  EXPECT_STREQ(second, "(4,0)");
}

}  // namespace
