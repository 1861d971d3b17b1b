/*
 * Keeps a table's objects in two parallel vectors, m_objects and m_indices, whose first
 * m_sortedCount entries are known to be sorted by index. Appending and id changes only shrink or
 * extend that head. EnsureOrdered, reached through Ordered, LocateIndex, CreateObjectWithId and
 * MarkNewObjects, sorts the remaining entries in before any lookup or walk. Name lookups use a
 * multimap built lazily by BuildNameIndex, with m_pendingNames holding objects added after it was
 * built until the next name lookup. Sibling moves swap order values between objects and leave the
 * entries where they are.
 */
#include "datastruct/Table.h"

#include <algorithm>
#include <new>

#include "baselib/Log.h"
#include "baselib/XMLNames.h"
#include "datastruct/Kestrune.h"

namespace {

// Up to this many entries out of order are moved into place one by one.
constexpr size_t kFewLateEntries = 8;

}  // namespace

TTable::TTable(TKestrune* owner, int descriptionId, TTableId tableId, const std::wstring& name,
               TTypeGroup* typeGroup, TFieldId activeObjectField, uint8_t flags)
    : m_tableId(tableId),
      m_descriptionId(descriptionId),
      m_name(name),
      m_typeGroup(typeGroup),
      m_activeObjectField(activeObjectField),
      m_flags(flags),
      m_owner(owner) {}

// Clear deletes every object and empties the name index.
TTable::~TTable() { Clear(); }

// Indices are handed out in increasing order from 0. After kMaxIndex is given, m_nextIndex stays
// at kMaxIndex + 1 and every later call fails. In this file only Clear lowers m_nextIndex, so an
// index is not handed out twice before a clear.
bool TTable::TakeNextIndex(int& index) {
  if (m_nextIndex > kMaxIndex) {
    // A wrapped index would meet live objects; the table refuses instead.
    KES_LOG_ERROR("Table %s (id: %d) has used all %d object indices; no object created", m_name, m_tableId,
                  kMaxIndex + 1);
    return false;
  }
  index = m_nextIndex++;
  return true;
}

// The entry always goes to the end. If its index is lower than the previous entry's, the sorted
// head stops short and EnsureOrdered places the entry later. For example, a reader's object with
// index -1 after indices [0,1,2] leaves the head at 3.
void TTable::AppendObject(TKestruneObject* object) {
  m_objects.push_back(object);
  m_indices.push_back(object->GetId().GetIndex());
  ExtendSortedHead();
  if (m_nameIndexBuilt) m_pendingNames.push_back(object);
}

// One entry counts as sorted, and the head then grows while indices do not decrease. For example,
// [2,5,5,3,7] grows the head to 3 and stops, because 5 > 3.
void TTable::ExtendSortedHead() const {
  const size_t n = m_indices.size();
  if (m_sortedCount == 0 && n > 0) m_sortedCount = 1;
  while (m_sortedCount < n && m_indices[m_sortedCount - 1] <= m_indices[m_sortedCount]) ++m_sortedCount;
}

// A reader renames the entry it appended last, so that case is checked first. Otherwise a binary
// search in the head finds the entries with the old index, and a linear search is the fallback.
// For example, with [0,1,2,-1] and a head of 3, a new index 3 for the last entry grows the head to
// 4, while a new index 1 leaves it at 3.
void TTable::OnObjectIdChanged(const TKestruneObject* object, int oldIndex) {
  const size_t n = m_objects.size();
  if (n == 0 || !object) return;
  size_t position = n;
  if (m_objects[n - 1] == object) {
    position = n - 1;  // a reader names the object it has just appended
  } else {
    // In the sorted head an entry is found by its old index; elsewhere it is searched for.
    const auto headEnd = m_indices.begin() + static_cast<std::ptrdiff_t>(m_sortedCount);
    for (auto it = std::lower_bound(m_indices.begin(), headEnd, oldIndex); it != headEnd && *it == oldIndex; ++it) {
      const size_t at = static_cast<size_t>(it - m_indices.begin());
      if (m_objects[at] == object) {
        position = at;
        break;
      }
    }
    if (position == n) {
      const auto it = std::find(m_objects.begin(), m_objects.end(), object);
      if (it == m_objects.end()) return;  // not one of this table's entries
      position = static_cast<size_t>(it - m_objects.begin());
    }
  }
  m_indices[position] = object->GetId().GetIndex();
  // The entries before the changed one are still in order. So the head is cut back to it and then
  // regrown from there.
  if (position < m_sortedCount) m_sortedCount = position;
  ExtendSortedHead();
}

void TTable::EnsureOrdered() const {
  const size_t n = m_objects.size();
  if (m_sortedCount >= n) return;
  // Entries of one index keep the order they came in.
  if (n - m_sortedCount <= kFewLateEntries) {
    // A few late entries (a savegame re-creating an object between lookups): each moves into its
    // place, without allocating.
    for (size_t i = m_sortedCount; i < n; ++i) {
      // upper_bound places the entry after any equal indices already there, which keeps arrival
      // order. For example, [1,3,5,2] with a head of 3 gives a position of 1, and the rotate
      // yields [1,2,3,5].
      const auto at = std::upper_bound(m_indices.begin(), m_indices.begin() + static_cast<std::ptrdiff_t>(i),
                                       m_indices[i]) - m_indices.begin();
      std::rotate(m_indices.begin() + at, m_indices.begin() + static_cast<std::ptrdiff_t>(i),
                  m_indices.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      std::rotate(m_objects.begin() + at, m_objects.begin() + static_cast<std::ptrdiff_t>(i),
                  m_objects.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    m_sortedCount = n;
    return;
  }
  // Many (a file written out of order): they are sorted among themselves and merged into the head.
  struct TEntry {
    int32_t index;
    TKestruneObject* object;
  };
  // The late entries are stable-sorted among themselves. inplace_merge is also stable and puts
  // head entries before late ones of the same index, so equal indices keep their arrival order.
  std::vector<TEntry> entries(n);
  for (size_t i = 0; i < n; ++i) entries[i] = {m_indices[i], m_objects[i]};
  const auto byIndex = [](const TEntry& x, const TEntry& y) { return x.index < y.index; };
  const auto head = entries.begin() + static_cast<std::ptrdiff_t>(m_sortedCount);
  std::stable_sort(head, entries.end(), byIndex);
  std::inplace_merge(entries.begin(), head, entries.end(), byIndex);
  for (size_t i = 0; i < n; ++i) {
    m_indices[i] = entries[i].index;
    m_objects[i] = entries[i].object;
  }
  m_sortedCount = n;
}

bool TTable::LocateIndex(int index, size_t& position) const {
  EnsureOrdered();
  const size_t n = m_indices.size();
  if (n == 0) return false;
  // Tables are mostly gapless: try the place the index has without gaps first.
  const long long guess = static_cast<long long>(index) - m_indices[0];
  if (guess >= 0 && static_cast<size_t>(guess) < n && m_indices[static_cast<size_t>(guess)] == index) {
    position = static_cast<size_t>(guess);
    return true;
  }
  // If an index is repeated, the guess may land on any of its entries, while lower_bound lands on
  // the first. RemoveObject walks back for this reason.
  auto it = std::lower_bound(m_indices.begin(), m_indices.end(), index);
  if (it == m_indices.end() || *it != index) return false;
  position = static_cast<size_t>(it - m_indices.begin());
  return true;
}

TKestruneObject* TTable::CreateObject(TKestruneObject* parent, TFieldId parentField, bool callCreateCallback) {
  int index = 0;
  if (!TakeNextIndex(index)) return nullptr;
  // The order starts equal to the index. Under a parent whose field is a link list, it is one past
  // the largest order among the parent's linked objects, so the new object sorts last among its
  // siblings.
  int order = index;
  if (parent && !parent->IsInvalid() &&
      parent->GetDataGroup()->GetTypeGroup()->GetType(parentField, false) == t_links)
    order = parent->GetMaxLinkedOrder(parentField) + 1;
  auto* object = TKestruneObject::Create(index, order, m_tableId, m_owner, m_typeGroup);
  object->SetParent(parent, parentField);
  AppendObject(object);
  // The callback runs after the object is in the table, so it can already be found by id.
  if (callCreateCallback) m_typeGroup->CallCreateCallback(object);
  return object;
}

TKestruneObject* TTable::CreateObjectWithId(const TObjectId& id, int order) {
  const int index = id.GetIndex();
  if (index < 0 || index > kMaxIndex) {
    KES_LOG_WARNING("Object index %d is outside the indices of table %s (id: %d)", index, m_name, m_tableId);
    return nullptr;
  }
  // After EnsureOrdered, inserting at lower_bound keeps the whole vector sorted, so the head can
  // cover every entry afterwards. An index already present creates nothing.
  EnsureOrdered();
  auto it = std::lower_bound(m_indices.begin(), m_indices.end(), index);
  if (it != m_indices.end() && *it == index) return nullptr;
  // The position is taken before either vector changes, so it is still valid for the m_objects
  // insert. `it` still points into the unchanged m_indices when that vector's insert uses it.
  const auto position = it - m_indices.begin();
  auto* object = TKestruneObject::Create(index, order, m_tableId, m_owner, m_typeGroup);
  // m_nextIndex is raised past an explicit index so CreateObject cannot hand it out again. For
  // example, index 40 with next 10 makes next 41.
  if (index >= m_nextIndex) m_nextIndex = index + 1;
  m_objects.insert(m_objects.begin() + position, object);
  m_indices.insert(it, index);
  m_sortedCount = m_objects.size();
  if (m_nameIndexBuilt) m_pendingNames.push_back(object);
  return object;
}

// The object gets index -1 and the current count as its order. The reader assigns the real id
// later, and OnObjectIdChanged moves the entry. Memory comes from the owner's pool when the pool
// supplies it.
TKestruneObject* TTable::CreateObjectForReading() {
  const int order = GetObjectCount();
  TKestruneObject* object = nullptr;
  if (void* memory = m_owner ? m_owner->TakeFromPool() : nullptr) {
    object = TKestruneObject::CreateInPool(memory, m_owner->GetObjectPool(), -1, order, m_tableId, m_owner, m_typeGroup);
  } else {
    object = TKestruneObject::Create(-1, order, m_tableId, m_owner, m_typeGroup);
  }
  AppendObject(object);
  return object;
}

TKestruneObject* TTable::CreateActiveObject(const TObjectId& target) {
  TKestruneObject* object = CreateObject(nullptr, -1, true);
  // Null is returned when the table is full. Without an active-object field or a target, the
  // object is returned with no link.
  if (!object || m_activeObjectField == -1 || target.IsEmpty()) return object;
  object->AddLink(m_activeObjectField, target, TLinkNotify::kQuiet);
  return object;
}

void TTable::ReserveIndex(int index) {
  // m_nextIndex is only ever raised, and it is clamped. For example, index 9000000 sets it to
  // 8388608, which marks the table full.
  if (index >= m_nextIndex) m_nextIndex = std::min(index, kMaxIndex) + 1;
}

TKestruneObject* TTable::FindById(const TObjectId& id) const {
  int position = 0;
  return FindPositionById(id, position) ? m_objects[static_cast<size_t>(position)] : nullptr;
}

bool TTable::FindPositionById(const TObjectId& id, int& position) const {
  size_t found = 0;
  if (!LocateIndex(id.GetIndex(), found)) return false;
  position = static_cast<int>(found);
  return true;
}

bool TTable::GetObject(const TObjectId& id, TKesObjRef& handle, bool quiet) const {
  if (TKestruneObject* object = FindById(id)) {
    handle.SetObject(object);
    return true;
  }
  // The warning shows the id's index and the table's XML name.
  if (!quiet) KES_LOG_WARNING("Can't find object %ld in table %s", id.GetIndex(), TXMLNames::GetXMLName(m_descriptionId));
  return false;
}

// The first build inserts every object, which already includes any pending ones, so the pending
// list is dropped. Later calls only merge the pending objects. Names are copied, so after a rename
// the index stays behind until UpdateNameIndex is called.
void TTable::BuildNameIndex() {
  if (!m_nameIndexBuilt) {
    m_nameIndex.clear();
    m_nameIndex.reserve(m_objects.size());
    for (TKestruneObject* object : m_objects) m_nameIndex.emplace(std::string(object->GetName().View()), object);
    m_nameIndexBuilt = true;
    m_pendingNames.clear();
    return;
  }
  for (TKestruneObject* object : m_pendingNames) m_nameIndex.emplace(std::string(object->GetName().View()), object);
  m_pendingNames.clear();
}

// Only this object's entry is removed. Other objects with the same name stay.
bool TTable::EraseName(std::string_view name, const TKestruneObject* object) {
  auto [first, last] = m_nameIndex.equal_range(name);
  for (auto it = first; it != last; ++it) {
    if (it->second == object) {
      m_nameIndex.erase(it);
      return true;
    }
  }
  return false;
}

// With several objects of one name, an unordered_multimap does not specify which of them find
// returns.
TKestruneObject* TTable::FindByName(std::string_view name) {
  BuildNameIndex();
  auto it = m_nameIndex.find(name);
  return it == m_nameIndex.end() ? nullptr : it->second;
}

bool TTable::FindObjectByName(const TUtf8String& name, TKesObjRef& handle) {
  TKestruneObject* object = FindByName(name.View());
  if (!object) return false;
  handle.SetObject(object);
  return true;
}

// This method is const and never builds the index. It is false before the first name lookup and
// for objects still pending. Entries match by index only, and the position counts entries in
// equal_range's iteration order.
bool TTable::FindNamePosition(const TUtf8String& name, const TObjectId& id, int& position) const {
  if (!m_nameIndexBuilt) return false;
  auto [first, last] = m_nameIndex.equal_range(name.View());
  int ordinal = 0;
  for (auto it = first; it != last; ++it, ++ordinal) {
    if (it->second->GetId().GetIndex() == id.GetIndex()) {
      position = ordinal;
      return true;
    }
  }
  return false;
}

void TTable::UpdateNameIndex(TKestruneObject* object, std::string_view oldName) {
  if (!m_nameIndexBuilt) return;
  // A pending object is inserted under its current name at the next build, so nothing is done for
  // it now.
  if (std::find(m_pendingNames.begin(), m_pendingNames.end(), object) != m_pendingNames.end()) return;
  if (!EraseName(oldName, object)) {
    // Not under its old name: look for it anywhere before giving up.
    auto it = std::find_if(m_nameIndex.begin(), m_nameIndex.end(), [&](const auto& e) { return e.second == object; });
    if (it == m_nameIndex.end()) return;
    m_nameIndex.erase(it);
  }
  m_nameIndex.emplace(std::string(object->GetName().View()), object);
}

void TTable::UpdateNameIndex(TKestruneObject* object, int positionHint) {
  (void)positionHint;
  if (!m_nameIndexBuilt) return;
  const std::string_view current = object->GetName().View();
  auto [first, last] = m_nameIndex.equal_range(current);
  for (auto it = first; it != last; ++it)
    if (it->second == object) return;  // already in step
  // Passing an empty old name leaves the other overload to find the entry by its object. It scans
  // the whole index if the entry is not under that name.
  UpdateNameIndex(object, std::string_view());
}

TKestruneObject* TTable::GetActiveObject(const TObjectId& target) const {
  if (m_activeObjectField == -1) {
    KES_LOG_WARNING("TTable::GetActiveObject: table %s (id: %d) does not store active objects",
                    TXMLNames::GetXMLName(m_descriptionId), m_descriptionId);
    return nullptr;
  }
  // The walk is in index order and returns the first object whose active-object link points at the
  // target.
  for (TKestruneObject* object : Ordered()) {
    const TKestruneObject* linked = object->GetLink(m_activeObjectField);
    if (linked && linked->GetId() == target) return object;
  }
  return nullptr;
}

void TTable::GetObjects(TObjectVector& list, bool sortedByOrder) const {
  // The list's earlier contents are released before refilling. A stable sort keeps index order
  // among objects of equal order.
  ReleaseObjectVector(list);
  const TObjectVector& objects = Ordered();
  list.reserve(objects.size());
  for (TKestruneObject* object : objects) list.push_back(object->AddRef());
  if (sortedByOrder)
    std::stable_sort(list.begin(), list.end(),
                     [](const TKestruneObject* a, const TKestruneObject* b) { return a->GetOrder() < b->GetOrder(); });
}

bool TTable::RemoveObject(TKestruneObject* object) {
  if (!object) return false;
  // The name entry goes first. It is under the current name, or still pending, or found by
  // scanning under an older name.
  if (m_nameIndexBuilt && !EraseName(object->GetName().View(), object)) {
    auto it = std::find(m_pendingNames.begin(), m_pendingNames.end(), object);
    if (it != m_pendingNames.end()) {
      m_pendingNames.erase(it);
    } else {
      // Never keep a pointer to an object we let go.
      auto stale = std::find_if(m_nameIndex.begin(), m_nameIndex.end(), [&](const auto& e) { return e.second == object; });
      if (stale != m_nameIndex.end()) m_nameIndex.erase(stale);
    }
  }
  // Among entries of one index (a file may list an index twice) the object itself is removed.
  size_t position = 0;
  if (!LocateIndex(object->GetId().GetIndex(), position)) return false;
  while (position > 0 && m_indices[position - 1] == m_indices[position]) --position;
  while (position < m_objects.size() && m_objects[position] != object &&
         m_indices[position] == object->GetId().GetIndex())
    ++position;
  if (position == m_objects.size() || m_objects[position] != object) return false;
  m_objects.erase(m_objects.begin() + static_cast<std::ptrdiff_t>(position));
  m_indices.erase(m_indices.begin() + static_cast<std::ptrdiff_t>(position));
  // LocateIndex sorted everything, and erasing keeps the order, so the head covers all entries.
  m_sortedCount = m_objects.size();
  object->Release();
  return true;
}

// A sibling list exists only for an object whose parent is valid. On failure the list is released.
// On success the caller must release it.
bool TTable::GetSiblings(TKestruneObject* object, TObjectVector& siblings, size_t& position) const {
  TKestruneObject* owner = object ? object->GetParent() : nullptr;
  if (!owner || owner->IsInvalid()) return false;
  owner->GetLinks(object->GetParentFieldId(), 1, siblings);
  auto it = std::find(siblings.begin(), siblings.end(), object);
  if (it == siblings.end()) {
    ReleaseObjectVector(siblings);
    return false;
  }
  position = static_cast<size_t>(it - siblings.begin());
  return true;
}

// Only the order values of this object and its previous sibling are swapped. The table's entries
// do not move. The result is false at the top.
bool TTable::MoveUp(TKestruneObject* object) {
  TObjectVector siblings;
  size_t pos = 0;
  if (!GetSiblings(object, siblings, pos)) return false;
  const bool moved = pos > 0;
  if (moved) {
    const int order = siblings[pos]->GetOrder();
    siblings[pos]->SetOrder(siblings[pos - 1]->GetOrder());
    siblings[pos - 1]->SetOrder(order);
  }
  ReleaseObjectVector(siblings);
  return moved;
}

bool TTable::MoveDown(TKestruneObject* object) {
  TObjectVector siblings;
  size_t pos = 0;
  if (!GetSiblings(object, siblings, pos)) return false;
  const bool moved = pos + 1 < siblings.size();
  if (moved) {
    const int order = siblings[pos]->GetOrder();
    siblings[pos]->SetOrder(siblings[pos + 1]->GetOrder());
    siblings[pos + 1]->SetOrder(order);
  }
  ReleaseObjectVector(siblings);
  return moved;
}

bool TTable::MoveToTop(TKestruneObject* object) {
  TObjectVector siblings;
  size_t pos = 0;
  if (!GetSiblings(object, siblings, pos)) return false;
  // The object takes the first order; every element before it the order of its follower.
  for (size_t i = pos; i > 0; --i) {
    const int order = siblings[i]->GetOrder();
    siblings[i]->SetOrder(siblings[i - 1]->GetOrder());
    siblings[i - 1]->SetOrder(order);
    std::swap(siblings[i], siblings[i - 1]);
  }
  ReleaseObjectVector(siblings);
  return true;
}

bool TTable::MoveToBottom(TKestruneObject* object) {
  TObjectVector siblings;
  size_t pos = 0;
  if (!GetSiblings(object, siblings, pos)) return false;
  // This mirrors MoveToTop: the object ends with the largest order, and every later sibling takes
  // the next smaller one.
  for (size_t i = pos; i + 1 < siblings.size(); ++i) {
    const int order = siblings[i]->GetOrder();
    siblings[i]->SetOrder(siblings[i + 1]->GetOrder());
    siblings[i + 1]->SetOrder(order);
    std::swap(siblings[i], siblings[i + 1]);
  }
  ReleaseObjectVector(siblings);
  return true;
}

void TTable::Clear() {
  m_nextIndex = 0;
  m_versionedIndex = -1;
  m_nameIndex.clear();
  m_pendingNames.clear();
  m_nameIndexBuilt = false;
  // The objects are moved out and the table reset before any is deleted, so the table already
  // reads as empty during the deletions. When the database itself is being destroyed, each object
  // is detached first.
  TObjectVector objects;
  objects.swap(m_objects);
  m_indices.clear();
  m_sortedCount = 0;
  const bool databaseGoing = m_owner && m_owner->IsDestroying();
  for (TKestruneObject* object : objects) {
    if (databaseGoing) object->DetachFromDatabase();
    object->Delete(false, true);  // gives up the table's reference
  }
}

void TTable::ClearIfSavegameOnly() {
  // Only tables of save mode 1 are emptied.
  if (IsSavegameOnly()) Clear();
}

void TTable::AttachNewObjects() {
  // The mark is set by MarkNewObjects and consumed here once; it is reset to -1 even when nothing
  // is attached.
  const int mark = m_newObjectsMark;
  m_newObjectsMark = -1;
  if (mark < 0 || mark >= GetObjectCount() || !m_owner) return;
  const TObjectVector& objects = Ordered();
  TObjectVector fresh(objects.begin() + mark, objects.end());
  // Each new object holds an extra reference until the loop ends, so adding links cannot free it
  // meanwhile.
  for (TKestruneObject* object : fresh) object->AddRef();
  for (TKestruneObject* object : fresh) {
    if (object->IsInvalid()) continue;
    const TObjectId parentId = object->GetParentId();
    const TFieldId field = object->GetParentFieldId();
    const TObjectId mapped = m_owner->FindNewId(parentId);
    // With no new id for the parent, the object joins the existing parent's field, and an order of
    // -1 becomes last among the parent's links. A mapped parent id instead replaces the object's
    // parent id.
    if (mapped.IsEmpty()) {
      TKestruneObject* parent = m_owner->FindObjectById(parentId);
      if (parent && !parent->IsInvalid()) {
        if (parent->GetDataGroup()->GetTypeGroup()->GetType(field, true) == t_links && object->GetOrder() == -1)
          object->SetOrder(parent->GetMaxLinkedOrder(field) + 1);
        parent->GetDataGroup()->AddOwnedLink(field, object->GetId(), TLinkNotify::kQuiet);
      }
    } else {
      object->SetParentId(mapped, field);
    }
    object->GetDataGroup()->RemapLinks();
  }
  ReleaseObjectVector(fresh);
}

void TTable::AllocateOldBlocks() {
  // Old blocks are allocated only for save mode 2. FreeOldBlocks frees them for every mode.
  if (m_typeGroup->GetSaveMode() != 2) return;
  for (TKestruneObject* object : m_objects)
    if (TDataGroup* group = object->GetDataGroup()) group->AllocateOldBlock();
}

void TTable::FreeOldBlocks() {
  for (TKestruneObject* object : m_objects)
    if (TDataGroup* group = object->GetDataGroup()) group->FreeOldBlock();
}

int TTable::GetMemorySize() const {
  int size = 0;
  for (const TKestruneObject* object : m_objects) size += object->GetMemorySize();
  return size;
}

// The result is -1 when the id is not in this table.
int TTable::GetObjectMemorySize(const TObjectId& id) const {
  const TKestruneObject* object = FindById(id);
  return object ? object->GetMemorySize() : -1;
}

// This only logs: an object with an empty parent id, an unknown parent or an invalid parent gets a
// warning, and nothing is changed.
void TTable::ValidateParentLinks() const {
  for (const TKestruneObject* object : Ordered()) {
    const TObjectId& parentId = object->GetParentId();
    const TKestruneObject* parent = parentId.IsEmpty() || !m_owner ? nullptr : m_owner->FindObjectById(parentId);
    if (!parent || parent->IsInvalid())
      KES_LOG_WARNING("TTable::ValidateParentLinks: object '%s' (id: %d) in table %s (id: %d) does not have a valid parent",
                      object->GetName(), object->GetId().GetIndex(), TXMLNames::GetXMLName(m_descriptionId),
                      m_descriptionId);
  }
}
