// Object handles: empty-handle defaults, equality, holding and releasing, deletion through a handle.
#include <gtest/gtest.h>

#include "TestSchema.h"
#include "baselib/XmlCommon.h"

TEST(KesObjRefTest, EmptyHandleDefaults) {
  TTestDatabase db;
  TKesObjRef empty;
  // An empty handle answers each getter with a per-type fallback instead of failing, for example
  // -1 for ints and 0 for floats.
  EXPECT_EQ(empty.GetInt(fSceneInt), -1);
  EXPECT_FALSE(empty.GetBool(fSceneBool));
  EXPECT_EQ(empty.GetFloat(fSceneFloat), 0.0f);
  EXPECT_TRUE(empty.IsInvalid());
  EXPECT_FALSE(empty.IsAnyObject());
  EXPECT_FALSE(empty.SetInt(fSceneInt, 3, TWriteMode::kAlways));
  EXPECT_FALSE(empty.SetName("x"));
  EXPECT_FALSE(empty.Move(TKestruneObject::kMoveUp));
  EXPECT_EQ(empty.GetOrder(), -1);
  EXPECT_EQ(empty.GetParentFieldId(), -1);
  EXPECT_EQ(empty.GetLastModified(), -1);
  EXPECT_EQ(static_cast<int>(empty.GetFieldType(fSceneInt)), -1);
  EXPECT_EQ(empty.GetLinkTargetTable(fSceneLink), -2);
  EXPECT_EQ(empty.GetListCount(fSceneInts), 0);
  EXPECT_EQ(empty.GetMaxLinkedOrder(fSceneObjects), 0);
  EXPECT_TRUE(empty.GetId().IsEmpty());
  EXPECT_FALSE(empty.GetName().HasText());
  EXPECT_EQ(empty.GetString(fSceneString), L"");
  EXPECT_EQ(empty.GetFullName(3), L"");
  EXPECT_TRUE(empty.GetPath(fScenePath).empty());
  EXPECT_EQ(empty.GetPoint(fScenePoint), (TPoint{0, 0}));
  EXPECT_TRUE(IsSameRect(empty.GetRect(fSceneRect), TRect{0, 0, 0, 0}));
  EXPECT_TRUE(empty.GetSprite(fSceneSprite).IsEmpty());
  EXPECT_EQ(empty.GetKestrune(), nullptr);
  EXPECT_TRUE(empty.GetLink(fSceneLink).IsInvalid());
  EXPECT_TRUE(empty.GetParent().IsInvalid());
  // The list is filled beforehand so the test can show that a failed GetLinks leaves the caller's
  // vector as it was.
  TObjectVector list = {nullptr};
  EXPECT_FALSE(empty.GetLinks(fSceneLinks, 0, list));
  EXPECT_EQ(list.size(), 1u);  // untouched
  TKesObjRef out;
  EXPECT_FALSE(empty.FindLinkByName(L"a", fSceneLinks, out));
  EXPECT_FALSE(empty.AddLink(fSceneLink, out, TLinkNotify::kNotify));
  EXPECT_FALSE(empty.RemoveLink(fSceneLinks, TObjectId(1, 1), TLinkNotify::kQuiet));
  EXPECT_EQ(empty.NewReference(), nullptr);
  std::vector<TFieldId> ids;
  std::vector<bool> a, b;
  EXPECT_FALSE(empty.GetFieldsLinkingTo(db.GetGameObject(), ids, a, b));
  // Deleting through an empty handle must return without effect.
  empty.DeleteObject();  // nothing
}

TEST(KesObjRefTest, Equality) {
  TTestDatabase db;
  TKesObjRef a = db.CreateObject(kScenes, db.GetGameObject(), fGameScenes);
  TKesObjRef b = db.CreateObject(kScenes, db.GetGameObject(), fGameScenes);
  TKesObjRef empty1, empty2;
  EXPECT_TRUE(empty1 == empty2);
  EXPECT_FALSE(empty1 == db.GetNullObject());   // a handle on the null object is not empty
  EXPECT_TRUE(empty1 == db.GetNullObject().GetObject());  // but the null object is invalid
  EXPECT_TRUE(db.GetAnyObject() == db.GetAnyObject());
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == TKesObjRef(a));
  EXPECT_FALSE(a == empty1);
  // An empty handle also equals a raw null object pointer.
  EXPECT_TRUE(empty1 == static_cast<TKestruneObject*>(nullptr));
  // Two deleted objects are equal.
  TKesObjRef keepA = a, keepB = b;
  a.DeleteObject();
  b.DeleteObject();
  // Both handles still point at their deleted objects, which are invalid, and invalid objects
  // compare equal.
  EXPECT_TRUE(keepA == keepB);
}

TEST(KesObjRefTest, HoldingAndReleasing) {
  TTestDatabase db;
  TKesObjRef h = db.CreateObject(kScenes, db.GetGameObject(), fGameScenes);
  TKestruneObject* o = h.GetObject();
  // One reference is held by the table and one by h; the other test shows the table's reference
  // going away on removal.
  EXPECT_EQ(o->GetRefCount(), 2);
  TKesObjRef& same = h;
  h = same;  // self-assignment keeps object and count
  EXPECT_EQ(h.GetObject(), o);
  EXPECT_EQ(o->GetRefCount(), 2);
  // NewReference adds a reference that the caller owns and must release.
  TKestruneObject* extra = h.NewReference();
  EXPECT_EQ(o->GetRefCount(), 3);
  extra->Release();
  TKesObjRef moved = std::move(h);
  // The move hands over h's reference without touching the count and leaves h empty.
  EXPECT_EQ(o->GetRefCount(), 2);
  EXPECT_EQ(h.GetObject(), nullptr);
  moved.Reset();
  // Only the table's reference remains.
  EXPECT_EQ(o->GetRefCount(), 1);
}

TEST(KesObjRefTest, SetObjectWithTheHeldObjectKeepsIt) {
  TTestDatabase db;
  TTable* table = nullptr;
  ASSERT_TRUE(db.GetTable(kChildren, table));
  TKestruneObject* o = table->CreateObject(nullptr, -1, false);
  TKesObjRef h(o);
  // Take the object out of its table: the handle holds the last reference.
  EXPECT_TRUE(table->RemoveObject(o));
  EXPECT_EQ(o->GetRefCount(), 1);
  // The handle holds the only reference, so releasing before retaining would drop the count to
  // zero; the unchanged count and readable field show the object stayed alive.
  h.SetObject(o);  // retains before it releases
  EXPECT_EQ(h.GetObject(), o);
  EXPECT_EQ(o->GetRefCount(), 1);
  EXPECT_EQ(h.GetInt(fChildInt), -1);
}

TEST(KesObjRefTest, DeleteObjectEmptiesOnlyThisHandle) {
  TTestDatabase db;
  TKesObjRef h = db.CreateObject(kScenes, db.GetGameObject(), fGameScenes);
  TKesObjRef other = h;
  h.DeleteObject();
  EXPECT_EQ(h.GetObject(), nullptr);
  EXPECT_NE(other.GetObject(), nullptr);
  // The other handle keeps its pointer, but the object is now invalid.
  EXPECT_TRUE(other.IsInvalid());
  EXPECT_EQ(db.GetObjectCount(kScenes), 0);
  // Deletion removes the object from its table and from the owner's list.
  EXPECT_EQ(db.GetGameObject().GetListCount(fGameScenes), 0);
}

TEST(KesObjRefTest, AddLinkWithAnEmptyTarget) {
  TTestDatabase db;
  TKesObjRef scene = db.CreateObject(kScenes, db.GetGameObject(), fGameScenes);
  TKesObjRef object = db.CreateObject(kObjects, db.GetGameObject(), fGameObjects);
  EXPECT_TRUE(scene.AddLink(fSceneLink, object, TLinkNotify::kQuiet));
  EXPECT_EQ(scene.GetLink(fSceneLink), object);
  // An empty target clears a single link and counts as success.
  EXPECT_TRUE(scene.AddLink(fSceneLink, TKesObjRef(), TLinkNotify::kQuiet));  // clears
  EXPECT_TRUE(scene.GetLink(fSceneLink).IsInvalid());
  EXPECT_FALSE(scene.AddLink(fSceneLinks, TKesObjRef(), TLinkNotify::kQuiet));  // fails on a list
  scene.SetNotSaved(true);
  EXPECT_TRUE(scene.GetObject()->IsNotSaved());
  TKesObjRef parent;
  // This GetParent fills an out handle instead of returning one.
  object.GetParent(parent);
  EXPECT_EQ(parent, db.GetGameObject());
}
