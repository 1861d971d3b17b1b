// Data objects: reference counts, deletion, defaults of invalid objects, names, links and lists.
#include <gtest/gtest.h>

#include "TestSchema.h"
#include "baselib/Log.h"

namespace {

class KestruneObjectTest : public ::testing::Test {
 protected:
  TKesObjRef NewScene(const char* name = nullptr) {
    TKesObjRef scene = db.CreateObject(kScenes, db.GetGameObject(), fGameScenes);
    if (name) scene.SetName(name);
    return scene;
  }
  TKesObjRef NewObject(const char* name = nullptr, int order = -100) {
    TKesObjRef object = db.CreateObject(kObjects, db.GetGameObject(), fGameObjects);
    if (name) object.SetName(name);
    if (order != -100) object.GetObject()->SetOrder(order);
    return object;
  }

  TTestDatabase db;
};

}  // namespace

TEST_F(KestruneObjectTest, ReferenceCounting) {
  TTestDatabase local;
  TTable* table = nullptr;
  ASSERT_TRUE(local.GetTable(kChildren, table));
  TKestruneObject* object = table->CreateObject(nullptr, -1, false);
  EXPECT_EQ(object->GetRefCount(), 1);  // the table's
  {
    TKesObjRef handle(object);
    EXPECT_EQ(object->GetRefCount(), 2);
    TKesObjRef copy = handle;
    EXPECT_EQ(object->GetRefCount(), 3);
  }
  EXPECT_EQ(object->GetRefCount(), 1);
  // Released to zero by the table: gone (ASan would report a leak otherwise).
  EXPECT_TRUE(table->RemoveObject(object));
  EXPECT_EQ(table->GetObjectCount(), 0);
}

TEST_F(KestruneObjectTest, DeletedObjectsAnswerDefaults) {
  TKesObjRef scene = NewScene("Hall");
  scene.SetInt(fSceneInt, 4, 0);
  TKesObjRef other = scene;
  other.DeleteObject();
  EXPECT_TRUE(scene.IsInvalid());
  db.SetModified(false);
  EXPECT_EQ(scene.GetInt(fSceneInt), -1);
  EXPECT_FALSE(scene.SetInt(fSceneInt, 5, 0));
  EXPECT_FALSE(db.IsModified());
  EXPECT_EQ(scene.GetFloat(fSceneFloat), 0.0f);
  EXPECT_FALSE(scene.GetName().HasText());
  EXPECT_EQ(scene.GetPoint(fScenePoint), (TPoint{0, 0}));
  EXPECT_EQ(scene.GetSprite(fSceneSprite).GetTransparency(), -1);
  EXPECT_EQ(scene.GetMaxLinkedOrder(fSceneObjects), 0);
  EXPECT_EQ(static_cast<int>(scene.GetFieldType(fSceneInt)), -1);
  EXPECT_EQ(scene.GetLinkTargetTable(fSceneLink), -2);
  EXPECT_EQ(scene.GetLastModified(), -1);
  EXPECT_TRUE(scene.GetId().IsEmpty());
  TIntVector keep = {9};
  EXPECT_EQ(scene.GetIntList(fSceneInts, keep), 0);
  EXPECT_EQ(keep, TIntVector{9});
  EXPECT_FALSE(scene.SetName("x"));
}

TEST_F(KestruneObjectTest, WrongTypeGivesTheAccessorFallback) {
  TKesObjRef scene = NewScene();
  TLogCapture cap;
  EXPECT_EQ(scene.GetInt(fSceneFloat), 0);  // not -1: the int accessor's fallback
  EXPECT_TRUE(cap.Contains(kLogWarning, "Cannot find field in object: SceneFloat"));
  EXPECT_EQ(scene.GetInt(fObjectInt), 0);  // a field of another table
  EXPECT_TRUE(cap.Contains(kLogWarning, "does not exist in table Scene"));
}

TEST_F(KestruneObjectTest, LinkAnyGivesTheAnyObject) {
  TKesObjRef scene = NewScene();
  scene.SetLinkAny(fSceneLink, false);
  TKestruneObject* any = scene.GetObject()->GetLink(fSceneLink);
  ASSERT_NE(any, nullptr);
  EXPECT_TRUE(any->IsInvalid());
  EXPECT_TRUE(any->IsAnyObject());
  EXPECT_EQ(any, db.GetAnyObject().GetObject());
}

TEST_F(KestruneObjectTest, FullNamesStopBelowTheGameObject) {
  TKesObjRef scene = NewScene("Hall");
  TKesObjRef object = db.CreateObject(kObjects, scene, fSceneObjects);
  object.SetName("Door");
  TKesObjRef child = db.CreateObject(kChildren, object, fObjectChildren);
  child.SetName("Knob");
  EXPECT_EQ(object.GetFullName(0), L"Door");
  EXPECT_EQ(object.GetFullName(2), L"Hall: Door");
  EXPECT_EQ(child.GetFullName(1), L"Door: Knob");
  EXPECT_EQ(child.GetFullName(5), L"Hall: Door: Knob");
}

TEST_F(KestruneObjectTest, LinksSortedByOrder) {
  TKesObjRef scene = NewScene();
  TKesObjRef a = NewObject("a", 3), b = NewObject("b", 1), c = NewObject("c", 2);
  for (TKesObjRef* o : {&a, &b, &c}) scene.AddLink(fSceneLinks, *o, false);
  TObjectVector list;
  EXPECT_TRUE(scene.GetLinks(fSceneLinks, 1, list));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], b.GetObject());
  EXPECT_EQ(list[1], c.GetObject());
  EXPECT_EQ(list[2], a.GetObject());
  EXPECT_TRUE(scene.GetLinks(fSceneLinks, 0, list));
  EXPECT_EQ(list[0], a.GetObject());
  EXPECT_EQ(a.GetObject()->GetRefCount(), 3);  // table, handle, list
  ReleaseObjectVector(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(scene.GetMaxLinkedOrder(fSceneLinks), 3);
  EXPECT_EQ(NewScene().GetMaxLinkedOrder(fSceneLinks), -1);
  EXPECT_FALSE(NewScene().GetLinks(fSceneLinks, 0, list));

  TKesObjRef found;
  EXPECT_TRUE(scene.FindLinkByName(L"c", fSceneLinks, found));
  EXPECT_EQ(found, c);
  EXPECT_FALSE(scene.FindLinkByName(L"C", fSceneLinks, found));
  EXPECT_TRUE(scene.FindLinkByNameNoCase(L"B", fSceneLinks, found));
  EXPECT_EQ(found, b);
  EXPECT_TRUE(scene.HasLinkTo(fSceneLinks, a));
  EXPECT_FALSE(scene.HasLinkTo(fSceneLink, a));
}

TEST_F(KestruneObjectTest, ListCounts) {
  TKesObjRef scene = NewScene();
  scene.SetIntList(fSceneInts, TIntVector{1, 2}, 0);
  scene.SetPathList(fScenePaths, TStringVector{"a", "b"}, 0);
  scene.SetPointList(fScenePoints, TPointVector{{1, 1}}, 0);
  EXPECT_EQ(scene.GetListCount(fSceneInts), 2);
  EXPECT_EQ(scene.GetListCount(fScenePaths), 0);  // paths and texts answer 0
  EXPECT_EQ(scene.GetListCount(fSceneTexts), 0);
  EXPECT_EQ(scene.GetListCount(fScenePoints), 1);
  EXPECT_FALSE(scene.GetObject()->IsPointListEmpty(fScenePoints));
  TStringVector paths;
  EXPECT_EQ(scene.GetPathList(fScenePaths, paths), 2);
  EXPECT_STREQ(paths[1].c_str(), "b");

  TTextVector texts = {TTextItem{"hello", "hello.ogg", 2}};
  scene.SetTextList(fSceneTexts, texts, 0);
  TTextVector* stored = nullptr;
  EXPECT_EQ(scene.GetTextList(fSceneTexts, stored), 1);
  ASSERT_NE(stored, nullptr);
  EXPECT_STREQ((*stored)[0].sound.c_str(), "hello.ogg");
  EXPECT_EQ((*stored)[0].languageId, 2);
}

TEST_F(KestruneObjectTest, RenamingToTheSameNameChangesNothing) {
  TKesObjRef scene = NewScene("Hall");
  db.SetModified(false);
  EXPECT_FALSE(scene.SetName("Hall"));
  EXPECT_FALSE(db.IsModified());
  EXPECT_TRUE(scene.SetName("Cellar"));
  EXPECT_TRUE(db.IsModified());
}

TEST_F(KestruneObjectTest, DeletingRemovesLinksThatOthersHold) {
  TKesObjRef scene = NewScene();
  TKesObjRef target = NewObject("t");
  scene.AddLink(fSceneLink, target, false);
  scene.AddLink(fSceneLinks, target, false);
  scene.AddLink(fSceneLinks, target, false);
  TRecordingHandler handler;
  scene.RegisterEventHandler(&handler, 1);
  target.DeleteObject();
  EXPECT_TRUE(scene.GetLink(fSceneLink).IsInvalid());
  EXPECT_EQ(scene.GetListCount(fSceneLinks), 0);
  EXPECT_EQ(handler.calls.size(), 0u);  // without notifying
  EXPECT_EQ(db.GetReferrerRecordCount(), 0u);
}

TEST_F(KestruneObjectTest, ChildrenReferrersAndLinkingFields) {
  TKesObjRef scene = NewScene();
  TKesObjRef owned = db.CreateObject(kObjects, scene, fSceneObjects);
  TKesObjRef kid = db.CreateObject(kChildren, scene, fSceneOwnedLink);
  TKesObjRef plain = NewObject();
  scene.AddLink(fSceneLink, plain, false);

  TObjectVector children;
  scene.GetChildObjects(children);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0], owned.GetObject());
  EXPECT_EQ(children[1], kid.GetObject());
  ReleaseObjectVector(children);

  TObjectVector referrers;
  std::vector<TFieldId> fields;
  plain.GetReferringObjects(referrers, fields);
  ASSERT_EQ(referrers.size(), 1u);
  EXPECT_EQ(referrers[0], scene.GetObject());
  EXPECT_EQ(fields, std::vector<TFieldId>{fSceneLink});
  ReleaseObjectVector(referrers);

  std::vector<TFieldId> ids;
  std::vector<bool> isList, isOwned;
  EXPECT_TRUE(scene.GetFieldsLinkingTo(owned, ids, isList, isOwned));
  EXPECT_EQ(ids, std::vector<TFieldId>{fSceneObjects});
  EXPECT_EQ(isList, std::vector<bool>{true});
  EXPECT_EQ(isOwned, std::vector<bool>{true});
  ids.clear();
  isList.clear();
  isOwned.clear();
  EXPECT_TRUE(scene.GetFieldsLinkingTo(plain, ids, isList, isOwned));
  EXPECT_EQ(ids, std::vector<TFieldId>{fSceneLink});
  EXPECT_EQ(isOwned, std::vector<bool>{false});
}

TEST_F(KestruneObjectTest, SetLinksReplacesTheListAndNotifiesOnce) {
  TKesObjRef scene = NewScene();
  TKesObjRef oldChild = db.CreateObject(kObjects, scene, fSceneObjects);
  const TObjectId oldId = oldChild.GetId();
  oldChild.Reset();
  TKesObjRef a = NewObject(), b = NewObject();
  TRecordingHandler handler;
  scene.RegisterEventHandler(&handler, 1);
  TObjectVector list = {a.GetObject(), b.GetObject()};
  EXPECT_TRUE(scene.SetLinks(fSceneObjects, list, true));
  EXPECT_EQ(db.FindObjectById(oldId), nullptr);  // owned children of the old list go
  EXPECT_EQ(scene.GetListCount(fSceneObjects), 2);
  EXPECT_EQ(handler.calls.size(), 1u);
}

TEST_F(KestruneObjectTest, EqualityAndDisplayNames) {
  TKesObjRef a = NewScene("a"), b = NewScene("b");
  EXPECT_TRUE(a.GetObject()->IsEqual(a.GetObject()));
  EXPECT_FALSE(a.GetObject()->IsEqual(b.GetObject()));
  EXPECT_FALSE(a.GetObject()->IsEqual(db.GetAnyObject().GetObject()));
  EXPECT_TRUE(db.GetNullObject().GetObject()->IsEqual(db.GetNullObject().GetObject()));
  EXPECT_EQ(a.GetObject()->GetDisplayName(), L"a");
  TestGroup(kScenes).SetNameCallback([](TKestruneObject* o) { return L"scene " + o->GetName().GetString(); });
  EXPECT_EQ(a.GetObject()->GetDisplayName(), L"scene a");
  TestGroup(kScenes).SetNameCallback(nullptr);
}

TEST_F(KestruneObjectTest, MemorySizes) {
  TKesObjRef scene = NewScene();
  TKesObjRef a = NewObject();
  scene.AddLink(fSceneLinks, a, false);
  EXPECT_GT(scene.GetMemorySize(), 0);
  EXPECT_EQ(scene.GetObject()->GetLinkedMemorySize(fSceneLinks), a.GetMemorySize());
  EXPECT_EQ(TKesObjRef().GetMemorySize(), 0);
}
