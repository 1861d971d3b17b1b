// The project database: its tables by id and by name, the game object, the null object and the
// any-object, lookups of objects by id and name, creation, copying, moving and deletion of
// objects, the reverse-link index (which objects link to a given one), the load support passes,
// the process-wide run-time mode and an optional object pool. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "datastruct/KesObjRef.h"
#include "datastruct/KestruneObject.h"
#include "datastruct/MergeState.h"
#include "datastruct/ObjectId.h"
#include "datastruct/Table.h"
#include "datastruct/TypeGroup.h"

// One entry of the reverse-link index: the object holding a non-owning link, its target and the
// holding field. Ordered by target table, target index, referrer table, referrer index, field.
struct TReferrerRecord {
  TObjectId referrer;
  TObjectId target;
  TFieldId field = -1;
};
bool ReferrerLess(const TReferrerRecord& a, const TReferrerRecord& b);

// The run-time mode of the player: no reverse-link index, no default object names.
void SetRuntimeMode(bool on);
bool IsRuntimeMode();

// The number of databases alive in the process.
int GetLiveDatabaseCount();

// A block of memory for a fixed number of objects with their data groups. It lives until the
// database is gone and the last object placed in it has been destroyed.
class TObjectPool {
 public:
  explicit TObjectPool(int count);
  ~TObjectPool();
  TObjectPool(const TObjectPool&) = delete;
  TObjectPool& operator=(const TObjectPool&) = delete;

  // One slot: the object, then its data group at GetGroupOffset().
  static size_t GetSlotSize();
  static size_t GetGroupOffset();
  // The next free slot, or null when none is left.
  void* Take();
  int GetUsed() const { return m_used; }
  int GetTotal() const { return m_total; }
  // Bookkeeping of the objects placed here; the pool frees itself after its owner let go and
  // the last of them is gone.
  void OnObjectDestroyed();
  void ReleaseByOwner();

 private:
  uint8_t* m_block = nullptr;
  int m_total = 0;
  int m_used = 0;
  int m_live = 0;
  bool m_ownerGone = false;
};

class TProjectFileWriter;
class TSignalSlot;
class wxEvtHandler;

// The thread that last loaded or saved a project database (recorded by Load and SaveDataGame).
void RecordOwnerThread();
bool IsOwnerThread();

// What TKestrune::Load reads.
enum TLoadKind : int {
  kLoadProject = 0,
  kLoadSavegame = 1,  // the game state of a savegame on top of the loaded game
};

// How TKestrune::Load reads it: a pre-load reads the whole file but builds only the game object
// and the Loadings table, keeping the rest for its completion; a full read does both at once.
enum TLoadMode : int {
  kLoadPreLoad = 0,
  kLoadCompletion = 1,
  kLoadFull = 2,
};

class TKestrune {
 public:
  TKestrune(TTypeGroup* gameTypeGroup, int dataVersion);
  virtual ~TKestrune();
  TKestrune(const TKestrune&) = delete;
  TKestrune& operator=(const TKestrune&) = delete;

  // The derived database registers its schema for the given data version.
  virtual void RegisterTables(int dataVersion) = 0;
  // Brings loaded data into its canonical form; the base does nothing.
  virtual bool AfterLoad() { return true; }

  int GetDataVersion() const { return m_dataVersion; }
  // Whether a file of the given data version can be read into this database: not when a newer
  // engine wrote it (a version above the database's own), which is refused with an error that
  // names both versions.
  bool CanReadDataVersion(int64_t fileVersion) const;

  // Tables.
  void ReserveTables(int count);
  bool AddTable(int descriptionId, TTableId tableId, const std::wstring& identifierName,
                const std::wstring& singularName, const std::wstring& pluralName, TTypeGroup* typeGroup,
                TFieldId activeObjectField, uint8_t flags);
  bool GetTable(TTableId tableId, TTable*& table) const;
  TTable* FindTable(TTableId tableId) const;
  int GetTableCount() const { return static_cast<int>(m_tables.size()); }
  const std::vector<TTable*>& GetTablesInOrder() const { return m_tableOrder; }
  // The table's type group and description id; ends the program for an id without a table.
  TTypeGroup* GetTypeGroup(TTableId tableId, int& descriptionId) const;
  TTypeGroup* GetGameTypeGroup() const { return m_gameTypeGroup; }
  TTableId GetTableIdentifierByDescription(int descriptionId, bool logIfInvalid) const;
  TTableId GetTableIdentifierByPluralName(const std::wstring& name, bool logIfInvalid) const;
  TTableId GetTableIdentifierBySingularName(const std::wstring& name, bool logIfInvalid) const;
  TTableId GetTableIdentifierByKesName(const std::wstring& name, bool logIfInvalid) const;
  const std::wstring& GetTableNamePlural(TTableId tableId, bool logIfInvalid = false) const;
  const std::wstring& GetTableNameSingular(TTableId tableId, bool logIfInvalid = false) const;
  const std::wstring& GetKesTableName(TTableId tableId, bool logIfInvalid = false) const;
  int GetObjectCount(TTableId tableId) const;
  int GetTableMemorySize(TTableId tableId) const;

  // Objects.
  TKesObjRef GetGameObject() const { return TKesObjRef(m_gameObject); }
  TKesObjRef GetNullObject() const { return TKesObjRef(m_nullObject); }
  TKesObjRef GetAnyObject() const { return TKesObjRef(m_anyObject); }
  TKestruneObject* GetGameObjectPtr() const { return m_gameObject; }
  TKestruneObject* GetAnyObjectPtr() const { return m_anyObject; }
  // No new reference.
  TKestruneObject* FindObjectById(const TObjectId& id) const;
  bool GetObjectById(const TObjectId& id, TKesObjRef& handle, bool logIfMissing) const;
  bool FindObjectByName(const std::wstring& name, TTableId tableId, TKesObjRef& handle) const;
  bool GetTableObjects(TTableId tableId, TObjectVector& list, bool sortedByOrder) const;
  TKesObjRef GetActiveObject(TTableId tableId, const TObjectId& target) const;
  void GetReferrers(const TObjectId& target, std::vector<TReferrerRecord>& records) const;

  TKesObjRef CreateObject(TTableId tableId, const TKesObjRef& parent, TFieldId parentField);
  TKesObjRef CreateActiveObject(TTableId tableId, const TObjectId& target);
  TKesObjRef CreateActiveObject(TTableId tableId, const TKesObjRef& target) {
    return CreateActiveObject(tableId, target.GetId());
  }
  void CreateActiveObject(TKesObjRef& out, TTableId tableId, const TKesObjRef& target) {
    out = CreateActiveObject(tableId, target.GetId());
  }
  TKestruneObject* CreateObjectWithId(TTableId tableId, const TObjectId& id, int order);
  TKesObjRef CopyObject(const TKesObjRef& source, const TKesObjRef& newOwner, TFieldId ownerField);
  TKestruneObject* CopyObjectTree(TKestruneObject* source, TKestruneObject* newOwner, TFieldId ownerField,
                                  bool keepOrder);
  TKesObjRef ImportObject(const TKesObjRef& source, bool linkToOwner);
  bool MoveObject(const TKesObjRef& object, int kind);
  bool RemoveObject(TKestruneObject* object);
  bool DeleteObjectTree(TKestruneObject* object);
  bool DeleteDetachedObject(TKesObjRef& handle);

  // Pasting and merging support.
  void MarkNewObjects();
  void AttachNewObjects();
  TObjectId FindNewId(const TObjectId& sourceId) const;
  void AddPendingIdPair(const TObjectId& sourceId, const TObjectId& newId);
  const std::vector<std::pair<TObjectId, TObjectId>>& GetPendingIdPairs() const { return m_pendingIdPairs; }
  bool IsMerging() const { return m_merging; }
  void SetMerging(bool on) { m_merging = on; }

  // Change tracking and merging of two copies of one project (KestruneMerge.cpp). An object is
  // changed in a database when its last-modified revision is at or above that database's
  // revision; objects above a table's versioned index were created since the copies parted.
  // Tables of two databases are paired by their position in table-id order.
  void NextRevision();
  void MarkAllVersioned();
  // False (nothing marked) for a project of type 1.
  bool MarkVersionedType0();
  void MarkVersionedType1();
  bool IsProjectType0() const { return m_projectType == 0; }
  bool IsProjectType1() const { return m_projectType == 1; }
  // The queries append objects, each with a new reference.
  void GetChangedObjects(TObjectVector& list) const;
  void GetMissingObjects(const TKestrune& other, TObjectVector& list) const;
  void GetNewObjectsWithBaseParents(TObjectVector& list) const;
  int CountConflicts(const TKestrune& other) const;
  // Copies in every object created in the other database since the base; FinishMerge (run by
  // the last MergeStep) attaches them.
  void ImportNewObjects(const TKestrune& other);
  // Merges the other database's changes until the next object that both sides changed (recorded
  // in the state) or the end (table position -1 again, FinishMerge run).
  void MergeStep(const TKestrune& other, TMergeState& state);
  void FinishMerge();
  // A copy of the object in its table under the next index (values, owned links and name); the
  // pair of ids is recorded for AttachNewObjects. With the empty id as new parent the copy keeps
  // the source's parent and order; otherwise it gets the new parent and order -1. No new reference.
  TKestruneObject* DuplicateObject(TKestruneObject* object, const TObjectId& newParent, TFieldId newParentField);
  TKesObjRef DuplicateObject(const TKesObjRef& object, const TObjectId& newParent, TFieldId newParentField);
  // The tables without empty slots, in table-id order.
  std::vector<TTable*> GetTablesById() const;

  // The reverse-link index.
  void AddReferrerRecord(const TObjectId& referrer, const TObjectId& target, TFieldId field, bool keepSorted);
  bool RemoveReferrerRecord(const TObjectId& referrer, const TObjectId& target, TFieldId field);
  size_t GetReferrerRecordCount() const { return m_referrers.size(); }
  int GetSortedPrefix() const { return m_sortedPrefix; }

  void SetModified(bool on) { m_modified = on; }
  bool IsModified() const { return m_modified; }
  // True while all tables are cleared and while the database is destroyed.
  bool IsClearing() const { return m_clearing; }
  // True while the destructor runs.
  bool IsDestroying() const { return m_destroying; }
  // Marks a clear of one table (the version upgrade drops the retired TextLanguages table) so
  // that the deleted objects neither cascade nor clean up the links that point to them.
  void SetClearing(bool on) { m_clearing = on; }

  // Project bookkeeping read from files.
  void SetProjectType(int value) { m_projectType = value; }
  int GetProjectType() const { return m_projectType; }
  void SetRevision(int value) { m_revision = value; }
  int GetRevision() const { return m_revision; }
  const std::filesystem::path& GetProjectFileName() const { return m_projectFileName; }
  void SetProjectFileName(const std::filesystem::path& name) { m_projectFileName = name; }
  const std::filesystem::path& GetLastLoadedFileName() const { return m_lastLoadedFileName; }
  void SetLastLoadedFileName(const std::filesystem::path& name) { m_lastLoadedFileName = name; }

  // Load support.
  bool Init();
  void ClearAll();
  void AddParentRecord(const TObjectId& parentId, const TObjectId& objectId, TFieldId parentField);
  size_t GetParentRecordCount() const { return m_parentRecords.size(); }
  void SetupParents();
  void SortLinks();
  void MarkSortedPrefix() { m_sortedPrefix = static_cast<int>(m_referrers.size()); }
  void AllocateOldBlocks();
  void FreeOldVersionValues();
  void ClearTable(TTableId tableId);
  void ClearSavegameOnlyTables();
  void ReserveObjectPool(int count);
  void* TakeFromPool();
  TObjectPool* GetObjectPool() const { return m_pool; }
  void PermuteLayout();

  // Files (KestruneFile.cpp). Load reads a project or a savegame from a plain file or a container
  // entry, XML or binary by the file's first bytes, in a pre-load and its completion or in one
  // go. The file is read and checked before anything it replaces is cleared.
  bool Load(const std::filesystem::path& fileName, const std::wstring& password, TLoadKind kind, TLoadMode mode,
            int32_t* fileVersion, TSignalSlot* signalReceiver, wxEvtHandler* progressReceiver);
  // Writes the whole database through the writer; a writer in savegame kind gets the binary form.
  bool WriteXml(TProjectFileWriter& writer, wxEvtHandler* progressReceiver);
  // The database as project XML text; empty when it cannot be written.
  std::wstring SaveToString();
  // The game state of a savegame (the binary form) into the writer, which is then finished.
  bool SaveXML(TProjectFileWriter& writer);
  // A project file, binary for the extension "keb", else XML, through a temporary file; an
  // existing file is kept as a ".bak" copy (of a name cut to fit where it is too long).
  bool SaveDataGame(const std::filesystem::path& fileName, wxEvtHandler* progressReceiver);

 private:
  struct TParentRecord {
    TObjectId parent;
    TObjectId object;
    int16_t field;
  };
  struct TTableNames {
    std::wstring identifier;
    std::wstring singular;
    std::wstring plural;
  };

  const std::wstring* FindTableName(TTableId tableId, int which, bool logIfInvalid) const;
  void ResequencePending(TKestruneObject* object);

  int m_dataVersion;
  int m_projectType = -1;
  int m_revision = -1;
  std::filesystem::path m_projectFileName;
  std::vector<TParentRecord> m_parentRecords;
  std::vector<TReferrerRecord> m_referrers;
  int m_sortedPrefix = -1;
  std::vector<std::pair<TObjectId, TObjectId>> m_pendingIdPairs;
  bool m_merging = false;
  std::filesystem::path m_lastLoadedFileName;
  bool m_modified = false;
  bool m_clearing = false;
  bool m_destroying = false;
  std::vector<TTable*> m_tables;      // by table id; empty slots are null
  std::vector<TTable*> m_tableOrder;  // registration order
  TKestruneObject* m_gameObject = nullptr;
  TTypeGroup* m_gameTypeGroup;
  TKestruneObject* m_nullObject = nullptr;
  TKestruneObject* m_anyObject = nullptr;
  std::unordered_map<std::wstring, TTableId> m_identifierNames;
  std::unordered_map<std::wstring, TTableId> m_singularNames;
  std::unordered_map<std::wstring, TTableId> m_pluralNames;
  std::vector<TTableNames> m_tableNames;
  TObjectPool* m_pool = nullptr;
};
