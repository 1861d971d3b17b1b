/*
 * Builds each table's schema and answers field lookups for it. Reset empties a group, then
 * AddField admits each descriptor whose version window fits, places its slot at an aligned offset
 * in the main or old-version block, and records the descriptor's position in the process-wide
 * registry, so FindField needs one array access. Each group also keeps a direct-access table of
 * slots. g_fastOwner records which group holds the entry for each id, and TakeFastSlot,
 * DropFastSlots and ClearTypeGroupFastSlots use it so that at most one group has a non-zero entry
 * per id. PermuteFields may reorder a group once, and PrepareFieldList builds the list that an
 * object walk visits.
 */
#include "datastruct/TypeGroup.h"

#include "baselib/Log.h"
#include "baselib/XMLNames.h"
#include "datastruct/FieldValue.h"

namespace kesdetail {
TFieldRegistryEntry* g_fieldRegistry = nullptr;
}

namespace {

// Which group holds the direct entry of each field id, so that the entry can be dropped when the
// registry gives the id to another group or forgets it.
TTypeGroup* g_fastOwner[kFieldRegistrySize] = {};

// Every main-block field has an entry, whatever its type code (the entry only says where the slot
// is; what a type may do with it is the caller's business, as with FindField).
TFastSlot MakeFastSlot(const TFieldDescriptor& d) {
  const int type = d.GetType();
  // Non-main-block fields and values that do not fit return 0. The type must leave type + 1 within
  // the low byte and the offset within the 24 bits above it. Example: offset 12 and type 3 give
  // (12 << 8) | 4 = 3076, and FastSlotHasType(3076, 3) compares 4 with 3 + 1.
  if (d.GetBlock() != 0 || type < 0 || type > 254 || d.GetOffset() < 0 || d.GetOffset() >= (1 << 24)) return 0;
  return static_cast<TFastSlot>(d.GetOffset()) << 8 | static_cast<TFastSlot>(type + 1);
}

const TFieldDescriptor& InvalidDescriptor() {
  // A function-local static, so the reference that GetTypeData returns stays valid after the call.
  static const TFieldDescriptor invalid;
  return invalid;
}

// The larger of two bounds, -1 when either is open.
int CombineBound(int a, int b) {
  // Example: (5, 8) gives 8, and (5, -1) gives -1, so an open bound on either side keeps the
  // combined window open there.
  if (a == -1 || b == -1) return -1;
  return a > b ? a : b;
}

}  // namespace

TFieldDescriptor::TFieldDescriptor(TFieldId fieldId, TFieldType valueType, int from, int to)
    : m_fieldId(fieldId), m_valueType(valueType), m_from(from), m_to(to) {}

TFieldDescriptor::TFieldDescriptor(TFieldId fieldId, TFieldType valueType, int saveMode, int from, int to,
                                   int savegameFrom, int savegameTo)
    : m_fieldId(fieldId),
      m_valueType(valueType),
      m_from(from),
      m_to(to),
      m_savegameFrom(savegameFrom),
      m_savegameTo(savegameTo),
      m_saveMode(saveMode) {}

TFieldDescriptor::TFieldDescriptor(TFieldId fieldId, TFieldType valueType, TTableId linkTargetTable, int from, int to)
    : m_fieldId(fieldId), m_linkTargetTable(linkTargetTable), m_valueType(valueType), m_from(from), m_to(to) {}

bool TFieldDescriptor::IsSavedIn(bool savegame) const {
  return m_saveMode == 2 || (m_saveMode == 1 && savegame) || (m_saveMode == 0 && !savegame);
}

std::pair<int, int> TFieldDescriptor::GetEffectiveWindow() const {
  switch (m_saveMode) {
    case 0: return {m_from, m_to};
    case 1: return {m_savegameFrom, m_savegameTo};
    // Any save mode other than 0 or 1 combines both windows. Example: project [3, 10) and savegame
    // [5, -1) give [5, -1).
    default: return {CombineBound(m_from, m_savegameFrom), CombineBound(m_to, m_savegameTo)};
  }
}

// Example: version 7 lies in [5, -1) but not in [5, 7), because the upper bound is exclusive.
bool IsVersionInWindow(int version, int from, int to) { return version >= from && (to == -1 || version < to); }

TTypeGroup::TTypeGroup(int elementNameId, TTableId tableId, int saveMode, int projectFrom, int projectTo,
                       int savegameFrom, int savegameTo)
    : m_tableId(tableId),
      m_saveMode(saveMode),
      m_elementNameId(elementNameId),
      m_projectFrom(projectFrom),
      m_projectTo(projectTo),
      m_savegameFrom(savegameFrom),
      m_savegameTo(savegameTo),
      m_oldLayout(std::make_shared<TBlockLayout>()) {}

TTypeGroup::TTypeGroup(int elementNameId, TTableId tableId, int projectFrom, int projectTo)
    : TTypeGroup(elementNameId, tableId, 2, projectFrom, projectTo, -1, -1) {}

TTypeGroup::~TTypeGroup() { DropFastSlots(); }

void TTypeGroup::TakeFastSlot(TFieldId fieldId, const TFieldDescriptor& d) {
  TTypeGroup*& owner = g_fastOwner[fieldId];
  // The other group's entry is zeroed first, so no two groups answer for the same id, just as the
  // registry holds one table per id.
  if (owner && owner != this) owner->m_fastSlots[fieldId] = 0;
  owner = this;
  // Old-block fields get 0 here, so this group owns the id but gives no direct access for it.
  m_fastSlots[fieldId] = MakeFastSlot(d);
}

void TTypeGroup::DropFastSlots() {
  // Every entry of this group is zeroed, but ownership is released only for ids this group holds,
  // so other groups' records survive; the destructor relies on this to leave no pointer to a dead
  // group.
  for (int id = 0; id < kFieldRegistrySize; ++id) {
    m_fastSlots[id] = 0;
    if (g_fastOwner[id] == this) g_fastOwner[id] = nullptr;
  }
}

void ClearTypeGroupFastSlots() {
  for (int id = 0; id < kFieldRegistrySize; ++id) {
    // Only the owner of an id can hold a non-zero entry for it, so walking the owners reaches
    // every non-zero entry.
    if (TTypeGroup* owner = g_fastOwner[id]) owner->m_fastSlots[id] = 0;
    g_fastOwner[id] = nullptr;
  }
}

void TTypeGroup::Reset(int fileVersion, int programVersion) {
  m_fields.clear();
  // A zero count makes FindField reject registry positions left over from the previous pass.
  m_fieldCount = 0;
  m_prepared.clear();
  m_mainBlockSize = 0;
  m_oldBlockSize = 0;
  m_fileVersion = fileVersion;
  m_programVersion = programVersion;
  m_permuted = false;
  DropFastSlots();
  // Groups that hold the previous layout keep it; this pass builds a new one.
  m_oldLayout = std::make_shared<TBlockLayout>();
}

void TTypeGroup::AddField(const TFieldDescriptor& descriptor) {
  const auto [from, to] = descriptor.GetEffectiveWindow();
  // Either version in the window admits the field. Example: window [3, 6) with file version 4 and
  // program version 8 is admitted, and since 8 >= 6 it goes to the old-version block.
  if (!IsVersionInWindow(m_fileVersion, from, to) && !IsVersionInWindow(m_programVersion, from, to)) return;
  if (descriptor.m_fieldId < 0 || descriptor.m_fieldId >= kFieldRegistrySize) {
    KES_LOG_ERROR("Field id %d of table %d is outside the field registry", descriptor.m_fieldId, m_tableId);
    return;
  }

  // The prepared list points into the descriptor list, which may move now.
  m_prepared.clear();
  AllocateFieldRegistry();
  // A later registration of the same id by another table overwrites the entry; TakeFastSlot below
  // then drops that table's direct entry.
  TFieldRegistryEntry& entry = kesdetail::g_fieldRegistry[descriptor.m_fieldId];
  entry.tableId = m_tableId;
  entry.position = static_cast<int32_t>(m_fields.size());
  entry.present = true;

  TFieldDescriptor copy = descriptor;
  const int size = GetTypeSize(descriptor.m_valueType);
  const int align = GetTypeAlignment(descriptor.m_valueType);
  auto place = [&](int& blockSize) {
    // Every slot starts at a multiple of its type's alignment.
    const int offset = (blockSize + align - 1) / align * align;
    // Example: block size 5, alignment 4 and size 8 give offset (5 + 3) / 4 * 4 = 8 and a new
    // block size of 16.
    blockSize = offset + size;
    return offset;
  };
  if (to == -1 || m_programVersion < to) {
    copy.m_offset = place(m_mainBlockSize);
    copy.m_block = 0;
    // A field new to the program but absent from the older file gets a slot, yet is marked as not
    // present, so PrepareFieldList skips it.
    copy.m_presentInFile = IsVersionInWindow(m_fileVersion, from, to);
  } else {
    copy.m_offset = place(m_oldBlockSize);
    copy.m_block = 1;
    // The program version lies at or past the upper bound here, so the field was admitted through
    // the file version and is always in the file.
    copy.m_presentInFile = true;
    // Copy on write: data groups still holding the previous layout keep it unchanged.
    auto layout = std::make_shared<TBlockLayout>(*m_oldLayout);
    layout->push_back(TBlockSlot{copy.m_valueType, copy.m_offset});
    m_oldLayout = std::move(layout);
  }
  m_fields.push_back(copy);
  // Updated after the push, so the new entry's position is below the count that FindField checks.
  m_fieldCount = static_cast<unsigned>(m_fields.size());
  TakeFastSlot(copy.m_fieldId, copy);
}

TFieldType TTypeGroup::GetType(TFieldId fieldId, bool logIfMissing) const {
  if (const TFieldDescriptor* d = FindField(fieldId)) return d->m_valueType;
  if (logIfMissing) LogMissingField(fieldId);
  return static_cast<TFieldType>(-1);
}

const TFieldDescriptor& TTypeGroup::GetTypeData(TFieldId fieldId) const {
  if (const TFieldDescriptor* d = FindField(fieldId)) return *d;
  LogMissingField(fieldId);
  return InvalidDescriptor();
}

void TTypeGroup::LogMissingField(TFieldId fieldId) const {
  KES_LOG_WARNING("Tried to access invalid field. Field %s (id: %d) does not exist in table %s (id: %d).",
                  TXMLNames::GetXMLName(fieldId), fieldId, TXMLNames::GetXMLName(m_elementNameId), m_elementNameId);
}

TTableId TTypeGroup::GetLinkTargetTable(TFieldId fieldId) const {
  // Scans the descriptors without the registry, so it still finds a field whose registry entry
  // belongs to another table.
  for (const TFieldDescriptor& d : m_fields)
    if (d.m_fieldId == fieldId) return d.m_linkTargetTable;
  return -2;
}

bool TTypeGroup::IsSaved(bool savegame) const {
  return m_saveMode == 2 || (m_saveMode == 1 && savegame) || (m_saveMode == 0 && !savegame);
}

void TTypeGroup::PrepareFieldList(bool savegame, bool linksOnly, bool skipOldBlock) {
  m_prepared.clear();
  if (!IsSaved(savegame)) return;
  for (const TFieldDescriptor& d : m_fields) {
    if (linksOnly && d.m_valueType != t_link && d.m_valueType != t_links) continue;
    if (!d.IsSavedIn(savegame)) continue;
    // Fields the file version does not contain are left out of the walk.
    if (!d.m_presentInFile) continue;
    if (skipOldBlock && d.m_block != 0) continue;
    // The pointers address m_fields and stay valid until AddField, Reset or PermuteFields clears
    // this list.
    m_prepared.push_back(&d);
  }
}

void TTypeGroup::PermuteFields(int seed) {
  if (m_permuted) return;
  const int n = static_cast<int>(m_fields.size());
  if (n >= 2) {
    m_prepared.clear();
    for (int i = 0; i < n; ++i) {
      // A signed 32-bit remainder, as the files written with this order expect; the sum wraps.
      const auto sum = static_cast<int32_t>(static_cast<uint32_t>(seed) + static_cast<uint32_t>(m_fields[i].m_fieldId));
      // Example: n = 4, seed 10, field id 5 at i = 0 give sum 15, 15 % 3 = 0, j = 1, so entries 0
      // and 1 swap; i = 1 then uses the id just moved there. A negative sum gives j <= 0, and no
      // swap happens.
      const int j = sum % (n - 1) + 1;
      if (i < j && j < n) {
        std::swap(m_fields[static_cast<size_t>(i)], m_fields[static_cast<size_t>(j)]);
        for (int k : {i, j}) {
          const TFieldId id = m_fields[static_cast<size_t>(k)].m_fieldId;
          // Only entries that belong to this table are moved; an id registered by another table
          // keeps its position.
          if (kesdetail::g_fieldRegistry && id >= 0 && id < kFieldRegistrySize &&
              kesdetail::g_fieldRegistry[id].tableId == m_tableId) {
            kesdetail::g_fieldRegistry[id].position = k;
            // The entry now addresses this descriptor: the direct entry follows it.
            if (kesdetail::g_fieldRegistry[id].present) TakeFastSlot(id, m_fields[static_cast<size_t>(k)]);
          }
        }
      }
    }
  }
  // Set even when fewer than two fields exist, so every later call waits for Reset.
  m_permuted = true;
}

void TTypeGroup::CallCreateCallback(TKestruneObject* object) const {
  if (m_createCallback) m_createCallback(object);
}

int TTypeGroup::CallLoadCallback(TKestruneObject* object) const { return m_loadCallback ? m_loadCallback(object) : 0; }

bool TTypeGroup::GetDisplayName(TKestruneObject* object, std::wstring& name) const {
  if (!m_nameCallback) return false;
  name = m_nameCallback(object);
  return true;
}

void AllocateFieldRegistry() {
  // Value-initialised, so every entry starts absent with table 0 and position 0.
  if (!kesdetail::g_fieldRegistry) kesdetail::g_fieldRegistry = new TFieldRegistryEntry[kFieldRegistrySize]();
}

bool IsFieldRegistryAllocated() { return kesdetail::g_fieldRegistry != nullptr; }

void ClearFieldRegistry() {
  // Direct entries go first, so no group keeps fast access to a field that FindField is about to
  // reject.
  ClearTypeGroupFastSlots();
  if (!kesdetail::g_fieldRegistry) return;
  for (int i = 0; i < kFieldRegistrySize; ++i) kesdetail::g_fieldRegistry[i].present = false;
}

const TFieldRegistryEntry* GetFieldRegistryEntry(TFieldId fieldId) {
  if (!kesdetail::g_fieldRegistry || fieldId < 0 || fieldId >= kFieldRegistrySize) return nullptr;
  return &kesdetail::g_fieldRegistry[fieldId];
}

void FreeFieldRegistry() {
  TXMLNames::ClearXMLNames();
  // Direct entries are dropped before the registry goes, and the null pointer lets
  // AllocateFieldRegistry allocate it again.
  ClearTypeGroupFastSlots();
  delete[] kesdetail::g_fieldRegistry;
  kesdetail::g_fieldRegistry = nullptr;
}
