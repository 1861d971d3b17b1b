// One row of the project database: its id, its place in the tree of owned objects, a reference
// count and the data group with its name and values. Every typed getter checks that the object
// is valid and then reads its data group; a deleted, null or any-object answers with a fixed
// default and every setter on it fails quietly. The scalar getters take a direct path first: the
// object keeps its main block (only while it is valid) and its type group in its first bytes, and
// the group's direct-access table answers field, type and block in one load.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "baselib/Utf8String.h"
#include "datastruct/DataGroup.h"
#include "datastruct/FieldValue.h"
#include "datastruct/ObjectId.h"

class TKestrune;
class TObjectPool;

// Releases every entry and empties the list.
void ReleaseObjectVector(TObjectVector& list);

// Shared defaults that getters hand out by reference when there is no value (main thread only;
// set back to the default on every call, so a caller that changed one does no lasting harm).
const TUtf8String& SharedEmptyString();
const TPoint& SharedZeroPoint();
const TRect& SharedZeroRect();
const TSprite& SharedDefaultSprite();
// Releases the target's entries, then copies the source with one new reference per entry.
void AssignObjectVector(TObjectVector& target, const TObjectVector& source);

class TKestruneObject {
 public:
  enum : uint8_t { kFlagAnyObject = 1, kFlagEmbedded = 2, kFlagDeleted = 4 };
  // TKestruneObject::Move kinds.
  enum : int { kMoveUp = 0, kMoveDown = 1, kMoveToTop = 2, kMoveToBottom = 3 };

  // A table object: parent none, count 1, a new data group for the type group. The object, its
  // data group and the group's main block share one allocation, so a field read touches
  // neighbouring memory.
  static TKestruneObject* Create(int index, int order, TTableId table, TKestrune* database,
                                 const TTypeGroup* typeGroup);
  // The same in a slot of the database's object pool (embedded).
  static TKestruneObject* CreateInPool(void* slot, TObjectPool* pool, int index, int order, TTableId table,
                                       TKestrune* database, const TTypeGroup* typeGroup);
  // The null object (empty id, no data group), and the any-object.
  static TKestruneObject* CreateNull(TKestrune* database);
  static TKestruneObject* CreateAny(TKestrune* database);
  virtual ~TKestruneObject();
  TKestruneObject(const TKestruneObject&) = delete;
  TKestruneObject& operator=(const TKestruneObject&) = delete;

  TKestruneObject* AddRef() {
    ++m_refCount;
    return this;
  }
  void Release();
  int GetRefCount() const { return m_refCount; }

  // The caller gives up its own reference. removeFromOwner: the database takes the object out of
  // its owner and table (with everything it owns); with either flag the links others hold to it
  // and its values go.
  void Delete(bool removeFromOwner, bool unlink);

  bool IsInvalid() const { return (m_flags & kFlagDeleted) || !m_data || m_id.HasNoIndex(); }
  bool IsAnyObject() const { return (m_flags & kFlagAnyObject) != 0; }
  bool IsEmbedded() const { return (m_flags & kFlagEmbedded) != 0; }
  bool IsDeleted() const { return (m_flags & kFlagDeleted) != 0; }
  bool IsEqual(const TKestruneObject* other) const;

  const TObjectId& GetId() const { return m_id; }
  const TObjectId& GetParentId() const { return m_parent; }
  int GetOrder() const { return m_order.Get(); }
  void SetOrder(int order) { m_order.Set(order); }
  TFieldId GetParentFieldId() const { return m_parentField; }
  TKestrune* GetKestrune() const { return m_kestrune; }
  TDataGroup* GetDataGroup() const { return m_data; }
  TKestruneObject* GetParent() const;
  void SetParent(TKestruneObject* owner, TFieldId field);
  // The readers and the database: the parent id and field without any link.
  void SetParentId(const TObjectId& parent, TFieldId field) {
    m_parent = parent;
    m_parentField = static_cast<int16_t>(field);
  }
  void SetId(const TObjectId& id);
  bool Move(int kind);
  int GetLastModified() const { return IsInvalid() ? -1 : m_data->GetLastModified(); }
  void SetLastModified(int stamp);
  void SetLastModifiedNow();

  const TUtf8String& GetName() const;
  bool SetName(const TUtf8String& name);
  std::wstring GetDisplayName();
  std::wstring GetFullName(int depth) const;

  // Typed getters (see the table of defaults for invalid objects).
  bool GetBool(TFieldId field) const {
    if (const bool* value = DirectSlot<bool>(field, t_bool)) return *value;
    return GetBoolChecked(field);
  }
  int GetInt(TFieldId field) const {
    if (const int32_t* value = DirectSlot<int32_t>(field, t_int)) return *value;
    return GetIntChecked(field);
  }
  float GetFloat(TFieldId field) const {
    if (const float* value = DirectSlot<float>(field, t_float)) return *value;
    return GetFloatChecked(field);
  }
  std::wstring GetString(TFieldId field) const;
  void GetString(TFieldId field, std::wstring& out) const { out = GetString(field); }
  const TUtf8String& GetRawString(TFieldId field) const;
  std::filesystem::path GetPath(TFieldId field) const;
  const TPoint& GetPoint(TFieldId field) const;
  const TRect& GetRect(TFieldId field) const;
  const TSprite& GetSprite(TFieldId field) const;
  int GetIntList(TFieldId field, TIntVector& out) const;
  int GetFloatList(TFieldId field, TFloatVector& out) const;
  int GetStringList(TFieldId field, TStringVector& out) const;
  int GetPathList(TFieldId field, TStringVector& out) const;
  int GetPointList(TFieldId field, TPointVector& out) const;
  int GetRectList(TFieldId field, TRectVector& out) const;
  int GetSpriteList(TFieldId field, TSpriteVector& out) const;
  int GetTextListCopy(TFieldId field, TTextVector& out) const;
  // The stored array itself (changes through it change the field silently) and its count.
  int GetTextList(TFieldId field, TTextVector*& out) const;
  // The any-object for a LinkAny link, null for an unset link or a missing target; no reference.
  TKestruneObject* GetLink(TFieldId field) const;
  bool GetLinks(TFieldId field, int sort, TObjectVector& list) const;
  bool GetSortedLinks(TFieldId field, TObjectVector& list) const;
  TKestruneObject* FindLinkByName(const std::wstring& name, TFieldId field) const;
  TKestruneObject* FindLinkByNameNoCase(const std::wstring& name, TFieldId field) const;
  int GetMaxLinkedOrder(TFieldId field) const;
  bool HasLinkTo(TFieldId field, const TKestruneObject* object) const;
  bool IsPointListEmpty(TFieldId field) const;
  int GetListCount(TFieldId field) const;
  TFieldType GetFieldType(TFieldId field) const;
  TTableId GetLinkTargetTable(TFieldId field) const;
  void* GetSlot(TFieldId field, TFieldType type) const;
  bool IsNotSaved() const { return IsInvalid() ? false : m_data->IsNotSaved(); }
  int GetMemorySize() const;
  int GetLinkedMemorySize(TFieldId field) const;

  // Typed setters; mode as TDataGroup::SetValue. False for an invalid object.
  bool SetBool(TFieldId field, bool value, TWriteMode mode) { return SetValue(field, &value, t_bool, mode); }
  bool SetInt(TFieldId field, int value, TWriteMode mode) {
    const int32_t v = value;
    return SetValue(field, &v, t_int, mode);
  }
  bool SetFloat(TFieldId field, float value, TWriteMode mode) { return SetValue(field, &value, t_float, mode); }
  bool SetString(TFieldId field, const std::wstring& value, TWriteMode mode);
  bool SetRawString(TFieldId field, const TUtf8String& value, TWriteMode mode) {
    return SetValue(field, &value, t_string, mode);
  }
  bool SetPath(TFieldId field, const std::filesystem::path& value, TWriteMode mode);
  bool SetPoint(TFieldId field, const TPoint& value, TWriteMode mode) { return SetValue(field, &value, t_point, mode); }
  bool SetRect(TFieldId field, const TRect& value, TWriteMode mode) { return SetValue(field, &value, t_rect, mode); }
  bool SetSprite(TFieldId field, const TSprite& value, TWriteMode mode) { return SetValue(field, &value, t_sprite, mode); }
  bool SetIntList(TFieldId field, const TIntVector& value, TWriteMode mode) { return SetValue(field, &value, t_ints, mode); }
  bool SetFloatList(TFieldId field, const TFloatVector& value, TWriteMode mode) {
    return SetValue(field, &value, t_floats, mode);
  }
  bool SetStringList(TFieldId field, const TStringVector& value, TWriteMode mode) {
    return SetValue(field, &value, t_strings, mode);
  }
  bool SetPathList(TFieldId field, const TStringVector& value, TWriteMode mode) {
    return SetValue(field, &value, t_paths, mode);
  }
  bool SetPointList(TFieldId field, const TPointVector& value, TWriteMode mode) {
    return SetValue(field, &value, t_points, mode);
  }
  bool SetRectList(TFieldId field, const TRectVector& value, TWriteMode mode) {
    return SetValue(field, &value, t_rects, mode);
  }
  bool SetSpriteList(TFieldId field, const TSpriteVector& value, TWriteMode mode) {
    return SetValue(field, &value, t_sprites, mode);
  }
  bool SetTextList(TFieldId field, const TTextVector& value, TWriteMode mode) { return SetValue(field, &value, t_texts, mode); }
  bool SetValue(TFieldId field, const void* value, TFieldType type, TWriteMode mode);

  // Links; false for an invalid object.
  bool AddLink(TFieldId field, const TObjectId& target, TLinkNotify notify);
  bool ClearLink(TFieldId field, TLinkNotify notify);
  bool SetLinkAny(TFieldId field, TLinkNotify notify);
  bool RemoveLink(TFieldId field, const TObjectId& target, TLinkNotify notify);
  bool SetLinks(TFieldId field, const TObjectVector& list, TLinkNotify notify);

  // Appends (without emptying the list first) the objects this object owns, in field order.
  void GetChildObjects(TObjectVector& list) const;
  // The objects whose non-owning links point here, and the holding fields.
  void GetReferringObjects(TObjectVector& list, std::vector<TFieldId>& fieldIds) const;
  bool GetFieldsLinkingTo(const TKestruneObject* object, std::vector<TFieldId>& fieldIds, std::vector<bool>& isList,
                          std::vector<bool>& owned) const;
  void CopyValuesFrom(const TKestruneObject* other, bool copyName, const std::vector<TFieldId>* fieldIds);

  void RegisterEventHandler(TEventHandlerInterface* handler, int kind) {
    if (!IsInvalid()) m_data->RegisterEventHandler(handler, kind);
  }
  void UnregisterEventHandler(TEventHandlerInterface* handler) {
    if (!IsInvalid()) m_data->UnregisterEventHandler(handler);
  }

  // The database is going away: forget it, so that a handle that outlives it never reaches it.
  void DetachFromDatabase() { m_kestrune = nullptr; }

 private:
  friend class TTable;
  friend class TKestrune;

  enum class TGroupPlace { kNone, kOwnAllocation, kSameBlock, kPoolSlot };

  // The slot of a main-block field of exactly this type, when the object is valid; else null
  // (the checked path then gives the default, or logs and falls back, as it always did).
  template <class T>
  T* DirectSlot(TFieldId field, TFieldType type) const {
    uint8_t* block = m_directBlock;
    if (!block) return nullptr;
    const TFastSlot slot = m_typeGroup->GetFastSlot(field);
    if (!FastSlotHasType(slot, type)) return nullptr;
    return reinterpret_cast<T*>(block + FastSlotOffset(slot));
  }
  bool GetBoolChecked(TFieldId field) const;
  int GetIntChecked(TFieldId field) const;
  float GetFloatChecked(TFieldId field) const;
  // Recomputes m_directBlock after the id, the flags or the data group changed.
  void UpdateDirectBlock() { m_directBlock = IsInvalid() ? nullptr : m_data->GetMainBlock(); }
  TKestruneObject(int index, int order, TTableId table, TKestrune* database, const TTypeGroup* typeGroup,
                  TGroupPlace place);
  TKestruneObject(bool any, TKestrune* database);

  void RemoveLinksToThis();
  void DestroyDataGroup();

  // First, next to the vtable pointer: what every direct read needs.
  uint8_t* m_directBlock = nullptr;          // the data group's main block while valid, else null
  const TTypeGroup* m_typeGroup = nullptr;  // the data group's type group
  TObjectId m_id;
  TObjectId m_parent;
  TInt24 m_order;
  uint8_t m_flags = 0;
  TDataGroup* m_data = nullptr;
  TKestrune* m_kestrune;
  TObjectPool* m_pool = nullptr;
  int m_refCount = 1;
  int16_t m_parentField = -1;
  bool m_groupInPlace = false;  // the data group is destroyed in place, not freed
};
