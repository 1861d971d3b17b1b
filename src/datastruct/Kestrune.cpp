/*
 * Keeps the object database's table registry and global bookkeeping. Tables are registered into
 * slots made by ReserveTables and are found by id or by one of three names. The game object has
 * table id -1, belongs to no table and is checked apart in every id lookup. Owned object trees are
 * created, copied, imported, moved and deleted here, with removal recursing through owned links. A
 * reverse-link index of referrer records is kept sorted by target, referrer and field, except that
 * loading appends records and m_sortedPrefix marks where the sorted part ends until SortLinks
 * runs. A raw-memory pool can hold objects and may outlive the database.
 */
#include "datastruct/Kestrune.h"

#include <algorithm>
#include <new>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "baselib/XMLNames.h"

namespace {

// A process-wide switch: while it is on, AddReferrerRecord adds nothing and RemoveReferrerRecord
// removes nothing but reports success.
bool g_runtimeMode = false;
// Counts database instances; only the constructor and destructor change it.
int g_liveDatabases = 0;

// These are the names of the game object, which has no TTable. Name lookups map them to -1, and
// FindTableName returns them for id -1. kInvalidName is what FindTableName returns for an id with
// no table.
const std::wstring kGameName = L"Game";
const std::wstring kGameKesName = L"eGame";
const std::wstring kInvalidName = L"<invalid>";

// The fixed table order of the permuted layout: every table id from -1 to 35 once.
constexpr int kPermutedTableOrder[37] = {17, 4,  -1, 30, 9, 22, 0,  35, 12, 27, 6,  19, 33, 2, 14, 25, 8,  31, 1,
                                         20, 11, 28, 5,  16, 34, 3, 23, 10, 29, 13, 7, 26, 18, 32, 15, 24, 21};

// Does a linear search of the 37 entries. An id that is not listed gives -1, which sorts before
// every listed id in PermuteLayout.
int PermutedPosition(TTableId tableId) {
  for (int i = 0; i < 37; ++i)
    if (kPermutedTableOrder[i] == tableId) return i;
  return -1;
}

// Orders ids by table first, then by index. The binary searches over m_referrers and
// m_pendingIdPairs depend on this order.
bool IdLess(const TObjectId& a, const TObjectId& b) {
  if (a.GetTable() != b.GetTable()) return a.GetTable() < b.GetTable();
  return a.GetIndex() < b.GetIndex();
}

// Example: 40 gives 48, 48 stays 48, and 0 stays 0.
constexpr size_t RoundUp16(size_t n) { return (n + 15) / 16 * 16; }

}  // namespace

// Comparing the target first keeps all records for one target next to each other, which lets
// GetReferrers read them as one run.
bool ReferrerLess(const TReferrerRecord& a, const TReferrerRecord& b) {
  if (a.target != b.target) return IdLess(a.target, b.target);
  if (a.referrer != b.referrer) return IdLess(a.referrer, b.referrer);
  return a.field < b.field;
}

void SetRuntimeMode(bool on) { g_runtimeMode = on; }
bool IsRuntimeMode() { return g_runtimeMode; }
int GetLiveDatabaseCount() { return g_liveDatabases; }

// ---- TObjectPool ----

TObjectPool::TObjectPool(int count) : m_total(count > 0 ? count : 0) {
  // Allocates raw memory only, with room for m_total slots, each an object followed by its data
  // group. A count of zero or less leaves no block, and Take then always returns null.
  if (m_total > 0) m_block = static_cast<uint8_t*>(::operator new(GetSlotSize() * static_cast<size_t>(m_total)));
}

TObjectPool::~TObjectPool() { ::operator delete(m_block); }

// The data group starts at the object's size rounded up to 16. With a 40-byte object, for example,
// the group starts at byte 48 of its slot.
size_t TObjectPool::GetGroupOffset() { return RoundUp16(sizeof(TKestruneObject)); }
size_t TObjectPool::GetSlotSize() { return GetGroupOffset() + RoundUp16(sizeof(TDataGroup)); }

// Slots are handed out strictly in order and are never reused, because m_used only grows. m_live
// counts the slots whose object has not yet been destroyed.
void* TObjectPool::Take() {
  if (!m_block || m_used >= m_total) return nullptr;
  ++m_live;
  return m_block + GetSlotSize() * static_cast<size_t>(m_used++);
}

// The pool deletes itself once the owner has let go and no object remains. Whichever of the two
// events comes last performs the single delete.
void TObjectPool::OnObjectDestroyed() {
  if (--m_live == 0 && m_ownerGone) delete this;
}

// Called from the database destructor. Objects held by handles may outlive the database, so the
// block stays until the last one is destroyed.
void TObjectPool::ReleaseByOwner() {
  m_ownerGone = true;
  if (m_live == 0) delete this;
}

// ---- TKestrune: construction ----

TKestrune::TKestrune(TTypeGroup* gameTypeGroup, int dataVersion)
    : m_dataVersion(dataVersion), m_gameTypeGroup(gameTypeGroup) {
  m_identifierNames.reserve(100);
  m_singularNames.reserve(100);
  m_pluralNames.reserve(100);
  // The null and any objects exist for the database's whole life; the destructor detaches and
  // releases them.
  m_nullObject = TKestruneObject::CreateNull(this);
  m_anyObject = TKestruneObject::CreateAny(this);
  ++g_liveDatabases;
}

// Files of the program's own data version or older are read. For example, with m_dataVersion 7,
// files of version 3 or 7 pass, while a file of version 8 is refused and logged.
bool TKestrune::CanReadDataVersion(int64_t fileVersion) const {
  if (fileVersion <= m_dataVersion) return true;
  KES_LOG_ERROR("The file has data version %d, newer than version %d, the newest this program reads: it was "
                "written by a newer version of the engine",
                fileVersion, m_dataVersion);
  return false;
}

TKestrune::~TKestrune() {
  --g_liveDatabases;
  // m_destroying is set before ClearAll. m_clearing is set again afterwards because ClearAll turns
  // it off on exit. While m_clearing is on, RemoveObject refuses every call while the tables are
  // deleted.
  m_destroying = true;
  ClearAll();
  m_clearing = true;
  // The tables are deleted through m_tableOrder, which holds each added table once, whereas
  // m_tables may contain null slots.
  for (TTable* table : m_tableOrder) delete table;
  m_tables.clear();
  m_tableOrder.clear();
  m_tableNames.clear();
  // Handles may still hold these three; they stay allocated, invalid and detached until released.
  if (m_gameObject) {
    m_gameObject->DetachFromDatabase();
    m_gameObject->Delete(false, true);
  }
  m_nullObject->DetachFromDatabase();
  m_nullObject->Release();
  m_anyObject->DetachFromDatabase();
  m_anyObject->Release();
  if (m_pool) m_pool->ReleaseByOwner();
}

// The id-indexed vectors grow by count empty entries after any already reserved. For example,
// reserving 5 and then 3 leaves 8 null entries in m_tables.
void TKestrune::ReserveTables(int count) {
  if (count <= 0) return;
  m_tables.resize(m_tables.size() + static_cast<size_t>(count), nullptr);
  m_tableNames.resize(m_tableNames.size() + static_cast<size_t>(count));
  m_tableOrder.reserve(m_tableOrder.size() + static_cast<size_t>(count));
}

// Fails, with a log, for an id outside the table count, a null type group or a slot already
// filled. Otherwise the database owns the table and deletes it in its destructor. A name that is
// already mapped keeps its first table, because emplace does not overwrite.
bool TKestrune::AddTable(int descriptionId, TTableId tableId, const std::wstring& identifierName,
                         const std::wstring& singularName, const std::wstring& pluralName, TTypeGroup* typeGroup,
                         TFieldId activeObjectField, uint8_t flags) {
  if (tableId < 0 || tableId >= GetTableCount() || !typeGroup) {
    KES_LOG_ERROR("TKestrune::AddTable: table '%s' (id: %d) has no reserved slot", identifierName, tableId);
    return false;
  }
  if (m_tables[static_cast<size_t>(tableId)]) {
    KES_LOG_ERROR("TKestrune::AddTable: table '%s' (id: %d) already exists", identifierName, tableId);
    return false;
  }
  auto* table = new TTable(this, descriptionId, tableId, identifierName, typeGroup, activeObjectField, flags);
  m_tables[static_cast<size_t>(tableId)] = table;
  // m_tableOrder records tables in the order they are added, and that is the order ClearAll and
  // the destructor use until PermuteLayout reorders it.
  m_tableOrder.push_back(table);
  m_identifierNames.emplace(identifierName, tableId);
  m_singularNames.emplace(singularName, tableId);
  m_pluralNames.emplace(pluralName, tableId);
  m_tableNames[static_cast<size_t>(tableId)] = TTableNames{identifierName, singularName, pluralName};
  return true;
}

// ---- tables ----

TTable* TKestrune::FindTable(TTableId tableId) const {
  if (tableId < 0 || tableId >= GetTableCount()) return nullptr;
  return m_tables[static_cast<size_t>(tableId)];
}

bool TKestrune::GetTable(TTableId tableId, TTable*& table) const {
  TTable* found = FindTable(tableId);
  if (!found) return false;
  table = found;
  return true;
}

// Id -1 answers with the game type group only if one was given. Any other id without a table logs
// a fatal message and returns null, leaving descriptionId untouched.
TTypeGroup* TKestrune::GetTypeGroup(TTableId tableId, int& descriptionId) const {
  if (tableId == -1 && m_gameTypeGroup) {
    descriptionId = m_gameTypeGroup->GetElementNameId();
    return m_gameTypeGroup;
  }
  TTable* table = FindTable(tableId);
  if (!table) {
    KES_LOG_FATAL("catastrophic error TKestrune::GetTypeGroup");
    return nullptr;
  }
  return table->GetTypeGroup(descriptionId);
}

// Scans the slots in id order, so the first table with a matching description id wins. -2 means
// none was found.
TTableId TKestrune::GetTableIdentifierByDescription(int descriptionId, bool logIfInvalid) const {
  for (const TTable* table : m_tables)
    if (table && table->GetDescriptionId() == descriptionId) return table->GetTableId();
  if (logIfInvalid) KES_LOG_WARNING("Invalid table description: %d", descriptionId);
  return -2;
}

namespace {

TTableId LookUpName(const std::unordered_map<std::wstring, TTableId>& map, const std::wstring& name,
                    const std::wstring& gameName) {
  // The game name is checked before the map, so it gives -1 even if a table was registered under
  // the same name. -2 marks an unknown name.
  if (name == gameName) return -1;
  auto it = map.find(name);
  return it == map.end() ? -2 : it->second;
}

}  // namespace

TTableId TKestrune::GetTableIdentifierByPluralName(const std::wstring& name, bool logIfInvalid) const {
  const TTableId id = LookUpName(m_pluralNames, name, kGameName);
  if (id == -2 && logIfInvalid) KES_LOG_WARNING("Invalid table name (plural): %s", name);
  return id;
}

TTableId TKestrune::GetTableIdentifierBySingularName(const std::wstring& name, bool logIfInvalid) const {
  const TTableId id = LookUpName(m_singularNames, name, kGameName);
  if (id == -2 && logIfInvalid) KES_LOG_WARNING("Invalid table name (singular): %s", name);
  return id;
}

TTableId TKestrune::GetTableIdentifierByKesName(const std::wstring& name, bool logIfInvalid) const {
  const TTableId id = LookUpName(m_identifierNames, name, kGameKesName);
  if (id == -2 && logIfInvalid) KES_LOG_WARNING("Invalid table name (kes): %s", name);
  return id;
}

// which selects the name: 0 for the identifier, 1 for singular and anything else for plural. For
// id -1, kGameName serves as both singular and plural. The returned pointer into m_tableNames
// lasts until ReserveTables resizes that vector.
const std::wstring* TKestrune::FindTableName(TTableId tableId, int which, bool logIfInvalid) const {
  if (tableId == -1) return which == 0 ? &kGameKesName : &kGameName;
  if (FindTable(tableId)) {
    const TTableNames& names = m_tableNames[static_cast<size_t>(tableId)];
    return which == 0 ? &names.identifier : which == 1 ? &names.singular : &names.plural;
  }
  if (logIfInvalid) KES_LOG_WARNING("Invalid identifier: %d", tableId);
  return &kInvalidName;
}

const std::wstring& TKestrune::GetKesTableName(TTableId tableId, bool logIfInvalid) const {
  return *FindTableName(tableId, 0, logIfInvalid);
}
const std::wstring& TKestrune::GetTableNameSingular(TTableId tableId, bool logIfInvalid) const {
  return *FindTableName(tableId, 1, logIfInvalid);
}
const std::wstring& TKestrune::GetTableNamePlural(TTableId tableId, bool logIfInvalid) const {
  return *FindTableName(tableId, 2, logIfInvalid);
}

// Returning -1 separates a missing table from an empty one; GetTableMemorySize does the same.
int TKestrune::GetObjectCount(TTableId tableId) const {
  const TTable* table = FindTable(tableId);
  return table ? table->GetObjectCount() : -1;
}

int TKestrune::GetTableMemorySize(TTableId tableId) const {
  const TTable* table = FindTable(tableId);
  return table ? table->GetMemorySize() : -1;
}

// ---- objects ----

TKestruneObject* TKestrune::FindObjectById(const TObjectId& id) const {
  // The game object is matched by its full id before any table lookup, because it sits in no
  // table. The result is a plain pointer, and no reference is taken.
  if (m_gameObject && id == m_gameObject->GetId()) return m_gameObject;
  const TTable* table = FindTable(id.GetTable());
  return table ? table->FindById(id) : nullptr;
}

bool TKestrune::GetObjectById(const TObjectId& id, TKesObjRef& handle, bool logIfMissing) const {
  if (m_gameObject && id == m_gameObject->GetId()) {
    handle.SetObject(m_gameObject);
    return true;
  }
  const TTable* table = FindTable(id.GetTable());
  return table ? table->GetObject(id, handle, !logIfMissing) : false;
}

// The name is converted to UTF-8 for the table's lookup. handle changes only when an object is
// found.
bool TKestrune::FindObjectByName(const std::wstring& name, TTableId tableId, TKesObjRef& handle) const {
  TTable* table = FindTable(tableId);
  if (!table) return false;
  TKestruneObject* object = table->FindByName(ToUtf8(name));
  if (!object) return false;
  handle.SetObject(object);
  return true;
}

bool TKestrune::GetTableObjects(TTableId tableId, TObjectVector& list, bool sortedByOrder) const {
  const TTable* table = FindTable(tableId);
  if (!table) return false;
  table->GetObjects(list, sortedByOrder);
  return true;
}

TKesObjRef TKestrune::GetActiveObject(TTableId tableId, const TObjectId& target) const {
  const TTable* table = FindTable(tableId);
  return TKesObjRef(table ? table->GetActiveObject(target) : nullptr);
}

void TKestrune::GetReferrers(const TObjectId& target, std::vector<TReferrerRecord>& records) const {
  // Binary search for the first record of target, then copies the run that follows. records is
  // appended to, never cleared. This needs m_referrers sorted by ReferrerLess as a whole, as
  // SortLinks leaves it.
  auto it = std::lower_bound(m_referrers.begin(), m_referrers.end(), target,
                             [](const TReferrerRecord& r, const TObjectId& t) { return IdLess(r.target, t); });
  for (; it != m_referrers.end() && it->target == target; ++it) records.push_back(*it);
}

// ---- creating, copying, moving, deleting ----

TKesObjRef TKestrune::CreateObject(TTableId tableId, const TKesObjRef& parent, TFieldId parentField) {
  TTable* table = FindTable(tableId);
  if (!table) return TKesObjRef();
  // The modified flag is set even when the table then creates nothing, in which case an empty
  // handle is returned.
  SetModified(true);
  return TKesObjRef(table->CreateObject(parent.GetObject(), parentField, true));
}

TKesObjRef TKestrune::CreateActiveObject(TTableId tableId, const TObjectId& target) {
  TTable* table = FindTable(tableId);
  return TKesObjRef(table ? table->CreateActiveObject(target) : nullptr);
}

TKestruneObject* TKestrune::CreateObjectWithId(TTableId tableId, const TObjectId& id, int order) {
  TTable* table = FindTable(tableId);
  return table ? table->CreateObjectWithId(id, order) : nullptr;
}

TKestruneObject* TKestrune::CopyObjectTree(TKestruneObject* source, TKestruneObject* newOwner, TFieldId ownerField,
                                           bool keepOrder) {
  if (!source || source->IsInvalid()) return nullptr;
  TTable* table = FindTable(source->GetId().GetTable());
  if (!table) return nullptr;
  // A tree copied into itself would copy its own copy without end.
  int steps = 0;
  // Walks up from newOwner to refuse a copy into source's own subtree. The walk ends at a null or
  // invalid parent, at the game object (table -1), or after 100000 steps.
  for (const TKestruneObject* o = newOwner; o && !o->IsInvalid() && steps < 100000; o = o->GetParent(), ++steps) {
    if (o == source) {
      KES_LOG_WARNING("Cannot copy object '%s' (id: %d, table: %d) into its own subtree", source->GetName(),
                      source->GetId().GetIndex(), source->GetId().GetTable());
      return nullptr;
    }
    if (o->GetId().GetTable() == -1) break;
  }
  TObjectVector children;
  source->GetChildObjects(children);
  TKestruneObject* copy = table->CreateObject(newOwner, ownerField, false);
  if (copy) {
    // A top-level copy from CopyObject takes a fresh order. The recursion passes true, so copied
    // children keep their source order and their sibling order is preserved.
    if (keepOrder) copy->SetOrder(source->GetOrder());
    copy->CopyValuesFrom(source, true, nullptr);
    for (TKestruneObject* child : children)
      if (!child->IsInvalid()) CopyObjectTree(child, copy, child->GetParentFieldId(), true);
  }
  // Runs on both paths, including when no copy was created.
  ReleaseObjectVector(children);
  return copy;
}

TKesObjRef TKestrune::CopyObject(const TKesObjRef& source, const TKesObjRef& newOwner, TFieldId ownerField) {
  if (source.IsInvalid() || newOwner.IsInvalid()) return TKesObjRef();
  SetModified(true);
  return TKesObjRef(CopyObjectTree(source.GetObject(), newOwner.GetObject(), ownerField, false));
}

TKesObjRef TKestrune::ImportObject(const TKesObjRef& source, bool linkToOwner) {
  if (source.IsInvalid()) return TKesObjRef();
  TKestruneObject* from = source.GetObject();
  TTable* table = FindTable(from->GetId().GetTable());
  if (!table) return TKesObjRef();
  // Only this one object is recreated, with the source's id and order; its children are not.
  TKestruneObject* object = table->CreateObjectWithId(from->GetId(), from->GetOrder());
  if (!object) return TKesObjRef();
  // handle holds a reference from this point, so the object stays alive while its parent and data
  // are filled in. A failure later still returns this handle.
  TKesObjRef handle(object);
  object->SetParentId(from->GetParentId(), from->GetParentFieldId());
  object->GetDataGroup()->CopyFrom(*from->GetDataGroup(), true, nullptr);
  // The owner is looked up by the source's parent id in this database, and the link is added as
  // owned without notification.
  if (linkToOwner) {
    TKestruneObject* parent = FindObjectById(from->GetParentId());
    if (parent && !parent->IsInvalid())
      parent->GetDataGroup()->AddOwnedLink(from->GetParentFieldId(), object->GetId(), TLinkNotify::kQuiet);
  }
  SetModified(true);
  return handle;
}

bool TKestrune::MoveObject(const TKesObjRef& object, int kind) {
  if (object.IsInvalid()) return false;
  TKestruneObject* o = object.GetObject();
  const TKestruneObject* owner = o->GetParent();
  // Only an owned object can move. An unknown kind returns false without touching the modified
  // flag.
  if (!owner || owner->IsInvalid()) return false;
  TTable* table = FindTable(o->GetId().GetTable());
  if (!table) return false;
  bool moved = false;
  switch (kind) {
    case TKestruneObject::kMoveUp: moved = table->MoveUp(o); break;
    case TKestruneObject::kMoveDown: moved = table->MoveDown(o); break;
    case TKestruneObject::kMoveToTop: moved = table->MoveToTop(o); break;
    case TKestruneObject::kMoveToBottom: moved = table->MoveToBottom(o); break;
    default: return false;
  }
  if (moved) SetModified(true);
  return moved;
}

bool TKestrune::RemoveObject(TKestruneObject* object) {
  // Refused while m_clearing is set, which covers ClearAll and the destructor.
  if (!object || object->IsInvalid() || m_clearing) return false;
  SetModified(true);
  // Holds the object until return, so it outlives the link removal that deletes it.
  TKesObjRef keep(object);
  TKestruneObject* owner = object->GetParent();
  if (owner && !owner->IsInvalid()) {
    // Removing the owner's owned link deletes the object with everything it owns.
    if (owner->GetDataGroup()->RemoveLink(object->GetParentFieldId(), object->GetId(), TLinkNotify::kQuiet))
      return true;
    // The owner does not hold the link: the object is taken out on its own.
  }
  // An object whose owner did not hold the link, or which has no valid owner, is deleted as a tree
  // directly.
  if (FindTable(object->GetId().GetTable())) return DeleteObjectTree(object);
  return false;
}

// Before the object leaves its table, each owned target in its link fields (links marked as parent
// links) is removed through RemoveObject. Since RemoveObject goes through the owner's link again,
// the deletion recurses down the tree.
bool TKestrune::DeleteObjectTree(TKestruneObject* object) {
  if (!object || object->IsInvalid()) return false;
  TKesObjRef keep(object);
  for (const TFieldDescriptor& d : object->GetDataGroup()->GetTypeGroup()->GetFields()) {
    if (d.GetType() != t_link && d.GetType() != t_links) continue;
    // Checked for each field, because an earlier removal may already have invalidated this object.
    if (object->IsInvalid()) break;
    void* slot = object->GetDataGroup()->GetSlot(d);
    if (!slot) continue;
    // The owned targets as they are now; each removal changes the list.
    std::vector<TObjectId> owned;
    if (d.GetType() == t_link) {
      const TLink& link = GetRefLink(slot);
      if (link.IsParentLink() && !link.GetTarget().IsEmpty()) owned.push_back(link.GetTarget());
    } else {
      for (const TLink& link : GetRefLinks(slot))
        if (link.IsParentLink() && !link.GetTarget().IsEmpty()) owned.push_back(link.GetTarget());
    }
    // Each id is looked up again at removal time. A target already deleted by an earlier removal
    // gives null and is skipped.
    for (const TObjectId& id : owned)
      if (TKestruneObject* child = FindObjectById(id)) RemoveObject(child);
  }
  TTable* table = FindTable(object->GetId().GetTable());
  return table ? table->RemoveObject(object) : false;
}

// Acts only on an object whose table id has no table in this database; otherwise nothing happens.
// The AddRef before Reset keeps the object alive after the handle lets go, so Delete still has an
// object to act on.
bool TKestrune::DeleteDetachedObject(TKesObjRef& handle) {
  TKestruneObject* object = handle.GetObject();
  if (!object) return false;
  if (FindTable(object->GetId().GetTable())) return false;
  object->AddRef();
  handle.Reset();
  object->Delete(false, true);
  return false;
}

// ---- pasting support ----

void TKestrune::MarkNewObjects() {
  // Pasting runs MarkNewObjects, then AddPendingIdPair for each copied id, then AttachNewObjects.
  for (TTable* table : m_tables)
    if (table) table->MarkNewObjects();
}

void TKestrune::AddPendingIdPair(const TObjectId& sourceId, const TObjectId& newId) {
  m_pendingIdPairs.emplace_back(sourceId, newId);
}

// Binary search, so the pairs must already be sorted, as AttachNewObjects does before attaching.
// An unknown source id gives a default TObjectId. With duplicate source ids, the first pair added
// wins, because the sort is stable.
TObjectId TKestrune::FindNewId(const TObjectId& sourceId) const {
  auto it = std::lower_bound(m_pendingIdPairs.begin(), m_pendingIdPairs.end(), sourceId,
                             [](const std::pair<TObjectId, TObjectId>& p, const TObjectId& id) { return IdLess(p.first, id); });
  if (it != m_pendingIdPairs.end() && it->first == sourceId) return it->second;
  return TObjectId();
}

void TKestrune::AttachNewObjects() {
  std::stable_sort(m_pendingIdPairs.begin(), m_pendingIdPairs.end(),
                   [](const std::pair<TObjectId, TObjectId>& a, const std::pair<TObjectId, TObjectId>& b) {
                     return IdLess(a.first, b.first);
                   });
  for (TTable* table : m_tables)
    if (table) table->AttachNewObjects();
  // The pairs are cleared afterwards, so FindNewId finds nothing outside an attach.
  m_pendingIdPairs.clear();
}

// ---- reverse-link index ----

void TKestrune::AddReferrerRecord(const TObjectId& referrer, const TObjectId& target, TFieldId field, bool keepSorted) {
  // Sorted insert: a binary search in the sorted prefix, with an identical record (same target,
  // referrer and field) skipped. The unsorted path appends, duplicates included. For example,
  // appending A and then B to an empty index leaves the prefix at -1 after A and sets it to 1
  // after B.
  if (g_runtimeMode) return;
  const TReferrerRecord record{referrer, target, field};
  if (keepSorted && !m_referrers.empty()) {
    // Inserted into the sorted part; an unsorted tail (during a load) stays behind it.
    const auto sortedEnd =
        m_sortedPrefix < 0 ? m_referrers.end() : m_referrers.begin() + std::min<long>(m_sortedPrefix, static_cast<long>(m_referrers.size()));
    auto it = std::lower_bound(m_referrers.begin(), sortedEnd, record, ReferrerLess);
    if (it != sortedEnd && !ReferrerLess(record, *it)) return;  // already there
    m_referrers.insert(it, record);
    if (m_sortedPrefix >= 0) ++m_sortedPrefix;
    return;
  }
  m_referrers.push_back(record);
  if (m_sortedPrefix < 0 && m_referrers.size() > 1) m_sortedPrefix = static_cast<int>(m_referrers.size()) - 1;
}

bool TKestrune::RemoveReferrerRecord(const TObjectId& referrer, const TObjectId& target, TFieldId field) {
  // Searches only the sorted prefix, so a record still in an unsorted tail is not found and the
  // call returns false.
  if (g_runtimeMode) return true;
  const TReferrerRecord record{referrer, target, field};
  const auto sortedEnd =
      m_sortedPrefix < 0 ? m_referrers.end() : m_referrers.begin() + std::min<long>(m_sortedPrefix, static_cast<long>(m_referrers.size()));
  auto it = std::lower_bound(m_referrers.begin(), sortedEnd, record, ReferrerLess);
  if (it == sortedEnd || ReferrerLess(record, *it)) return false;
  m_referrers.erase(it);
  if (m_sortedPrefix > 0) --m_sortedPrefix;
  return true;
}

// ---- load support ----

bool TKestrune::Init() {
  // The game object is created on the first call only, and only when a game type group exists. All
  // data is then emptied, and the modified flag and last file name are reset.
  if (!m_gameObject && m_gameTypeGroup) m_gameObject = TKestruneObject::Create(1, 1, -1, this, m_gameTypeGroup);
  ClearAll();
  m_lastLoadedFileName.clear();
  m_modified = false;
  return true;
}

void TKestrune::ClearAll() {
  // Sets m_clearing so that RemoveObject refuses calls during the clear. At the end, the index is
  // empty and marked fully sorted (-1).
  m_clearing = true;
  if (m_gameTypeGroup) m_gameTypeGroup->PrepareFieldList(false, false, false);
  if (m_gameObject && m_gameObject->GetDataGroup()) m_gameObject->GetDataGroup()->Clear();
  for (TTable* table : m_tableOrder) {
    table->GetTypeGroup()->PrepareFieldList(false, false, false);
    table->Clear();
  }
  m_referrers.clear();
  m_sortedPrefix = -1;
  m_clearing = false;
}

void TKestrune::AddParentRecord(const TObjectId& parentId, const TObjectId& objectId, TFieldId parentField) {
  // Parents are recorded during a load and applied by SetupParents once the objects exist. The
  // field id is narrowed to int16_t.
  m_parentRecords.push_back(TParentRecord{parentId, objectId, static_cast<int16_t>(parentField)});
}

void TKestrune::SetupParents() {
  // Records that name a missing object are dropped silently, and the list is emptied afterwards.
  for (const TParentRecord& r : m_parentRecords) {
    TKestruneObject* object = nullptr;
    if (m_gameObject && r.object == m_gameObject->GetId())
      object = m_gameObject;
    else if (const TTable* table = FindTable(r.object.GetTable()))
      object = table->FindById(r.object);
    if (object) object->SetParentId(r.parent, r.field);
  }
  m_parentRecords.clear();
}

void TKestrune::SortLinks() {
  // Sorts the whole index and marks it fully sorted. Duplicate records that were appended during a
  // load are kept.
  std::stable_sort(m_referrers.begin(), m_referrers.end(), ReferrerLess);
  m_sortedPrefix = -1;
}

void TKestrune::AllocateOldBlocks() {
  if (m_gameObject && m_gameObject->GetDataGroup()) m_gameObject->GetDataGroup()->AllocateOldBlock();
  for (TTable* table : m_tableOrder) table->AllocateOldBlocks();
}

void TKestrune::FreeOldVersionValues() {
  if (m_gameObject && m_gameObject->GetDataGroup()) m_gameObject->GetDataGroup()->FreeOldBlock();
  for (TTable* table : m_tableOrder) table->FreeOldBlocks();
}

void TKestrune::ClearTable(TTableId tableId) {
  // Goes through ClearIfSavegameOnly, so the table's own check decides whether anything is
  // cleared.
  if (TTable* table = FindTable(tableId)) table->ClearIfSavegameOnly();
}

void TKestrune::ClearSavegameOnlyTables() {
  for (TTable* table : m_tableOrder) table->ClearIfSavegameOnly();
}

void TKestrune::ReserveObjectPool(int count) {
  // Only the first call with a positive count creates a pool; later calls leave it as it is.
  if (m_pool || count <= 0) return;
  m_pool = new TObjectPool(count);
}

// Returns null without a pool or once every slot has been taken.
void* TKestrune::TakeFromPool() { return m_pool ? m_pool->Take() : nullptr; }

void TKestrune::PermuteLayout() {
  // Stable sort of m_tableOrder by each table's position in kPermutedTableOrder. m_tables stays
  // indexed by id, so lookups by id are unaffected.
  std::stable_sort(m_tableOrder.begin(), m_tableOrder.end(), [](const TTable* a, const TTable* b) {
    return PermutedPosition(a->GetTableId()) < PermutedPosition(b->GetTableId());
  });
  // Each table's type group then permutes its fields, keyed by that table's description id.
  for (TTable* table : m_tables)
    if (table) table->GetTypeGroup()->PermuteFields(table->GetDescriptionId());
}
