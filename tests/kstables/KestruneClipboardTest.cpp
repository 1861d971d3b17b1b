// The project clipboard: object trees copied as project XML over the system clipboard (the
// in-process one here) and pasted into another project under new ids; the deletion stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "kstables/KestruneClipboard.h"
#include "kstables/KestruneGame.h"
#include "platform/Clipboard.h"

namespace {

std::string Name(const TKesObjRef& object) { return ToUtf8(object.GetName().GetString()); }

std::vector<TKesObjRef> Links(const TKesObjRef& object, TFieldId field) {
  TObjectVector list;
  object.GetLinks(field, 1, list);
  std::vector<TKesObjRef> handles(list.begin(), list.end());
  ReleaseObjectVector(list);
  return handles;
}

std::vector<std::string> Names(const std::vector<TKesObjRef>& objects) {
  std::vector<std::string> names;
  for (const TKesObjRef& o : objects) names.push_back(Name(o));
  return names;
}

// The object counts of every table of a database.
std::vector<int> Counts(const TKestrune& db) {
  std::vector<int> counts;
  for (int table = 0; table < kGameTableCount; ++table) counts.push_back(db.GetObjectCount(table));
  return counts;
}

TKesObjRef Create(TKestrune& db, TTableId table, const TKesObjRef& parent, TFieldId field, const char* name) {
  TKesObjRef object = db.CreateObject(table, parent, field);
  object.SetName(name);
  return object;
}

// A project whose first scene ("Shared") holds a condition; both projects of a test start so,
// so that the condition has the same id in both.
struct TProject {
  TKestruneGame db;
  TKesObjRef shared, condition;
  TProject() {
    shared = Create(db, eScenes, db.GetGameObject(), TGameXML::GameSceneLinks, "Shared");
    condition = Create(db, eConditions, shared, TGameXML::SceneConditions, "Lit");
  }
};

class KestruneClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(&GetClipboard(), &GetProcessClipboard());
    GetProcessClipboard().Clear();
  }
  void TearDown() override { EXPECT_FALSE(GetProcessClipboard().IsOpen()); }

  // The hall: a lamp and a door, each owning two animations. The lamp shows its second animation
  // and the door snoops with the lamp's first (links inside the tree); the door's condition is
  // the shared scene's (a link out of the tree).
  void BuildHall() {
    hall = Create(source.db, eScenes, source.db.GetGameObject(), TGameXML::GameSceneLinks, "Hall");
    lamp = Create(source.db, eObjects, hall, TGameXML::SceneObjects, "Lamp");
    door = Create(source.db, eObjects, hall, TGameXML::SceneObjects, "Door");
    for (const char* name : {"LampOff", "LampGlow"}) Create(source.db, eAnimations, lamp, TGameXML::ObjectAnimations, name);
    for (const char* name : {"DoorShut", "DoorOpen"}) Create(source.db, eAnimations, door, TGameXML::ObjectAnimations, name);
    lamp.SetPoint(TGameXML::ObjectPosition, TPoint{120, 340}, TWriteMode::kNotifyOnChange);
    lamp.AddLink(TGameXML::ObjectAnimation, Links(lamp, TGameXML::ObjectAnimations)[1], TLinkNotify::kQuiet);
    door.AddLink(TGameXML::ObjectSnoopAnimation, Links(lamp, TGameXML::ObjectAnimations)[0], TLinkNotify::kQuiet);
    door.AddLink(TGameXML::ObjectCondition, source.condition, TLinkNotify::kQuiet);
  }

  TProject source;
  TProject target;
  TKesObjRef hall, lamp, door;
};

}  // namespace

TEST_F(KestruneClipboardTest, SceneTreeArrivesWholeInAnotherProject) {
  BuildHall();
  // The target has objects of its own, so the pasted ones get other indices than in the source.
  TKesObjRef kitchen = Create(target.db, eScenes, target.db.GetGameObject(), TGameXML::GameSceneLinks, "Kitchen");
  TKesObjRef table = Create(target.db, eObjects, kitchen, TGameXML::SceneObjects, "Table");
  Create(target.db, eAnimations, table, TGameXML::ObjectAnimations, "TableIdle");

  TObjectVector selection{hall.GetObject()};
  TLogCapture cap;
  ASSERT_TRUE(TKestruneGame::CopyToClipboard(selection));
  EXPECT_FALSE(GetProcessClipboard().IsOpen());
  std::string text;
  ASSERT_TRUE(GetProcessClipboard().GetText(text));
  EXPECT_NE(text.find("<Clipboard"), std::string::npos);

  TObjectVector pasted;
  ASSERT_TRUE(target.db.PasteFromClipboard(target.db.GetGameObject(), TGameXML::GameSceneLinks, pasted));
  EXPECT_EQ(cap.Count(kLogError) + cap.Count(kLogWarning), 0u) << cap.Dump();
  ASSERT_EQ(pasted.size(), 1u);
  const TKesObjRef newHall(pasted[0]);
  ReleaseObjectVector(pasted);

  // The scene is appended to the game's scenes, with its own name text.
  EXPECT_EQ(newHall.GetId(), TObjectId(2, eScenes));
  EXPECT_EQ(Names(Links(target.db.GetGameObject(), TGameXML::GameSceneLinks)),
            (std::vector<std::string>{"Shared", "Kitchen", "Hall"}));
  EXPECT_EQ(newHall.GetParent().GetObject(), target.db.GetGameObjectPtr());
  EXPECT_EQ(newHall.GetLink(TGameXML::SceneName).GetParent(), newHall);

  // Its objects and their animations, under new ids, owned as in the source.
  const std::vector<TKesObjRef> objects = Links(newHall, TGameXML::SceneObjects);
  ASSERT_EQ(Names(objects), (std::vector<std::string>{"Lamp", "Door"}));
  const TKesObjRef& newLamp = objects[0];
  const TKesObjRef& newDoor = objects[1];
  EXPECT_EQ(newLamp.GetId(), TObjectId(1, eObjects));
  EXPECT_EQ(newDoor.GetId(), TObjectId(2, eObjects));
  EXPECT_EQ(newLamp.GetPoint(TGameXML::ObjectPosition), (TPoint{120, 340}));
  const std::vector<TKesObjRef> lampAnimations = Links(newLamp, TGameXML::ObjectAnimations);
  const std::vector<TKesObjRef> doorAnimations = Links(newDoor, TGameXML::ObjectAnimations);
  EXPECT_EQ(Names(lampAnimations), (std::vector<std::string>{"LampOff", "LampGlow"}));
  EXPECT_EQ(Names(doorAnimations), (std::vector<std::string>{"DoorShut", "DoorOpen"}));
  for (const TKesObjRef& animation : lampAnimations) EXPECT_EQ(animation.GetParent(), newLamp);
  EXPECT_EQ(lampAnimations[0].GetId(), TObjectId(1, eAnimations));
  EXPECT_EQ(target.db.GetObjectCount(eAnimations), 5);
  EXPECT_EQ(target.db.GetObjectCount(eTexts), 3 + 3);  // the names of three scenes and three objects

  // Links inside the tree point at the copies; links out of it stay.
  EXPECT_EQ(newLamp.GetLink(TGameXML::ObjectAnimation), lampAnimations[1]);
  EXPECT_EQ(newDoor.GetLink(TGameXML::ObjectSnoopAnimation), lampAnimations[0]);
  EXPECT_EQ(newDoor.GetLink(TGameXML::ObjectCondition), target.condition);
  std::vector<TReferrerRecord> records;
  target.db.GetReferrers(lampAnimations[0].GetId(), records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].referrer, newDoor.GetId());

  // The source is unchanged.
  EXPECT_EQ(Names(Links(source.db.GetGameObject(), TGameXML::GameSceneLinks)), (std::vector<std::string>{"Shared", "Hall"}));
  EXPECT_EQ(door.GetLink(TGameXML::ObjectSnoopAnimation), Links(lamp, TGameXML::ObjectAnimations)[0]);
}

TEST_F(KestruneClipboardTest, ClipboardTextHoldsTheSourceIds) {
  BuildHall();
  TKestruneClipboard copy;
  TObjectVector selection{lamp.GetObject()};
  copy.AddObjects(selection);
  TKestruneClipboard read;
  ASSERT_TRUE(read.ReadFromText(copy.SaveToString()));
  const std::vector<TKesObjRef> tops = Links(read.GetGameObject(), 38);
  ASSERT_EQ(tops.size(), 1u);
  EXPECT_EQ(tops[0].GetId(), lamp.GetId());
  EXPECT_EQ(read.GetObjectCount(eObjects), 1);
  EXPECT_EQ(read.GetObjectCount(eAnimations), 2);
  EXPECT_EQ(read.GetObjectCount(eTexts), 1);
  EXPECT_EQ(read.GetObjectCount(eScenes), 0);
  for (const TKesObjRef& animation : Links(lamp, TGameXML::ObjectAnimations)) {
    TKesObjRef copied;
    ASSERT_TRUE(read.GetObjectById(animation.GetId(), copied, false));
    EXPECT_EQ(Name(copied), Name(animation));
    EXPECT_EQ(copied.GetParent(), tops[0]);
  }
}

TEST_F(KestruneClipboardTest, ObjectPastedUnderAnotherSceneTwice) {
  BuildHall();
  TKestruneClipboard copy;
  TObjectVector selection{lamp.GetObject()};
  copy.AddObjects(selection);
  const std::vector<int> before = Counts(source.db);

  // Into the same project, under another scene: two independent sets of new objects.
  std::vector<TObjectId> ids;
  for (int round = 0; round < 2; ++round) {
    TObjectVector pasted;
    ASSERT_TRUE(copy.PasteInto(source.db, source.shared, TGameXML::SceneObjects, pasted));
    ASSERT_EQ(pasted.size(), 1u);
    const TKesObjRef pastedLamp(pasted[0]);
    ReleaseObjectVector(pasted);
    ids.push_back(pastedLamp.GetId());
    EXPECT_EQ(pastedLamp.GetParent(), source.shared);
    const std::vector<TKesObjRef> animations = Links(pastedLamp, TGameXML::ObjectAnimations);
    ASSERT_EQ(animations.size(), 2u);
    EXPECT_EQ(pastedLamp.GetLink(TGameXML::ObjectAnimation), animations[1]);
    for (const TKesObjRef& animation : animations) ids.push_back(animation.GetId());
  }
  EXPECT_EQ(ids, (std::vector<TObjectId>{{2, eObjects}, {4, eAnimations}, {5, eAnimations},
                                         {3, eObjects}, {6, eAnimations}, {7, eAnimations}}));
  std::vector<int> expected = before;
  expected[eObjects] += 2;
  expected[eAnimations] += 4;
  expected[eTexts] += 2;
  EXPECT_EQ(Counts(source.db), expected);
  EXPECT_EQ(Names(Links(source.shared, TGameXML::SceneObjects)), (std::vector<std::string>{"Lamp", "Lamp"}));
  EXPECT_EQ(Names(Links(hall, TGameXML::SceneObjects)), (std::vector<std::string>{"Lamp", "Door"}));
}

TEST_F(KestruneClipboardTest, PasteRefusals) {
  BuildHall();
  TKestruneClipboard copy;
  TObjectVector selection{lamp.GetObject()};
  copy.AddObjects(selection);
  const std::vector<int> before = Counts(target.db);
  TKesObjRef untouched = target.shared;
  TObjectVector pasted{untouched.NewReference()};

  struct TCase {
    const char* name;
    TKesObjRef owner;
    TFieldId field;
    const char* message;
  };
  const TCase cases[] = {
      {"objects into the scene list", target.db.GetGameObject(), TGameXML::GameSceneLinks, "which takes objects of table 4"},
      {"a field the owner lacks", target.shared, TGameXML::GameSceneLinks, "has no field 117"},
      {"no owner", TKesObjRef(), TGameXML::SceneObjects, "has no field"},
      {"an owner of another database", source.shared, TGameXML::SceneObjects, "not an object of the target"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TLogCapture cap;
    EXPECT_FALSE(copy.PasteInto(target.db, c.owner, c.field, pasted));
    EXPECT_TRUE(cap.Contains(kLogWarning, c.message)) << cap.Dump();
    EXPECT_EQ(Counts(target.db), before);
    ASSERT_EQ(pasted.size(), 1u);  // the out list is not touched
    EXPECT_EQ(pasted[0], untouched.GetObject());
  }
  ReleaseObjectVector(pasted);

  // A clipboard without top objects pastes nothing, successfully.
  TKestruneClipboard empty;
  empty.AddObjects({});
  TObjectVector none{untouched.NewReference()};
  EXPECT_TRUE(empty.PasteInto(target.db, target.shared, TGameXML::SceneObjects, none));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(Counts(target.db), before);
}

TEST_F(KestruneClipboardTest, SystemClipboardFailures) {
  BuildHall();
  const std::vector<int> before = Counts(target.db);
  TObjectVector pasted;

  // No text on the clipboard.
  EXPECT_FALSE(target.db.PasteFromClipboard(target.shared, TGameXML::SceneObjects, pasted));
  EXPECT_FALSE(GetProcessClipboard().IsOpen());

  // Text that is not project XML.
  GetProcessClipboard().SetText("<Clipboard><unclosed");
  {
    TLogCapture cap;
    EXPECT_FALSE(target.db.PasteFromClipboard(target.shared, TGameXML::SceneObjects, pasted));
    EXPECT_TRUE(cap.Contains(kLogError, "Failed to read buffer from clipboard. Error: ")) << cap.Dump();
  }
  EXPECT_FALSE(GetProcessClipboard().IsOpen());
  EXPECT_EQ(Counts(target.db), before);

  // A clipboard that cannot be opened: neither copy nor paste, and the text stays.
  class TRefusing : public TClipboard {
   public:
    bool Open() override { return false; }
    void Close() override {}
    bool IsOpen() const override { return false; }
    void Clear() override { cleared = true; }
    bool HasText() override { return false; }
    bool GetText(std::string&) override { return false; }
    bool SetText(const std::string&) override { return false; }
    bool cleared = false;
  } refusing;
  SetClipboard(&refusing);
  TObjectVector selection{hall.GetObject()};
  EXPECT_FALSE(TKestruneGame::CopyToClipboard(selection));
  EXPECT_FALSE(refusing.cleared);
  EXPECT_FALSE(target.db.PasteFromClipboard(target.shared, TGameXML::SceneObjects, pasted));
  SetClipboard(nullptr);
  EXPECT_TRUE(pasted.empty());
  EXPECT_EQ(Counts(target.db), before);
}

TEST_F(KestruneClipboardTest, DeletedTreeIsRestored) {
  BuildHall();
  TKestrune& db = source.db;
  // An action part of the yard refers to the lamp: a link from outside the tree.
  TKesObjRef yard = Create(db, eScenes, db.GetGameObject(), TGameXML::GameSceneLinks, "Yard");
  TKesObjRef action = Create(db, eActions, yard, TGameXML::SceneActions, "Look");
  TKesObjRef part = Create(db, eActionParts, action, TGameXML::ActionActionParts, "Show");
  part.AddLink(TGameXML::ActionPartLink, lamp, TLinkNotify::kQuiet);
  std::vector<TObjectId> animationIds;
  for (const TKesObjRef& animation : Links(lamp, TGameXML::ObjectAnimations)) animationIds.push_back(animation.GetId());
  ASSERT_EQ(animationIds.size(), 2u);
  const TObjectId lampId = lamp.GetId();
  const int lampOrder = lamp.GetOrder();

  TKestruneClipboard clipboard;
  TObjectVector stored{door.NewReference()};
  clipboard.GetLastDeleted(stored);  // nothing stored yet: untouched
  EXPECT_EQ(stored.size(), 1u);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    clipboard.PushDeleted(lamp.GetObject());
    EXPECT_EQ(clipboard.GetDeletionRecordCount(), 1u);
    clipboard.GetLastDeleted(stored);
    ASSERT_EQ(stored.size(), 4u);  // the lamp, its name text and its two animations
    EXPECT_EQ(stored[0]->GetId(), lampId);
    EXPECT_EQ(stored[0]->GetKestrune(), &clipboard);
    ReleaseObjectVector(stored);

    TKesObjRef doomed = lamp;
    doomed.DeleteObject();
    EXPECT_TRUE(lamp.IsInvalid());
    EXPECT_TRUE(part.GetLink(TGameXML::ActionPartLink).IsInvalid());
    EXPECT_EQ(Names(Links(hall, TGameXML::SceneObjects)), std::vector<std::string>{"Door"});
    EXPECT_EQ(db.FindObjectById(animationIds[1]), nullptr);
    EXPECT_EQ(door.GetLink(TGameXML::ObjectSnoopAnimation).GetObject(), nullptr);

    lamp = clipboard.RestoreDeleted(db, lampId);
    ASSERT_FALSE(lamp.IsInvalid());
    EXPECT_EQ(lamp.GetId(), lampId);
    EXPECT_EQ(lamp.GetOrder(), lampOrder);
    EXPECT_EQ(clipboard.GetDeletionRecordCount(), 0u);
    EXPECT_EQ(Names(Links(hall, TGameXML::SceneObjects)), (std::vector<std::string>{"Lamp", "Door"}));
    EXPECT_EQ(part.GetLink(TGameXML::ActionPartLink), lamp);
    const std::vector<TKesObjRef> restored = Links(lamp, TGameXML::ObjectAnimations);
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored[0].GetId(), animationIds[0]);
    // The lamp's own link into its tree comes back with its values, the door's link from outside
    // the tree from the stored referrers.
    EXPECT_EQ(lamp.GetLink(TGameXML::ObjectAnimation), restored[1]);
    EXPECT_EQ(door.GetLink(TGameXML::ObjectSnoopAnimation), restored[0]);
  }
  EXPECT_TRUE(clipboard.RestoreDeleted(db, lampId).IsInvalid());  // empty stack
}

TEST_F(KestruneClipboardTest, PopDeletedDropsTheTopRecord) {
  BuildHall();
  TKestruneClipboard clipboard;
  clipboard.PushDeleted(lamp.GetObject());
  clipboard.PushDeleted(door.GetObject());
  EXPECT_EQ(clipboard.GetDeletionRecordCount(), 2u);
  TObjectVector stored;
  clipboard.GetLastDeleted(stored);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored[0]->GetId(), door.GetId());
  ReleaseObjectVector(stored);
  clipboard.PopDeleted(door.GetId());
  clipboard.GetLastDeleted(stored);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored[0]->GetId(), lamp.GetId());
  ReleaseObjectVector(stored);
  clipboard.PopDeleted(lamp.GetId());
  clipboard.PopDeleted(lamp.GetId());  // nothing left: nothing happens
  EXPECT_EQ(clipboard.GetDeletionRecordCount(), 0u);
}

TEST_F(KestruneClipboardTest, ClipboardObjectsThatOwnThemselvesOrALongChain) {
  // Clipboard data as a foreign text could give it: an object that owns itself, and a chain of
  // objects each owning the next, far deeper than a recursive walk could go.
  TKestruneClipboard clipboard;
  TKesObjRef loop = Create(clipboard, eObjects, TKesObjRef(), -1, "Loop");
  loop.GetObject()->GetDataGroup()->AddOwnedLink(TGameXML::ObjectActions, loop.GetId(), TLinkNotify::kQuiet);
  constexpr int kChain = 50000;
  TKesObjRef first = Create(clipboard, eObjects, TKesObjRef(), -1, "Chain");
  TKesObjRef last = first;
  for (int i = 1; i < kChain; ++i) {
    TKesObjRef next = clipboard.CreateObject(eObjects, last, TGameXML::ObjectActions);
    last = next;
  }
  TObjectVector tops{loop.GetObject(), first.GetObject()};
  clipboard.GetGameObject().SetLinks(38, tops, TLinkNotify::kQuiet);

  const int objectsBefore = target.db.GetObjectCount(eObjects);
  TObjectVector pasted;
  TLogCapture cap;
  ASSERT_TRUE(clipboard.PasteInto(target.db, target.shared, TGameXML::SceneObjects, pasted));
  EXPECT_TRUE(cap.Contains(kLogWarning, "Clipboard object 'Loop'")) << cap.Dump();
  ASSERT_EQ(pasted.size(), 2u);
  EXPECT_EQ(target.db.GetObjectCount(eObjects), objectsBefore + 1 + kChain);
  // The pasted loop owns its own copy, as the clipboard object did.
  const TKesObjRef newLoop(pasted[0]);
  EXPECT_TRUE(newLoop.HasLinkTo(TGameXML::ObjectActions, newLoop));
  ReleaseObjectVector(pasted);
}
