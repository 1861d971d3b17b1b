// Data groups: set modes and notification, handler registration, links and owned children,
// clearing, copying, comparing and notification that survives observers changing the list.
#include <gtest/gtest.h>

#include "TestSchema.h"
#include "baselib/Log.h"

namespace {

// Each test gets its own TTestDatabase. NewScene and NewObject create objects held by the game
// object through its scene and object fields.
class DataGroupTest : public ::testing::Test {
 protected:
  TKesObjRef NewScene() { return db.CreateObject(kScenes, db.GetGameObject(), fGameScenes); }
  TKesObjRef NewObject() { return db.CreateObject(kObjects, db.GetGameObject(), fGameObjects); }
  TDataGroup* Group(const TKesObjRef& h) { return h.GetObject()->GetDataGroup(); }

  TTestDatabase db;
};

}  // namespace

TEST_F(DataGroupTest, SetModesAndNotification) {
  TKesObjRef scene = NewScene();
  TRecordingHandler handler;
  // Kind 1 receives value-change events; kind 2 does not, as the next test shows.
  scene.RegisterEventHandler(&handler, 1);
  struct TCase {
    int mode;
    int value;
    bool notifies;
    bool modifies;
  } cases[] = {
      {1, 7, false, false},  // equal value, change-only: nothing
      {0, 7, true, true},    // always
      {1, 8, true, true},    // changed
      {2, 9, false, true},   // changed, silent
      {2, 9, false, false},  // equal, silent
      {5, 10, true, true},   // other modes act as 1
  };
  // Each case first clears the recorded calls, the database's modified flag and the group's dirty
  // flag, so the expectations reflect only this set. The cases depend on one another: the first
  // compares against the create value 7, and the fifth against the 9 set by the fourth.
  for (const TCase& c : cases) {
    handler.calls.clear();
    db.SetModified(false);
    Group(scene)->SetDirty(false);
    // SetValue returns true even when nothing changes. Mode 0 notifies and marks as modified even
    // for an equal value, and mode 2 marks a real change without notifying.
    EXPECT_TRUE(Group(scene)->SetValue(fSceneInt, &c.value, t_int, static_cast<TWriteMode>(c.mode))) << c.mode;
    EXPECT_EQ(scene.GetInt(fSceneInt), c.value);
    EXPECT_EQ(handler.calls.size(), c.notifies ? 1u : 0u) << c.mode << " " << c.value;
    if (c.notifies) {
      EXPECT_EQ(handler.calls[0].kind, 1);
      EXPECT_EQ(handler.calls[0].field, fSceneInt);
      // Value events pass no object; link events use that slot for the previous target.
      EXPECT_EQ(handler.calls[0].object, nullptr);
    }
    EXPECT_EQ(db.IsModified(), c.modifies) << c.mode << " " << c.value;
    EXPECT_EQ(Group(scene)->IsDirty(), c.modifies);
  }
  // Text lists always count as changed, so a change-only set still notifies.
  handler.calls.clear();
  EXPECT_TRUE(scene.SetTextList(fSceneTexts, TTextVector{}, TWriteMode::kNotifyOnChange));
  EXPECT_EQ(handler.calls.size(), 1u);
  scene.UnregisterEventHandler(&handler);
}

TEST_F(DataGroupTest, HandlerKindsAndRegistrationOrder) {
  TKesObjRef scene = NewScene();
  std::vector<int> order;
  TRecordingHandler a, b, c;
  a.onEvent = [&](int, TFieldId, TKestruneObject*) { order.push_back(1); };
  b.onEvent = [&](int, TFieldId, TKestruneObject*) { order.push_back(2); };
  c.onEvent = [&](int, TFieldId, TKestruneObject*) { order.push_back(3); };
  // Handlers are called in registration order, and registering one again moves it to the end
  // instead of adding a second entry, so b is called before a.
  scene.RegisterEventHandler(&a, 1);
  scene.RegisterEventHandler(&b, 1);
  scene.RegisterEventHandler(&c, 2);  // kind 2 never hears of value changes
  scene.RegisterEventHandler(&a, 1);  // again: one entry, now at the end
  EXPECT_EQ(Group(scene)->GetHandlerCount(), 3u);
  scene.SetInt(fSceneInt, 100, TWriteMode::kAlways);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  scene.UnregisterEventHandler(&b);
  scene.UnregisterEventHandler(&b);  // nothing when it has no entry
  order.clear();
  scene.SetInt(fSceneInt, 101, TWriteMode::kAlways);
  // After b is removed, only a remains for kind 1.
  EXPECT_EQ(order, (std::vector<int>{1}));
}

TEST_F(DataGroupTest, StringAndPathTypes) {
  TKesObjRef scene = NewScene();
  const TUtf8String text("a/b.png");
  // A string field accepts a t_path write and stores the text as UTF-8.
  EXPECT_TRUE(Group(scene)->SetValue(fSceneString, &text, t_path, TWriteMode::kAlways));
  EXPECT_STREQ(scene.GetRawString(fSceneString).c_str(), "a/b.png");
  {
    TLogCapture cap;
    EXPECT_EQ(Group(scene)->GetValue(fSceneString, t_path), nullptr);
    // Reading the same field as t_path returns nullptr and logs that the field cannot be found.
    EXPECT_TRUE(cap.Contains(kLogWarning, "TDataGroup::GetValue: Cannot find field in object: SceneString"));
  }
  const int number = 3;
  // An int cannot be written into a string field.
  EXPECT_FALSE(Group(scene)->SetValue(fSceneString, &number, t_int, TWriteMode::kAlways));
  EXPECT_TRUE(scene.SetPath(fScenePath, std::filesystem::path("x/y.png"), TWriteMode::kNotifyOnChange));
  EXPECT_EQ(scene.GetPath(fScenePath), std::filesystem::path("x/y.png"));
  EXPECT_STREQ(scene.GetRawString(fScenePath).c_str(), "x/y.png");
}

TEST_F(DataGroupTest, LinkFieldsAreNotSetAsValues) {
  TKesObjRef scene = NewScene();
  const TLink link(TObjectId(1, kObjects), fSceneLink, false);
  TLogCapture cap;
  // SetValue refuses link fields and logs a warning; links change only through the link methods.
  EXPECT_FALSE(Group(scene)->SetValue(fSceneLink, &link, t_link, TWriteMode::kAlways));
  EXPECT_TRUE(cap.Contains(kLogWarning, "link field"));
}

TEST_F(DataGroupTest, LinkChangesNotifyWithThePreviousTarget) {
  TKesObjRef scene = NewScene();
  TKesObjRef first = NewObject(), second = NewObject();
  TRecordingHandler handler;
  scene.RegisterEventHandler(&handler, 1);
  // Each link notification passes the previous target: none for the first link, then the target
  // that was replaced.
  EXPECT_TRUE(scene.AddLink(fSceneLink, first, TLinkNotify::kNotify));
  ASSERT_EQ(handler.calls.size(), 1u);
  EXPECT_EQ(handler.calls[0].object, nullptr);  // it was unset
  EXPECT_TRUE(scene.AddLink(fSceneLink, second, TLinkNotify::kNotify));
  ASSERT_EQ(handler.calls.size(), 2u);
  EXPECT_EQ(handler.calls[1].object, first.GetObject());
  // Setting the same target again changes nothing, so no event is sent.
  EXPECT_TRUE(scene.AddLink(fSceneLink, second, TLinkNotify::kNotify));  // unchanged: no call
  EXPECT_EQ(handler.calls.size(), 2u);
  // Appending to a link list never notifies.
  EXPECT_TRUE(scene.AddLink(fSceneLinks, first, TLinkNotify::kNotify));
  EXPECT_EQ(handler.calls.size(), 2u);
  EXPECT_EQ(scene.GetLink(fSceneLink), second);
}

TEST_F(DataGroupTest, AppendTwiceAndRemoveFirstOnly) {
  TKesObjRef scene = NewScene();
  TKesObjRef object = NewObject();
  TDataGroup* g = Group(scene);
  // Link lists accept duplicates, and RemoveLink then takes out only the first match.
  EXPECT_TRUE(g->AddLink(fSceneLinks, object.GetId(), TLinkNotify::kQuiet));
  EXPECT_TRUE(g->AddLink(fSceneLinks, object.GetId(), TLinkNotify::kQuiet));
  EXPECT_EQ(g->GetLinkCount(fSceneLinks), 2);
  // A list refuses an empty target.
  EXPECT_FALSE(g->AddLink(fSceneLinks, TObjectId(), TLinkNotify::kQuiet));  // empty target on a list
  EXPECT_TRUE(g->RemoveLink(fSceneLinks, object.GetId(), TLinkNotify::kNotify));
  EXPECT_EQ(g->GetLinkCount(fSceneLinks), 1);
  // Removing a target that is not in the list, or an empty id, returns false.
  EXPECT_FALSE(g->RemoveLink(fSceneLinks, TObjectId(42, kObjects), TLinkNotify::kQuiet));
  EXPECT_FALSE(g->RemoveLink(fSceneLinks, TObjectId(), TLinkNotify::kQuiet));
  EXPECT_FALSE(g->AddLink(fSceneInt, object.GetId(), TLinkNotify::kQuiet));  // not a link field
  // Adding to a non-link field fails, and such a field counts no links.
  EXPECT_EQ(g->GetLinkCount(fSceneInt), 0);
}

TEST_F(DataGroupTest, ReplacingAnOwnedLinkDeletesTheOldSubtree) {
  TKesObjRef scene = NewScene();
  TKesObjRef child = db.CreateObject(kChildren, scene, fSceneOwnedLink);
  TKesObjRef grandchild = db.CreateObject(kChildren, child, fChildKids);
  const TObjectId childId = child.GetId(), grandId = grandchild.GetId();
  // Dropping the references leaves the objects alive, held only by their owners.
  child.Reset();
  grandchild.Reset();
  ASSERT_NE(db.FindObjectById(childId), nullptr);

  TRecordingHandler handler;
  scene.RegisterEventHandler(&handler, 1);
  // The replacement is created with no owner and field -1 before SetLink attaches it.
  TKesObjRef replacement = db.CreateObject(kChildren, TKesObjRef(), -1);
  EXPECT_TRUE(Group(scene)->SetLink(fSceneOwnedLink, replacement.GetId(), true, TLinkNotify::kNotify));
  // Replacing an owned link deletes the old child and, with it, its whole subtree.
  EXPECT_EQ(db.FindObjectById(childId), nullptr);
  EXPECT_EQ(db.FindObjectById(grandId), nullptr);
  // Twice: from the removal while the old child exists, then for the change with none.
  ASSERT_EQ(handler.calls.size(), 2u);
  EXPECT_NE(handler.calls[0].object, nullptr);
  EXPECT_EQ(handler.calls[1].object, nullptr);
  // The replacement is now the link's target.
  EXPECT_EQ(scene.GetLink(fSceneOwnedLink), replacement);
}

TEST_F(DataGroupTest, SetLinkAnyDeletesAnOwnedChild) {
  TKesObjRef scene = NewScene();
  const TObjectId childId = db.CreateObject(kChildren, scene, fSceneOwnedLink).GetId();
  TRecordingHandler handler;
  scene.RegisterEventHandler(&handler, 1);
  // SetLinkAny makes the link an any-object link and deletes the owned child it held.
  EXPECT_TRUE(scene.SetLinkAny(fSceneOwnedLink, TLinkNotify::kNotify));
  EXPECT_EQ(db.FindObjectById(childId), nullptr);
  EXPECT_TRUE(scene.GetLink(fSceneOwnedLink).IsAnyObject());
  EXPECT_TRUE(scene.SetLinkAny(fSceneOwnedLink, TLinkNotify::kNotify));  // notifies again
  // Neither call reports a previous object.
  ASSERT_EQ(handler.calls.size(), 2u);
  EXPECT_EQ(handler.calls[0].object, nullptr);
  EXPECT_EQ(handler.calls[1].object, nullptr);
  // A link list is refused.
  EXPECT_FALSE(scene.SetLinkAny(fSceneLinks, TLinkNotify::kNotify));  // only for t_link fields
}

TEST_F(DataGroupTest, ClearNamesUnnamedEvenInRuntimeMode) {
  TKesObjRef scene = NewScene();
  scene.SetName("Hall");
  scene.SetInt(fSceneInt, 3, TWriteMode::kAlways);
  scene.SetPoint(fScenePoint, TPoint{4, 5}, TWriteMode::kAlways);
  TRecordingHandler handler;
  scene.RegisterEventHandler(&handler, 1);
  {
    // Inside runtime mode a fresh scene has no name, but Clear still names the cleared scene
    // Unnamed.
    TRuntimeModeGuard runtime(true);
    Group(scene)->Clear();
    EXPECT_STREQ(scene.GetName().c_str(), "Unnamed");
    TKesObjRef fresh = NewScene();
    EXPECT_FALSE(fresh.GetName().HasText());
  }
  // Clear resets ints and points to -1 and removes every registered handler.
  EXPECT_EQ(scene.GetInt(fSceneInt), -1);
  EXPECT_EQ(scene.GetPoint(fScenePoint), (TPoint{-1, -1}));
  EXPECT_EQ(Group(scene)->GetHandlerCount(), 0u);
  // Outside runtime mode a fresh scene is named Unnamed.
  EXPECT_STREQ(NewScene().GetName().c_str(), "Unnamed");
}

TEST_F(DataGroupTest, NotifyWalksACopyOfTheHandlerList) {
  TKesObjRef scene = NewScene();
  TRecordingHandler first, second, late;
  // The first handler unregisters the second and registers a third while being called.
  first.onEvent = [&](int, TFieldId, TKestruneObject*) {
    scene.UnregisterEventHandler(&second);
    scene.RegisterEventHandler(&late, 1);
  };
  scene.RegisterEventHandler(&first, 1);
  scene.RegisterEventHandler(&second, 1);
  // The walk skips handlers unregistered in the meantime, and a handler added during it is first
  // called on the next change.
  scene.SetInt(fSceneInt, 1, TWriteMode::kAlways);
  EXPECT_EQ(first.calls.size(), 1u);
  EXPECT_EQ(second.calls.size(), 0u);  // unregistered before its turn
  EXPECT_EQ(late.calls.size(), 0u);    // registered during the walk
  scene.SetInt(fSceneInt, 2, TWriteMode::kAlways);
  EXPECT_EQ(late.calls.size(), 1u);
}

TEST_F(DataGroupTest, AnObserverMayDeleteTheObject) {
  TKesObjRef scene = NewScene();
  TRecordingHandler killer, after;
  // The handler deletes the scene while events are being sent out.
  killer.onEvent = [&](int, TFieldId, TKestruneObject*) {
    TKesObjRef doomed = scene;
    doomed.DeleteObject();
  };
  scene.RegisterEventHandler(&killer, 1);
  scene.RegisterEventHandler(&after, 1);
  EXPECT_TRUE(scene.SetInt(fSceneInt, 5, TWriteMode::kAlways));
  // SetInt still returns true, the reference becomes invalid and the later handler is never
  // called.
  EXPECT_TRUE(scene.IsInvalid());
  EXPECT_EQ(after.calls.size(), 0u);
  EXPECT_EQ(scene.GetInt(fSceneInt), -1);
}

TEST_F(DataGroupTest, AnObserverMayDropTheLastReference) {
  // Only the table holds the object; the caller works on the raw pointer.
  TKestruneObject* raw = NewScene().GetObject();
  TRecordingHandler killer;
  killer.onEvent = [&](int, TFieldId, TKestruneObject*) { TKesObjRef(raw).DeleteObject(); };
  raw->RegisterEventHandler(&killer, 1);
  // The handler frees the object during the call, so SetInt must return without using it.
  EXPECT_TRUE(raw->SetInt(fSceneInt, 5, TWriteMode::kAlways));  // must not touch the freed object afterwards
  // The deletion removed the scene from its table.
  EXPECT_EQ(db.GetObjectCount(kScenes), 0);
}

TEST_F(DataGroupTest, CopyAndCompare) {
  TKesObjRef a = NewScene(), b = NewScene();
  TKesObjRef target = NewObject();
  target.SetName("Target");
  a.SetName("A");
  a.SetInt(fSceneInt, 11, TWriteMode::kAlways);
  a.SetString(fSceneString, L"text", TWriteMode::kAlways);
  a.AddLink(fSceneLink, target, TLinkNotify::kQuiet);
  a.AddLink(fSceneLinks, target, TLinkNotify::kQuiet);
  TKesObjRef child = db.CreateObject(kChildren, a, fSceneOwnedLink);

  TTypeGroup& group = TestGroup(kScenes);
  // Compare and reset walk the type group's prepared field list, so the list is prepared before
  // ForEachCall.
  group.PrepareFieldList(false, false, true);
  std::vector<TDifferenceRecord> diffs;
  // Differences are appended to diffs. The first record, with field id -1, holds the object names.
  Group(a)->ForEachCall(TDataGroup::kCompare, nullptr, Group(b), &diffs);
  ASSERT_FALSE(diffs.empty());
  EXPECT_EQ(diffs[0].fieldId, -1);
  EXPECT_EQ(diffs[0].thisText, L"A");
  bool sawInt = false, sawOwned = false;
  for (const auto& d : diffs) {
    if (d.fieldId == fSceneInt) {
      sawInt = true;
      EXPECT_EQ(d.thisText, L"11");
      // otherText holds b's value, which is still the create value 7.
      EXPECT_EQ(d.otherText, L"7");
    }
    if (d.fieldId == fSceneOwnedLink) sawOwned = true;
  }
  EXPECT_TRUE(sawInt);
  // Owned links are not compared.
  EXPECT_FALSE(sawOwned);  // owned links are not compared

  // CopyFrom copies values and plain links but not owned links, and each copied link adds b as a
  // referrer of the target.
  Group(b)->CopyFrom(*Group(a), false, nullptr);
  EXPECT_EQ(b.GetInt(fSceneInt), 11);
  EXPECT_EQ(b.GetLink(fSceneLink), target);
  EXPECT_TRUE(b.GetLink(fSceneOwnedLink).IsInvalid());  // owned links stay behind
  std::vector<TReferrerRecord> refs;
  db.GetReferrers(target.GetId(), refs);
  // Two objects, each linking by two fields, give four referrer records.
  EXPECT_EQ(refs.size(), 4u);  // a and b, each by SceneLink and SceneLinks
  diffs.clear();
  Group(a)->ForEachCall(TDataGroup::kCompare, nullptr, Group(b), &diffs);
  for (const auto& d : diffs) EXPECT_EQ(d.fieldId, fSceneTexts);  // text lists always differ

  // Only the listed fields.
  TKesObjRef c = NewScene();
  std::vector<TFieldId> only = {fSceneString};
  // With a field list only those fields are copied, and the int keeps its create value.
  Group(c)->CopyFrom(*Group(a), false, &only);
  EXPECT_EQ(c.GetString(fSceneString), L"text");
  EXPECT_EQ(c.GetInt(fSceneInt), kSceneCreateValue);

  // A group of another table is refused.
  TLogCapture cap;
  // Copying between groups of different tables is refused with exactly one logged error.
  Group(target)->CopyFrom(*Group(a), false, nullptr);
  EXPECT_EQ(cap.Count(kLogError), 1u);
}

TEST_F(DataGroupTest, MemorySizeCountsHeldBytes) {
  TKesObjRef scene = NewScene();
  const int before = Group(scene)->GetMemorySize();
  scene.SetString(fSceneString, L"abc", TWriteMode::kAlways);
  // The memory size grows by the stored bytes, including the terminating zero, so "abc" adds 4.
  EXPECT_EQ(Group(scene)->GetMemorySize(), before + 4);
}

TEST_F(DataGroupTest, ForEachResetUsesThePreparedFields) {
  TKesObjRef scene = NewScene();
  scene.SetInt(fSceneInt, 12, TWriteMode::kAlways);
  // With the field list prepared, the reset walk sets the int back to -1, not to its create value.
  TestGroup(kScenes).PrepareFieldList(false, false, false);
  EXPECT_TRUE(Group(scene)->ForEachCall(TDataGroup::kResetValues, nullptr, nullptr, nullptr));
  EXPECT_EQ(scene.GetInt(fSceneInt), -1);
}
