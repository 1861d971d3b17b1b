// The project database: table names, object lookups, the reverse-link index, deletion of owned
// trees, copying and importing, moves, run-time mode, load support and the object pool.
#include <gtest/gtest.h>

#include "TestSchema.h"
#include "baselib/Log.h"

namespace {

// Same fixture pattern as the object tests, with every NewObject placed under fGameObjects.
class KestruneTest : public ::testing::Test {
 protected:
  TKesObjRef NewScene(const char* name = nullptr) {
    TKesObjRef scene = db.CreateObject(kScenes, db.GetGameObject(), fGameScenes);
    if (name) scene.SetName(name);
    return scene;
  }
  TKesObjRef NewObject() { return db.CreateObject(kObjects, db.GetGameObject(), fGameObjects); }

  TTestDatabase db;
};

}  // namespace

// Plural and singular lookups give -1 for the game table and -2 for unknown names. The bool asks
// for a warning on failure, so "objects" is silent with false and logged with true. Kes names need
// the leading "e": "eGame" gives -1 and "Game" gives -2.
TEST_F(KestruneTest, TableNameLookups) {
  TLogCapture cap;
  EXPECT_EQ(db.GetTableIdentifierByPluralName(L"Game", true), -1);
  EXPECT_EQ(db.GetTableIdentifierByPluralName(L"Objects", true), kObjects);
  EXPECT_EQ(db.GetTableIdentifierByPluralName(L"objects", false), -2);  // case matters
  EXPECT_EQ(cap.Count(kLogWarning), 0u);
  EXPECT_EQ(db.GetTableIdentifierByPluralName(L"objects", true), -2);
  EXPECT_TRUE(cap.Contains(kLogWarning, "Invalid table name (plural): objects"));
  EXPECT_EQ(db.GetTableIdentifierBySingularName(L"Game", false), -1);
  EXPECT_EQ(db.GetTableIdentifierBySingularName(L"Child", false), kChildren);
  EXPECT_EQ(db.GetTableIdentifierByKesName(L"eGame", false), -1);
  EXPECT_EQ(db.GetTableIdentifierByKesName(L"Game", false), -2);
  EXPECT_EQ(db.GetTableIdentifierByKesName(L"eActives", false), kActives);
  EXPECT_EQ(db.GetTableIdentifierByDescription(eChild, false), kChildren);
  EXPECT_EQ(db.GetTableIdentifierByDescription(999, true), -2);
  EXPECT_TRUE(cap.Contains(kLogWarning, "Invalid table description: 999"));

  // Names for id -1 are the game table's. An unknown id gives "<invalid>", logging only when
  // asked, and count or memory queries on an unknown id or the game id answer -1.
  EXPECT_EQ(db.GetKesTableName(-1), L"eGame");
  EXPECT_EQ(db.GetTableNamePlural(-1), L"Game");
  EXPECT_EQ(db.GetTableNameSingular(-1), L"Game");
  EXPECT_EQ(db.GetTableNamePlural(kScenes), L"Scenes");
  EXPECT_EQ(db.GetTableNameSingular(kScenes), L"Scene");
  EXPECT_EQ(db.GetKesTableName(kScenes), L"eScenes");
  cap.Clear();
  EXPECT_EQ(db.GetTableNamePlural(99, false), L"<invalid>");
  EXPECT_EQ(cap.Count(kLogWarning), 0u);
  EXPECT_EQ(db.GetTableNamePlural(99, true), L"<invalid>");
  EXPECT_TRUE(cap.Contains(kLogWarning, "Invalid identifier: 99"));
  EXPECT_EQ(db.GetKesTableName(-7), L"<invalid>");
  EXPECT_EQ(db.GetObjectCount(99), -1);
  EXPECT_EQ(db.GetTableMemorySize(-1), -1);
}

TEST_F(KestruneTest, AddTableRules) {
  TLogCapture cap;
  // AddTable refuses an id already in use, logging the name and id, and it also refuses id 30.
  // Neither refused name can be looked up afterwards.
  EXPECT_FALSE(db.AddTable(eScene, kScenes, L"eAgain", L"Again", L"Agains", &TestGroup(kScenes), -1, 0));
  EXPECT_TRUE(cap.Contains(kLogError, "TKestrune::AddTable: table 'eAgain' (id: 0) already exists"));
  EXPECT_FALSE(db.AddTable(eScene, 30, L"eFar", L"Far", L"Fars", &TestGroup(kScenes), -1, 0));
  EXPECT_EQ(db.GetTableIdentifierByPluralName(L"Agains", false), -2);
  int description = 0;
  // GetTypeGroup returns the group and writes the table's description through its reference
  // argument.
  EXPECT_EQ(db.GetTypeGroup(kObjects, description), &TestGroup(kObjects));
  EXPECT_EQ(description, eObject);
  EXPECT_EQ(db.GetTypeGroup(-1, description), &GameTestGroup());
}

// A missing table makes GetTypeGroup end the process with a catastrophic error message, so this is
// a death test; the threadsafe style runs the statement in a fresh child process.
TEST(KestruneDeathTest, TypeGroupOfAMissingTableEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TTestDatabase db;
        int description = 0;
        db.GetTypeGroup(17, description);
      },
      "catastrophic error TKestrune::GetTypeGroup");
}

// The game object is index 1 of table -1 with order 1. Unknown indices, unknown tables and an
// empty id all give nullptr, and GetObjectById with false logs nothing when it fails.
TEST_F(KestruneTest, ObjectLookups) {
  TKesObjRef game = db.GetGameObject();
  EXPECT_EQ(game.GetId(), TObjectId(1, -1));
  EXPECT_EQ(game.GetOrder(), 1);
  EXPECT_EQ(db.FindObjectById(TObjectId(1, -1)), game.GetObject());
  EXPECT_EQ(db.FindObjectById(TObjectId(5, -1)), nullptr);
  EXPECT_EQ(db.FindObjectById(TObjectId(0, 99)), nullptr);
  EXPECT_EQ(db.FindObjectById(TObjectId()), nullptr);
  TKesObjRef scene = NewScene("Hall");
  EXPECT_EQ(db.FindObjectById(scene.GetId()), scene.GetObject());
  TKesObjRef handle;
  EXPECT_TRUE(db.GetObjectById(scene.GetId(), handle, true));
  EXPECT_EQ(handle, scene);
  EXPECT_TRUE(db.GetObjectById(TObjectId(1, -1), handle, true));
  EXPECT_EQ(handle, game);
  TLogCapture cap;
  EXPECT_FALSE(db.GetObjectById(TObjectId(9, kScenes), handle, false));
  EXPECT_EQ(cap.Count(kLogWarning), 0u);
  EXPECT_FALSE(db.GetObjectById(TObjectId(9, 77), handle, true));
  TObjectVector list;
  EXPECT_TRUE(db.GetTableObjects(kScenes, list, false));
  EXPECT_EQ(list.size(), 1u);
  ReleaseObjectVector(list);
  // GetTableObjects fails for the game table's id.
  EXPECT_FALSE(db.GetTableObjects(-1, list, false));
  EXPECT_TRUE(db.GetNullObject().GetObject()->IsInvalid());
  EXPECT_TRUE(db.GetNullObject().GetId().IsEmpty());
}

// Adding the same referrer, target and field twice keeps one record. GetReferrers returns only
// that target's records, ordered by referrer, so index 0 comes before index 1.
TEST_F(KestruneTest, ReverseLinkIndex) {
  const TObjectId referrer(1, kScenes), target(2, kObjects);
  db.AddReferrerRecord(referrer, target, fSceneLink, true);
  db.AddReferrerRecord(referrer, target, fSceneLink, true);
  EXPECT_EQ(db.GetReferrerRecordCount(), 1u);
  db.AddReferrerRecord(TObjectId(0, kScenes), target, fSceneLinks, true);
  db.AddReferrerRecord(referrer, TObjectId(1, kObjects), fSceneLink, true);
  std::vector<TReferrerRecord> records;
  db.GetReferrers(target, records);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].referrer, TObjectId(0, kScenes));  // ordered by referrer
  EXPECT_EQ(records[1].referrer, referrer);

  // A record appended behind the sorted prefix is found only after SortLinks.
  db.MarkSortedPrefix();
  const TObjectId late(3, kObjects);
  db.AddReferrerRecord(referrer, late, fSceneLinks, false);
  EXPECT_FALSE(db.RemoveReferrerRecord(referrer, late, fSceneLinks));
  db.SortLinks();
  EXPECT_EQ(db.GetSortedPrefix(), -1);
  EXPECT_TRUE(db.RemoveReferrerRecord(referrer, late, fSceneLinks));
  EXPECT_FALSE(db.RemoveReferrerRecord(referrer, late, fSceneLinks));
  EXPECT_EQ(db.GetReferrerRecordCount(), 3u);
}

// In runtime mode, links add no records and GetReferrers finds nothing, yet RemoveReferrerRecord
// returns true. Deleting the target then leaves the list entry, so the count stays 1 while the
// single link reads invalid.
TEST_F(KestruneTest, RuntimeModeKeepsTheIndexEmpty) {
  TRuntimeModeGuard runtime(true);
  TKesObjRef scene = NewScene();
  TKesObjRef target = NewObject();
  scene.AddLink(fSceneLink, target, TLinkNotify::kQuiet);
  scene.AddLink(fSceneLinks, target, TLinkNotify::kQuiet);
  EXPECT_EQ(db.GetReferrerRecordCount(), 0u);
  std::vector<TReferrerRecord> records;
  db.GetReferrers(target.GetId(), records);
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(db.RemoveReferrerRecord(scene.GetId(), target.GetId(), fSceneLink));
  target.DeleteObject();
  EXPECT_EQ(db.GetReferrerRecordCount(), 0u);
  // Without the index the link stays, pointing at nothing.
  EXPECT_TRUE(scene.GetLink(fSceneLink).IsInvalid());
  EXPECT_EQ(scene.GetListCount(fSceneLinks), 1);
}

// Three children, each with one grandchild, make six kChildren objects. Deleting their owner
// removes the whole tree, empties the scene's owned list and marks the database modified.
TEST_F(KestruneTest, DeletingAnOwnerDeletesItsTree) {
  TKesObjRef scene = NewScene();
  TKesObjRef object = db.CreateObject(kObjects, scene, fSceneObjects);
  std::vector<TObjectId> kids;
  for (int i = 0; i < 3; ++i) {
    TKesObjRef kid = db.CreateObject(kChildren, object, fObjectChildren);
    kids.push_back(kid.GetId());
    db.CreateObject(kChildren, kid, fChildKids);
  }
  EXPECT_EQ(db.GetObjectCount(kChildren), 6);
  const TObjectId objectId = object.GetId();
  // The long-lived handle is dropped, so the delete goes through a temporary handle made from the
  // id.
  object.Reset();
  TKesObjRef(db.FindObjectById(objectId)).DeleteObject();
  EXPECT_EQ(db.GetObjectCount(kChildren), 0);
  EXPECT_EQ(db.GetObjectCount(kObjects), 0);
  EXPECT_EQ(scene.GetListCount(fSceneObjects), 0);
  for (const TObjectId& id : kids) EXPECT_EQ(db.FindObjectById(id), nullptr);
  EXPECT_TRUE(db.IsModified());
}

// SetLink on an owned field deletes the child it held before. A stray that only names the scene as
// its parent is then removed without touching the real child, other.
TEST_F(KestruneTest, RemoveObjectWhenTheOwnerDoesNotHoldIt) {
  TKesObjRef scene = NewScene();
  const TObjectId kidId = db.CreateObject(kChildren, scene, fSceneOwnedLink).GetId();
  TKesObjRef other = db.CreateObject(kChildren, TKesObjRef(), -1);
  // The owner's field now owns another child; the first still names the scene as parent.
  EXPECT_TRUE(scene.GetObject()->GetDataGroup()->SetLink(fSceneOwnedLink, other.GetId(), true, TLinkNotify::kQuiet));
  EXPECT_EQ(db.FindObjectById(kidId), nullptr);  // the replaced child went with the replacement
  TKesObjRef stray = db.CreateObject(kChildren, TKesObjRef(), -1);
  stray.GetObject()->SetParentId(scene.GetId(), fSceneOwnedLink);
  const TObjectId strayId = stray.GetId();
  // Removing the stray never takes the scene's real child instead.
  EXPECT_TRUE(db.RemoveObject(stray.GetObject()));
  EXPECT_EQ(db.FindObjectById(strayId), nullptr);
  EXPECT_EQ(scene.GetLink(fSceneOwnedLink), other);
}

// Children get orders 5 and 3, so the copy's sorted list shows their relative order kept. The
// owner already holds an object of order 8, so the copy takes 9, one past the largest.
TEST_F(KestruneTest, CopyObjectCopiesTheTree) {
  TKesObjRef source = NewScene("Src");
  TKesObjRef object = db.CreateObject(kObjects, source, fSceneObjects);
  object.SetName("Obj");
  object.SetInt(fObjectInt, 42, TWriteMode::kAlways);
  TKesObjRef c1 = db.CreateObject(kChildren, object, fObjectChildren);
  TKesObjRef c2 = db.CreateObject(kChildren, object, fObjectChildren);
  c1.SetName("one");
  c2.SetName("two");
  c1.GetObject()->SetOrder(5);
  c2.GetObject()->SetOrder(3);

  TKesObjRef owner = NewScene("Dst");
  db.CreateObject(kObjects, owner, fSceneObjects).GetObject()->SetOrder(8);
  TKesObjRef copy = db.CopyObject(object, owner, fSceneObjects);
  ASSERT_FALSE(copy.IsInvalid());
  EXPECT_NE(copy.GetId(), object.GetId());
  EXPECT_EQ(copy.GetOrder(), 9);  // at the end of the new owner's list
  EXPECT_STREQ(copy.GetName().c_str(), "Obj");
  EXPECT_EQ(copy.GetInt(fObjectInt), 42);
  EXPECT_EQ(copy.GetParent(), owner);
  TObjectVector kids;
  copy.GetSortedLinks(fObjectChildren, kids);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_STREQ(kids[0]->GetName().c_str(), "two");  // relative order kept
  EXPECT_EQ(kids[0]->GetOrder(), 3);
  EXPECT_STREQ(kids[1]->GetName().c_str(), "one");
  EXPECT_NE(kids[0]->GetId(), c2.GetId());
  ReleaseObjectVector(kids);
  // The counts include the originals: two children plus two copies, and three objects (the
  // original, the owner's earlier one and the copy). An empty owner makes CopyObject return an
  // invalid handle.
  EXPECT_EQ(db.GetObjectCount(kChildren), 4);
  EXPECT_EQ(db.GetObjectCount(kObjects), 3);
  EXPECT_TRUE(db.CopyObject(object, TKesObjRef(), fSceneObjects).IsInvalid());
}

// Copying into its own grandchild or into itself is refused with a warning and creates nothing,
// leaving the two children.
TEST_F(KestruneTest, CopyIntoItsOwnSubtreeIsRefused) {
  TKesObjRef kid = db.CreateObject(kChildren, TKesObjRef(), -1);
  TKesObjRef grandkid = db.CreateObject(kChildren, kid, fChildKids);
  TLogCapture cap;
  EXPECT_TRUE(db.CopyObject(kid, grandkid, fChildKids).IsInvalid());
  EXPECT_TRUE(db.CopyObject(kid, kid, fChildKids).IsInvalid());
  EXPECT_TRUE(cap.Contains(kLogWarning, "into its own subtree"));
  EXPECT_EQ(db.GetObjectCount(kChildren), 2);
}

// The import keeps the source id, so the first import fails while index 0 is taken here. The
// second keeps its id and values, belongs to this database and is linked under its fGameScenes; an
// empty handle imports nothing.
TEST_F(KestruneTest, ImportObject) {
  TTestDatabase other;
  TKesObjRef theirs = other.CreateObject(kScenes, other.GetGameObject(), fGameScenes);
  theirs.SetName("Imported");
  theirs.SetInt(fSceneInt, 31, TWriteMode::kAlways);
  TKesObjRef mine = NewScene();  // index 0 taken here
  EXPECT_TRUE(db.ImportObject(theirs, true).IsInvalid());
  TKesObjRef second = other.CreateObject(kScenes, other.GetGameObject(), fGameScenes);
  second.SetInt(fSceneInt, 32, TWriteMode::kAlways);
  TKesObjRef imported = db.ImportObject(second, true);
  ASSERT_FALSE(imported.IsInvalid());
  EXPECT_EQ(imported.GetId(), second.GetId());
  EXPECT_EQ(imported.GetInt(fSceneInt), 32);
  EXPECT_EQ(imported.GetKestrune(), &db);
  EXPECT_TRUE(db.GetGameObject().HasLinkTo(fGameScenes, imported));
  EXPECT_TRUE(db.ImportObject(TKesObjRef(), true).IsInvalid());
}

// MoveObject rejects 4 and an empty handle. kMoveToTop puts b before a and marks the database
// modified, while an object with no owner cannot move down.
TEST_F(KestruneTest, MoveObject) {
  TKesObjRef scene = NewScene();
  TKesObjRef a = db.CreateObject(kObjects, scene, fSceneObjects);
  TKesObjRef b = db.CreateObject(kObjects, scene, fSceneObjects);
  EXPECT_FALSE(db.MoveObject(b, 4));
  EXPECT_FALSE(db.MoveObject(TKesObjRef(), 0));
  db.SetModified(false);
  EXPECT_TRUE(b.Move(TKestruneObject::kMoveToTop));
  EXPECT_TRUE(db.IsModified());
  EXPECT_LT(b.GetOrder(), a.GetOrder());
  TKesObjRef orphan = db.CreateObject(kObjects, TKesObjRef(), -1);
  EXPECT_FALSE(orphan.Move(TKestruneObject::kMoveDown));
}

// Init keeps the same game object pointer but resets its int to -1, empties its scene list and the
// scenes table, and clears the modified flag.
TEST_F(KestruneTest, InitKeepsTheGameObject) {
  TKesObjRef game = db.GetGameObject();
  game.SetInt(fGameInt, 5, TWriteMode::kAlways);
  NewScene();
  EXPECT_TRUE(db.IsModified());
  EXPECT_TRUE(db.Init());
  EXPECT_EQ(db.GetGameObject().GetObject(), game.GetObject());
  EXPECT_EQ(game.GetInt(fGameInt), -1);
  EXPECT_EQ(db.GetObjectCount(kScenes), 0);
  EXPECT_FALSE(db.IsModified());
  EXPECT_EQ(game.GetListCount(fGameScenes), 0);
}

// ClearTable leaves kScenes as it is but empties kSaveOnly. ClearSavegameOnlyTables then empties
// kActives while scenes stay, and the record made by the active object's fActiveTarget link goes
// too.
TEST_F(KestruneTest, ClearTablesOnlyWhenSavegameOnly) {
  NewScene();
  TKesObjRef target = NewObject();
  TKesObjRef active = db.CreateActiveObject(kActives, target.GetId());
  EXPECT_FALSE(active.IsInvalid());
  EXPECT_EQ(active.GetLink(fActiveTarget), target);
  db.CreateObject(kSaveOnly, TKesObjRef(), -1);
  db.ClearTable(kScenes);
  EXPECT_EQ(db.GetObjectCount(kScenes), 1);
  db.ClearTable(kSaveOnly);
  EXPECT_EQ(db.GetObjectCount(kSaveOnly), 0);
  db.ClearSavegameOnlyTables();
  EXPECT_EQ(db.GetObjectCount(kActives), 0);
  EXPECT_EQ(db.GetObjectCount(kScenes), 1);
  // The active object's link record went with it.
  std::vector<TReferrerRecord> records;
  db.GetReferrers(target.GetId(), records);
  EXPECT_TRUE(records.empty());
}

TEST_F(KestruneTest, SetupParents) {
  TTable* table = nullptr;
  ASSERT_TRUE(db.GetTable(kChildren, table));
  // SetIdentity gives the read object its index, order, last-modified value and name;
  // ReserveIndex(4) makes the next object created get index 5.
  TKestruneObject* read = table->CreateObjectForReading();
  read->GetDataGroup()->SetIdentity(4, 2, 9, TUtf8String("Read"));
  table->ReserveIndex(4);
  EXPECT_EQ(read->GetId(), TObjectId(4, kChildren));
  EXPECT_EQ(read->GetOrder(), 2);
  EXPECT_EQ(read->GetLastModified(), 9);
  EXPECT_STREQ(read->GetName().c_str(), "Read");
  db.AddParentRecord(TObjectId(1, -1), TObjectId(4, kChildren), fGameObjects);
  db.AddParentRecord(TObjectId(1, -1), TObjectId(0, 55), fGameObjects);  // skipped
  // SetupParents applies and clears the queued parent records, skipping the one whose id names
  // table 55.
  db.SetupParents();
  EXPECT_EQ(db.GetParentRecordCount(), 0u);
  EXPECT_EQ(read->GetParentId(), TObjectId(1, -1));
  EXPECT_EQ(read->GetParentFieldId(), fGameObjects);
  EXPECT_EQ(table->CreateObject(nullptr, -1, false)->GetId().GetIndex(), 5);
}

// The pool is sized once, at 2, so the first two read objects are embedded and the third is not,
// and TakeFromPool then gives nullptr. After Clear, the handle kept to b reads invalid.
TEST_F(KestruneTest, ObjectPool) {
  db.ReserveObjectPool(2);
  db.ReserveObjectPool(5);  // a second call does nothing
  ASSERT_NE(db.GetObjectPool(), nullptr);
  EXPECT_EQ(db.GetObjectPool()->GetTotal(), 2);
  TTable* table = nullptr;
  ASSERT_TRUE(db.GetTable(kScenes, table));
  TKestruneObject* a = table->CreateObjectForReading();
  TKestruneObject* b = table->CreateObjectForReading();
  TKestruneObject* c = table->CreateObjectForReading();
  EXPECT_TRUE(a->IsEmbedded());
  EXPECT_TRUE(b->IsEmbedded());
  EXPECT_FALSE(c->IsEmbedded());
  EXPECT_EQ(db.TakeFromPool(), nullptr);
  a->GetDataGroup()->SetIdentity(0, 0, -1, TUtf8String("a"));
  b->GetDataGroup()->SetIdentity(1, 1, -1, TUtf8String("b"));
  c->GetDataGroup()->SetIdentity(2, 2, -1, TUtf8String("c"));
  TKesObjRef(a).SetString(fSceneString, L"pooled value", TWriteMode::kAlways);
  TKesObjRef keep(b);  // survives the clear and the database
  table->Clear();
  EXPECT_TRUE(keep.IsInvalid());
}

// Handles declared outside the database's scope survive its destruction: they read invalid, report
// no database and refuse to move, while the any-object handle still reports IsAnyObject.
TEST(KestruneLifetimeTest, HandlesMayOutliveTheDatabase) {
  TKesObjRef game, scene, any;
  {
    TTestDatabase db;
    db.ReserveObjectPool(1);
    game = db.GetGameObject();
    scene = db.CreateObject(kScenes, game, fGameScenes);
    any = db.GetAnyObject();
    TTable* table = nullptr;
    db.GetTable(kObjects, table);
    TKesObjRef pooled(table->CreateObjectForReading());
    scene.AddLink(fSceneLink, pooled, TLinkNotify::kQuiet);
    game = db.GetGameObject();
  }
  EXPECT_TRUE(game.IsInvalid());
  EXPECT_TRUE(scene.IsInvalid());
  EXPECT_EQ(scene.GetKestrune(), nullptr);
  EXPECT_FALSE(scene.Move(TKestruneObject::kMoveUp));
  EXPECT_TRUE(any.IsAnyObject());
}

// Two old fields added after the first pass live in the old block. Registering 178 again hides
// them from GetSlot, and FreeOldVersionValues then drops the block while current fields still
// read.
TEST_F(KestruneTest, OldVersionBlocksSurviveARegistrationPass) {
  // An old field with heap storage, read from a version 90 file into an existing database.
  TTypeGroup& scenes = TestGroup(kScenes);
  TKesObjRef scene = NewScene();
  RegisterTestSchema(90, 178);
  scenes.AddField(TFieldDescriptor(175, t_strings, 1, 100));
  scenes.AddField(TFieldDescriptor(176, t_string, 1, 100));
  ASSERT_GT(scenes.GetOldBlockSize(), 0);
  db.AllocateOldBlocks();
  const TStringVector old = {"kept", "for", "upgrade"};
  EXPECT_TRUE(scene.SetStringList(175, old, TWriteMode::kSilent));
  EXPECT_TRUE(scene.SetString(176, L"retired", TWriteMode::kSilent));
  TStringVector read;
  EXPECT_EQ(scene.GetStringList(175, read), 3);
  // The upgrade registers 178 again before the old values are freed.
  RegisterTestSchema(178, 178);
  EXPECT_EQ(scene.GetObject()->GetSlot(176, t_string), nullptr);
  db.FreeOldVersionValues();
  EXPECT_FALSE(scene.GetObject()->GetDataGroup()->HasOldBlock());
  EXPECT_EQ(scene.GetInt(fSceneInt), kSceneCreateValue);
}

TEST_F(KestruneTest, PermuteLayoutTwice) {
  RegisterTestSchema(178, 178);
  // Collects each test table's field ids in registered order, to compare layouts before and after
  // PermuteLayout.
  auto order = [&] {
    std::vector<std::vector<int>> out;
    for (int t = 0; t < kTestTableCount; ++t) {
      std::vector<int> ids;
      for (const TFieldDescriptor& d : TestGroup(t).GetFields()) ids.push_back(d.GetId());
      out.push_back(ids);
    }
    return out;
  };
  const auto before = order();
  db.PermuteLayout();
  const auto first = order();
  EXPECT_NE(first, before);
  std::vector<int> tableOrder;
  for (const TTable* t : db.GetTablesInOrder()) tableOrder.push_back(t->GetTableId());
  // The second PermuteLayout changes neither the field order nor the table order.
  db.PermuteLayout();
  EXPECT_EQ(order(), first);
  std::vector<int> tableOrder2;
  for (const TTable* t : db.GetTablesInOrder()) tableOrder2.push_back(t->GetTableId());
  EXPECT_EQ(tableOrder2, tableOrder);
  // Every field is still found at its place after the permutation.
  TKesObjRef scene = NewScene();
  scene.SetInt(fSceneInt, 3, TWriteMode::kAlways);
  EXPECT_EQ(scene.GetInt(fSceneInt), 3);
  // Registers the schema again after the permutation.
  RegisterTestSchema(178, 178);
}

// DeleteDetachedObject refuses an object that has an owner, leaving it valid, and refuses the null
// object, whose handle holds nullptr.
TEST_F(KestruneTest, DeleteDetachedObject) {
  TKesObjRef scene = NewScene();
  EXPECT_FALSE(db.DeleteDetachedObject(scene));
  EXPECT_FALSE(scene.IsInvalid());
  TKesObjRef null = db.GetNullObject();
  EXPECT_FALSE(db.DeleteDetachedObject(null));
  EXPECT_EQ(null.GetObject(), nullptr);
}

// AttachNewObjects adds pasted to its parent's list, turning its -1 order into 0. It maps
// pastedChild's parent id 40 to pasted through the pending pair, which is then used up.
TEST_F(KestruneTest, AttachNewObjects) {
  TKesObjRef scene = NewScene();
  db.MarkNewObjects();
  TTable* objects = nullptr;
  ASSERT_TRUE(db.GetTable(kObjects, objects));
  TKestruneObject* pasted = objects->CreateObject(nullptr, -1, false);
  pasted->SetParentId(scene.GetId(), fSceneObjects);
  pasted->SetOrder(-1);
  TKestruneObject* pastedChild = objects->CreateObject(nullptr, -1, false);
  pastedChild->SetParentId(TObjectId(40, kObjects), fObjectRefs);
  db.AddPendingIdPair(TObjectId(40, kObjects), pasted->GetId());
  db.AttachNewObjects();
  EXPECT_TRUE(scene.HasLinkTo(fSceneObjects, TKesObjRef(pasted)));
  EXPECT_EQ(pasted->GetOrder(), 0);
  EXPECT_EQ(pastedChild->GetParentId(), pasted->GetId());
  EXPECT_TRUE(db.GetPendingIdPairs().empty());
}

// The block built for one pass is not used under another pass's old layout: GetSlot gives nullptr
// with a warning until AllocateOldBlocks rebuilds the block, and the rebuilt list starts empty.
TEST_F(KestruneTest, OldBlocksOfAnotherPassAreNotReadThroughTheNewLayout) {
  TTypeGroup& scenes = TestGroup(kScenes);
  TKesObjRef scene = NewScene();
  RegisterTestSchema(90, 178);
  scenes.AddField(TFieldDescriptor(175, t_strings, 1, 100));
  db.AllocateOldBlocks();
  scene.SetStringList(175, TStringVector{"a"}, TWriteMode::kSilent);
  // Another old version with another old layout: the block built for the first is not used.
  RegisterTestSchema(80, 178);
  scenes.AddField(TFieldDescriptor(176, t_int, 1, 100));
  scenes.AddField(TFieldDescriptor(175, t_strings, 1, 100));
  TLogCapture cap;
  EXPECT_EQ(scene.GetObject()->GetSlot(175, t_strings), nullptr);
  EXPECT_TRUE(cap.Contains(kLogWarning, "TDataGroup::GetValue: empty field"));
  db.AllocateOldBlocks();  // rebuilt for this pass
  EXPECT_NE(scene.GetObject()->GetSlot(175, t_strings), nullptr);
  EXPECT_EQ(scene.GetListCount(175), 0);
  RegisterTestSchema(178, 178);
  db.FreeOldVersionValues();
}
