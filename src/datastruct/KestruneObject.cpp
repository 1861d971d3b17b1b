/*
 * Provides the reference-counted project object: its creation in one of three memory layouts, its
 * destruction and deletion, and typed access to its fields through its data group. Create places
 * the object, its data group and the main value block in one allocation. CreateInPool builds them
 * inside a pool slot. CreateNull and CreateAny make objects without a data group. Release destroys
 * the object when the count reaches zero and either hands the memory back to the pool or frees it.
 * Most accessors check IsInvalid first and return a fixed default instead of reading the group.
 * Link reads resolve target ids through the owning database. Object lists come back AddRef'd for
 * ReleaseObjectVector.
 */
#include "datastruct/KestruneObject.h"

#include <algorithm>
#include <new>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "datastruct/Kestrune.h"
#include "datastruct/Table.h"

namespace {

// One static vector is cleared on every call, so anything a caller writes into it is lost at the
// next call.
TTextVector& EmptyTextVector() {
  static TTextVector texts;
  texts.clear();
  return texts;
}

}  // namespace

// The list is swapped into a local first, so the caller's vector is already empty while the
// releases run. Null entries are skipped.
void ReleaseObjectVector(TObjectVector& list) {
  TObjectVector taken;
  taken.swap(list);
  for (TKestruneObject* object : taken)
    if (object) object->Release();
}

// Self-assignment returns early, because releasing the target would otherwise drop the source's
// references. The source entries are AddRef'd before the target is released, so objects held in
// both never reach zero. Null entries stay null.
void AssignObjectVector(TObjectVector& target, const TObjectVector& source) {
  if (&target == &source) return;
  TObjectVector copy;
  copy.reserve(source.size());
  for (TKestruneObject* object : source) copy.push_back(object ? object->AddRef() : nullptr);
  ReleaseObjectVector(target);
  target.swap(copy);
}

namespace {
// For example, 0 stays 0, 1 becomes 16, 16 stays 16 and 17 becomes 32.
constexpr size_t RoundUp16(size_t n) { return (n + 15) / 16 * 16; }
}  // namespace

// kSameBlock and kPoolSlot both place the group at the pool's group offset inside the object's own
// memory. Only kSameBlock also hands the group the main block that follows it, rounded to 16
// bytes. Any other place allocates the group on the heap with m_groupInPlace left false, so
// DestroyDataGroup deletes it instead of only running its destructor.
TKestruneObject::TKestruneObject(int index, int order, TTableId table, TKestrune* database,
                                 const TTypeGroup* typeGroup, TGroupPlace place)
    : m_id(index, table), m_kestrune(database) {
  m_order.Set(order);
  uint8_t* self = reinterpret_cast<uint8_t*>(this);
  switch (place) {
    case TGroupPlace::kSameBlock:
      // [object | data group | main block] in one allocation.
      m_data = ::new (self + TObjectPool::GetGroupOffset())
          TDataGroup(typeGroup, this, self + TObjectPool::GetGroupOffset() + RoundUp16(sizeof(TDataGroup)));
      m_groupInPlace = true;
      break;
    case TGroupPlace::kPoolSlot:
      // The group lives right behind the object in the same pool slot.
      m_flags |= kFlagEmbedded;
      m_data = ::new (self + TObjectPool::GetGroupOffset()) TDataGroup(typeGroup, this);
      m_groupInPlace = true;
      break;
    default:
      m_data = new TDataGroup(typeGroup, this);
      break;
  }
  m_typeGroup = typeGroup;
  UpdateDirectBlock();
}

// Null and any objects get no data group and an order of -1.
TKestruneObject::TKestruneObject(bool any, TKestrune* database) : m_kestrune(database) {
  m_order.Set(-1);
  if (any) m_flags |= kFlagAnyObject;
}

TKestruneObject* TKestruneObject::Create(int index, int order, TTableId table, TKestrune* database,
                                         const TTypeGroup* typeGroup) {
  // A negative main block size counts as 0. For example, with a group offset of 64, a data group
  // of 40 bytes (rounded to 48) and a main block of 100, the allocation is 212 bytes.
  const size_t size = TObjectPool::GetGroupOffset() + RoundUp16(sizeof(TDataGroup)) +
                      static_cast<size_t>(std::max(typeGroup->GetMainBlockSize(), 0));
  void* memory = ::operator new(size);
  return ::new (memory) TKestruneObject(index, order, table, database, typeGroup, TGroupPlace::kSameBlock);
}

TKestruneObject* TKestruneObject::CreateInPool(void* slot, TObjectPool* pool, int index, int order, TTableId table,
                                               TKestrune* database, const TTypeGroup* typeGroup) {
  // m_pool is set after construction; Release uses it to decide whether the memory goes back to a
  // pool.
  auto* object = ::new (slot) TKestruneObject(index, order, table, database, typeGroup, TGroupPlace::kPoolSlot);
  object->m_pool = pool;
  return object;
}

// Allocated with plain operator new and no pool, so Release frees it with operator delete.
TKestruneObject* TKestruneObject::CreateNull(TKestrune* database) {
  return ::new (::operator new(sizeof(TKestruneObject))) TKestruneObject(false, database);
}

TKestruneObject* TKestruneObject::CreateAny(TKestrune* database) {
  return ::new (::operator new(sizeof(TKestruneObject))) TKestruneObject(true, database);
}

// Links to this object are removed only while some database is alive, the owner is not clearing,
// and both the index and the table of the id differ from -1.
TKestruneObject::~TKestruneObject() {
  if (GetLiveDatabaseCount() > 0 && m_kestrune && !m_kestrune->IsClearing() && m_id.GetIndex() != -1 &&
      m_id.GetTable() != -1)
    RemoveLinksToThis();
  DestroyDataGroup();
}

// At zero, pooled objects are only destructed, and the pool is told afterwards. Other objects keep
// the address before the destructor runs, and that same memory is freed, matching Create,
// CreateNull and CreateAny.
void TKestruneObject::Release() {
  if (--m_refCount > 0) return;
  if (TObjectPool* pool = m_pool) {
    this->~TKestruneObject();  // the memory belongs to the pool
    pool->OnObjectDestroyed();
  } else {
    void* memory = this;
    this->~TKestruneObject();
    ::operator delete(memory);
  }
}

// The pointers are cleared before the group is destroyed, so a second call does nothing. In-place
// groups are only destructed, because their memory belongs to the object's block or pool slot.
void TKestruneObject::DestroyDataGroup() {
  TDataGroup* group = m_data;
  if (!group) return;
  m_directBlock = nullptr;
  m_data = nullptr;
  if (m_groupInPlace)
    group->~TDataGroup();
  else
    delete group;
}

// The id is copied before the loop. Each referrer is looked up again in the database, and missing
// or invalid ones are skipped.
void TKestruneObject::RemoveLinksToThis() {
  TKestrune* db = m_kestrune;
  std::vector<TReferrerRecord> records;
  db->GetReferrers(m_id, records);
  const TObjectId self = m_id;
  for (const TReferrerRecord& r : records) {
    TKestruneObject* referrer = db->FindObjectById(r.referrer);
    // A list may hold the same target more than once under one record: every entry goes.
    while (referrer && !referrer->IsInvalid() && referrer->m_data->RemoveLink(r.field, self, TLinkNotify::kQuiet)) {
    }
  }
}

// With removeFromOwner the object leaves the database and is then unlinked. With unlink alone it
// is unlinked only. Either way its group, id and parent are cleared after the links to it are
// removed, which needs the id still set. The deleted flag is always set, and one reference, the
// caller's, is dropped.
void TKestruneObject::Delete(bool removeFromOwner, bool unlink) {
  TKestrune* db = m_kestrune;
  if (removeFromOwner && db) db->RemoveObject(this);
  if (removeFromOwner || unlink) {
    if (db && !db->IsClearing() && !IsInvalid() && m_id.GetTable() != -1) RemoveLinksToThis();
    DestroyDataGroup();
    m_id = TObjectId();
    m_parent = TObjectId();
    m_parentField = -1;
  }
  m_flags |= kFlagDeleted;
  m_directBlock = nullptr;
  Release();
}

// The old table and, if it differs, the new table are both told, each with the old index.
void TKestruneObject::SetId(const TObjectId& id) {
  const TObjectId old = m_id;
  m_id = id;
  UpdateDirectBlock();
  if (!m_kestrune) return;
  // The table that lists the object keeps its entries in index order.
  if (TTable* table = m_kestrune->FindTable(old.GetTable())) table->OnObjectIdChanged(this, old.GetIndex());
  if (id.GetTable() != old.GetTable())
    if (TTable* table = m_kestrune->FindTable(id.GetTable())) table->OnObjectIdChanged(this, old.GetIndex());
}

// A null other equals only an invalid object. An any-object equals only another any-object. Two
// invalid objects are equal. Otherwise the ids decide.
bool TKestruneObject::IsEqual(const TKestruneObject* other) const {
  if (!other) return IsInvalid();
  if (IsAnyObject() || other->IsAnyObject()) return IsAnyObject() && other->IsAnyObject();
  const bool a = IsInvalid();
  const bool b = other->IsInvalid();
  if (a || b) return a && b;
  return m_id == other->m_id;
}

TKestruneObject* TKestruneObject::GetParent() const {
  if (IsInvalid() || !m_kestrune) return nullptr;
  return m_kestrune->FindObjectById(m_parent);
}

// The field is stored even when no owner is given. The parent id is taken from any non-null owner,
// but only a valid owner gets the owned link, which is added quietly.
void TKestruneObject::SetParent(TKestruneObject* owner, TFieldId field) {
  m_parentField = static_cast<int16_t>(field);
  if (!owner) return;
  m_parent = owner->GetId();
  if (!owner->IsInvalid()) owner->m_data->AddOwnedLink(field, m_id, TLinkNotify::kQuiet);
}

bool TKestruneObject::Move(int kind) {
  if (!m_kestrune) return false;
  return m_kestrune->MoveObject(TKesObjRef(this), kind);
}

void TKestruneObject::SetLastModified(int stamp) {
  if (!IsInvalid()) m_data->SetLastModified(stamp);
}

// Stamps the object with the database's current revision; the merge compares this value against a
// revision with >=.
void TKestruneObject::SetLastModifiedNow() {
  if (!IsInvalid() && m_kestrune) m_data->SetLastModified(m_kestrune->GetRevision());
}

const TUtf8String& TKestruneObject::GetName() const { return IsInvalid() ? SharedEmptyString() : m_data->GetName(); }

// The database is marked modified only when the data group accepts the name.
bool TKestruneObject::SetName(const TUtf8String& name) {
  if (IsInvalid()) return false;
  // The data group moves the entry in the table's name index.
  if (!m_data->SetName(name)) return false;
  if (m_kestrune) m_kestrune->SetModified(true);
  return true;
}

// The type group may supply a display name; otherwise the plain name is used.
std::wstring TKestruneObject::GetDisplayName() {
  if (IsInvalid()) return std::wstring();
  std::wstring name;
  if (m_data->GetTypeGroup()->GetDisplayName(this, name)) return name;
  return m_data->GetName().GetString();
}

// Prepends up to depth owner names, each followed by ": ". It stops at a missing or invalid owner,
// or at one whose table is -1. For example, with depth 2, "Door" under "Room" under "House" gives
// "House: Room: Door".
std::wstring TKestruneObject::GetFullName(int depth) const {
  if (IsInvalid()) return std::wstring();
  std::wstring text = m_data->GetName().GetString();
  const TKestruneObject* current = this;
  for (int i = 0; i < depth; ++i) {
    const TKestruneObject* owner = current->GetParent();
    if (!owner || owner->IsInvalid() || owner->GetId().GetTable() == -1) break;
    text = owner->m_data->GetName().GetString() + L": " + text;
    current = owner;
  }
  return text;
}

bool TKestruneObject::GetBoolChecked(TFieldId field) const {
  return IsInvalid() ? false : GetRefBool(m_data->GetValue(field, t_bool));
}

// An invalid object reads as -1, not 0.
int TKestruneObject::GetIntChecked(TFieldId field) const {
  return IsInvalid() ? -1 : GetRefInt(m_data->GetValue(field, t_int));
}

float TKestruneObject::GetFloatChecked(TFieldId field) const {
  return IsInvalid() ? 0.0f : GetRefFloat(m_data->GetValue(field, t_float));
}

std::wstring TKestruneObject::GetString(TFieldId field) const {
  if (IsInvalid()) return std::wstring();
  return GetRefString(m_data->GetValue(field, t_string)).GetString();
}

// Path fields are read from their path slot; any other field type is read as a string slot.
const TUtf8String& TKestruneObject::GetRawString(TFieldId field) const {
  if (IsInvalid()) return SharedEmptyString();
  const TFieldType type = m_data->GetTypeGroup()->GetType(field, true);
  if (type == t_path) return GetRefPath(m_data->GetValue(field, t_path));
  return GetRefString(m_data->GetValue(field, t_string));
}

std::filesystem::path TKestruneObject::GetPath(TFieldId field) const {
  if (IsInvalid()) return std::filesystem::path();
  return GetRefPath(m_data->GetValue(field, t_path)).GetFileName();
}

// An invalid object gets a shared value that is reset to zero on each call.
const TPoint& TKestruneObject::GetPoint(TFieldId field) const {
  return IsInvalid() ? SharedZeroPoint() : GetRefPoint(m_data->GetValue(field, t_point));
}

const TRect& TKestruneObject::GetRect(TFieldId field) const {
  return IsInvalid() ? SharedZeroRect() : GetRefRect(m_data->GetValue(field, t_rect));
}

const TSprite& TKestruneObject::GetSprite(TFieldId field) const {
  return IsInvalid() ? SharedDefaultSprite() : GetRefSprite(m_data->GetValue(field, t_sprite));
}

namespace {
// Replaces the whole output vector and returns the new element count.
template <typename V>
int CopyList(const V& from, V& out) {
  out = from;
  return static_cast<int>(out.size());
}
}  // namespace

int TKestruneObject::GetIntList(TFieldId field, TIntVector& out) const {
  return IsInvalid() ? 0 : CopyList(GetRefVInt(m_data->GetValue(field, t_ints)), out);
}
int TKestruneObject::GetFloatList(TFieldId field, TFloatVector& out) const {
  return IsInvalid() ? 0 : CopyList(GetRefVFloat(m_data->GetValue(field, t_floats)), out);
}
int TKestruneObject::GetStringList(TFieldId field, TStringVector& out) const {
  return IsInvalid() ? 0 : CopyList(GetRefVString(m_data->GetValue(field, t_strings)), out);
}
int TKestruneObject::GetPathList(TFieldId field, TStringVector& out) const {
  return IsInvalid() ? 0 : CopyList(GetRefVPath(m_data->GetValue(field, t_paths)), out);
}
int TKestruneObject::GetPointList(TFieldId field, TPointVector& out) const {
  return IsInvalid() ? 0 : CopyList(GetRefVPoint(m_data->GetValue(field, t_points)), out);
}
int TKestruneObject::GetRectList(TFieldId field, TRectVector& out) const {
  return IsInvalid() ? 0 : CopyList(GetRefVRect(m_data->GetValue(field, t_rects)), out);
}
int TKestruneObject::GetSpriteList(TFieldId field, TSpriteVector& out) const {
  return IsInvalid() ? 0 : CopyList(GetRefVSprite(m_data->GetValue(field, t_sprites)), out);
}
// Returns a copy. GetTextList below hands out a pointer into the group's own vector instead.
int TKestruneObject::GetTextListCopy(TFieldId field, TTextVector& out) const {
  return IsInvalid() ? 0 : CopyList(GetRefVText(m_data->GetValue(field, t_texts)), out);
}

// On an invalid object the pointer refers to the shared empty vector, which the next call clears
// again.
int TKestruneObject::GetTextList(TFieldId field, TTextVector*& out) const {
  if (IsInvalid()) {
    out = &EmptyTextVector();
    return 0;
  }
  out = &GetRefVText(m_data->GetValue(field, t_texts));
  return static_cast<int>(out->size());
}

// An any-link resolves to the database's any object. An empty target or a missing database gives
// null. The pointer is not AddRef'd.
TKestruneObject* TKestruneObject::GetLink(TFieldId field) const {
  if (IsInvalid()) return nullptr;
  const TLink& link = GetRefLink(m_data->GetValue(field, t_link));
  if (link.IsLinkAny()) return m_kestrune ? m_kestrune->GetAnyObjectPtr() : nullptr;
  if (link.GetTarget().IsEmpty() || !m_kestrune) return nullptr;
  return m_kestrune->FindObjectById(link.GetTarget());
}

// The list's old entries are released first, but only for a valid object. Targets that cannot be
// resolved are skipped. Sort 1 orders the result by GetOrder with std::sort, which is not stable;
// any other value keeps link order. The return value tells whether anything was found.
bool TKestruneObject::GetLinks(TFieldId field, int sort, TObjectVector& list) const {
  if (IsInvalid()) return false;
  ReleaseObjectVector(list);
  for (const TLink& link : GetRefLinks(m_data->GetValue(field, t_links))) {
    TKestruneObject* object = m_kestrune ? m_kestrune->FindObjectById(link.GetTarget()) : nullptr;
    if (object) list.push_back(object->AddRef());
  }
  if (sort == 1)
    std::sort(list.begin(), list.end(),
              [](const TKestruneObject* a, const TKestruneObject* b) { return a->GetOrder() < b->GetOrder(); });
  return !list.empty();
}

bool TKestruneObject::GetSortedLinks(TFieldId field, TObjectVector& list) const {
  if (IsInvalid()) return false;
  return m_data->GetSortedLinks(field, list);
}

TKestruneObject* TKestruneObject::FindLinkByName(const std::wstring& name, TFieldId field) const {
  if (IsInvalid() || !m_kestrune) return nullptr;
  const TUtf8String wanted(name);
  for (const TLink& link : GetRefLinks(m_data->GetValue(field, t_links))) {
    TKestruneObject* object = m_kestrune->FindObjectById(link.GetTarget());
    if (object && object->GetName().IsEqual(wanted)) return object;
  }
  return nullptr;
}

// An empty name matches the first target whose name is empty. Other names are compared without
// case, and the first match in link order wins.
TKestruneObject* TKestruneObject::FindLinkByNameNoCase(const std::wstring& name, TFieldId field) const {
  if (IsInvalid() || !m_kestrune) return nullptr;
  const TUtf8String wanted(name);
  for (const TLink& link : GetRefLinks(m_data->GetValue(field, t_links))) {
    TKestruneObject* object = m_kestrune->FindObjectById(link.GetTarget());
    if (!object) continue;
    if (!wanted.HasText() ? !object->GetName().HasText() : object->GetName().CompareNoCase(wanted.c_str()) == 0)
      return object;
  }
  return nullptr;
}

// Returns -1 when no target resolves and 0 for an invalid object. For example, targets with orders
// 2, 5 and 3 give 5.
int TKestruneObject::GetMaxLinkedOrder(TFieldId field) const {
  if (IsInvalid()) return 0;
  int best = -1;
  for (const TLink& link : GetRefLinks(m_data->GetValue(field, t_links))) {
    const TKestruneObject* object = m_kestrune ? m_kestrune->FindObjectById(link.GetTarget()) : nullptr;
    if (object && object->GetOrder() > best) best = object->GetOrder();
  }
  return best;
}

// A single link set to "any" never matches. A list matches when any entry targets the object's id.
bool TKestruneObject::HasLinkTo(TFieldId field, const TKestruneObject* object) const {
  if (IsInvalid() || !object || object->IsInvalid()) return false;
  const TFieldType type = m_data->GetTypeGroup()->GetType(field, true);
  if (type == t_link) {
    const TLink& link = GetRefLink(m_data->GetValue(field, t_link));
    return !link.IsLinkAny() && link.GetTarget() == object->GetId();
  }
  if (type == t_links) {
    for (const TLink& link : GetRefLinks(m_data->GetValue(field, t_links)))
      if (link.GetTarget() == object->GetId()) return true;
  }
  return false;
}

bool TKestruneObject::IsPointListEmpty(TFieldId field) const {
  if (IsInvalid()) {
    GetRefVPoint(nullptr);  // reports the missing slot, as every read of one does
    return true;
  }
  return GetRefVPoint(m_data->GetValue(field, t_points)).empty();
}

// Only the list types shown are counted; text and path lists, like single values, give 0.
int TKestruneObject::GetListCount(TFieldId field) const {
  if (IsInvalid()) return 0;
  switch (m_data->GetTypeGroup()->GetType(field, true)) {
    case t_rects: return static_cast<int>(GetRefVRect(m_data->GetValue(field, t_rects)).size());
    case t_sprites: return static_cast<int>(GetRefVSprite(m_data->GetValue(field, t_sprites)).size());
    case t_points: return static_cast<int>(GetRefVPoint(m_data->GetValue(field, t_points)).size());
    case t_strings: return static_cast<int>(GetRefVString(m_data->GetValue(field, t_strings)).size());
    case t_ints: return static_cast<int>(GetRefVInt(m_data->GetValue(field, t_ints)).size());
    case t_floats: return static_cast<int>(GetRefVFloat(m_data->GetValue(field, t_floats)).size());
    case t_links: return static_cast<int>(GetRefLinks(m_data->GetValue(field, t_links)).size());
    default: return 0;
  }
}

TFieldType TKestruneObject::GetFieldType(TFieldId field) const {
  if (IsInvalid()) return static_cast<TFieldType>(-1);
  return m_data->GetTypeGroup()->GetType(field, true);
}

TTableId TKestruneObject::GetLinkTargetTable(TFieldId field) const {
  if (IsInvalid()) return -2;
  return m_data->GetTypeGroup()->GetLinkTargetTable(field);
}

void* TKestruneObject::GetSlot(TFieldId field, TFieldType type) const {
  return IsInvalid() ? nullptr : m_data->GetValue(field, type);
}

// Adds the object's own size to its data group's size; linked objects are not included.
int TKestruneObject::GetMemorySize() const {
  return IsInvalid() ? 0 : m_data->GetMemorySize() + static_cast<int>(sizeof(TKestruneObject));
}

// Sums the sizes of the directly linked targets only; their own links are not followed.
int TKestruneObject::GetLinkedMemorySize(TFieldId field) const {
  if (IsInvalid()) {
    GetRefLinks(nullptr);  // reports the missing slot, as every read of one does
    return 0;
  }
  int size = 0;
  for (const TLink& link : GetRefLinks(m_data->GetValue(field, t_links))) {
    const TKestruneObject* object = m_kestrune ? m_kestrune->FindObjectById(link.GetTarget()) : nullptr;
    if (object) size += object->GetMemorySize();
  }
  return size;
}

// The text is converted to a UTF-8 string, then stored through SetValue.
bool TKestruneObject::SetString(TFieldId field, const std::wstring& value, TWriteMode mode) {
  if (IsInvalid()) return false;
  const TUtf8String text(value);
  return SetValue(field, &text, t_string, mode);
}

bool TKestruneObject::SetPath(TFieldId field, const std::filesystem::path& value, TWriteMode mode) {
  if (IsInvalid()) return false;
  const TUtf8String text(value);
  return SetValue(field, &text, t_path, mode);
}

// The database is marked modified only when the data group accepts the value.
bool TKestruneObject::SetValue(TFieldId field, const void* value, TFieldType type, TWriteMode mode) {
  if (IsInvalid()) return false;
  TKestrune* db = m_kestrune;
  if (!m_data->SetValue(field, value, type, mode)) return false;
  if (db) db->SetModified(true);
  return true;
}

bool TKestruneObject::AddLink(TFieldId field, const TObjectId& target, TLinkNotify notify) {
  return IsInvalid() ? false : m_data->AddLink(field, target, notify);
}

bool TKestruneObject::ClearLink(TFieldId field, TLinkNotify notify) {
  return IsInvalid() ? false : m_data->ClearLink(field, notify);
}

bool TKestruneObject::SetLinkAny(TFieldId field, TLinkNotify notify) {
  return IsInvalid() ? false : m_data->SetLinkAny(field, notify);
}

bool TKestruneObject::RemoveLink(TFieldId field, const TObjectId& target, TLinkNotify notify) {
  return IsInvalid() ? false : m_data->RemoveLink(field, target, notify);
}

bool TKestruneObject::SetLinks(TFieldId field, const TObjectVector& list, TLinkNotify notify) {
  if (IsInvalid()) return false;
  // The list may hold objects that the clearing deletes; their ids are taken first.
  std::vector<TObjectId> ids;
  ids.reserve(list.size());
  for (const TKestruneObject* object : list) ids.push_back(object ? object->GetId() : TObjectId());
  // The self reference keeps this object alive while ClearLinks runs. If the clearing leaves it
  // invalid, the method returns true without adding links. The links are re-added quietly, and a
  // single change notice follows.
  TKesObjRef self(this);
  m_data->ClearLinks(field);
  if (IsInvalid()) return true;
  for (const TObjectId& id : ids) m_data->AddLink(field, id, TLinkNotify::kQuiet);
  if (notify == TLinkNotify::kNotify) m_data->Notify(field, kEventFieldChanged, nullptr);
  return true;
}

// Appends without clearing the list. A single link counts only when it is a parent link. A list
// counts as a whole when its first entry is a parent link.
void TKestruneObject::GetChildObjects(TObjectVector& list) const {
  if (IsInvalid() || !m_kestrune) return;
  for (const TFieldDescriptor& d : m_data->GetTypeGroup()->GetFields()) {
    void* slot = m_data->GetSlot(d);
    if (!slot) continue;
    if (d.GetType() == t_link) {
      const TLink& link = GetRefLink(slot);
      if (!link.IsParentLink()) continue;
      if (TKestruneObject* child = m_kestrune->FindObjectById(link.GetTarget())) list.push_back(child->AddRef());
    } else if (d.GetType() == t_links) {
      const TLinkVector& links = GetRefLinks(slot);
      if (links.empty() || !links.front().IsParentLink()) continue;
      for (const TLink& link : links)
        if (TKestruneObject* child = m_kestrune->FindObjectById(link.GetTarget())) list.push_back(child->AddRef());
    }
  }
}

// The list is released first, but fieldIds is only appended to. The two stay parallel only when
// fieldIds arrives empty.
void TKestruneObject::GetReferringObjects(TObjectVector& list, std::vector<TFieldId>& fieldIds) const {
  if (IsInvalid()) return;
  ReleaseObjectVector(list);
  if (!m_kestrune) return;
  std::vector<TReferrerRecord> records;
  m_kestrune->GetReferrers(m_id, records);
  for (const TReferrerRecord& r : records) {
    if (TKestruneObject* referrer = m_kestrune->FindObjectById(r.referrer)) {
      list.push_back(referrer->AddRef());
      fieldIds.push_back(r.field);
    }
  }
}

// Appends to three parallel vectors. Single links to the object count unless they are "any" or
// empty. Lists are checked only when their first entry is a parent link, and at most one entry per
// list field is reported.
bool TKestruneObject::GetFieldsLinkingTo(const TKestruneObject* object, std::vector<TFieldId>& fieldIds,
                                         std::vector<bool>& isList, std::vector<bool>& owned) const {
  if (IsInvalid() || !object) return false;
  bool any = false;
  for (const TFieldDescriptor& d : m_data->GetTypeGroup()->GetFields()) {
    void* slot = m_data->GetSlot(d);
    if (!slot) continue;
    if (d.GetType() == t_link) {
      const TLink& link = GetRefLink(slot);
      if (link.IsLinkAny() || link.GetTarget().IsEmpty() || link.GetTarget() != object->GetId()) continue;
      fieldIds.push_back(d.GetId());
      isList.push_back(false);
      owned.push_back(link.IsParentLink());
      any = true;
    } else if (d.GetType() == t_links) {
      const TLinkVector& links = GetRefLinks(slot);
      if (links.empty() || !links.front().IsParentLink()) continue;
      for (const TLink& link : links) {
        if (link.GetTarget() != object->GetId()) continue;
        fieldIds.push_back(d.GetId());
        isList.push_back(true);
        owned.push_back(link.IsParentLink());
        any = true;
        break;
      }
    }
  }
  return any;
}

// Nothing happens if either object is invalid. The name goes through SetName, so the name index is
// updated and the database is marked modified.
void TKestruneObject::CopyValuesFrom(const TKestruneObject* other, bool copyName,
                                     const std::vector<TFieldId>* fieldIds) {
  if (IsInvalid() || !other || other->IsInvalid()) return;
  m_data->CopyFrom(*other->m_data, false, fieldIds);
  if (copyName) SetName(other->GetName());
}

const TUtf8String& SharedEmptyString() {
  static const TUtf8String empty;
  return empty;
}

// The shared value is reassigned on every call, so each caller receives zeros at return.
const TPoint& SharedZeroPoint() {
  static TPoint point;
  point = TPoint{0, 0};
  return point;
}

const TRect& SharedZeroRect() {
  static TRect rect;
  rect = TRect{0, 0, 0, 0};
  return rect;
}

const TSprite& SharedDefaultSprite() {
  static TSprite sprite;
  sprite.Reset();
  sprite.SetSize(0, 0);
  return sprite;
}
