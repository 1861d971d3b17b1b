// Change tracking and merging of two copies of one project: the revision and versioned-index
// bookkeeping, the queries (changed, missing, new objects, conflicts), the import of new objects,
// the stepwise merge and the re-sequencing of merged list members. Both the database's and the
// table's parts live here.
#include <algorithm>

#include "baselib/Log.h"
#include "datastruct/Kestrune.h"
#include "datastruct/Table.h"

namespace {

// The two tables whose list members keep their index as order after a merge.
constexpr TTableId kTextsTable = 14;
constexpr TTableId kTextLanguagesTable = 19;

// A null or invalid object counts as unchanged. Otherwise it counts as changed when its stamp is
// at or above the revision. For example, with revision 5, a stamp of 5 counts as changed and a
// stamp of 4 does not.
bool IsChangedSince(const TKestruneObject* object, int revision) {
  return object && !object->IsInvalid() && object->GetLastModified() >= revision;
}

// Copies the other object's values (not its owned links) and name into this one.
void CopyMergedValues(TKestruneObject* mine, const TKestruneObject* theirs) { mine->CopyValuesFrom(theirs, true, nullptr); }

}  // namespace

// ---- TTable ----

void TTable::GetChangedBaseObjects(TObjectVector& list) const {
  // A table without an owning database uses -1, so any object stamped -1 or higher counts as
  // changed.
  const int revision = m_owner ? m_owner->GetRevision() : -1;
  // Only objects whose index is at or below m_versionedIndex are reported; objects with higher
  // indices are new ones. Each pushed pointer carries an AddRef, so the caller must release the
  // list, e.g. with ReleaseObjectVector.
  for (TKestruneObject* object : Ordered())
    if (object->GetId().GetIndex() <= m_versionedIndex && IsChangedSince(object, revision))
      list.push_back(object->AddRef());
}

// Objects are taken from this table, but both the index limit and the revision come from the other
// side. An object counts once when it is changed here and its same-id counterpart in the other
// table is also changed.
int TTable::CountChangedInBoth(const TTable& otherTable) const {
  const int otherRevision = otherTable.m_owner ? otherTable.m_owner->GetRevision() : -1;
  int count = 0;
  for (const TKestruneObject* object : Ordered()) {
    if (object->GetId().GetIndex() > otherTable.m_versionedIndex || !IsChangedSince(object, otherRevision)) continue;
    if (IsChangedSince(otherTable.FindById(object->GetId()), otherRevision)) ++count;
  }
  return count;
}

// Reports objects of the other table that fall inside this table's versioned range but have no
// object with the same id here. The reported pointers are AddRef'd for the caller.
void TTable::GetMissingObjects(const TTable& otherTable, TObjectVector& list) const {
  for (TKestruneObject* theirs : otherTable.Ordered())
    if (theirs->GetId().GetIndex() <= m_versionedIndex && !FindById(theirs->GetId())) list.push_back(theirs->AddRef());
}

// Only objects with an index above the versioned index are examined. A parent in table -1 counts
// as a base parent. A parent in a known table counts when its index is within that table's
// versioned range. A parent whose table is not found, or any parent when there is no owner, leaves
// the object out.
void TTable::GetNewObjectsWithBaseParents(TObjectVector& list) const {
  for (TKestruneObject* object : Ordered()) {
    if (object->GetId().GetIndex() <= m_versionedIndex) continue;
    const TObjectId& parent = object->GetParentId();
    bool baseParent = parent.GetTable() == -1;
    if (!baseParent && m_owner)
      if (const TTable* parentTable = m_owner->FindTable(parent.GetTable()))
        baseParent = parent.GetIndex() <= parentTable->GetVersionedIndex();
    if (baseParent) list.push_back(object->AddRef());
  }
}

// The copy receives a fresh index from TakeNextIndex and its source's order. It is built with
// Create as a single block and appended to the table. The call fails with null when the source is
// invalid, when its type group differs from this table's, or when no index is available.
TKestruneObject* TTable::DuplicateObject(TKestruneObject* source, const TObjectId& newParent, TFieldId newParentField) {
  if (!source || source->IsInvalid()) return nullptr;
  if (source->GetDataGroup()->GetTypeGroup() != m_typeGroup) {
    KES_LOG_ERROR("Cannot duplicate object '%s' (id: %d) into table %s (id: %d): the tables differ", source->GetName(),
                  source->GetId().GetIndex(), m_name, m_tableId);
    return nullptr;
  }
  int index = 0;
  if (!TakeNextIndex(index)) return nullptr;
  auto* copy = TKestruneObject::Create(index, source->GetOrder(), m_tableId, m_owner, m_typeGroup);
  copy->GetDataGroup()->CopyFrom(*source->GetDataGroup(), true, nullptr);
  // With no new parent the copy keeps the source's parent, field and order. With a new parent the
  // order is set to -1, so a later step has to assign it.
  if (newParent.IsEmpty()) {
    copy->SetParentId(source->GetParentId(), source->GetParentFieldId());
  } else {
    copy->SetParentId(newParent, newParentField);
    copy->SetOrder(-1);  // given by the caller or by AttachNewObjects
  }
  AppendObject(copy);
  return copy;
}

// Each new object of the other table (index above its versioned index) is copied through
// TKestrune::DuplicateObject, which also records the old-to-new id pair. The fresh list holds
// references until the end.
void TTable::ImportNewObjects(const TKestrune& other, const TTable& otherTable) {
  if (!m_owner) return;
  // The other table's new objects as they are now, in index order.
  TObjectVector fresh;
  for (TKestruneObject* object : otherTable.Ordered())
    if (object->GetId().GetIndex() > otherTable.m_versionedIndex) fresh.push_back(object->AddRef());
  for (TKestruneObject* p : fresh) {
    if (p->IsInvalid()) continue;
    // The parent is checked against this database's tables and versioned indices. Only a base
    // parent is passed to DuplicateObject; a new parent is blanked out.
    TObjectId parent = p->GetParentId();
    TFieldId field = p->GetParentFieldId();
    // A parent that is new itself is copied too: the copy keeps the old parent id, which
    // AttachNewObjects maps to the parent's copy.
    if (const TTable* parentTable = m_owner->FindTable(parent.GetTable()))
      if (parent.GetIndex() > parentTable->GetVersionedIndex()) {
        parent = TObjectId();
        field = -1;
      }
    TKestruneObject* copy = m_owner->DuplicateObject(p, parent, field);
    // Copies that kept their source parent keep the source order and get no position here.
    if (!copy || parent.IsEmpty()) continue;
    const TKestruneObject* owner = other.FindObjectById(p->GetParentId());
    if (!owner || owner->IsInvalid()) continue;
    // For a list field, the copy's order becomes its position among the owner's list members in
    // the other copy, sorted by order. For example, if the member orders are 0, 3 and 7 and this
    // object has 7, the copy gets order 2 and is flagged pending. A single link gives the copy its
    // own index as order.
    if (owner->GetDataGroup()->GetTypeGroup()->GetType(field, false) == t_links) {
      // Keep the place the object has in the other copy's list; FinishMerge makes room for it.
      TObjectVector siblings;
      owner->GetLinks(field, 0, siblings);
      std::stable_sort(siblings.begin(), siblings.end(),
                       [](const TKestruneObject* a, const TKestruneObject* b) { return a->GetOrder() < b->GetOrder(); });
      const auto it = std::find(siblings.begin(), siblings.end(), p);
      if (it != siblings.end()) {
        copy->SetOrder(static_cast<int>(it - siblings.begin()));
        copy->GetDataGroup()->SetPendingFlag(true);
      }
      ReleaseObjectVector(siblings);
    } else {
      copy->SetOrder(copy->GetId().GetIndex());
    }
  }
  ReleaseObjectVector(fresh);
}

// Resumes after state.objectPosition, where -1 means the start. Base objects changed on the other
// side are skipped when they were deleted here. They are copied silently when unchanged here.
// Otherwise they are compared. The first pair that differs is stored in state and the method
// returns true, so the caller can resolve it and call again. Both sides are measured against the
// other database's revision.
bool TTable::MergeStep(const TTable& otherTable, TMergeState& state) {
  const int otherRevision = otherTable.m_owner ? otherTable.m_owner->GetRevision() : -1;
  const TObjectVector& theirs = otherTable.Ordered();
  // For example, an objectPosition of 4 makes this call start at index 5.
  for (size_t i = state.objectPosition < 0 ? 0 : static_cast<size_t>(state.objectPosition) + 1; i < theirs.size(); ++i) {
    TKestruneObject* q = theirs[i];
    if (q->GetId().GetIndex() > otherTable.m_versionedIndex || !IsChangedSince(q, otherRevision)) continue;
    TKestruneObject* mine = FindById(q->GetId());
    if (!mine || mine->IsInvalid()) continue;  // deleted here: the deletion stays
    if (!IsChangedSince(mine, otherRevision)) {
      CopyMergedValues(mine, q);
      continue;
    }
    std::vector<TDifferenceRecord> differences;
    mine->GetDataGroup()->ForEachCall(TDataGroup::kCompare, nullptr, q->GetDataGroup(), &differences);
    // Both sides changed, but they hold equal values, so no conflict is reported.
    if (differences.empty()) continue;
    state.thisObject.SetObject(mine);
    state.otherObject.SetObject(q);
    state.objectPosition = static_cast<int>(i);
    state.differences = std::move(differences);
    // On equal stamps the other side counts as newer.
    state.otherIsNewer = q->GetLastModified() >= mine->GetLastModified();
    return true;
  }
  // Reset so that the next table pair starts scanning from its first object.
  state.objectPosition = -1;
  return false;
}

// ---- TKestrune ----

void TKestrune::NextRevision() { m_revision = m_revision <= 0 ? 1 : m_revision + 1; }

void TKestrune::MarkAllVersioned() {
  for (TTable* table : m_tableOrder) table->MarkVersioned();
}

// Refuses and marks nothing when the project type is already 1.
bool TKestrune::MarkVersionedType0() {
  if (m_projectType == 1) return false;
  m_projectType = 0;
  MarkAllVersioned();
  return true;
}

void TKestrune::MarkVersionedType1() {
  m_projectType = 1;
  MarkAllVersioned();
}

// m_tables may contain null gaps, which are dropped. The merge loops pair the i-th table of each
// database by this compacted position and stop at the shorter list.
std::vector<TTable*> TKestrune::GetTablesById() const {
  std::vector<TTable*> tables;
  tables.reserve(m_tables.size());
  for (TTable* table : m_tables)
    if (table) tables.push_back(table);
  return tables;
}

void TKestrune::GetChangedObjects(TObjectVector& list) const {
  // The game object is checked against this database's own revision, not the other's.
  if (IsChangedSince(m_gameObject, m_revision)) list.push_back(m_gameObject->AddRef());
  for (const TTable* table : GetTablesById()) table->GetChangedBaseObjects(list);
}

void TKestrune::GetMissingObjects(const TKestrune& other, TObjectVector& list) const {
  const std::vector<TTable*> mine = GetTablesById();
  const std::vector<TTable*> theirs = other.GetTablesById();
  for (size_t i = 0; i < std::min(mine.size(), theirs.size()); ++i) mine[i]->GetMissingObjects(*theirs[i], list);
}

void TKestrune::GetNewObjectsWithBaseParents(TObjectVector& list) const {
  for (const TTable* table : GetTablesById()) table->GetNewObjectsWithBaseParents(list);
}

// The game object adds one whenever it changed on both sides since the other's revision, even if
// the values match. MergeStep can therefore report fewer conflicts than this count.
int TKestrune::CountConflicts(const TKestrune& other) const {
  const int otherRevision = other.GetRevision();
  int count = IsChangedSince(m_gameObject, otherRevision) && IsChangedSince(other.m_gameObject, otherRevision) ? 1 : 0;
  const std::vector<TTable*> mine = GetTablesById();
  const std::vector<TTable*> theirs = other.GetTablesById();
  for (size_t i = 0; i < std::min(mine.size(), theirs.size()); ++i) count += mine[i]->CountChangedInBoth(*theirs[i]);
  return count;
}

// The table is looked up by the source id's table in this database, so the source may belong to
// another database. The recorded id pair is what FinishMerge and AttachNewObjects later work from.
TKestruneObject* TKestrune::DuplicateObject(TKestruneObject* object, const TObjectId& newParent,
                                            TFieldId newParentField) {
  if (!object || object->IsInvalid()) return nullptr;
  TTable* table = FindTable(object->GetId().GetTable());
  if (!table) return nullptr;
  TKestruneObject* copy = table->DuplicateObject(object, newParent, newParentField);
  if (!copy) return nullptr;
  AddPendingIdPair(object->GetId(), copy->GetId());
  SetModified(true);
  return copy;
}

// An invalid reference yields an empty reference instead of a call.
TKesObjRef TKestrune::DuplicateObject(const TKesObjRef& object, const TObjectId& newParent, TFieldId newParentField) {
  if (object.IsInvalid()) return TKesObjRef();
  return TKesObjRef(DuplicateObject(object.GetObject(), newParent, newParentField));
}

void TKestrune::ImportNewObjects(const TKestrune& other) {
  MarkNewObjects();
  const std::vector<TTable*> mine = GetTablesById();
  const std::vector<TTable*> theirs = other.GetTablesById();
  for (size_t i = 0; i < std::min(mine.size(), theirs.size()); ++i) mine[i]->ImportNewObjects(other, *theirs[i]);
}

// Call repeatedly. Each call either stops with a conflict in state, with thisObject set, or
// finishes the merge with tablePosition -1 and calls FinishMerge. Setup and the game object are
// handled only on the first call, when tablePosition is below 0.
void TKestrune::MergeStep(const TKestrune& other, TMergeState& state) {
  state.thisObject.Reset();
  state.differences.clear();
  const int otherRevision = other.GetRevision();
  const std::vector<TTable*> mine = GetTablesById();
  const std::vector<TTable*> theirs = other.GetTablesById();

  if (state.tablePosition < 0) {
    m_merging = true;
    for (const TKestrune* db : {static_cast<const TKestrune*>(this), &other}) {
      // The field lists of every type group on both sides are prepared before any comparison runs.
      if (db->m_gameTypeGroup) db->m_gameTypeGroup->PrepareFieldList(false, false, true);
      for (const TTable* table : db->m_tableOrder) table->GetTypeGroup()->PrepareFieldList(false, false, true);
    }
    TKestruneObject* theirGame = other.m_gameObject;
    if (m_gameObject && IsChangedSince(theirGame, otherRevision)) {
      if (!IsChangedSince(m_gameObject, otherRevision)) {
        CopyMergedValues(m_gameObject, theirGame);
      } else {
        std::vector<TDifferenceRecord> differences;
        m_gameObject->GetDataGroup()->ForEachCall(TDataGroup::kCompare, nullptr, theirGame->GetDataGroup(), &differences);
        // The game object's name is not merged.
        const auto name = std::find_if(differences.begin(), differences.end(),
                                       [](const TDifferenceRecord& d) { return d.fieldId == -1; });
        // Only the first record with field -1 is removed.
        if (name != differences.end()) differences.erase(name);
        if (!differences.empty()) {
          state.thisObject.SetObject(m_gameObject);
          state.otherObject.SetObject(theirGame);
          // A game-object conflict leaves tablePosition at 0 and objectPosition at -1. The next
          // call therefore skips setup and starts at the first object of the first table.
          state.objectPosition = -1;
          state.tablePosition = 0;
          state.differences = std::move(differences);
          state.otherIsNewer = theirGame->GetLastModified() >= m_gameObject->GetLastModified();
          return;
        }
      }
    }
    state.tablePosition = 0;
  }

  const size_t pairs = std::min(mine.size(), theirs.size());
  // Resumes at the table where the previous conflict was found; that table continues after
  // state.objectPosition.
  for (size_t i = static_cast<size_t>(state.tablePosition); i < pairs; ++i) {
    if (mine[i]->MergeStep(*theirs[i], state)) {
      state.tablePosition = static_cast<int>(i);
      return;
    }
  }
  state.tablePosition = -1;
  FinishMerge();
}

// The pairs are copied before AttachNewObjects runs. Each copy still pending is re-sequenced in
// its list while a TKesObjRef keeps it alive. ResequencePending clears the pending flag of every
// member of that list, so each list is processed once even when several copies landed in it.
void TKestrune::FinishMerge() {
  const std::vector<std::pair<TObjectId, TObjectId>> pairs = m_pendingIdPairs;
  AttachNewObjects();
  for (const auto& pair : pairs) {
    TKestruneObject* copy = FindObjectById(pair.second);
    if (!copy || copy->IsInvalid() || !copy->GetDataGroup()->IsPending()) continue;
    TKesObjRef keep(copy);
    ResequencePending(copy);
    copy->GetDataGroup()->SetPendingFlag(false);
  }
  m_merging = false;
}

// Texts and text-language members just take their index as order. In other lists, members are
// sorted by order and the members that are not pending are renumbered from 0. Each pending member
// then keeps its order k, and every non-pending member from the one holding k onwards moves down
// by one. For example, A, B and C become 0, 1 and 2. A pending P with order 1 shifts B to 2 and C
// to 3, giving A0 P1 B2 C3. If no member holds k, nothing moves.
void TKestrune::ResequencePending(TKestruneObject* object) {
  TKestruneObject* owner = object->GetParent();
  if (!owner || owner->IsInvalid()) return;
  const TFieldId field = object->GetParentFieldId();
  if (owner->GetDataGroup()->GetTypeGroup()->GetType(field, true) != t_links) return;
  const TTableId table = object->GetId().GetTable();
  if (table == kTextsTable || table == kTextLanguagesTable) {
    object->SetOrder(object->GetId().GetIndex());
    return;
  }
  TObjectVector members;
  owner->GetLinks(field, 0, members);
  std::stable_sort(members.begin(), members.end(),
                   [](const TKestruneObject* a, const TKestruneObject* b) { return a->GetOrder() < b->GetOrder(); });
  // A member without a data group counts as not pending.
  auto pending = [](const TKestruneObject* o) { return o->GetDataGroup() && o->GetDataGroup()->IsPending(); };
  int next = 0;
  for (TKestruneObject* member : members)
    if (!pending(member)) member->SetOrder(next++);
  // Each pending member takes the place it had in the other copy; the members from there on move down.
  for (const TKestruneObject* newcomer : members) {
    if (!pending(newcomer)) continue;
    auto at = std::find_if(members.begin(), members.end(), [&](const TKestruneObject* m) {
      return !pending(m) && m->GetOrder() == newcomer->GetOrder();
    });
    for (; at != members.end(); ++at)
      if (!pending(*at)) (*at)->SetOrder((*at)->GetOrder() + 1);
  }
  // Flags are cleared on all members, not only the newcomers.
  for (TKestruneObject* member : members)
    if (member->GetDataGroup()) member->GetDataGroup()->SetPendingFlag(false);
  ReleaseObjectVector(members);
}
