// The schema of one table: its ordered field descriptors and, from them, the layout of every
// object's values in a main block and an old-version block. The process-wide field registry maps
// a field id to its descriptor's position in its group, so field lookups are one array access.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datastruct/ObjectId.h"

class TKedFile;
class TKestruneObject;

// One field of a table. A plain value; the offset, block and present flag are filled in only on
// the copy that TTypeGroup::AddField stores.
class TFieldDescriptor {
 public:
  // Project window [from, to); no link table; savegame window open; save mode 0.
  TFieldDescriptor(TFieldId fieldId, TFieldType valueType, int from, int to);
  // Every window given; save mode 0 project only, 1 savegame only, 2 both.
  TFieldDescriptor(TFieldId fieldId, TFieldType valueType, int saveMode, int from, int to, int savegameFrom,
                   int savegameTo);
  // A link or link-list field pointing into linkTargetTable; project window [from, to).
  TFieldDescriptor(TFieldId fieldId, TFieldType valueType, TTableId linkTargetTable, int from, int to);

  // The invalid descriptor: field id -1, type -1, window [0, 0), link table -2.
  TFieldDescriptor() = default;

  TFieldId GetId() const { return m_fieldId; }
  TFieldType GetType() const { return m_valueType; }
  TTableId GetLinkTable() const { return m_linkTargetTable; }
  int GetFrom() const { return m_from; }
  int GetTo() const { return m_to; }
  int GetSavegameFrom() const { return m_savegameFrom; }
  int GetSavegameTo() const { return m_savegameTo; }
  int GetSaveMode() const { return m_saveMode; }
  int GetOffset() const { return m_offset; }
  int GetBlock() const { return m_block; }  // 0 main block, 1 old-version block
  bool IsPresentInFile() const { return m_presentInFile; }

  // Save mode 2, or 1 for a savegame, or 0 for a project file.
  bool IsSavedIn(bool savegame) const;

  // The window in which the field exists: the project window, the savegame window, or for save
  // mode 2 both combined bound by bound (-1 when either is open there, else the larger value).
  std::pair<int, int> GetEffectiveWindow() const;

  // Same field id and value type.
  bool operator==(const TFieldDescriptor& other) const {
    return m_fieldId == other.m_fieldId && m_valueType == other.m_valueType;
  }

 private:
  friend class TTypeGroup;

  TFieldId m_fieldId = -1;
  TTableId m_linkTargetTable = -2;
  TFieldType m_valueType = static_cast<TFieldType>(-1);
  int m_from = 0;
  int m_to = 0;
  int m_savegameFrom = -1;
  int m_savegameTo = -1;
  int m_saveMode = 0;
  int m_offset = 0;
  uint8_t m_block = 0;
  bool m_presentInFile = false;
};

// The type and offset of every slot of a block, as laid out by one registration pass. A data
// group keeps the layout its old-version block was built with, so the block is destroyed
// correctly even after the schema has been registered again.
struct TBlockSlot {
  TFieldType type;
  int offset;
};
using TBlockLayout = std::vector<TBlockSlot>;

// A version v lies in [from, to) when v >= from and (to == -1 or v < to); from -1 admits all.
bool IsVersionInWindow(int version, int from, int to);

// The process-wide field registry has one entry per field id 0..793.
inline constexpr int kFieldRegistrySize = 794;

// One entry of a type group's direct-access table: 0 when the field has no direct access (not a
// field of this group as the registry sees it, or an old-version field); otherwise the value type
// + 1 in the low byte and the main-block offset above it, so one compare answers "belongs to the
// group, has this type, lies in the main block".
using TFastSlot = uint32_t;
inline bool FastSlotHasType(TFastSlot slot, TFieldType type) {
  return (slot & 0xFFu) == static_cast<uint32_t>(type) + 1u;
}
inline uint32_t FastSlotOffset(TFastSlot slot) { return slot >> 8; }

class TTypeGroup {
 public:
  using TCreateCallback = std::function<void(TKestruneObject*)>;
  using TLoadCallback = std::function<int(TKestruneObject*)>;
  using TNameCallback = std::function<std::wstring(TKestruneObject*)>;

  TTypeGroup(int elementNameId, TTableId tableId, int saveMode, int projectFrom, int projectTo, int savegameFrom,
             int savegameTo);
  // Save mode 2, savegame window open.
  TTypeGroup(int elementNameId, TTableId tableId, int projectFrom, int projectTo);

  ~TTypeGroup();
  TTypeGroup(const TTypeGroup&) = delete;
  TTypeGroup& operator=(const TTypeGroup&) = delete;

  // Drops every descriptor and the prepared list, zeroes both block sizes, stores the versions
  // and clears the permuted flag. Called once per table before its fields are added.
  void Reset(int fileVersion, int programVersion);

  // Accepts the field when the file or program version lies in its effective window and places
  // it in the main block (program version below its upper bound) or the old-version block.
  // Every slot offset is rounded up to the alignment of its value type.
  void AddField(const TFieldDescriptor& descriptor);

  // The value type of a field of this group, -1 (and a warning when asked) when it has none.
  TFieldType GetType(TFieldId fieldId, bool logIfMissing) const;
  // The descriptor of a field of this group; a shared invalid descriptor (id -1, type -1) and a
  // warning when it has none.
  const TFieldDescriptor& GetTypeData(TFieldId fieldId) const;
  // Linear search of the descriptors; -2 without a message when the group has no such field.
  TTableId GetLinkTargetTable(TFieldId fieldId) const;

  // Registry lookup without any message: the descriptor or null.
  inline const TFieldDescriptor* FindField(TFieldId fieldId) const;

  // The direct-access entry of a field (0 for an id outside the registry). A non-zero entry always
  // agrees with FindField: same type, main block, same offset. It is kept in step with every write
  // of the registry, so a field that the registry gives to another group, a cleared registry or a
  // Reset all make it 0 and send the caller to the checked path.
  TFastSlot GetFastSlot(TFieldId fieldId) const {
    return static_cast<unsigned>(fieldId) < static_cast<unsigned>(kFieldRegistrySize) ? m_fastSlots[fieldId] : 0;
  }

  // The slots of the old-version block of the current registration.
  const std::shared_ptr<const TBlockLayout>& GetOldBlockLayout() const { return m_oldLayout; }

  const std::vector<TFieldDescriptor>& GetFields() const { return m_fields; }
  const std::vector<const TFieldDescriptor*>& GetPreparedFields() const { return m_prepared; }

  int GetElementNameId() const { return m_elementNameId; }
  TTableId GetTableId() const { return m_tableId; }
  int GetSaveMode() const { return m_saveMode; }
  int GetMainBlockSize() const { return m_mainBlockSize; }
  int GetOldBlockSize() const { return m_oldBlockSize; }
  int GetFileVersion() const { return m_fileVersion; }
  int GetProgramVersion() const { return m_programVersion; }
  std::pair<int, int> GetProjectWindow() const { return {m_projectFrom, m_projectTo}; }
  std::pair<int, int> GetSavegameWindow() const { return {m_savegameFrom, m_savegameTo}; }
  bool IsPermuted() const { return m_permuted; }

  // Save mode 2, or 1 for a savegame, or 0 for a project file.
  bool IsSaved(bool savegame) const;

  // Fills the prepared field list with the fields that the next walk over an object's values
  // visits (see the .cpp); empty when the group is not saved for that kind.
  void PrepareFieldList(bool savegame, bool linksOnly, bool skipOldBlock);
  // Whether a table of this group is written by the writer: saved in its kind of file and the
  // writer's version inside the group's window for that kind (ProjectXmlWriting.cpp).
  bool PrepareWrite(const TKedFile& writer) const;

  // Keyed reordering of the descriptor list, at most once between two Reset calls; offsets,
  // blocks and sizes stay as they are.
  void PermuteFields(int seed);

  void SetCreateCallback(TCreateCallback callback) { m_createCallback = std::move(callback); }
  void SetLoadCallback(TLoadCallback callback) { m_loadCallback = std::move(callback); }
  void SetNameCallback(TNameCallback callback) { m_nameCallback = std::move(callback); }
  void CallCreateCallback(TKestruneObject* object) const;
  int CallLoadCallback(TKestruneObject* object) const;  // 0 without a callback
  bool HasNameCallback() const { return static_cast<bool>(m_nameCallback); }
  // Without a display-name callback: false, name untouched.
  bool GetDisplayName(TKestruneObject* object, std::wstring& name) const;

 private:
  void LogMissingField(TFieldId fieldId) const;
  // The registry entry of the field now addresses d (a descriptor of this group): its direct entry
  // follows d, and a direct entry of another group for the same id is dropped.
  void TakeFastSlot(TFieldId fieldId, const TFieldDescriptor& d);
  void DropFastSlots();
  // Drops every group's entries; the registry runs it when it is cleared or freed.
  friend void ClearTypeGroupFastSlots();

  // Indexed by field id; read on every typed get and set.
  TFastSlot m_fastSlots[kFieldRegistrySize] = {};
  std::vector<TFieldDescriptor> m_fields;
  unsigned m_fieldCount = 0;  // m_fields.size(), for the lookup
  std::vector<const TFieldDescriptor*> m_prepared;
  int m_mainBlockSize = 0;
  int m_oldBlockSize = 0;
  int m_fileVersion = 0;
  int m_programVersion = 0;
  TTableId m_tableId;
  int m_saveMode;
  int m_elementNameId;
  int m_projectFrom;
  int m_projectTo;
  int m_savegameFrom;
  int m_savegameTo;
  TCreateCallback m_createCallback;
  TLoadCallback m_loadCallback;
  TNameCallback m_nameCallback;
  std::shared_ptr<const TBlockLayout> m_oldLayout;
  bool m_permuted = false;
};

// The process-wide field registry.
struct TFieldRegistryEntry {
  int32_t tableId = 0;
  int32_t position = 0;
  bool present = false;
};

namespace kesdetail {
extern TFieldRegistryEntry* g_fieldRegistry;
}

inline const TFieldDescriptor* TTypeGroup::FindField(TFieldId fieldId) const {
  const TFieldRegistryEntry* registry = kesdetail::g_fieldRegistry;
  if (!registry || static_cast<unsigned>(fieldId) >= static_cast<unsigned>(kFieldRegistrySize)) return nullptr;
  const TFieldRegistryEntry& entry = registry[fieldId];
  if (!entry.present || entry.tableId != m_tableId) return nullptr;
  // A stale entry (a group reset without a new registration pass) never reaches a wrong field.
  if (static_cast<unsigned>(entry.position) >= m_fieldCount) return nullptr;
  const TFieldDescriptor& d = m_fields[static_cast<size_t>(entry.position)];
  return d.m_fieldId == fieldId ? &d : nullptr;
}

// Allocates the registry with kFieldRegistrySize entries when it does not exist yet.
void AllocateFieldRegistry();
bool IsFieldRegistryAllocated();
// Clears the present flag of every entry (table ids and positions stay); the schema runs it
// before each registration pass.
void ClearFieldRegistry();
// The entry of a field id, or null for an id outside 0..793 or without a registry.
const TFieldRegistryEntry* GetFieldRegistryEntry(TFieldId fieldId);
// Shutdown: empties the XML name tables, then frees the registry.
void FreeFieldRegistry();
