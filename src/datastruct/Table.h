// The objects of one data table, sorted by their 24-bit index so that an id is found by binary
// search, whatever order the readers bring them in (a savegame re-creating an object, a project
// file written by hand): an object whose new id breaks the order is put in its place before the
// next lookup or walk, so a file read in index order costs no sorting. The table hands out new indices (never reused until it is cleared, never past
// 8,388,607), keeps an exact-match name index built on the first name lookup (objects added later
// are merged in on the next lookup), creates, removes and reorders objects. It holds one reference
// on each of its objects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "datastruct/KesObjRef.h"
#include "datastruct/KestruneObject.h"
#include "datastruct/MergeState.h"
#include "datastruct/ObjectId.h"
#include "datastruct/TypeGroup.h"

class TKestrune;
class TProjectFileWriter;

class TTable {
 public:
  // The largest index a 24-bit id can hold.
  static constexpr int kMaxIndex = 0x7FFFFF;

  TTable(TKestrune* owner, int descriptionId, TTableId tableId, const std::wstring& name, TTypeGroup* typeGroup,
         TFieldId activeObjectField, uint8_t flags);
  ~TTable();
  TTable(const TTable&) = delete;
  TTable& operator=(const TTable&) = delete;

  TTableId GetTableId() const { return m_tableId; }
  int GetDescriptionId() const { return m_descriptionId; }
  const std::wstring& GetName() const { return m_name; }
  TTypeGroup* GetTypeGroup() const { return m_typeGroup; }
  TTypeGroup* GetTypeGroup(int& descriptionId) const {
    descriptionId = m_descriptionId;
    return m_typeGroup;
  }
  TFieldId GetActiveObjectField() const { return m_activeObjectField; }
  uint8_t GetFlags() const { return m_flags; }
  int GetObjectCount() const { return static_cast<int>(m_objects.size()); }
  int GetNextIndex() const { return m_nextIndex; }
  bool IsSavegameOnly() const { return m_typeGroup->GetSaveMode() == 1; }

  // Creating objects. Each returns null (with a log line) when the table has no index left.
  TKestruneObject* CreateObject(TKestruneObject* parent, TFieldId parentField, bool callCreateCallback);
  // Null when the index is taken or outside 0..8,388,607.
  TKestruneObject* CreateObjectWithId(const TObjectId& id, int order);
  TKestruneObject* CreateObjectForReading();
  TKestruneObject* CreateActiveObject(const TObjectId& target);
  void ReserveIndex(int index);

  // Finding objects.
  TKestruneObject* FindById(const TObjectId& id) const;
  bool FindPositionById(const TObjectId& id, int& position) const;
  bool GetObject(const TObjectId& id, TKesObjRef& handle, bool quiet) const;
  bool FindObjectByName(const TUtf8String& name, TKesObjRef& handle);
  TKestruneObject* FindByName(const TUtf8String& name) { return FindByName(name.View()); }
  TKestruneObject* FindByName(std::string_view name);
  TKestruneObject* GetActiveObject(const TObjectId& target) const;
  // Every object with a new reference, in index order or sorted by order.
  void GetObjects(TObjectVector& list, bool sortedByOrder) const;
  // The objects in index order, without new references.
  const TObjectVector& GetObjectList() const { return Ordered(); }

  // Membership and order.
  bool RemoveObject(TKestruneObject* object);
  // Moves the object's entry from its old name to its current one (after a rename).
  void UpdateNameIndex(TKestruneObject* object, std::string_view oldName);
  // The same when only the entry's former position is known: the hint is not needed by this
  // index; an entry already under the current name stays, any other is moved.
  void UpdateNameIndex(TKestruneObject* object, int positionHint);
  // Whether the name index holds the object of the id's index under that name; position is its
  // place among the entries of that name.
  bool FindNamePosition(const TUtf8String& name, const TObjectId& id, int& position) const;
  // An object of this table got a new id (the readers set ids after creation); oldIndex is the
  // index it had.
  void OnObjectIdChanged(const TKestruneObject* object, int oldIndex);
  bool MoveUp(TKestruneObject* object);
  bool MoveDown(TKestruneObject* object);
  bool MoveToTop(TKestruneObject* object);
  bool MoveToBottom(TKestruneObject* object);
  void Clear();
  void ClearIfSavegameOnly();

  // Loading and pasting.
  void MarkNewObjects() {
    EnsureOrdered();
    m_newObjectsMark = GetObjectCount();
  }
  int GetNewObjectsMark() const { return m_newObjectsMark; }
  void AttachNewObjects();
  void AllocateOldBlocks();
  void FreeOldBlocks();
  void SetVersionedIndex(int index) { m_versionedIndex = index; }
  int GetVersionedIndex() const { return m_versionedIndex; }

  // Change tracking and merging (KestruneMerge.cpp). Base objects are those at or below the
  // versioned index; "changed" compares an object's last-modified revision with a database's
  // revision. The queries append objects with a new reference each.
  void MarkVersioned() { m_versionedIndex = m_nextIndex - 1; }
  void GetChangedBaseObjects(TObjectVector& list) const;
  int CountChangedInBoth(const TTable& otherTable) const;
  void GetMissingObjects(const TTable& otherTable, TObjectVector& list) const;
  void GetNewObjectsWithBaseParents(TObjectVector& list) const;
  void ImportNewObjects(const TKestrune& other, const TTable& otherTable);
  // True when it stopped at a conflict (recorded in the state).
  bool MergeStep(const TTable& otherTable, TMergeState& state);
  TKestruneObject* DuplicateObject(TKestruneObject* source, const TObjectId& newParent, TFieldId newParentField);
  TKestrune* GetKestrune() const { return m_owner; }
  // Writes the table's element when its type group is written by this writer
  // (ProjectXmlWriting.cpp).
  bool Write(TProjectFileWriter* writer);

  int GetMemorySize() const;
  int GetObjectMemorySize(const TObjectId& id) const;
  void ValidateParentLinks() const;
  bool IsNameIndexBuilt() const { return m_nameIndexBuilt; }

 private:
  bool TakeNextIndex(int& index);
  void AppendObject(TKestruneObject* object);
  struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  // Name (a copy of the object's UTF-8 name) -> object; exact, case-sensitive.
  using TNameIndex = std::unordered_multimap<std::string, TKestruneObject*, TNameHash, std::equal_to<>>;

  void BuildNameIndex();
  bool EraseName(std::string_view name, const TKestruneObject* object);
  // The position of an index in m_objects.
  bool LocateIndex(int index, size_t& position) const;
  // Puts the entries that came out of order in their places; m_objects is then sorted by index.
  // The readers look objects up between arrivals only in savegames, where few come out of order;
  // a project file out of order is sorted once, at the first lookup after it was read.
  void EnsureOrdered() const;
  const TObjectVector& Ordered() const {
    EnsureOrdered();
    return m_objects;
  }
  // Extends the known-sorted head as far as the entries allow.
  void ExtendSortedHead() const;
  // The owner's objects of the field that holds this object, sorted by order, and its position.
  bool GetSiblings(TKestruneObject* object, TObjectVector& siblings, size_t& position) const;

  TTableId m_tableId;
  int m_descriptionId;
  std::wstring m_name;
  TTypeGroup* m_typeGroup;
  // Sorted by index once EnsureOrdered has run; one reference each. Only the head of
  // m_sortedCount entries is known to be in order; the rest came (or got a new id) out of order.
  mutable TObjectVector m_objects;
  mutable std::vector<int32_t> m_indices;  // the index of each entry of m_objects, always current
  mutable size_t m_sortedCount = 0;
  TNameIndex m_nameIndex;                 // no references of their own
  TObjectVector m_pendingNames;           // added since the index was built
  bool m_nameIndexBuilt = false;
  TFieldId m_activeObjectField;
  uint8_t m_flags;
  int m_versionedIndex = -1;
  int m_newObjectsMark = -1;
  int m_nextIndex = 0;  // 0..kMaxIndex + 1; kMaxIndex + 1 means the table is full
  TKestrune* m_owner;
};
