// Field descriptors and type groups: version windows, block placement, alignment, lookups,
// the keyed permutation and the prepared field list.
#include <gtest/gtest.h>

#include "TestSchema.h"
#include "baselib/Log.h"
#include "datastruct/FieldValue.h"
#include "datastruct/TypeGroup.h"

namespace {

// Table ids 20 and 21 are not used by the test schema.
constexpr int kTable = 20;
// A second table id, so a field can be registered by groups of two different tables and the
// registry has to choose one.
constexpr int kOtherTable = 21;

// The outcome for a group built from one descriptor: whether it kept the field, in which block (0
// main, 1 old-version, -1 none) and whether the field is read from the file.
struct TPlacement {
  bool accepted;
  int block;
  bool present;
};

// Looks the field up by id rather than reading d itself, so the result reflects what AddField
// actually stored; a refused field gives {false, -1, false}.
TPlacement Place(TTypeGroup& group, const TFieldDescriptor& d) {
  const TFieldDescriptor* found = group.FindField(d.GetId());
  if (!found) return {false, -1, false};
  return {true, found->GetBlock(), found->IsPresentInFile()};
}

}  // namespace

// Each case builds a fresh group for its file and program versions and adds one field whose window
// uses -1 for an open end. For example, a field from 1 to 100 is refused at 178/178. At 90/178 it
// is kept in block 1 and read from the file. A field from 100 on is kept at 90/178 in the main
// block but is absent from a version-90 file.
TEST(TypeGroupTest, WindowsAndBlocks) {
  RegisterTestXMLNames();
  AllocateFieldRegistry();
  struct TCase {
    const char* what;
    int file, program;
    TFieldDescriptor d;
    TPlacement expected;
  } cases[] = {
      {"178/178 open", 178, 178, TFieldDescriptor(601, t_int, 1, -1), {true, 0, true}},
      {"178/178 retired", 178, 178, TFieldDescriptor(602, t_int, 1, 100), {false, -1, false}},
      {"90/178 retired", 90, 178, TFieldDescriptor(603, t_int, 1, 100), {true, 1, true}},
      {"90/178 new", 90, 178, TFieldDescriptor(604, t_int, 100, -1), {true, 0, false}},
      {"90/178 open", 90, 178, TFieldDescriptor(605, t_int, 1, -1), {true, 0, true}},
      {"mode 2 combined", 30, 178, TFieldDescriptor(606, t_int, 2, 1, -1, 43, -1), {true, 0, false}},
      {"mode 1 open", 30, 178, TFieldDescriptor(607, t_int, 1, 50, 60, -1, -1), {true, 0, true}},
      {"window above program", 200, 178, TFieldDescriptor(608, t_int, 190, -1), {true, 0, true}},
      {"neither", 90, 178, TFieldDescriptor(609, t_int, 95, 150), {false, -1, false}},
  };
  for (const TCase& c : cases) {
    TTypeGroup group(900, kTable, -1, -1);
    group.Reset(c.file, c.program);
    group.AddField(c.d);
    const TPlacement got = Place(group, c.d);
    EXPECT_EQ(got.accepted, c.expected.accepted) << c.what;
    EXPECT_EQ(got.block, c.expected.block) << c.what;
    EXPECT_EQ(got.present, c.expected.present) << c.what;
  }
}

// The seven-argument form adds a second window after the mode argument. With mode 2, (10,50,20,40)
// gives (20,50) and (23,-1,100,-1) gives (100,-1). With mode 1 the same (10,50,20,40) gives only
// the second pair, (20,40). The short form is saved in project files only, a non-link field
// reports link table -2, and equality does not depend on the windows.
TEST(TypeGroupTest, EffectiveWindowOfSaveMode2) {
  EXPECT_EQ(TFieldDescriptor(1, t_int, 2, 23, -1, 100, -1).GetEffectiveWindow(), std::make_pair(100, -1));
  EXPECT_EQ(TFieldDescriptor(1, t_int, 2, 1, -1, -1, -1).GetEffectiveWindow(), std::make_pair(-1, -1));
  EXPECT_EQ(TFieldDescriptor(1, t_int, 2, 10, 50, 20, 40).GetEffectiveWindow(), std::make_pair(20, 50));
  EXPECT_EQ(TFieldDescriptor(1, t_int, 1, 10, 50, 20, 40).GetEffectiveWindow(), std::make_pair(20, 40));
  EXPECT_TRUE(TFieldDescriptor(1, t_int, 2, 1, -1, -1, -1).IsSavedIn(true));
  EXPECT_FALSE(TFieldDescriptor(1, t_int, 1, -1).IsSavedIn(true));
  EXPECT_TRUE(TFieldDescriptor(1, t_int, 1, -1).IsSavedIn(false));
  EXPECT_EQ(TFieldDescriptor(1, t_links, 4, 1, -1).GetLinkTable(), 4);
  EXPECT_EQ(TFieldDescriptor(1, t_int, 1, -1).GetLinkTable(), -2);
  EXPECT_EQ(TFieldDescriptor(1, t_int, 1, -1), TFieldDescriptor(1, t_int, 5, 6));
}

// Fields of mixed sizes are added in this order. Each offset must be a multiple of its type's
// alignment and must lie in the gap right after the previous field, so a t_int after a t_bool is
// rounded up to the next int boundary. The main block ends at the last field's end, and the old
// block stays empty because every window is open.
TEST(TypeGroupTest, SlotsAreAlignedAndPackedInOrder) {
  AllocateFieldRegistry();
  TTypeGroup group(900, kTable, -1, -1);
  group.Reset(178, 178);
  const TFieldType types[] = {t_bool, t_int, t_bool, t_string, t_bool, t_float, t_sprite, t_bool, t_link,
                              t_bool, t_links, t_point, t_bool, t_rect, t_texts, t_bool, t_ints};
  int id = 610;
  for (TFieldType t : types) group.AddField(TFieldDescriptor(id++, t, 1, -1));
  int end = 0;
  for (const TFieldDescriptor& d : group.GetFields()) {
    EXPECT_EQ(d.GetOffset() % GetTypeAlignment(d.GetType()), 0) << d.GetId();
    EXPECT_GE(d.GetOffset(), end) << d.GetId();  // right after the previous field, rounded up
    EXPECT_LT(d.GetOffset(), end + GetTypeAlignment(d.GetType())) << d.GetId();
    end = d.GetOffset() + GetTypeSize(d.GetType());
  }
  EXPECT_EQ(group.GetMainBlockSize(), end);
  EXPECT_EQ(group.GetOldBlockSize(), 0);
}

// A group answers only for its own fields, even though all groups share one registry.
TEST(TypeGroupTest, LookupsBelongToTheirGroup) {
  RegisterTestXMLNames();
  AllocateFieldRegistry();
  TTypeGroup mine(eScene, kTable, -1, -1), other(eObject, kOtherTable, -1, -1);
  mine.Reset(178, 178);
  other.Reset(178, 178);
  mine.AddField(TFieldDescriptor(fSceneInt, t_int, 1, -1));
  mine.AddField(TFieldDescriptor(fSceneLink, t_link, kObjects, 1, -1));
  other.AddField(TFieldDescriptor(fObjectInt, t_int, 1, -1));

  EXPECT_EQ(mine.GetType(fSceneInt, true), t_int);
  {
    TLogCapture cap;
    // With the warning flag off, a foreign field gives type -1 silently; with it on, the same
    // lookup logs the exact message naming the field and the table.
    EXPECT_EQ(static_cast<int>(mine.GetType(fObjectInt, false)), -1);
    EXPECT_EQ(cap.Count(kLogWarning), 0u);
    EXPECT_EQ(static_cast<int>(mine.GetType(fObjectInt, true)), -1);
    EXPECT_TRUE(cap.Contains(kLogWarning,
                             "Tried to access invalid field. Field ObjectInt (id: 141) does not exist in table Scene (id: 110)."));
  }
  {
    TLogCapture cap;
    // For a foreign field, GetTypeData returns a descriptor with id -1, type -1 and link table -2,
    // and logs one warning.
    const TFieldDescriptor& d = mine.GetTypeData(fObjectInt);
    EXPECT_EQ(d.GetId(), -1);
    EXPECT_EQ(static_cast<int>(d.GetType()), -1);
    EXPECT_EQ(d.GetLinkTable(), -2);
    EXPECT_EQ(cap.Count(kLogWarning), 1u);
  }
  // Negative ids and ids beyond the registry also give -1.
  EXPECT_EQ(static_cast<int>(mine.GetType(-5, false)), -1);
  EXPECT_EQ(static_cast<int>(mine.GetType(794, false)), -1);
  // -2 means no link, both for non-link fields and for fields of another group.
  EXPECT_EQ(mine.GetLinkTargetTable(fSceneLink), kObjects);
  EXPECT_EQ(mine.GetLinkTargetTable(fSceneInt), -2);
  EXPECT_EQ(mine.GetLinkTargetTable(fObjectInt), -2);

  // A group reset without a new pass never answers with a stale registry entry.
  mine.Reset(178, 178);
  EXPECT_EQ(mine.FindField(fSceneInt), nullptr);
}

// A single field cannot move, but the group still records that it was permuted.
TEST(TypeGroupTest, PermuteFieldsOncePerRegistration) {
  AllocateFieldRegistry();
  TTypeGroup one(900, kTable, -1, -1);
  one.Reset(178, 178);
  one.AddField(TFieldDescriptor(620, t_int, 1, -1));
  one.PermuteFields(7);
  EXPECT_TRUE(one.IsPermuted());
  EXPECT_EQ(one.GetFields()[0].GetId(), 620);

  TTypeGroup group(900, kTable, -1, -1);
  group.Reset(178, 178);
  for (int id = 630; id < 640; ++id) group.AddField(TFieldDescriptor(id, t_int, 1, -1));
  std::vector<int> offsets;
  // Offsets are recorded before the permutation to show that it reorders the list but keeps every
  // field's storage place.
  for (int id = 630; id < 640; ++id) offsets.push_back(group.FindField(id)->GetOffset());
  group.PermuteFields(3);
  std::vector<int> order;
  for (const TFieldDescriptor& d : group.GetFields()) order.push_back(d.GetId());
  // Worked by hand: n = 10, j = ((3 + id) % 9) + 1 for the descriptor at i.
  std::vector<int> expected = {630, 631, 632, 633, 634, 635, 636, 637, 638, 639};
  // Replays the swaps the group is expected to make. At i=0 the id 630 gives j=(633%9)+1=4, so 630
  // and 634 swap. At i=1 the id 631 gives j=5 and swaps with 635. Swaps only move forward.
  for (int i = 0; i < 10; ++i) {
    const int j = (3 + expected[static_cast<size_t>(i)]) % 9 + 1;
    if (i < j && j < 10) std::swap(expected[static_cast<size_t>(i)], expected[static_cast<size_t>(j)]);
  }
  EXPECT_EQ(order, expected);
  for (int id = 630; id < 640; ++id) {
    ASSERT_NE(group.FindField(id), nullptr) << id;  // the registry follows the new positions
    EXPECT_EQ(group.FindField(id)->GetOffset(), offsets[static_cast<size_t>(id - 630)]) << id;
  }
  group.PermuteFields(5);  // a second call changes nothing
  std::vector<int> again;
  for (const TFieldDescriptor& d : group.GetFields()) again.push_back(d.GetId());
  EXPECT_EQ(again, expected);
}

// A group with third argument 0 yields nothing when preparing for savegames and yields its one
// field otherwise.
TEST(TypeGroupTest, PrepareFieldList) {
  AllocateFieldRegistry();
  TTypeGroup projectOnly(900, kTable, 0, -1, -1, -1, -1);
  projectOnly.Reset(178, 178);
  projectOnly.AddField(TFieldDescriptor(640, t_int, 1, -1));
  projectOnly.PrepareFieldList(true, false, false);
  EXPECT_TRUE(projectOnly.GetPreparedFields().empty());
  projectOnly.PrepareFieldList(false, false, false);
  EXPECT_EQ(projectOnly.GetPreparedFields().size(), 1u);

  TTypeGroup group(900, kTable, -1, -1);
  // Versions 90/178 put 643 in the old block and put 644 in the main block but absent from the
  // file, as in WindowsAndBlocks.
  group.Reset(90, 178);
  group.AddField(TFieldDescriptor(641, t_int, 1, -1));                  // main, present
  group.AddField(TFieldDescriptor(642, t_link, 3, 1, -1));              // main link
  group.AddField(TFieldDescriptor(643, t_int, 1, 100));                 // old block
  group.AddField(TFieldDescriptor(644, t_int, 100, -1));                // main, absent
  group.AddField(TFieldDescriptor(645, t_int, 1, 1, -1, -1, -1));       // savegame only
  auto ids = [&] {
    std::vector<int> out;
    for (const TFieldDescriptor* d : group.GetPreparedFields()) out.push_back(d->GetId());
    return out;
  };
  // The plain list keeps the fields read from the file and drops 644 and the savegame-only 645.
  // The third flag also drops the old-block field, the second flag keeps only links, and the first
  // keeps only fields saved in savegames.
  group.PrepareFieldList(false, false, false);
  EXPECT_EQ(ids(), (std::vector<int>{641, 642, 643}));
  group.PrepareFieldList(false, false, true);
  EXPECT_EQ(ids(), (std::vector<int>{641, 642}));
  group.PrepareFieldList(false, true, false);
  EXPECT_EQ(ids(), (std::vector<int>{642}));
  group.PrepareFieldList(true, false, false);
  EXPECT_EQ(ids(), (std::vector<int>{645}));
}

// Without callbacks, loading yields 0 and GetDisplayName returns false, leaving the caller's
// string untouched; once set, each call forwards to its callback. The four-argument group is saved
// in savegames, while the group with third argument 1 is not saved in project files.
TEST(TypeGroupTest, CallbacksAndDisplayNames) {
  TTypeGroup group(900, kTable, -1, -1);
  EXPECT_EQ(group.CallLoadCallback(nullptr), 0);
  std::wstring name = L"keep";
  EXPECT_FALSE(group.GetDisplayName(nullptr, name));
  EXPECT_EQ(name, L"keep");
  int created = 0;
  group.SetCreateCallback([&](TKestruneObject*) { ++created; });
  group.SetLoadCallback([](TKestruneObject*) { return 4; });
  group.SetNameCallback([](TKestruneObject*) { return std::wstring(L"shown"); });
  group.CallCreateCallback(nullptr);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(group.CallLoadCallback(nullptr), 4);
  EXPECT_TRUE(group.GetDisplayName(nullptr, name));
  EXPECT_EQ(name, L"shown");
  EXPECT_TRUE(group.IsSaved(true));
  TTypeGroup saveOnly(900, kTable, 1, -1, -1, -1, -1);
  EXPECT_FALSE(saveOnly.IsSaved(false));
}

// Ids outside the registry range are refused with one error each, and no descriptor is added.
TEST(TypeGroupTest, OutOfRangeFieldIdsAreRefused) {
  AllocateFieldRegistry();
  TTypeGroup group(900, kTable, -1, -1);
  group.Reset(178, 178);
  TLogCapture cap;
  group.AddField(TFieldDescriptor(794, t_int, 1, -1));
  group.AddField(TFieldDescriptor(-3, t_int, 1, -1));
  EXPECT_TRUE(group.GetFields().empty());
  EXPECT_EQ(cap.Count(kLogError), 2u);
}

namespace {

// A direct-access entry must be 0 or agree with the registry lookup: same type, main block, same
// offset.
void ExpectDirectEntriesAgree(const TTypeGroup& group, const char* when) {
  // Checks every id the registry can hold, not only the ones this group added, so stray entries
  // for other ids are caught too.
  for (TFieldId id = 0; id < kFieldRegistrySize; ++id) {
    const TFastSlot slot = group.GetFastSlot(id);
    if (slot == 0) continue;
    const TFieldDescriptor* d = group.FindField(id);
    ASSERT_NE(d, nullptr) << when << ": field " << id;
    EXPECT_TRUE(FastSlotHasType(slot, d->GetType())) << when << ": field " << id;
    EXPECT_EQ(d->GetBlock(), 0) << when << ": field " << id;
    EXPECT_EQ(FastSlotOffset(slot), static_cast<uint32_t>(d->GetOffset())) << when << ": field " << id;
  }
}

}  // namespace

// Only main-block fields get a fast slot, whether or not they are read from the file. So 653 in
// the old block and the unregistered 656 give 0, while 654 has an entry.
TEST(TypeGroupTest, DirectEntriesFollowTheRegistry) {
  RegisterTestXMLNames();
  AllocateFieldRegistry();
  TTypeGroup mine(900, kTable, -1, -1);
  mine.Reset(90, 178);
  mine.AddField(TFieldDescriptor(650, t_bool, 1, -1));
  mine.AddField(TFieldDescriptor(651, t_int, 1, -1));
  mine.AddField(TFieldDescriptor(652, t_float, 1, -1));
  mine.AddField(TFieldDescriptor(653, t_int, 1, 100));  // old-version block
  mine.AddField(TFieldDescriptor(654, t_int, 100, -1));  // main block, absent from the file
  mine.AddField(TFieldDescriptor(655, t_string, 1, -1));

  struct TCase {
    TFieldId id;
    TFieldType type;  // the type the entry answers for; -1: no entry
  } cases[] = {{650, t_bool}, {651, t_int},  {652, t_float}, {653, static_cast<TFieldType>(-1)},
               {654, t_int},  {655, t_string}, {656, static_cast<TFieldType>(-1)}};
  for (const TCase& c : cases) {
    const TFastSlot slot = mine.GetFastSlot(c.id);
    if (c.type < 0) {
      EXPECT_EQ(slot, 0u) << c.id;
      continue;
    }
    EXPECT_TRUE(FastSlotHasType(slot, c.type)) << c.id;
    // A slot answers for its own type only; t_int entries are checked against t_float, all others
    // against t_int.
    EXPECT_FALSE(FastSlotHasType(slot, c.type == t_int ? t_float : t_int)) << c.id;
  }
  ASSERT_NE(mine.FindField(653), nullptr);  // the old-version field exists, only not directly
  // Ids just outside the registry, -1 and kFieldRegistrySize, give 0.
  EXPECT_EQ(mine.GetFastSlot(-1), 0u);
  EXPECT_EQ(mine.GetFastSlot(kFieldRegistrySize), 0u);
  ExpectDirectEntriesAgree(mine, "registered");

  // Permuting reorders descriptors but keeps their offsets, so the entries must still agree
  // afterwards.
  mine.PermuteFields(11);
  ExpectDirectEntriesAgree(mine, "permuted");
  EXPECT_NE(mine.GetFastSlot(651), 0u);

  // The registry gives 651 to another table's group: the entry goes with it.
  TTypeGroup other(901, kOtherTable, -1, -1);
  other.Reset(178, 178);
  other.AddField(TFieldDescriptor(651, t_float, 1, -1));
  // Registering 651 in the other group removes it from mine, both from lookups and from the fast
  // slot, and the new slot answers for t_float.
  EXPECT_EQ(mine.FindField(651), nullptr);
  EXPECT_EQ(mine.GetFastSlot(651), 0u);
  EXPECT_TRUE(FastSlotHasType(other.GetFastSlot(651), t_float));
  ExpectDirectEntriesAgree(mine, "taken");
  ExpectDirectEntriesAgree(other, "taker");

  // A group that goes away leaves nothing behind that a later registration would write to.
  {
    TTypeGroup shortLived(902, kOtherTable, -1, -1);
    shortLived.Reset(178, 178);
    shortLived.AddField(TFieldDescriptor(657, t_int, 1, -1));
    EXPECT_NE(shortLived.GetFastSlot(657), 0u);
  }
  // After shortLived is destroyed, reusing 657 must still give other a working slot.
  other.AddField(TFieldDescriptor(657, t_int, 1, -1));
  EXPECT_NE(other.GetFastSlot(657), 0u);

  // A cleared registry and a reset group have no entries.
  ClearFieldRegistry();
  for (TFieldId id : {650, 651, 652, 654, 655, 657}) {
    EXPECT_EQ(mine.GetFastSlot(id), 0u) << id;
    EXPECT_EQ(other.GetFastSlot(id), 0u) << id;
  }
  mine.AddField(TFieldDescriptor(650, t_bool, 1, -1));
  EXPECT_NE(mine.GetFastSlot(650), 0u);
  // Reset drops the group's entries, just as ClearFieldRegistry did.
  mine.Reset(178, 178);
  EXPECT_EQ(mine.GetFastSlot(650), 0u);
  // The registry was cleared above, so the shared test schema is rebuilt for tests that run later
  // in the process.
  RegisterTestSchema(178, 178);
}
