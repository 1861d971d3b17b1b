// Tables: creation and indices, lookups by id and by name (also of objects read out of index
// order), order moves, clearing, refusal of an exhausted index range.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSchema.h"
#include "baselib/Log.h"

namespace {

class TableTest : public ::testing::Test {
 protected:
  // Looks up a table of the fixture database by id. It uses EXPECT_TRUE because the ASSERT macros
  // need a function returning void.
  TTable& Table(int id) {
    TTable* table = nullptr;
    EXPECT_TRUE(db.GetTable(id, table));
    return *table;
  }
  // Creates a scene owned by the game object through its fGameScenes field.
  TKesObjRef NewScene() { return db.CreateObject(kScenes, db.GetGameObject(), fGameScenes); }

  // gtest builds a new fixture for every test, so each test starts with a fresh database.
  TTestDatabase db;
};

}  // namespace

TEST_F(TableTest, EmptyTable) {
  TTable& table = Table(kObjects);
  EXPECT_EQ(table.FindById(TObjectId(0, kObjects)), nullptr);
  TKesObjRef handle;
  EXPECT_FALSE(table.FindObjectByName("x", handle));
  // The list starts with one null entry and must come back empty, so GetObjects replaces the
  // contents rather than appending.
  TObjectVector list = {nullptr};
  table.GetObjects(list, false);
  EXPECT_TRUE(list.empty());
  TLogCapture cap;
  // The last argument controls the warning: false logs "Can't find object", true logs nothing.
  EXPECT_FALSE(table.GetObject(TObjectId(3, kObjects), handle, false));
  EXPECT_TRUE(cap.Contains(kLogWarning, "Can't find object 3 in table Object"));
  cap.Clear();
  EXPECT_FALSE(table.GetObject(TObjectId(3, kObjects), handle, true));
  EXPECT_EQ(cap.Count(kLogWarning), 0u);
}

TEST_F(TableTest, NewChildOrders) {
  TKesObjRef scene = NewScene();
  TTable& objects = Table(kObjects);
  int orders[] = {0, 5, 2};
  // A new child gets one more than the highest order among its siblings. Orders 0, 5 and 2 give 6
  // to the fourth child, not the count 3.
  for (int order : orders) objects.CreateObject(scene.GetObject(), fSceneObjects, false)->SetOrder(order);
  TKestruneObject* next = objects.CreateObject(scene.GetObject(), fSceneObjects, false);
  EXPECT_EQ(next->GetOrder(), 6);
  // Under a t_link field or without parent: its own index.
  TKestruneObject* linked = Table(kChildren).CreateObject(scene.GetObject(), fSceneOwnedLink, false);
  EXPECT_EQ(linked->GetOrder(), linked->GetId().GetIndex());
  // Four objects already hold indices 0 to 3 in this table, so the orphan gets index 4 and, having
  // no owner, takes that index as its order.
  TKestruneObject* orphan = objects.CreateObject(nullptr, -1, false);
  EXPECT_EQ(orphan->GetOrder(), 4);
  EXPECT_EQ(orphan->GetId().GetIndex(), 4);
  EXPECT_EQ(orphan->GetId().GetTable(), kObjects);
  // The create callback runs only when asked.
  EXPECT_EQ(TKesObjRef(Table(kScenes).CreateObject(nullptr, -1, false)).GetInt(fSceneInt), -1);
  EXPECT_EQ(TKesObjRef(Table(kScenes).CreateObject(nullptr, -1, true)).GetInt(fSceneInt), kSceneCreateValue);
}

TEST_F(TableTest, CreateWithIdAndNextIndex) {
  TTable& table = Table(kChildren);
  for (int i = 0; i < 3; ++i) table.CreateObject(nullptr, -1, false);
  // The next index is one past the highest index used, so three creations starting at 0 leave 3.
  EXPECT_EQ(table.GetNextIndex(), 3);
  // Creating with index 10 pushes the next index to 11 and skips 3 to 9.
  ASSERT_NE(table.CreateObjectWithId(TObjectId(10, kChildren), 1), nullptr);
  EXPECT_EQ(table.GetNextIndex(), 11);
  EXPECT_EQ(table.CreateObjectWithId(TObjectId(10, kChildren), 1), nullptr);  // taken
  // Index 5 lies below the next index, so it fills a gap without moving the next index, and the
  // list stays sorted by index.
  TKestruneObject* inserted = table.CreateObjectWithId(TObjectId(5, kChildren), 2);
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(table.GetNextIndex(), 11);
  const TObjectVector& objects = table.GetObjectList();
  for (size_t i = 1; i < objects.size(); ++i)
    EXPECT_LT(objects[i - 1]->GetId().GetIndex(), objects[i]->GetId().GetIndex());
  EXPECT_EQ(table.FindById(TObjectId(5, kChildren)), inserted);
  // A negative index is refused.
  EXPECT_EQ(table.CreateObjectWithId(TObjectId(-1, kChildren), 0), nullptr);
  // ReserveIndex only raises the next index to one past the reserved value and never lowers it: 20
  // gives 21, then 4 changes nothing.
  table.ReserveIndex(20);
  EXPECT_EQ(table.GetNextIndex(), 21);
  table.ReserveIndex(4);
  EXPECT_EQ(table.GetNextIndex(), 21);
}

TEST_F(TableTest, ExhaustedIndicesAreRefused) {
  TTable& table = Table(kChildren);
  // Reserving kMaxIndex-1 leaves exactly one index, kMaxIndex, for the next creation.
  table.ReserveIndex(TTable::kMaxIndex - 1);
  TKestruneObject* last = table.CreateObject(nullptr, -1, false);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetId().GetIndex(), TTable::kMaxIndex);
  TLogCapture cap;
  // Past kMaxIndex, creation returns null and logs an error. The database wrapper returns an
  // invalid handle, and an explicit id above the range is refused too, so the table keeps one
  // object.
  EXPECT_EQ(table.CreateObject(nullptr, -1, false), nullptr);
  EXPECT_TRUE(cap.Contains(kLogError, "has used all"));
  EXPECT_TRUE(db.CreateObject(kChildren, TKesObjRef(), -1).IsInvalid());
  EXPECT_EQ(table.CreateObjectWithId(TObjectId(TTable::kMaxIndex + 1, kChildren), 0), nullptr);
  EXPECT_EQ(table.GetObjectCount(), 1);
  // Clear resets the index counter, so the next object starts again at 0.
  table.Clear();
  EXPECT_EQ(table.CreateObject(nullptr, -1, false)->GetId().GetIndex(), 0);
}

TEST_F(TableTest, ActiveObjects) {
  TTable& actives = Table(kActives);
  TKesObjRef target = db.CreateObject(kObjects, db.GetGameObject(), fGameObjects);
  // An active object links to its target id and is found by that id, while an unknown id gives
  // null.
  TKestruneObject* active = actives.CreateActiveObject(target.GetId());
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(actives.GetActiveObject(target.GetId()), active);
  EXPECT_EQ(actives.GetActiveObject(TObjectId(77, kObjects)), nullptr);
  // An empty target id leaves fActiveTarget invalid.
  TKestruneObject* unlinked = actives.CreateActiveObject(TObjectId());
  EXPECT_TRUE(TKesObjRef(unlinked).GetLink(fActiveTarget).IsInvalid());
  TLogCapture cap;
  // kSaveOnly accepts CreateActiveObject without a warning, but a lookup there logs a warning and
  // returns null.
  TKestruneObject* plain = Table(kSaveOnly).CreateActiveObject(target.GetId());
  EXPECT_NE(plain, nullptr);
  EXPECT_EQ(cap.Count(kLogWarning), 0u);
  EXPECT_EQ(Table(kSaveOnly).GetActiveObject(target.GetId()), nullptr);
  EXPECT_TRUE(cap.Contains(kLogWarning, "does not store active objects"));
  // The database passes the call to the table with the given id. For a table id it lacks, here 99,
  // it returns an invalid handle.
  EXPECT_EQ(db.GetActiveObject(kActives, target.GetId()).GetObject(), active);
  EXPECT_TRUE(db.GetActiveObject(99, target.GetId()).IsInvalid());
}

TEST_F(TableTest, NameIndexFollowsRenames) {
  TTable& table = Table(kScenes);
  TKesObjRef a = NewScene(), b = NewScene();
  a.SetName("Alpha");
  b.SetName("Beta");
  TKesObjRef found;
  EXPECT_TRUE(table.FindObjectByName("Beta", found));  // builds the index
  EXPECT_EQ(found, b);
  // Renaming after the index exists moves the entry, so Gamma finds a and Alpha no longer finds
  // anything.
  EXPECT_TRUE(a.SetName("Gamma"));
  EXPECT_TRUE(table.FindObjectByName("Gamma", found));
  EXPECT_EQ(found, a);
  EXPECT_FALSE(table.FindObjectByName("Alpha", found));
  // Objects made after the index are merged on the next lookup.
  TKesObjRef c = NewScene();
  c.SetName("Aardvark");
  EXPECT_TRUE(table.FindObjectByName("Aardvark", found));
  EXPECT_EQ(found, c);
  EXPECT_FALSE(table.FindObjectByName("gamma", found));  // case matters
  // The database lookup takes a wide string and a table id, and an unknown table id yields false.
  EXPECT_TRUE(db.FindObjectByName(L"Beta", kScenes, found));
  EXPECT_FALSE(db.FindObjectByName(L"Beta", 42, found));
  // A deleted object leaves the index.
  TKesObjRef(b).DeleteObject();
  EXPECT_FALSE(table.FindObjectByName("Beta", found));
  int position = -1;
  // FindNamePosition succeeds only when the given id holds the name: Gamma with a's id succeeds,
  // with c's id it fails.
  EXPECT_TRUE(table.FindNamePosition("Gamma", a.GetId(), position));
  EXPECT_FALSE(table.FindNamePosition("Gamma", c.GetId(), position));
}

TEST_F(TableTest, OrderMoves) {
  TKesObjRef scene = NewScene();
  TKesObjRef o[4];
  const int orders[4] = {1, 4, 7, 9};
  for (int i = 0; i < 4; ++i) {
    o[i] = db.CreateObject(kObjects, scene, fSceneObjects);
    o[i].GetObject()->SetOrder(orders[i]);
  }
  TTable& table = Table(kObjects);
  // The first object cannot move up and the last cannot move down, so both calls return false.
  EXPECT_FALSE(table.MoveUp(o[0].GetObject()));
  EXPECT_FALSE(table.MoveDown(o[3].GetObject()));
  // Moves hand out the existing orders 1, 4, 7 and 9 rather than new ones. Moved to the top, o[2]
  // takes 1, and the objects that were above it shift down one slot each, to 4 and 7.
  EXPECT_TRUE(table.MoveToTop(o[2].GetObject()));
  EXPECT_EQ(o[2].GetOrder(), 1);
  EXPECT_EQ(o[0].GetOrder(), 4);
  EXPECT_EQ(o[1].GetOrder(), 7);
  EXPECT_EQ(o[3].GetOrder(), 9);
  // Moved to the bottom, o[2] takes 9, and the others slide back to 1, 4 and 7.
  EXPECT_TRUE(table.MoveToBottom(o[2].GetObject()));
  EXPECT_EQ(o[2].GetOrder(), 9);
  EXPECT_EQ(o[0].GetOrder(), 1);
  EXPECT_EQ(o[1].GetOrder(), 4);
  EXPECT_EQ(o[3].GetOrder(), 7);
  // MoveUp swaps orders with the neighbour above: o[2] at 9 and o[3] at 7 trade places.
  EXPECT_TRUE(table.MoveUp(o[2].GetObject()));
  EXPECT_EQ(o[2].GetOrder(), 7);
  EXPECT_EQ(o[3].GetOrder(), 9);
  // MoveDown swaps orders with the neighbour below: o[0] at 1 and o[1] at 4 trade places.
  EXPECT_TRUE(table.MoveDown(o[0].GetObject()));
  EXPECT_EQ(o[0].GetOrder(), 4);
  EXPECT_EQ(o[1].GetOrder(), 1);
  // Without an owner nothing moves.
  TKestruneObject* orphan = table.CreateObject(nullptr, -1, false);
  EXPECT_FALSE(table.MoveUp(orphan));
}

TEST_F(TableTest, ClearRestartsIndices) {
  TTable& table = Table(kScenes);
  TKesObjRef held = NewScene();
  NewScene();
  // Clear drops every object, restarts indices at 0 and sets the versioned index to -1.
  table.Clear();
  EXPECT_EQ(table.GetObjectCount(), 0);
  EXPECT_TRUE(held.IsInvalid());  // a handle keeps the object alive but invalid
  EXPECT_EQ(NewScene().GetId().GetIndex(), 0);
  EXPECT_EQ(table.GetVersionedIndex(), -1);
}

TEST_F(TableTest, SortedObjectsAndMemory) {
  TKesObjRef a = NewScene(), b = NewScene();
  a.GetObject()->SetOrder(10);
  b.GetObject()->SetOrder(2);
  TObjectVector list;
  // Passing true sorts by order, so b (order 2) comes before a (order 10).
  Table(kScenes).GetObjects(list, true);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], b.GetObject());
  ReleaseObjectVector(list);
  // A table's memory size is the sum of its objects' sizes, and an unknown id reports -1.
  EXPECT_EQ(Table(kScenes).GetMemorySize(), a.GetMemorySize() + b.GetMemorySize());
  EXPECT_EQ(Table(kScenes).GetObjectMemorySize(TObjectId(55, kScenes)), -1);
}

TEST_F(TableTest, ValidateParentLinksReportsOrphans) {
  NewScene();
  Table(kScenes).CreateObject(nullptr, -1, false)->SetName("Lost");
  TLogCapture cap;
  // The scene under the game object passes. Only the ownerless one named Lost (index 1) is
  // reported, in a single warning.
  Table(kScenes).ValidateParentLinks();
  EXPECT_EQ(cap.Count(kLogWarning), 1u);
  EXPECT_TRUE(cap.Contains(kLogWarning, "object 'Lost' (id: 1) in table Scene (id: 110) does not have a valid parent"));
}

TEST_F(TableTest, NameIndexFollowsCopiesAndReaders) {
  TTable& table = Table(kScenes);
  TKesObjRef a = NewScene(), b = NewScene();
  a.SetName("A");
  b.SetName("B");
  TKesObjRef found;
  ASSERT_TRUE(table.FindObjectByName("A", found));  // the index exists from here on
  // A value copy takes the name along, and the index with it.
  b.GetObject()->GetDataGroup()->CopyFrom(*a.GetObject()->GetDataGroup(), false, nullptr);
  EXPECT_FALSE(table.FindObjectByName("B", found));
  b.SetName("C");
  EXPECT_TRUE(table.FindObjectByName("C", found));
  EXPECT_EQ(found, b);
  // A reader names its objects after creating them.
  TKestruneObject* read = table.CreateObjectForReading();
  read->GetDataGroup()->SetIdentity(40, 0, -1, TUtf8String("Read"));
  EXPECT_TRUE(table.FindObjectByName("Read", found));
  EXPECT_EQ(found.GetObject(), read);
  EXPECT_EQ(table.FindById(TObjectId(40, kScenes)), read);
  read->GetDataGroup()->SetIdentity(40, 0, -1, TUtf8String("Again"));
  EXPECT_FALSE(table.FindObjectByName("Read", found));
  EXPECT_TRUE(table.FindObjectByName("Again", found));
}

TEST_F(TableTest, UnnamedObjectsAndDuplicateNames) {
  TTable& table = Table(kScenes);
  TRuntimeModeGuard runtime(true);  // new objects have no name
  TKesObjRef a = NewScene(), b = NewScene(), c = NewScene();
  b.SetName("Same");
  c.SetName("Same");
  TKesObjRef found;
  // An empty name finds the one object that was never named, which is a.
  EXPECT_TRUE(table.FindObjectByName("", found));
  EXPECT_EQ(found, a);
  // When two objects share a name, either may be returned. Once b is deleted, only c remains.
  EXPECT_TRUE(table.FindObjectByName("Same", found));
  EXPECT_TRUE(found == b || found == c);
  TKesObjRef(b).DeleteObject();
  EXPECT_TRUE(table.FindObjectByName("Same", found));
  EXPECT_EQ(found, c);
}

TEST_F(TableTest, EveryRenamePathKeepsTheNameIndex) {
  TTable& table = Table(kScenes);
  TKesObjRef a = NewScene();
  a.SetName("One");
  TKesObjRef found;
  ASSERT_TRUE(table.FindObjectByName("One", found));
  EXPECT_TRUE(a.GetObject()->GetDataGroup()->SetName("Two"));  // the group directly
  EXPECT_FALSE(table.FindObjectByName("One", found));
  EXPECT_TRUE(table.FindObjectByName("Two", found));
  // UpdateNameIndex on an object that is already in step leaves the lookup unchanged.
  table.UpdateNameIndex(a.GetObject(), 3);  // already in step: nothing moves
  EXPECT_TRUE(table.FindObjectByName("Two", found));
  EXPECT_EQ(found, a);
}

// Objects a reader brings in any order (a savegame re-creating an object after newer ones, a
// project file written by hand) are found by id, walked and written in index order, and removed.
TEST_F(TableTest, ObjectsArrivingOutOfIndexOrderAreFoundAndWalkedInIndexOrder) {
  struct TCase {
    const char* what;
    std::vector<int> arrivals;  // indices in the order the reader names its objects
    bool lookUpAfterEach;       // a lookup between two arrivals (as a savegame read does)
  };
  const TCase cases[] = {
      {"in order", {0, 1, 2, 3}, false},
      {"one late object", {0, 1, 7, 5}, true},
      {"reversed", {9, 8, 7, 6, 5, 4}, false},
      {"reversed, looked up between", {9, 8, 7, 6, 5, 4}, true},
      {"shuffled with gaps", {12, 3, 40, 0, 7, 41, 2}, false},
      {"shuffled, looked up between", {12, 3, 40, 0, 7, 41, 2}, true},
      {"many late, read before a lookup",
       {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 0, 11, 1, 12, 2, 13, 3, 14, 4, 15, 5, 16, 6, 17}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTestDatabase database;
    TTable* table = nullptr;
    ASSERT_TRUE(database.GetTable(kObjects, table));
    std::vector<TKestruneObject*> read;
    for (int index : c.arrivals) {
      TKestruneObject* object = table->CreateObjectForReading();
      object->GetDataGroup()->SetIdentity(index, 0, -1, TUtf8String("o" + std::to_string(index)));
      table->ReserveIndex(index);
      read.push_back(object);
      // With lookUpAfterEach set, FindById runs between arrivals, so the table must answer
      // correctly for objects that arrive out of order after earlier lookups.
      if (c.lookUpAfterEach) EXPECT_EQ(table->FindById(TObjectId(index, kObjects)), object) << index;
    }
    for (size_t i = 0; i < read.size(); ++i)
      EXPECT_EQ(table->FindById(TObjectId(c.arrivals[i], kObjects)), read[i]) << c.arrivals[i];
    EXPECT_EQ(table->FindById(TObjectId(1000, kObjects)), nullptr);
    std::vector<int> sorted = c.arrivals;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> walked;
    // GetObjectList yields indices in ascending order whatever the arrival order.
    for (const TKestruneObject* object : table->GetObjectList()) walked.push_back(object->GetId().GetIndex());
    EXPECT_EQ(walked, sorted);
    // A new object takes an index above all, and lookups still hold after removals.
    TKestruneObject* fresh = table->CreateObject(nullptr, -1, false);
    // A fresh object takes one above the highest index. For "shuffled with gaps", 41 gives 42.
    EXPECT_EQ(fresh->GetId().GetIndex(), sorted.back() + 1);
    EXPECT_EQ(table->FindById(fresh->GetId()), fresh);
    // Removing the last arrival makes its index unknown and leaves every other arrival findable.
    EXPECT_TRUE(table->RemoveObject(read.back()));
    EXPECT_EQ(table->FindById(TObjectId(c.arrivals.back(), kObjects)), nullptr);
    for (size_t i = 0; i + 1 < read.size(); ++i)
      EXPECT_EQ(table->FindById(TObjectId(c.arrivals[i], kObjects)), read[i]) << c.arrivals[i];
  }
}

// An object that gets another index in the middle of the table moves to its new place.
TEST_F(TableTest, AnObjectRenumberedInTheMiddleMovesToItsPlace) {
  TTable& table = Table(kChildren);
  std::vector<TKestruneObject*> objects;
  for (int i = 0; i < 5; ++i) objects.push_back(table.CreateObject(nullptr, -1, false));
  // Renumbering index 1 to 30 makes index 1 unknown and keeps 0, 2, 3 and 4 findable. The object
  // moves to the end of the list because 30 is above 4.
  objects[1]->GetDataGroup()->SetIdentity(30, 0, -1, TUtf8String("moved"));
  EXPECT_EQ(table.FindById(TObjectId(1, kChildren)), nullptr);
  EXPECT_EQ(table.FindById(TObjectId(30, kChildren)), objects[1]);
  for (int i : {0, 2, 3, 4}) EXPECT_EQ(table.FindById(TObjectId(i, kChildren)), objects[static_cast<size_t>(i)]);
  const TObjectVector& list = table.GetObjectList();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list.back(), objects[1]);
}

// A hand-written file may name one index twice: each of the two objects can still be removed.
TEST_F(TableTest, TwoObjectsOfOneIndexAreBothKeptAndRemovable) {
  TTable& table = Table(kChildren);
  // Both a and b take index 4, with different second SetIdentity arguments, and c takes 2. All
  // three are counted.
  TKestruneObject* a = table.CreateObjectForReading();
  a->GetDataGroup()->SetIdentity(4, 0, -1, TUtf8String("a"));
  TKestruneObject* b = table.CreateObjectForReading();
  b->GetDataGroup()->SetIdentity(4, 1, -1, TUtf8String("b"));
  TKestruneObject* c = table.CreateObjectForReading();
  c->GetDataGroup()->SetIdentity(2, 2, -1, TUtf8String("c"));
  EXPECT_EQ(table.GetObjectCount(), 3);
  // For a duplicated index, FindById may return either object. Removing b leaves a found, removing
  // a leaves nothing at index 4, and only c remains.
  const TKestruneObject* four = table.FindById(TObjectId(4, kChildren));
  EXPECT_TRUE(four == a || four == b);
  EXPECT_EQ(table.FindById(TObjectId(2, kChildren)), c);
  EXPECT_TRUE(table.RemoveObject(b));
  EXPECT_EQ(table.FindById(TObjectId(4, kChildren)), a);
  EXPECT_TRUE(table.RemoveObject(a));
  EXPECT_EQ(table.FindById(TObjectId(4, kChildren)), nullptr);
  EXPECT_EQ(table.GetObjectCount(), 1);
}
