// Data objects: reference counts, deletion, defaults of invalid objects, names, links and lists.
#include <gtest/gtest.h>

#include "TestSchema.h"
#include "baselib/Log.h"

namespace {

// Fixture that gives each test a fresh TTestDatabase, plus two helpers that create scenes and
// objects owned by the game object through its fGameScenes and fGameObjects fields.
class KestruneObjectTest : public ::testing::Test {
 protected:
  // A null name skips SetName, so the scene keeps whatever name CreateObject gave it.
  TKesObjRef NewScene(const char* name = nullptr) {
    TKesObjRef scene = db.CreateObject(kScenes, db.GetGameObject(), fGameScenes);
    if (name) scene.SetName(name);
    return scene;
  }
  // -100 means that no order was given, so only other values reach SetOrder: NewObject("a", 3)
  // ends with order 3, while NewObject() keeps the order that creation assigned.
  TKesObjRef NewObject(const char* name = nullptr, int order = -100) {
    TKesObjRef object = db.CreateObject(kObjects, db.GetGameObject(), fGameObjects);
    if (name) object.SetName(name);
    if (order != -100) object.GetObject()->SetOrder(order);
    return object;
  }

  // A member, so it is built before each test body and destroyed after it, taking every object it
  // made with it.
  TTestDatabase db;
};

}  // namespace

// The count goes 1 (the table), 2 with the handle, 3 with the copy, and back to 1 when the block
// ends, so RemoveObject's release takes it to zero.
TEST_F(KestruneObjectTest, ReferenceCounting) {
  // A local database is used so that the raw table object can be created and removed without any
  // owner holding it.
  TTestDatabase local;
  TTable* table = nullptr;
  ASSERT_TRUE(local.GetTable(kChildren, table));
  // Created with no owner (nullptr, -1), so only the table holds a reference.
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

// Deleting through one handle invalidates the object for every handle. Each accessor then gives
// its own fallback: -1 for ints, modified times and field types, 0 for floats, points and linked
// orders, -2 for link target tables, and an empty name and id. Setters fail without marking the
// database.
TEST_F(KestruneObjectTest, DeletedObjectsAnswerDefaults) {
  TKesObjRef scene = NewScene("Hall");
  scene.SetInt(fSceneInt, 4, TWriteMode::kAlways);
  TKesObjRef other = scene;
  other.DeleteObject();
  EXPECT_TRUE(scene.IsInvalid());
  // The flag is cleared after the delete so that the failing SetInt can be shown to leave it
  // false.
  db.SetModified(false);
  EXPECT_EQ(scene.GetInt(fSceneInt), -1);
  EXPECT_FALSE(scene.SetInt(fSceneInt, 5, TWriteMode::kAlways));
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
  // A preset value shows that GetIntList returns 0 and leaves the output vector untouched.
  TIntVector keep = {9};
  EXPECT_EQ(scene.GetIntList(fSceneInts, keep), 0);
  EXPECT_EQ(keep, TIntVector{9});
  EXPECT_FALSE(scene.SetName("x"));
}

// Asking for an int from a float field, or from another table's field, logs a warning and gives 0
// rather than the -1 an invalid object gives, so the two cases differ by value.
TEST_F(KestruneObjectTest, WrongTypeGivesTheAccessorFallback) {
  TKesObjRef scene = NewScene();
  TLogCapture cap;
  EXPECT_EQ(scene.GetInt(fSceneFloat), 0);  // not -1: the int accessor's fallback
  EXPECT_TRUE(cap.Contains(kLogWarning, "Cannot find field in object: SceneFloat"));
  EXPECT_EQ(scene.GetInt(fObjectInt), 0);  // a field of another table
  EXPECT_TRUE(cap.Contains(kLogWarning, "does not exist in table Scene"));
}

// SetLinkAny stores the database's shared any-object; that object reports itself invalid yet
// IsAnyObject, and it is the same pointer that db.GetAnyObject() returns.
TEST_F(KestruneObjectTest, LinkAnyGivesTheAnyObject) {
  TKesObjRef scene = NewScene();
  scene.SetLinkAny(fSceneLink, TLinkNotify::kQuiet);
  TKestruneObject* any = scene.GetObject()->GetLink(fSceneLink);
  ASSERT_NE(any, nullptr);
  EXPECT_TRUE(any->IsInvalid());
  EXPECT_TRUE(any->IsAnyObject());
  EXPECT_EQ(any, db.GetAnyObject().GetObject());
}

// The argument limits how many owners are prefixed, joined by ": ". Door with 0 gives "Door" and
// with 2 gives "Hall: Door". Knob with 1 gives "Door: Knob", and with 5 it stops at "Hall: Door:
// Knob", because the game object above Hall is never named.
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

// Orders 3, 1 and 2 are given to a, b and c, so the sorted read (flag 1) returns b, c, a, while
// the unsorted read (flag 0) starts with a in insertion order.
TEST_F(KestruneObjectTest, LinksSortedByOrder) {
  TKesObjRef scene = NewScene();
  TKesObjRef a = NewObject("a", 3), b = NewObject("b", 1), c = NewObject("c", 2);
  for (TKesObjRef* o : {&a, &b, &c}) scene.AddLink(fSceneLinks, *o, TLinkNotify::kQuiet);
  TObjectVector list;
  EXPECT_TRUE(scene.GetLinks(fSceneLinks, 1, list));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], b.GetObject());
  EXPECT_EQ(list[1], c.GetObject());
  EXPECT_EQ(list[2], a.GetObject());
  EXPECT_TRUE(scene.GetLinks(fSceneLinks, 0, list));
  EXPECT_EQ(list[0], a.GetObject());
  // The count of 3 shows that the vector holds a reference for each entry it lists, which
  // ReleaseObjectVector gives back while emptying it.
  EXPECT_EQ(a.GetObject()->GetRefCount(), 3);  // table, handle, list
  ReleaseObjectVector(list);
  EXPECT_TRUE(list.empty());
  // The highest order among linked objects is 3, from a. A scene with no links gives -1, unlike
  // the 0 a deleted object gives, and GetLinks on its empty list returns false.
  EXPECT_EQ(scene.GetMaxLinkedOrder(fSceneLinks), 3);
  EXPECT_EQ(NewScene().GetMaxLinkedOrder(fSceneLinks), -1);
  EXPECT_FALSE(NewScene().GetLinks(fSceneLinks, 0, list));

  // FindLinkByName compares exactly, so "C" misses c, while FindLinkByNameNoCase finds b from "B".
  // HasLinkTo checks only the field given, so a in fSceneLinks is not seen through fSceneLink.
  TKesObjRef found;
  EXPECT_TRUE(scene.FindLinkByName(L"c", fSceneLinks, found));
  EXPECT_EQ(found, c);
  EXPECT_FALSE(scene.FindLinkByName(L"C", fSceneLinks, found));
  EXPECT_TRUE(scene.FindLinkByNameNoCase(L"B", fSceneLinks, found));
  EXPECT_EQ(found, b);
  EXPECT_TRUE(scene.HasLinkTo(fSceneLinks, a));
  EXPECT_FALSE(scene.HasLinkTo(fSceneLink, a));
}

// GetListCount counts int and point lists but gives 0 for path and text lists even when they are
// filled, so their sizes come from the return values of GetPathList and GetTextList.
TEST_F(KestruneObjectTest, ListCounts) {
  TKesObjRef scene = NewScene();
  scene.SetIntList(fSceneInts, TIntVector{1, 2}, TWriteMode::kAlways);
  scene.SetPathList(fScenePaths, TStringVector{"a", "b"}, TWriteMode::kAlways);
  scene.SetPointList(fScenePoints, TPointVector{{1, 1}}, TWriteMode::kAlways);
  EXPECT_EQ(scene.GetListCount(fSceneInts), 2);
  EXPECT_EQ(scene.GetListCount(fScenePaths), 0);  // paths and texts answer 0
  EXPECT_EQ(scene.GetListCount(fSceneTexts), 0);
  EXPECT_EQ(scene.GetListCount(fScenePoints), 1);
  EXPECT_FALSE(scene.GetObject()->IsPointListEmpty(fScenePoints));
  TStringVector paths;
  EXPECT_EQ(scene.GetPathList(fScenePaths, paths), 2);
  EXPECT_STREQ(paths[1].c_str(), "b");

  // A text item carries the text, a sound path and a language id; GetTextList sets a pointer to
  // the stored vector and returns its count.
  TTextVector texts = {TTextItem{"hello", "hello.ogg", 2}};
  scene.SetTextList(fSceneTexts, texts, TWriteMode::kAlways);
  TTextVector* stored = nullptr;
  EXPECT_EQ(scene.GetTextList(fSceneTexts, stored), 1);
  ASSERT_NE(stored, nullptr);
  EXPECT_STREQ((*stored)[0].sound.c_str(), "hello.ogg");
  EXPECT_EQ((*stored)[0].languageId, 2);
}

// An unchanged name makes SetName return false and leaves the modified flag clear; only a real
// change returns true and marks the database.
TEST_F(KestruneObjectTest, RenamingToTheSameNameChangesNothing) {
  TKesObjRef scene = NewScene("Hall");
  db.SetModified(false);
  EXPECT_FALSE(scene.SetName("Hall"));
  EXPECT_FALSE(db.IsModified());
  EXPECT_TRUE(scene.SetName("Cellar"));
  EXPECT_TRUE(db.IsModified());
}

// The target is held once by the single link and twice by the list. Deleting it clears all three
// without sending an event to the scene's handler, and it leaves no reverse-link record.
TEST_F(KestruneObjectTest, DeletingRemovesLinksThatOthersHold) {
  TKesObjRef scene = NewScene();
  TKesObjRef target = NewObject("t");
  scene.AddLink(fSceneLink, target, TLinkNotify::kQuiet);
  scene.AddLink(fSceneLinks, target, TLinkNotify::kQuiet);
  scene.AddLink(fSceneLinks, target, TLinkNotify::kQuiet);
  TRecordingHandler handler;
  // Registered after the links were added, so only calls caused by the delete would be recorded.
  scene.RegisterEventHandler(&handler, 1);
  target.DeleteObject();
  EXPECT_TRUE(scene.GetLink(fSceneLink).IsInvalid());
  EXPECT_EQ(scene.GetListCount(fSceneLinks), 0);
  EXPECT_EQ(handler.calls.size(), 0u);  // without notifying
  EXPECT_EQ(db.GetReferrerRecordCount(), 0u);
}

// GetChildObjects returns only owned objects, in creation order: one from the owned list
// fSceneObjects and one from the owned single link fSceneOwnedLink. The merely linked plain is
// absent.
TEST_F(KestruneObjectTest, ChildrenReferrersAndLinkingFields) {
  TKesObjRef scene = NewScene();
  TKesObjRef owned = db.CreateObject(kObjects, scene, fSceneObjects);
  TKesObjRef kid = db.CreateObject(kChildren, scene, fSceneOwnedLink);
  TKesObjRef plain = NewObject();
  scene.AddLink(fSceneLink, plain, TLinkNotify::kQuiet);

  TObjectVector children;
  scene.GetChildObjects(children);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0], owned.GetObject());
  EXPECT_EQ(children[1], kid.GetObject());
  ReleaseObjectVector(children);

  TObjectVector referrers;
  std::vector<TFieldId> fields;
  // The reverse lookup fills parallel vectors, pairing each referrer with the field it links
  // through; here that is the scene through fSceneLink.
  plain.GetReferringObjects(referrers, fields);
  ASSERT_EQ(referrers.size(), 1u);
  EXPECT_EQ(referrers[0], scene.GetObject());
  EXPECT_EQ(fields, std::vector<TFieldId>{fSceneLink});
  ReleaseObjectVector(referrers);

  std::vector<TFieldId> ids;
  std::vector<bool> isList, isOwned;
  // Results go into three parallel vectors, one entry per linking field, so they are cleared
  // before the second query to check its entries alone.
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

// SetLinks on an owned list replaces its content: the child held before is deleted, the list then
// holds the two new objects, and the handler sees a single event.
TEST_F(KestruneObjectTest, SetLinksReplacesTheListAndNotifiesOnce) {
  TKesObjRef scene = NewScene();
  TKesObjRef oldChild = db.CreateObject(kObjects, scene, fSceneObjects);
  const TObjectId oldId = oldChild.GetId();
  // The handle is dropped so that only the database could keep the old child, letting the lookup
  // by saved id show that it is gone.
  oldChild.Reset();
  TKesObjRef a = NewObject(), b = NewObject();
  TRecordingHandler handler;
  scene.RegisterEventHandler(&handler, 1);
  TObjectVector list = {a.GetObject(), b.GetObject()};
  EXPECT_TRUE(scene.SetLinks(fSceneObjects, list, TLinkNotify::kNotify));
  EXPECT_EQ(db.FindObjectById(oldId), nullptr);  // owned children of the old list go
  EXPECT_EQ(scene.GetListCount(fSceneObjects), 2);
  EXPECT_EQ(handler.calls.size(), 1u);
}

// IsEqual holds for an object with itself, including the null object, and fails against another
// scene or the any-object. A name callback on the type group changes GetDisplayName until it is
// set back to nullptr.
TEST_F(KestruneObjectTest, EqualityAndDisplayNames) {
  TKesObjRef a = NewScene("a"), b = NewScene("b");
  EXPECT_TRUE(a.GetObject()->IsEqual(a.GetObject()));
  EXPECT_FALSE(a.GetObject()->IsEqual(b.GetObject()));
  EXPECT_FALSE(a.GetObject()->IsEqual(db.GetAnyObject().GetObject()));
  EXPECT_TRUE(db.GetNullObject().GetObject()->IsEqual(db.GetNullObject().GetObject()));
  EXPECT_EQ(a.GetObject()->GetDisplayName(), L"a");
  TestGroup(kScenes).SetNameCallback([](TKestruneObject* o) { return L"scene " + o->GetName().GetString(); });
  EXPECT_EQ(a.GetObject()->GetDisplayName(), L"scene a");
  // Cleared so that the callback does not stay on the scenes group after this test.
  TestGroup(kScenes).SetNameCallback(nullptr);
}

TEST_F(KestruneObjectTest, MemorySizes) {
  TKesObjRef scene = NewScene();
  TKesObjRef a = NewObject();
  scene.AddLink(fSceneLinks, a, TLinkNotify::kQuiet);
  EXPECT_GT(scene.GetMemorySize(), 0);
  // A one-element list's linked size equals that element's own size.
  EXPECT_EQ(scene.GetObject()->GetLinkedMemorySize(fSceneLinks), a.GetMemorySize());
  EXPECT_EQ(TKesObjRef().GetMemorySize(), 0);
}

// Checks the creation defaults (kSceneCreateValue, -1.0, false), then writes with kNotifyOnChange,
// then checks reads that miss.
TEST_F(KestruneObjectTest, ScalarReadsKeepEveryCheck) {
  TKesObjRef scene = NewScene();
  EXPECT_EQ(scene.GetInt(fSceneInt), kSceneCreateValue);
  EXPECT_EQ(scene.GetFloat(fSceneFloat), -1.0f);
  EXPECT_FALSE(scene.GetBool(fSceneBool));
  EXPECT_TRUE(scene.SetInt(fSceneInt, 41, TWriteMode::kNotifyOnChange));
  EXPECT_TRUE(scene.SetFloat(fSceneFloat, 2.5f, TWriteMode::kNotifyOnChange));
  EXPECT_TRUE(scene.SetBool(fSceneBool, true, TWriteMode::kNotifyOnChange));
  EXPECT_EQ(scene.GetInt(fSceneInt), 41);
  EXPECT_EQ(scene.GetFloat(fSceneFloat), 2.5f);
  EXPECT_TRUE(scene.GetBool(fSceneBool));

  // A field of another type or of another table: both warnings and the accessor's fallback.
  struct TCase {
    TFieldId field;
    const char* warning;
  } misses[] = {{fSceneInt, "Cannot find field in object: SceneInt"},
                {fObjectInt, "does not exist in table Scene"},
                {-4, "does not exist in table Scene"}};
  for (const TCase& c : misses) {
    TLogCapture cap;
    EXPECT_FALSE(scene.GetBool(c.field)) << c.field;
    EXPECT_EQ(scene.GetFloat(c.field), 0.0f) << c.field;
    EXPECT_TRUE(cap.Contains(kLogWarning, c.warning)) << c.field;
    // Skipped for fSceneInt, which is an int field and would return 41.
    if (c.field != fSceneInt) {
      EXPECT_EQ(scene.GetInt(c.field), 0) << c.field;
    }
  }
  // Writing a float to an int field fails and leaves 41 in place.
  EXPECT_FALSE(scene.SetFloat(fSceneInt, 1.0f, TWriteMode::kAlways));
  EXPECT_EQ(scene.GetInt(fSceneInt), 41);

  // An id without an index makes the object invalid, and a valid id makes it readable again.
  TKestruneObject* object = scene.GetObject();
  const TObjectId id = object->GetId();
  // An index of -1 turns reads into invalid-object defaults (-1 for the int rather than the
  // wrong-type 0). Restoring the saved id brings 41 back, so the value was never lost.
  object->SetId(TObjectId(-1, kScenes));
  EXPECT_EQ(scene.GetInt(fSceneInt), -1);
  EXPECT_EQ(scene.GetFloat(fSceneFloat), 0.0f);
  EXPECT_FALSE(scene.GetBool(fSceneBool));
  EXPECT_FALSE(scene.SetInt(fSceneInt, 5, TWriteMode::kAlways));
  object->SetId(id);
  EXPECT_EQ(scene.GetInt(fSceneInt), 41);

  // The null object and the any-object.
  for (const TKesObjRef& invalid : {db.GetNullObject(), db.GetAnyObject()}) {
    EXPECT_EQ(invalid.GetInt(fSceneInt), -1);
    EXPECT_EQ(invalid.GetFloat(fSceneFloat), 0.0f);
    EXPECT_FALSE(invalid.GetBool(fSceneBool));
  }
}

TEST_F(KestruneObjectTest, DeleteWithoutUnlinkStillInvalidates) {
  TKesObjRef scene = NewScene();
  scene.SetInt(fSceneInt, 8, TWriteMode::kAlways);
  // Neither flag: only the deleted flag is set and the caller's reference dropped; the values stay.
  scene.GetObject()->AddRef()->Delete(false, false);
  // The data group is still attached, so the invalid answers below come from the deleted flag
  // alone.
  ASSERT_NE(scene.GetObject()->GetDataGroup(), nullptr);
  EXPECT_TRUE(scene.IsInvalid());
  EXPECT_EQ(scene.GetInt(fSceneInt), -1);
  EXPECT_EQ(scene.GetFloat(fSceneFloat), 0.0f);
  EXPECT_FALSE(scene.SetInt(fSceneInt, 9, TWriteMode::kAlways));
}

TEST_F(KestruneObjectTest, ScalarReadsFollowTheRegistration) {
  TTypeGroup& scenes = TestGroup(kScenes);
  TKesObjRef scene = NewScene();
  scene.SetInt(fSceneInt, 12, TWriteMode::kAlways);

  // An old-version field is read from the old block, and not at all once the block is gone.
  RegisterTestSchema(90, 178);
  // Field 177 is added after the registration pass and is stored in the old block that
  // AllocateOldBlocks creates; fSceneInt keeps its value meanwhile.
  scenes.AddField(TFieldDescriptor(177, t_int, 1, 100));
  db.AllocateOldBlocks();
  EXPECT_EQ(scene.GetInt(177), -1);  // its creation default
  EXPECT_TRUE(scene.SetInt(177, 33, TWriteMode::kSilent));
  EXPECT_EQ(scene.GetInt(177), 33);
  EXPECT_EQ(scene.GetInt(fSceneInt), 12);
  // After the old block is freed, field 177 is still registered but has no storage, which gives a
  // different warning than after the re-registration that drops it from the table.
  scene.GetObject()->GetDataGroup()->FreeOldBlock();
  {
    TLogCapture cap;
    EXPECT_EQ(scene.GetInt(177), 0);
    EXPECT_TRUE(cap.Contains(kLogWarning, "TDataGroup::GetValue: empty field"));
  }
  RegisterTestSchema(178, 178);
  {
    TLogCapture cap;
    EXPECT_EQ(scene.GetInt(177), 0);
    EXPECT_TRUE(cap.Contains(kLogWarning, "does not exist in table Scene"));
  }

  // The registry gives the field to another table's group: this table no longer has it.
  {
    // A local group registered for 178 takes fSceneInt, so the scenes table loses the field and
    // writes to it fail; after RegisterTestSchema runs again, 12 reads back.
    TTypeGroup other(eObject, 21, -1, -1);
    other.Reset(178, 178);
    other.AddField(TFieldDescriptor(fSceneInt, t_int, 1, -1));
    TLogCapture cap;
    EXPECT_EQ(scene.GetInt(fSceneInt), 0);
    EXPECT_FALSE(scene.SetInt(fSceneInt, 1, TWriteMode::kAlways));
    EXPECT_TRUE(cap.Contains(kLogWarning, "does not exist in table Scene"));
  }
  RegisterTestSchema(178, 178);
  EXPECT_EQ(scene.GetInt(fSceneInt), 12);
}
