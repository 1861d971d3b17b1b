/*
 * Holds one object's field values in a main block laid out by its TTypeGroup, plus an optional
 * old-version block, together with the object's name, last-modified value and observers. Plain
 * values change through SetValue. Links change through SetLink, RemoveLink, ClearLinks and
 * SetLinkAny, which keep the database's referrer records in step with unowned targets and delete
 * owned targets that are dropped. Each change marks the database modified and the group dirty,
 * then Notify calls the observers registered for that event kind. A TGroupGuard stops any further
 * work on the group once an observer has deleted its object.
 */
#include "datastruct/DataGroup.h"

#include <algorithm>
#include <new>

#include "baselib/Log.h"
#include "baselib/XMLNames.h"
#include "datastruct/FieldValue.h"
#include "datastruct/Kestrune.h"
#include "datastruct/KestruneObject.h"

namespace {

// Given to a new group outside runtime mode, and again by Clear.
const char* const kDefaultObjectName = "Unnamed";

// Sizes of zero or less yield nullptr, so a type group with no main or old block allocates
// nothing; FreeBlock then passes nullptr to operator delete, which ignores it.
uint8_t* AllocateBlock(int size) { return size > 0 ? static_cast<uint8_t*>(::operator new(static_cast<size_t>(size))) : nullptr; }
void FreeBlock(uint8_t* block) { ::operator delete(block); }

// Keeps the group's object alive across a call that may run observers, and tells afterwards
// whether the group itself still exists (an observer may delete the object, which destroys its
// data group).
class TGroupGuard {
 public:
  explicit TGroupGuard(TDataGroup* group) : m_owner(group->GetOwner()), m_group(group) {
    if (m_owner) m_owner->AddRef();
  }
  ~TGroupGuard() {
    if (m_owner) m_owner->Release();
  }
  TGroupGuard(const TGroupGuard&) = delete;
  TGroupGuard& operator=(const TGroupGuard&) = delete;
  // Compares the owner's current data group with the remembered pointer, so the answer is false
  // once the deleted owner holds no group or another one. With no owner, nothing can delete the
  // group and the answer is always true.
  bool Alive() const { return !m_owner || m_owner->GetDataGroup() == m_group; }

 private:
  TKestruneObject* m_owner;
  const TDataGroup* m_group;
};

// The links for which this code keeps a referrer record in the database: not owned, not the "any"
// marker, and naming a target.
bool IsReferrerLink(const TLink& link) {
  return !link.IsParentLink() && !link.IsLinkAny() && !link.GetTarget().IsEmpty();
}

// A null list means every field is included.
bool InList(const std::vector<TFieldId>* ids, TFieldId id) {
  return !ids || std::find(ids->begin(), ids->end(), id) != ids->end();
}

}  // namespace

// The last-modified value starts at -1. Storage passed in is borrowed, and m_ownsMainBlock is
// cleared so the destructor leaves it alone. Storage is borrowed only when the type group has a
// main block; otherwise a block of the group's own is allocated. Only block-0 fields are
// constructed here, and the old block follows the layout currently registered.
TDataGroup::TDataGroup(const TTypeGroup* typeGroup, TKestruneObject* owner, uint8_t* mainStorage)
    : m_owner(owner), m_typeGroup(typeGroup) {
  m_lastModified.Set(-1);
  if (!IsRuntimeMode()) m_name.Assign(kDefaultObjectName);
  if (mainStorage && typeGroup->GetMainBlockSize() > 0) {
    m_mainBlock = mainStorage;
    m_ownsMainBlock = false;
  } else {
    m_mainBlock = AllocateBlock(typeGroup->GetMainBlockSize());
  }
  for (const TFieldDescriptor& d : typeGroup->GetFields())
    if (d.GetBlock() == 0) ConstructValue(d.GetType(), GetSlot(d));
  if (typeGroup->GetOldBlockSize() > 0) ConstructOldBlock();
}

// Main-block values are destroyed before the block is freed, and only a block this group allocated
// is freed.
TDataGroup::~TDataGroup() {
  for (const TFieldDescriptor& d : m_typeGroup->GetFields())
    if (d.GetBlock() == 0) DestroyValue(d.GetType(), GetSlot(d), this);
  FreeOldBlock();
  if (m_ownsMainBlock) FreeBlock(m_mainBlock);
}

void TDataGroup::ConstructOldBlock() {
  // The layout is kept beside the block, so FreeOldBlock and GetSlot can tell whether the
  // registration has changed since the block was built.
  m_oldLayout = m_typeGroup->GetOldBlockLayout();
  m_oldBlock = AllocateBlock(m_typeGroup->GetOldBlockSize());
  for (const TBlockSlot& s : *m_oldLayout) ConstructValue(s.type, m_oldBlock + s.offset);
}

void TDataGroup::AllocateOldBlock() {
  if (m_typeGroup->GetOldBlockSize() <= 0) return;
  // A block already built with the current layout is kept with its values. A stale block is
  // destroyed and rebuilt, which loses what it held.
  if (m_oldBlock && m_oldLayout == m_typeGroup->GetOldBlockLayout()) return;
  FreeOldBlock();
  ConstructOldBlock();
}

void TDataGroup::FreeOldBlock() {
  if (!m_oldBlock) return;
  // Destroyed with the layout it was built with, whatever the schema says now.
  for (const TBlockSlot& s : *m_oldLayout) DestroyValue(s.type, m_oldBlock + s.offset, this);
  FreeBlock(m_oldBlock);
  m_oldBlock = nullptr;
  m_oldLayout.reset();
}

// Clearing also drops every observer, so handlers must register again afterwards.
void TDataGroup::Clear() {
  m_name.Assign(kDefaultObjectName);
  for (const TFieldDescriptor& d : m_typeGroup->GetFields())
    if (d.GetBlock() == 0) {
      if (void* slot = GetSlot(d)) ResetValue(d.GetType(), slot);
    }
  if (m_oldBlock)
    for (const TBlockSlot& s : *m_oldLayout) ResetValue(s.type, m_oldBlock + s.offset);
  m_handlers.clear();
}

// Returns null for an unknown field (negative id) or a type with no storage. Fields in block 0 are
// addressed in the main block, and any other field in the old block.
void* TDataGroup::GetSlot(const TFieldDescriptor& d) const {
  if (d.GetId() < 0 || GetTypeSize(d.GetType()) == 0) return nullptr;
  if (d.GetBlock() == 0) return m_mainBlock ? m_mainBlock + d.GetOffset() : nullptr;
  // An old-version slot only while the block matches the current registration.
  if (!m_oldBlock || m_oldLayout != m_typeGroup->GetOldBlockLayout()) return nullptr;
  return m_oldBlock + d.GetOffset();
}

// Also used when the caller's type differs from the registered one, which is warned about and
// yields null rather than a slot reinterpreted as another type.
void* TDataGroup::GetValueSlow(TFieldId field, TFieldType type) {
  const TFieldDescriptor& d = m_typeGroup->GetTypeData(field);
  if (d.GetId() < 0 || d.GetType() != type) {
    KES_LOG_WARNING("TDataGroup::GetValue: Cannot find field in object: %s", TXMLNames::GetXMLName(field));
    return nullptr;
  }
  void* slot = GetSlot(d);
  if (!slot) KES_LOG_WARNING("TDataGroup::GetValue: empty field");
  return slot;
}

TKestrune* TDataGroup::GetKestrune() const { return m_owner ? m_owner->GetKestrune() : nullptr; }

TObjectId TDataGroup::GetOwnerId() const { return m_owner ? m_owner->GetId() : TObjectId(); }

void TDataGroup::MarkChanged() {
  if (TKestrune* db = GetKestrune()) db->SetModified(true);
  SetDirty(true);
}

void TDataGroup::AddReferrer(const TObjectId& target, TFieldId field) {
  if (TKestrune* db = GetKestrune()) db->AddReferrerRecord(GetOwnerId(), target, field, true);
}

void TDataGroup::RemoveReferrer(const TObjectId& target, TFieldId field) {
  if (TKestrune* db = GetKestrune()) db->RemoveReferrerRecord(GetOwnerId(), target, field);
}

// Returns true when the value is stored or already equal. It returns false for an unknown field, a
// type mismatch or a link field. A string may be written to a path field and a path to a string
// field, and the value is then compared and assigned as the field's own type. This case never
// takes the fast path, because FastSlotHasType needs the exact type.
bool TDataGroup::SetValue(TFieldId field, const void* value, TFieldType type, TWriteMode mode) {
  TFieldType fieldType = type;
  void* slot = nullptr;
  const TFastSlot fast = m_typeGroup->GetFastSlot(field);
  // Link types are kept off the fast path so that they reach the refusal below.
  const bool plainValue = type >= t_bool && type <= t_texts && type != t_none && type != t_link && type != t_links;
  if (plainValue && FastSlotHasType(fast, type) && m_mainBlock) {
    // A main-block field of exactly this type, with storage and not a link: its slot without the
    // descriptor.
    slot = m_mainBlock + FastSlotOffset(fast);
  } else {
    const TFieldDescriptor& d = m_typeGroup->GetTypeData(field);
    fieldType = d.GetType();
    if (d.GetId() < 0) return false;
    if (type != fieldType) {
      const bool stringOrPath =
          (type == t_string && fieldType == t_path) || (type == t_path && fieldType == t_string);
      if (!stringOrPath) return false;
    }
    if (fieldType == t_link || fieldType == t_links) {
      // Links change only through the link operations, which keep the index and owned children.
      KES_LOG_WARNING("Field %s (id: %d) is a link field and cannot be set as a value", TXMLNames::GetXMLName(field),
                      field);
      return false;
    }
    slot = GetSlot(d);
  }
  // Unless the mode is kAlways, an unchanged value returns early, with no dirty mark and no
  // notification.
  if (mode != TWriteMode::kAlways && ValuesDiffer(fieldType, slot, value) == 0) return true;
  MarkChanged();
  AssignValue(fieldType, slot, value);
  // kSilent still marks the change but calls no observers.
  if (mode != TWriteMode::kSilent) Notify(field, kEventFieldChanged, nullptr);
  return true;
}

// For a single link, the old target is released before the new one is stored: an owned target is
// deleted, and an unowned one loses its referrer record. For a link list, the new entry is
// appended with no duplicate check and no notification. An empty target is refused for a list but
// clears a single link. Other field types return false.
bool TDataGroup::SetLink(TFieldId field, const TObjectId& target, bool owned, TLinkNotify notify) {
  const TFieldType type = m_typeGroup->GetType(field, true);
  const TLink newLink(target, field, owned);
  if (type == t_link) {
    void* slot = GetValue(field, t_link);
    const TLink stored = GetRefLink(slot);
    if (stored.IsEqual(newLink)) return true;
    const TObjectId previous = stored.GetTarget();
    // RemoveLink can delete the owned former target, and observers may then delete this object.
    // The guard keeps the owner alive and reports whether this group survived.
    TGroupGuard guard(this);
    if (stored.IsParentLink()) {
      RemoveLink(field, previous, notify);  // deletes the owned former target
      // The group is gone, so neither slot nor any member may be touched.
      if (!guard.Alive()) return true;
    } else if (IsReferrerLink(stored)) {
      RemoveReferrer(previous, field);
    }
    GetRefLink(slot) = newLink;
    if (TKestrune* db = GetKestrune()) db->SetModified(true);
    if (!target.IsEmpty() && !owned) AddReferrer(target, field);
    SetDirty(true);
    if (notify == TLinkNotify::kNotify) Notify(field, kEventFieldChanged, &previous);
    return true;
  }
  if (type == t_links) {
    if (target.IsEmpty()) return false;
    MarkChanged();
    GetRefLinks(GetValue(field, t_links)).push_back(newLink);
    if (!owned) AddReferrer(target, field);
    return true;
  }
  return false;
}

// Deletes the target with its whole tree if the database still has it. An id already gone is
// ignored.
void TDataGroup::DeleteRemembered(TKestrune* db, const TObjectId& target) {
  if (!db) return;
  if (TKestruneObject* object = db->FindObjectById(target)) db->DeleteObjectTree(object);
}

// Returns false for an empty target, a field that holds no links, or a target not present. Only
// the first list entry naming the target is removed. An owned target is deleted last, after the
// link is cleared and the change marked, so the field never names an object while that object is
// being deleted.
bool TDataGroup::RemoveLink(TFieldId field, const TObjectId& target, TLinkNotify notify) {
  if (target.IsEmpty()) return false;
  const TFieldType type = m_typeGroup->GetType(field, true);
  // Taken before any change, because the deletion at the end must not read members of a group that
  // may no longer exist.
  TKestrune* db = GetKestrune();
  TObjectId remembered;
  if (type == t_link) {
    TLink& stored = GetRefLink(GetValue(field, t_link));
    // Only the link that names the target is removed; another child is never taken instead.
    if (stored.IsLinkAny() || stored.GetTarget() != target) return false;
    const bool wasOwned = stored.IsParentLink();
    stored.Clear();
    if (wasOwned)
      remembered = target;
    else
      RemoveReferrer(target, field);
    MarkChanged();
    // Only a single link notifies; removal from a list is silent.
    if (notify == TLinkNotify::kNotify) Notify(field, kEventFieldChanged, &target);
  } else if (type == t_links) {
    TLinkVector& links = GetRefLinks(GetValue(field, t_links));
    auto it = std::find_if(links.begin(), links.end(), [&](const TLink& l) { return l.GetTarget() == target; });
    if (it == links.end()) return false;
    const TLink removed = *it;
    links.erase(it);
    if (removed.IsParentLink())
      remembered = target;
    else if (!removed.IsLinkAny())
      RemoveReferrer(target, field);
    MarkChanged();
  } else {
    return false;
  }
  if (!remembered.IsEmpty()) DeleteRemembered(db, remembered);
  return true;
}

// Always takes the front entry. An owned entry goes through RemoveLink, which finds that same
// front entry as the first match, erases it and deletes its object. Any other entry is erased
// here, after its referrer record is dropped if it has one.
void TDataGroup::ClearLinks(TFieldId field) {
  if (m_typeGroup->GetType(field, true) != t_links) return;
  MarkChanged();
  TLinkVector& links = GetRefLinks(GetValue(field, t_links));
  while (!links.empty()) {
    const TLink first = links.front();
    if (first.IsParentLink() && !first.GetTarget().IsEmpty()) {
      RemoveLink(field, first.GetTarget(), TLinkNotify::kQuiet);  // takes this entry out and deletes its object
    } else {
      if (IsReferrerLink(first)) RemoveReferrer(first.GetTarget(), field);
      links.erase(links.begin());
    }
  }
}

// SetLink with an empty target first releases the current target quietly, deleting it if owned or
// dropping its referrer record, and only then is the "any" marker stored.
bool TDataGroup::SetLinkAny(TFieldId field, TLinkNotify notify) {
  if (m_typeGroup->GetType(field, true) != t_link) return false;
  SetLink(field, TObjectId(), false, TLinkNotify::kQuiet);
  GetRefLink(GetValue(field, t_link)) = TLink(true);
  MarkChanged();
  if (notify == TLinkNotify::kNotify) {
    const TObjectId none;
    Notify(field, kEventFieldChanged, &none);
  }
  return true;
}

// Each object added carries a reference taken by AddRef, and targets the database no longer has
// are skipped. std::sort is not stable, so links with equal order values end in no fixed sequence.
// Always returns true.
bool TDataGroup::GetSortedLinks(TFieldId field, TObjectVector& list) {
  ReleaseObjectVector(list);
  TKestrune* db = GetKestrune();
  for (const TLink& link : GetRefLinks(GetValue(field, t_links))) {
    TKestruneObject* object = db ? db->FindObjectById(link.GetTarget()) : nullptr;
    if (object) list.push_back(object->AddRef());
  }
  std::sort(list.begin(), list.end(),
            [](const TKestruneObject* a, const TKestruneObject* b) { return a->GetOrder() < b->GetOrder(); });
  return true;
}

int TDataGroup::GetLinkCount(TFieldId field) {
  // Uses FindField rather than GetValue, so an unknown or non-list field simply yields 0 with no
  // warning.
  const TFieldDescriptor* d = m_typeGroup->FindField(field);
  if (!d || d->GetType() != t_links) return 0;
  void* slot = GetSlot(*d);
  return slot ? static_cast<int>(GetRefLinks(slot).size()) : 0;
}

// A target with a new id from FindNewId is retargeted, and an unowned link moves its referrer
// record along. A target that is neither remapped nor still in the database is dropped; one that
// still exists is kept. For example, [A, B, C] with A mapped to A2, B gone and C present becomes
// [A2, C].
void TDataGroup::RemapLinks() {
  TKestrune* db = GetKestrune();
  if (!db) return;
  for (const TFieldDescriptor& d : m_typeGroup->GetFields()) {
    if (d.GetType() != t_link && d.GetType() != t_links) continue;
    void* slot = GetSlot(d);
    if (!slot) continue;
    auto remap = [&](TLink& link) -> bool {  // false: the link is to go
      const TObjectId old = link.GetTarget();
      const TObjectId newId = db->FindNewId(old);
      if (!newId.IsEmpty()) {
        if (!link.IsParentLink()) {
          RemoveReferrer(old, d.GetId());
          AddReferrer(newId, d.GetId());
        }
        link.SetTarget(newId);
        return true;
      }
      if (!db->FindObjectById(old)) {
        if (!link.IsParentLink()) RemoveReferrer(old, d.GetId());
        return false;
      }
      return true;
    };
    if (d.GetType() == t_link) {
      TLink& link = GetRefLink(slot);
      if (link.IsLinkAny() || link.GetTarget().IsEmpty()) continue;
      if (!remap(link)) link.Clear();
    } else {
      TLinkVector& links = GetRefLinks(slot);
      // i advances only past a kept entry, because erasing shifts the next entry into position i.
      for (size_t i = 0; i < links.size();) {
        if (links[i].IsLinkAny() || links[i].GetTarget().IsEmpty() || remap(links[i]))
          ++i;
        else
          links.erase(links.begin() + static_cast<long>(i));
      }
    }
  }
}

void TDataGroup::RegisterEventHandler(TEventHandlerInterface* handler, int kind) {
  // Keeps at most one entry per handler. Registering again replaces the kind and moves the entry
  // to the end of the call order.
  UnregisterEventHandler(handler);
  m_handlers.push_back(THandlerEntry{handler, kind});
}

void TDataGroup::UnregisterEventHandler(TEventHandlerInterface* handler) {
  auto it = std::find_if(m_handlers.begin(), m_handlers.end(), [&](const THandlerEntry& e) { return e.handler == handler; });
  if (it != m_handlers.end()) m_handlers.erase(it);
}

// True only when the handler is registered with this very kind.
bool TDataGroup::IsHandlerRegistered(TEventHandlerInterface* handler, int kind) const {
  for (const THandlerEntry& e : m_handlers)
    if (e.handler == handler) return e.kind == kind;
  return false;
}

// Calls only the handlers registered for this kind, passing the field and the linked object. That
// object is null when no id is given or the database does not find it.
void TDataGroup::Notify(TFieldId field, int kind, const TObjectId* linked) {
  if (m_handlers.empty()) return;
  TKesObjRef object;  // keeps the linked object alive while the observers run
  if (linked && !linked->IsEmpty())
    if (TKestrune* db = GetKestrune()) object.SetObject(db->FindObjectById(*linked));

  // Walk a copy of the entries as they are now: observers may register, unregister or delete
  // while they are called. An entry unregistered meanwhile is skipped; once the object has been
  // deleted (and this group with it) the walk stops.
  constexpr size_t kLocal = 8;
  // Up to eight entries are copied onto the stack; more use a heap copy.
  THandlerEntry local[kLocal];
  std::vector<THandlerEntry> heap;
  const size_t count = m_handlers.size();
  const THandlerEntry* entries = local;
  if (count <= kLocal) {
    std::copy(m_handlers.begin(), m_handlers.end(), local);
  } else {
    heap = m_handlers;
    entries = heap.data();
  }
  TGroupGuard guard(this);
  for (size_t i = 0; i < count; ++i) {
    if (!guard.Alive()) break;
    const THandlerEntry& entry = entries[i];
    // The copy is checked against the live list, so a handler unregistered by an earlier callback
    // is skipped. A handler registered during the walk is not called this time.
    if (entry.kind != kind || !IsHandlerRegistered(entry.handler, kind)) continue;
    entry.handler->OnEvent(kind, field, object.GetObject());
  }
}

// Returns false, changing nothing, when the name is equal. The new name is stored before
// NameChanged, so the table's name index can move the object from the old name to the new one.
bool TDataGroup::SetName(const TUtf8String& name) {
  if (m_name.IsEqual(name)) return false;
  const TUtf8String oldName = std::move(m_name);
  m_name = name;
  NameChanged(oldName);
  MarkChanged();
  return true;
}

// Sets the object's index within its current table, its order, its last-modified value and its
// name. Unlike SetName, it marks neither the database nor the group as changed.
void TDataGroup::SetIdentity(int index, int order, int lastModified, TUtf8String name) {
  if (m_owner) {
    m_owner->SetId(TObjectId(index, m_owner->GetId().GetTable()));
    m_owner->SetOrder(order);
  }
  m_lastModified.Set(lastModified);
  const TUtf8String oldName = std::move(m_name);
  m_name = std::move(name);
  NameChanged(oldName);
}

// Does nothing when the name is unchanged, when there is no owner, or when the owner's table
// cannot be found.
void TDataGroup::NameChanged(const TUtf8String& oldName) {
  if (oldName.IsEqual(m_name) || !m_owner) return;
  TKestrune* db = GetKestrune();
  if (TTable* table = db ? db->FindTable(m_owner->GetId().GetTable()) : nullptr)
    table->UpdateNameIndex(m_owner, oldName.View());
}

// Copies the name and the selected fields (all fields when fieldIds is null). Groups of different
// tables are refused with an error, and copying onto itself does nothing. Owned links are skipped
// unless copyOwnedLinks is set. While the database is merging, link targets with a new id are
// translated and the others kept. Observers are not notified.
void TDataGroup::CopyFrom(const TDataGroup& source, bool copyOwnedLinks, const std::vector<TFieldId>* fieldIds) {
  if (source.m_typeGroup != m_typeGroup) {
    KES_LOG_ERROR("Cannot copy values between objects of different tables (%d and %d)", source.m_typeGroup->GetTableId(),
                  m_typeGroup->GetTableId());
    return;
  }
  if (&source == this) return;
  const TUtf8String oldName = m_name;
  m_name = source.m_name;
  NameChanged(oldName);
  TKestrune* db = GetKestrune();
  const bool translate = db && db->IsMerging();
  auto translated = [&](TLink link) {
    if (translate && !link.GetTarget().IsEmpty()) {
      const TObjectId newId = db->FindNewId(link.GetTarget());
      if (!newId.IsEmpty()) link.SetTarget(newId);
    }
    return link;
  };
  for (const TFieldDescriptor& d : m_typeGroup->GetFields()) {
    if (!InList(fieldIds, d.GetId())) continue;
    void* from = source.GetSlot(d);
    void* to = GetSlot(d);
    if (!from || !to) continue;
    const TFieldType type = d.GetType();
    if (type == t_link) {
      const TLink& src = GetRefLink(from);
      if (!copyOwnedLinks && src.IsParentLink()) continue;
      TLink& dst = GetRefLink(to);
      if (IsReferrerLink(dst)) RemoveReferrer(dst.GetTarget(), d.GetId());
      dst = translated(src);
      if (IsReferrerLink(dst)) AddReferrer(dst.GetTarget(), d.GetId());
    } else if (type == t_links) {
      const TLinkVector& src = GetRefLinks(from);
      // A link list counts as owned or unowned as a whole, judged by its first entry.
      if (!copyOwnedLinks && !src.empty() && src.front().IsParentLink()) continue;
      TLinkVector& dst = GetRefLinks(to);
      // Referrer records are dropped for the old targets and added for the new ones, so the
      // database's records follow the copied links.
      if (!dst.empty() && !dst.front().IsParentLink())
        for (const TLink& l : dst)
          if (IsReferrerLink(l)) RemoveReferrer(l.GetTarget(), d.GetId());
      TLinkVector copy;
      copy.reserve(src.size());
      for (const TLink& l : src) copy.push_back(translated(l));
      dst = std::move(copy);
      if (!dst.empty() && !dst.front().IsParentLink())
        for (const TLink& l : dst)
          if (IsReferrerLink(l)) AddReferrer(l.GetTarget(), d.GetId());
    } else {
      AssignValue(type, to, from);
    }
  }
  MarkChanged();
}

// The fixed part, the main block plus the group object itself, is added to each field's extra
// value memory, as reported by GetValueMemorySize for every slot that exists.
int TDataGroup::GetMemorySize() const {
  int size = m_typeGroup->GetMainBlockSize() + static_cast<int>(sizeof(TDataGroup));
  for (const TFieldDescriptor& d : m_typeGroup->GetFields())
    if (void* slot = GetSlot(d)) size += GetValueMemorySize(d.GetType(), slot);
  return size;
}

// Walks the type group's prepared fields for one operation: writing elements or attributes
// (nothing without a writer), resetting values, or comparing with another group of the same table.
// Every path returns true, even when the comparison is refused.
bool TDataGroup::ForEachCall(int operation, TProjectFileWriter* writer, const TDataGroup* other,
                             std::vector<TDifferenceRecord>* differences) {
  const auto& fields = m_typeGroup->GetPreparedFields();
  if (operation == kWriteElements || operation == kWriteAttributes) {
    if (!writer) return true;
    for (const TFieldDescriptor* d : fields) {
      if (operation == kWriteElements) WriteValueElement(writer, d->GetType(), d->GetId(), GetSlot(*d));
      else WriteValueAttribute(writer, d->GetType(), d->GetId(), GetSlot(*d));
    }
    return true;
  }
  if (operation == kResetValues) {
    for (const TFieldDescriptor* d : fields) ResetValue(d->GetType(), GetSlot(*d));
    return true;
  }
  if (operation != kCompare || !other || !differences) return true;
  if (other->m_typeGroup != m_typeGroup) {
    KES_LOG_ERROR("Cannot compare objects of different tables (%d and %d)", m_typeGroup->GetTableId(),
                  other->m_typeGroup->GetTableId());
    return true;
  }
  // A differing name is recorded under field id -1.
  if (!m_name.IsEqual(other->m_name)) differences->push_back({-1, m_name.GetString(), other->m_name.GetString()});
  for (const TFieldDescriptor* d : fields) {
    void* mine = GetSlot(*d);
    void* theirs = other->GetSlot(*d);
    const TFieldType type = d->GetType();
    if (type == t_link) {
      if (GetRefLink(mine).IsParentLink() || GetRefLink(theirs).IsParentLink()) continue;
    } else if (type == t_links) {
      const TLinkVector& a = GetRefLinks(mine);
      const TLinkVector& b = GetRefLinks(theirs);
      // Owned links are left out of the comparison. A list is judged by its own first entry when
      // it has one, otherwise by the other group's first entry.
      if (!a.empty() ? a.front().IsParentLink() : (!b.empty() && b.front().IsParentLink())) continue;
    }
    // Each side is turned into text with its own group's database, so both values read correctly
    // even when the two groups belong to different databases.
    if (ValuesDiffer(type, mine, theirs) != 0)
      differences->push_back({d->GetId(), ValueToString(type, mine, GetKestrune()),
                              ValueToString(type, theirs, other->GetKestrune())});
  }
  return true;
}
