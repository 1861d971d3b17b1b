// Change tracking and merging of two copies of one project: revisions and versioned indices, the
// queries, the stepwise merge with its conflicts, and the import of objects created since the base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSchema.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"

namespace {

// Revision of the common base; changes made since then are stamped with kRevision.
constexpr int kBaseRevision = 4;
constexpr int kRevision = 5;

// One copy of a small project: two scenes, three objects, a child, a plain link.
struct TProject {
  TTestDatabase db;
  TKesObjRef hall, yard, lamp, door, well, spark;

  TProject() {
    hall = db.CreateObject(kScenes, db.GetGameObject(), fGameScenes);
    hall.SetName("Hall");
    yard = db.CreateObject(kScenes, db.GetGameObject(), fGameScenes);
    yard.SetName("Yard");
    lamp = db.CreateObject(kObjects, hall, fSceneObjects);
    lamp.SetName("Lamp");
    lamp.SetInt(fObjectInt, 10, TWriteMode::kNotifyOnChange);
    door = db.CreateObject(kObjects, hall, fSceneObjects);
    door.SetName("Door");
    door.SetInt(fObjectInt, 20, TWriteMode::kNotifyOnChange);
    well = db.CreateObject(kObjects, yard, fSceneObjects);
    well.SetName("Well");
    spark = db.CreateObject(kChildren, lamp, fObjectChildren);
    hall.AddLink(fSceneLink, well, TLinkNotify::kQuiet);
    door.AddLink(fObjectRef, yard, TLinkNotify::kQuiet);
    db.SetRevision(kBaseRevision);
    EXPECT_TRUE(db.MarkVersionedType0());
    db.NextRevision();
  }

  // Runs the merge of other into this copy to its end; returns the number of conflicts met,
  // each of which is settled by keeping this side.
  int MergeFrom(TProject& other) {
    TMergeState state;
    int conflicts = 0;
    for (int guard = 0; guard < 100; ++guard) {
      db.MergeStep(other.db, state);
      if (state.tablePosition == -1) return conflicts;
      ++conflicts;
    }
    ADD_FAILURE() << "the merge did not end";
    return conflicts;
  }
};

// Every difference between the two databases: missing objects and differing values.
std::vector<std::string> Differences(TKestrune& a, TKestrune& b) {
  std::vector<std::string> out;
  for (TKestrune* db : {&a, &b}) {
    db->GetGameTypeGroup()->PrepareFieldList(false, false, true);
    for (TTable* table : db->GetTablesById()) table->GetTypeGroup()->PrepareFieldList(false, false, true);
  }
  auto compare = [&](TKestruneObject* x, TKestruneObject* y) {
    std::vector<TDifferenceRecord> records;
    x->GetDataGroup()->ForEachCall(TDataGroup::kCompare, nullptr, y->GetDataGroup(), &records);
    for (const TDifferenceRecord& r : records)
      if (r.fieldId != fSceneTexts)  // text lists always count as different
        out.push_back(KesFormat("%d:%d field %d: %s / %s", x->GetId().GetTable(), x->GetId().GetIndex(), r.fieldId,
                              r.thisText, r.otherText));
  };
  compare(a.GetGameObjectPtr(), b.GetGameObjectPtr());
  for (TTable* table : a.GetTablesById())
    for (TKestruneObject* x : table->GetObjectList()) {
      if (TKestruneObject* y = b.FindObjectById(x->GetId()))
        compare(x, y);
      else
        out.push_back(KesFormat("%d:%d only here", x->GetId().GetTable(), x->GetId().GetIndex()));
    }
  for (TTable* table : b.GetTablesById())
    for (TKestruneObject* y : table->GetObjectList())
      if (!a.FindObjectById(y->GetId()))
        out.push_back(KesFormat("%d:%d only there", y->GetId().GetTable(), y->GetId().GetIndex()));
  return out;
}

std::vector<std::string> Names(const TObjectVector& list) {
  std::vector<std::string> names;
  for (const TKestruneObject* o : list) {
    const std::wstring name = o->GetName().GetString();
    names.push_back(name == L"Unnamed" ? KesFormat("%d:%d", o->GetId().GetTable(), o->GetId().GetIndex()) : ToUtf8(name));
  }
  return names;
}

// The names of an owner's list, by order, with each member's order.
std::vector<std::string> OrderedList(const TKesObjRef& owner, TFieldId field) {
  TObjectVector list;
  owner.GetLinks(field, 1, list);
  std::vector<std::string> out;
  for (const TKestruneObject* o : list) out.push_back(KesFormat("%s=%d", o->GetName(), o->GetOrder()));
  ReleaseObjectVector(list);
  return out;
}

}  // namespace

TEST(KestruneMergeTest, RevisionsAndProjectTypes) {
  TTestDatabase db;
  EXPECT_EQ(db.GetRevision(), -1);
  db.NextRevision();
  EXPECT_EQ(db.GetRevision(), 1);
  db.SetRevision(0);
  db.NextRevision();
  EXPECT_EQ(db.GetRevision(), 1);
  db.SetRevision(5);
  db.NextRevision();
  EXPECT_EQ(db.GetRevision(), 6);

  EXPECT_FALSE(db.IsProjectType0());
  EXPECT_TRUE(db.MarkVersionedType0());
  EXPECT_TRUE(db.IsProjectType0());
  db.MarkVersionedType1();
  EXPECT_TRUE(db.IsProjectType1());
  EXPECT_FALSE(db.MarkVersionedType0());
  EXPECT_TRUE(db.IsProjectType1());
  EXPECT_EQ(db.GetProjectType(), 1);
}

TEST(KestruneMergeTest, VersionedIndexSeparatesBaseAndNewObjects) {
  TTestDatabase db;
  TTable* scenes = db.FindTable(kScenes);
  ASSERT_NE(scenes, nullptr);
  EXPECT_EQ(scenes->GetVersionedIndex(), -1);
  for (int i = 0; i < 10; ++i) db.CreateObject(kScenes, db.GetGameObject(), fGameScenes);
  db.MarkAllVersioned();
  EXPECT_EQ(scenes->GetVersionedIndex(), 9);
  EXPECT_EQ(db.FindTable(kObjects)->GetVersionedIndex(), -1);  // an empty table has no base objects

  TKesObjRef fresh = db.CreateObject(kScenes, db.GetGameObject(), fGameScenes);
  TObjectVector list;
  db.GetNewObjectsWithBaseParents(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->GetId().GetIndex(), 10);
  ReleaseObjectVector(list);

  scenes->MarkVersioned();
  EXPECT_EQ(scenes->GetVersionedIndex(), 10);
  db.GetNewObjectsWithBaseParents(list);
  EXPECT_TRUE(list.empty());
}

TEST(KestruneMergeTest, QueriesFindChangedMissingAndNewObjects) {
  TProject mine;
  TProject theirs;
  // Changed here: the door and the game object (listed first); the lamp only there.
  mine.door.SetInt(fObjectInt, 21, TWriteMode::kNotifyOnChange);
  mine.door.SetLastModifiedNow();
  mine.db.GetGameObject().SetInt(fGameInt, 3, TWriteMode::kNotifyOnChange);
  mine.db.GetGameObject().SetLastModifiedNow();
  theirs.lamp.SetInt(fObjectInt, 11, TWriteMode::kNotifyOnChange);
  theirs.lamp.SetLastModifiedNow();
  theirs.door.SetLastModifiedNow();

  TObjectVector list;
  mine.db.GetChangedObjects(list);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"-1:1", "Door"}));
  ReleaseObjectVector(list);

  // The well is deleted here: missing, with the other copy's object.
  const TObjectId wellId = mine.well.GetId();
  mine.well.DeleteObject();
  mine.db.GetMissingObjects(theirs.db, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->GetId(), wellId);
  EXPECT_EQ(list[0]->GetKestrune(), &theirs.db);
  ReleaseObjectVector(list);
  theirs.db.GetMissingObjects(mine.db, list);
  EXPECT_TRUE(list.empty());

  // New here: a scene under the game object, an object under a base scene, and a child under
  // that new object (whose parent is not a base object, so it is not listed).
  TKesObjRef cellar = mine.db.CreateObject(kScenes, mine.db.GetGameObject(), fGameScenes);
  cellar.SetName("Cellar");
  TKesObjRef rope = mine.db.CreateObject(kObjects, mine.yard, fSceneObjects);
  rope.SetName("Rope");
  mine.db.CreateObject(kChildren, rope, fObjectChildren);
  mine.db.GetNewObjectsWithBaseParents(list);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Cellar", "Rope"}));
  ReleaseObjectVector(list);

  // The door is changed in both copies; the lamp only there.
  EXPECT_EQ(mine.db.CountConflicts(theirs.db), 1);
  theirs.db.GetGameObject().SetLastModifiedNow();
  EXPECT_EQ(mine.db.CountConflicts(theirs.db), 2);
}

TEST(KestruneMergeTest, MergeCases) {
  struct TCase {
    const char* name;
    int mine;    // the door's new value here, or 0 for unchanged, -1 for deleted
    int theirs;  // the same for the other copy
    int conflicts;
    int expected;  // the door's value here after the merge, -1 for gone
  };
  const TCase cases[] = {
      {"changed there only", 0, 25, 0, 25},
      {"changed here only", 23, 0, 0, 23},
      {"changed in both alike", 24, 24, 0, 24},
      {"changed in both differently", 23, 25, 1, 23},
      {"deleted here, changed there", -1, 25, 0, -1},
      {"changed here, deleted there", 23, -1, 0, 23},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TProject mine;
    TProject theirs;
    for (auto [project, value] : {std::pair{&mine, c.mine}, std::pair{&theirs, c.theirs}}) {
      if (value > 0) {
        project->door.SetInt(fObjectInt, value, TWriteMode::kNotifyOnChange);
        project->door.SetLastModifiedNow();
      } else if (value < 0) {
        project->door.DeleteObject();
      }
    }
    const TObjectId doorId(1, kObjects);
    TLogCapture cap;
    EXPECT_EQ(mine.MergeFrom(theirs), c.conflicts);
    EXPECT_EQ(cap.Count(kLogError), 0u) << cap.Dump();
    TKestruneObject* door = mine.db.FindObjectById(doorId);
    EXPECT_EQ(door ? door->GetInt(fObjectInt) : -1, c.expected);
    EXPECT_FALSE(mine.db.IsMerging());
  }
}

TEST(KestruneMergeTest, ConflictIsRecordedAndTheMergeResumesAfterIt) {
  TProject mine;
  TProject theirs;
  mine.lamp.SetInt(fObjectInt, 12, TWriteMode::kNotifyOnChange);
  mine.lamp.SetLastModifiedNow();
  theirs.lamp.SetInt(fObjectInt, 13, TWriteMode::kNotifyOnChange);
  theirs.lamp.SetName("Lantern");
  theirs.lamp.SetLastModifiedNow();
  theirs.door.SetInt(fObjectInt, 30,
                     TWriteMode::kNotifyOnChange);  // after the lamp in the table: merged on the second step
  theirs.door.SetLastModifiedNow();

  TMergeState state;
  mine.db.MergeStep(theirs.db, state);
  EXPECT_TRUE(mine.db.IsMerging());
  EXPECT_EQ(state.tablePosition, kObjects);
  EXPECT_EQ(state.objectPosition, 0);
  EXPECT_EQ(state.thisObject.GetObject(), mine.lamp.GetObject());
  EXPECT_EQ(state.otherObject.GetObject(), theirs.lamp.GetObject());
  EXPECT_TRUE(state.otherIsNewer);
  ASSERT_EQ(state.differences.size(), 2u);
  EXPECT_EQ(state.differences[0].fieldId, -1);
  EXPECT_EQ(state.differences[0].thisText, L"Lamp");
  EXPECT_EQ(state.differences[0].otherText, L"Lantern");
  EXPECT_EQ(state.differences[1].fieldId, fObjectInt);
  EXPECT_EQ(state.differences[1].thisText, L"12");
  EXPECT_EQ(state.differences[1].otherText, L"13");
  EXPECT_EQ(mine.door.GetInt(fObjectInt), 20);  // not reached yet

  // The caller settles the conflict (here: the other side wins) and steps on.
  state.thisObject.CopyValuesFrom(state.otherObject, true, nullptr);
  mine.db.MergeStep(theirs.db, state);
  EXPECT_EQ(state.tablePosition, -1);
  EXPECT_EQ(state.objectPosition, -1);
  EXPECT_EQ(state.thisObject.GetObject(), nullptr);
  EXPECT_TRUE(state.differences.empty());
  EXPECT_EQ(mine.door.GetInt(fObjectInt), 30);
  EXPECT_EQ(mine.lamp.GetInt(fObjectInt), 13);
  EXPECT_FALSE(mine.db.IsMerging());
  // The renamed lamp is found by its new name.
  TKesObjRef found;
  EXPECT_TRUE(mine.db.FindObjectByName(L"Lantern", kObjects, found));
  EXPECT_EQ(found.GetObject(), mine.lamp.GetObject());
}

TEST(KestruneMergeTest, GameObjectConflictIgnoresItsName) {
  TProject mine;
  TProject theirs;
  for (TProject* p : {&mine, &theirs}) p->db.GetGameObject().SetLastModifiedNow();
  mine.db.GetGameObject().SetName("Mine");
  theirs.db.GetGameObject().SetName("Theirs");
  EXPECT_EQ(mine.MergeFrom(theirs), 0);  // only the names differ
  EXPECT_EQ(mine.db.GetGameObject().GetName().GetString(), L"Mine");

  theirs.db.GetGameObject().SetInt(fGameInt, 8, TWriteMode::kNotifyOnChange);
  TMergeState state;
  mine.db.MergeStep(theirs.db, state);
  EXPECT_EQ(state.tablePosition, 0);
  EXPECT_EQ(state.objectPosition, -1);
  EXPECT_EQ(state.thisObject.GetObject(), mine.db.GetGameObjectPtr());
  ASSERT_EQ(state.differences.size(), 1u);
  EXPECT_EQ(state.differences[0].fieldId, fGameInt);
  mine.db.MergeStep(theirs.db, state);
  EXPECT_EQ(state.tablePosition, -1);
  EXPECT_NE(mine.db.GetGameObject().GetInt(fGameInt), 8);  // the conflict was left as it was
}

TEST(KestruneMergeTest, MergingADifferenceInOneFieldChangesOnlyThatField) {
  TProject mine;
  TProject theirs;
  theirs.door.SetInt(fObjectInt, 99, TWriteMode::kNotifyOnChange);
  theirs.door.SetLastModifiedNow();
  ASSERT_EQ(Differences(mine.db, theirs.db),
            std::vector<std::string>{KesFormat("%d:1 field %d: 20 / 99", kObjects, fObjectInt)});
  // Nothing is marked changed before the merge.
  for (TTable* table : mine.db.GetTablesById())
    for (TKestruneObject* o : table->GetObjectList()) o->GetDataGroup()->SetDirty(false);
  mine.db.GetGameObjectPtr()->GetDataGroup()->SetDirty(false);

  EXPECT_EQ(mine.MergeFrom(theirs), 0);
  EXPECT_EQ(Differences(mine.db, theirs.db), std::vector<std::string>{});
  std::vector<std::string> touched;
  for (TTable* table : mine.db.GetTablesById())
    for (TKestruneObject* o : table->GetObjectList())
      if (o->GetDataGroup()->IsDirty()) touched.push_back(ToUtf8(o->GetName().GetString()));
  EXPECT_EQ(touched, std::vector<std::string>{"Door"});
  EXPECT_FALSE(mine.db.GetGameObjectPtr()->GetDataGroup()->IsDirty());
  // The plain links of the merged object still point where they did.
  EXPECT_EQ(mine.door.GetLink(fObjectRef).GetObject(), mine.yard.GetObject());
  std::vector<TReferrerRecord> records;
  mine.db.GetReferrers(mine.yard.GetId(), records);
  EXPECT_EQ(records.size(), 1u);
}

TEST(KestruneMergeTest, ImportedObjectsArriveAttachedInTheirPlaces) {
  TProject mine;
  TProject theirs;
  // Created here since the base: takes the next object index, which the imports must not reuse.
  TKesObjRef mat = mine.db.CreateObject(kObjects, mine.yard, fSceneObjects);
  mat.SetName("Mat");

  // Created there: a chest placed between lamp and door, with a key it owns; the chest refers to
  // the well (a base object) and to a bucket, created there too, under the yard.
  TKesObjRef chest = theirs.db.CreateObject(kObjects, theirs.hall, fSceneObjects);
  chest.SetName("Chest");
  chest.SetInt(fObjectInt, 7, TWriteMode::kNotifyOnChange);
  ASSERT_TRUE(theirs.db.MoveObject(chest, TKestruneObject::kMoveUp));
  TKesObjRef key = theirs.db.CreateObject(kChildren, chest, fObjectChildren);
  key.SetName("Key");
  TKesObjRef bucket = theirs.db.CreateObject(kObjects, theirs.yard, fSceneObjects);
  bucket.SetName("Bucket");
  chest.AddLink(fObjectRefs, theirs.well, TLinkNotify::kQuiet);
  chest.AddLink(fObjectRefs, bucket, TLinkNotify::kQuiet);
  EXPECT_EQ(OrderedList(theirs.hall, fSceneObjects), (std::vector<std::string>{"Lamp=0", "Chest=1", "Door=2"}));

  TLogCapture cap;
  mine.db.ImportNewObjects(theirs.db);
  EXPECT_EQ(mine.MergeFrom(theirs), 0);
  EXPECT_EQ(cap.Count(kLogError) + cap.Count(kLogWarning), 0u) << cap.Dump();
  EXPECT_TRUE(mine.db.GetPendingIdPairs().empty());

  TKesObjRef newChest;
  ASSERT_TRUE(mine.db.FindObjectByName(L"Chest", kObjects, newChest));
  EXPECT_EQ(newChest.GetId().GetIndex(), 4);  // after Mat (3)
  EXPECT_EQ(newChest.GetInt(fObjectInt), 7);
  EXPECT_EQ(newChest.GetParent().GetObject(), mine.hall.GetObject());
  EXPECT_EQ(OrderedList(mine.hall, fSceneObjects), (std::vector<std::string>{"Lamp=0", "Chest=1", "Door=2"}));

  // The key's parent was new as well: it is mapped to the chest's copy, which owns the key's copy.
  TKesObjRef newKey;
  ASSERT_TRUE(mine.db.FindObjectByName(L"Key", kChildren, newKey));
  EXPECT_EQ(newKey.GetParent().GetObject(), newChest.GetObject());
  TObjectVector children;
  newChest.GetChildObjects(children);
  EXPECT_EQ(Names(children), std::vector<std::string>{"Key"});
  ReleaseObjectVector(children);

  // Plain links: to the base object kept, to the other new object moved to its copy.
  TKesObjRef newBucket;
  ASSERT_TRUE(mine.db.FindObjectByName(L"Bucket", kObjects, newBucket));
  TObjectVector refs;
  newChest.GetLinks(fObjectRefs, 0, refs);
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0], mine.well.GetObject());
  EXPECT_EQ(refs[1], newBucket.GetObject());
  ReleaseObjectVector(refs);
  std::vector<TReferrerRecord> records;
  mine.db.GetReferrers(newBucket.GetId(), records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].referrer, newChest.GetId());
  // The bucket keeps the place it had there; what was there moves down.
  EXPECT_EQ(OrderedList(mine.yard, fSceneObjects), (std::vector<std::string>{"Well=0", "Bucket=1", "Mat=2"}));
}

TEST(KestruneMergeTest, DuplicateObjectRecordsTheIdPair) {
  TProject p;
  EXPECT_EQ(p.db.DuplicateObject(TKesObjRef(), TObjectId(), -1).GetObject(), nullptr);
  TKesObjRef copy = p.db.DuplicateObject(p.lamp, p.yard.GetId(), fSceneObjects);
  ASSERT_NE(copy.GetObject(), nullptr);
  EXPECT_EQ(copy.GetId(), TObjectId(3, kObjects));
  EXPECT_EQ(copy.GetOrder(), -1);
  EXPECT_EQ(copy.GetName().GetString(), L"Lamp");
  EXPECT_EQ(copy.GetInt(fObjectInt), 10);
  EXPECT_EQ(copy.GetParentFieldId(), fSceneObjects);
  ASSERT_EQ(p.db.GetPendingIdPairs().size(), 1u);
  EXPECT_EQ(p.db.GetPendingIdPairs()[0].first, p.lamp.GetId());
  EXPECT_EQ(p.db.GetPendingIdPairs()[0].second, copy.GetId());

  // Without a new parent the copy keeps the source's parent and order.
  TKesObjRef same = p.db.DuplicateObject(p.door, TObjectId(), -1);
  EXPECT_EQ(same.GetParent().GetObject(), p.hall.GetObject());
  EXPECT_EQ(same.GetOrder(), p.door.GetOrder());
}
