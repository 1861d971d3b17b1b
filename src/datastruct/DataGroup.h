// The name and field values of one object, laid out by its table's type group, and the list of
// observers registered on the object. Every change of a value passes through here and carries its
// consequences: the modified flags, the reverse-link index, the deletion of owned children and the
// synchronous notification of the observers (walked over a copy, so they may register, unregister
// or delete while they are called).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "baselib/Utf8String.h"
#include "datastruct/ObjectId.h"
#include "datastruct/TypeGroup.h"
#include "datastruct/WriteMode.h"

class TKestrune;
class TKestruneObject;
class TProjectFileWriter;

using TObjectVector = std::vector<TKestruneObject*>;

// The kinds of change event under which observers register and are notified; every change of a
// field is of the one kind there is.
enum TEventKind : int {
  kEventFieldChanged = 1,
};

// The interface by which an observer learns that a field of an object changed: the event kind
// (kEventFieldChanged), the field, and the linked object of a link change (or null).
class TEventHandlerInterface {
 public:
  virtual ~TEventHandlerInterface() = default;
  virtual void OnEvent(int kind, TFieldId field, TKestruneObject* object) = 0;
};

// One difference found by comparing two groups: the field (-1 for the name) and both texts.
struct TDifferenceRecord {
  TFieldId fieldId = -1;
  std::wstring thisText;
  std::wstring otherText;
};

class TDataGroup {
 public:
  enum : uint8_t { kFlagChanged = 1, kFlagNotSaved = 2, kFlagPending = 4 };
  // ForEachCall operations.
  enum : int { kWriteElements = 1, kWriteAttributes = 2, kResetValues = 3, kCompare = 5 };

  // Name "Unnamed" (empty in run-time mode); both blocks allocated and given their defaults. With
  // mainStorage (at least the main block size, 16-byte aligned) the main block lives there and is
  // not freed by the group.
  TDataGroup(const TTypeGroup* typeGroup, TKestruneObject* owner, uint8_t* mainStorage = nullptr);
  // Destroys every value that has a slot; owned children are not deleted here.
  ~TDataGroup();
  TDataGroup(const TDataGroup&) = delete;
  TDataGroup& operator=(const TDataGroup&) = delete;

  // Name "Unnamed", every value its reset default, no handlers; flags and stamp stay.
  void Clear();
  void AllocateOldBlock();
  void FreeOldBlock();
  bool HasOldBlock() const { return m_oldBlock != nullptr; }

  // The slot of a field whose type is exactly the given one, or null (with a warning).
  inline void* GetValue(TFieldId field, TFieldType type);
  // kAlways assigns and notifies; kNotifyOnChange (and any value beyond the three) only when
  // different; kSilent only when different, never notifying. t_string and t_path are
  // interchangeable; links are set by the link operations.
  bool SetValue(TFieldId field, const void* value, TFieldType type, TWriteMode mode);
  void* GetSlot(const TFieldDescriptor& descriptor) const;

  // Link fields. SetLink on a t_link field replaces the link (deleting an owned former target);
  // on a t_links field it appends.
  bool SetLink(TFieldId field, const TObjectId& target, bool owned, TLinkNotify notify);
  bool AddLink(TFieldId field, const TObjectId& target, TLinkNotify notify) { return SetLink(field, target, false, notify); }
  bool AddOwnedLink(TFieldId field, const TObjectId& target, TLinkNotify notify) {
    return SetLink(field, target, true, notify);
  }
  bool ClearLink(TFieldId field, TLinkNotify notify) { return SetLink(field, TObjectId(), false, notify); }
  bool RemoveLink(TFieldId field, const TObjectId& target, TLinkNotify notify);
  void ClearLinks(TFieldId field);
  bool SetLinkAny(TFieldId field, TLinkNotify notify);
  bool GetSortedLinks(TFieldId field, TObjectVector& list);
  int GetLinkCount(TFieldId field);
  void RemapLinks();

  void RegisterEventHandler(TEventHandlerInterface* handler, int kind);
  void UnregisterEventHandler(TEventHandlerInterface* handler);
  void Notify(TFieldId field, int kind, const TObjectId* linked);
  size_t GetHandlerCount() const { return m_handlers.size(); }

  // The main block (null when the type group places nothing there); the object caches it for
  // its direct reads.
  uint8_t* GetMainBlock() const { return m_mainBlock; }

  const TUtf8String& GetName() const { return m_name; }
  // True when the name changed (the modified and changed flags are then set, and the table's name
  // index follows).
  bool SetName(const TUtf8String& name);
  // The readers: owner's index and order, the stamp and the name, without notification.
  void SetIdentity(int index, int order, int lastModified, TUtf8String name);
  int GetLastModified() const { return m_lastModified.Get(); }
  void SetLastModified(int stamp) { m_lastModified.Set(stamp); }

  bool IsDirty() const { return (m_flags & kFlagChanged) != 0; }
  void SetDirty(bool on = true) { SetFlag(kFlagChanged, on); }
  bool IsNotSaved() const { return (m_flags & kFlagNotSaved) != 0; }
  void SetNotSaved(bool on) { SetFlag(kFlagNotSaved, on); }
  bool IsPending() const { return (m_flags & kFlagPending) != 0; }
  void SetPendingFlag(bool on) { SetFlag(kFlagPending, on); }

  TObjectId GetOwnerId() const;
  TKestruneObject* GetOwner() const { return m_owner; }
  const TTypeGroup* GetTypeGroup() const { return m_typeGroup; }
  TKestrune* GetKestrune() const;

  // Copies the name and the values of the same type group's source (only the listed fields when
  // a list is given); owned links only when asked. No notification.
  void CopyFrom(const TDataGroup& source, bool copyOwnedLinks, const std::vector<TFieldId>* fieldIds);
  int GetMemorySize() const;
  // Walks the prepared field list: 3 resets every value, 5 compares with the other group and
  // appends the differences. Other operations do nothing. Always true.
  bool ForEachCall(int operation, TProjectFileWriter* writer, const TDataGroup* other,
                   std::vector<TDifferenceRecord>* differences);
  // Writes the object's element through the project writer (ProjectXmlWriting.cpp).
  bool Write(TProjectFileWriter* writer);

 private:
  struct THandlerEntry {
    TEventHandlerInterface* handler;
    int kind;
  };

  void* GetValueSlow(TFieldId field, TFieldType type);
  void SetFlag(uint8_t flag, bool on) { m_flags = static_cast<uint8_t>(on ? (m_flags | flag) : (m_flags & ~flag)); }
  void MarkChanged();
  bool IsHandlerRegistered(TEventHandlerInterface* handler, int kind) const;
  void AddReferrer(const TObjectId& target, TFieldId field);
  void RemoveReferrer(const TObjectId& target, TFieldId field);
  void DeleteRemembered(TKestrune* db, const TObjectId& target);
  void ConstructOldBlock();
  // Keeps the table's name index right after the name changed without TKestruneObject::SetName.
  void NameChanged(const TUtf8String& oldName);

  TUtf8String m_name;
  uint8_t* m_mainBlock = nullptr;
  uint8_t* m_oldBlock = nullptr;
  std::shared_ptr<const TBlockLayout> m_oldLayout;  // how m_oldBlock was built
  TKestruneObject* m_owner;
  std::vector<THandlerEntry> m_handlers;
  const TTypeGroup* m_typeGroup;
  TInt24 m_lastModified;
  uint8_t m_flags = 0;
  bool m_ownsMainBlock = true;
};

inline void* TDataGroup::GetValue(TFieldId field, TFieldType type) {
  // The common case inline: a main-block field of the asked type. Old-version fields, misses and
  // wrong types take the checked path.
  const TFastSlot slot = m_typeGroup->GetFastSlot(field);
  if (FastSlotHasType(slot, type) && m_mainBlock) return m_mainBlock + FastSlotOffset(slot);
  return GetValueSlow(field, type);
}
