/*
 * Saves a database as a binary body and loads it back. BuildBody writes a tree of node ids (header
 * nodes, the game object's fields, then each saved table with one object node of record-header and
 * field ids), then the header values, the game object's values and, per table, a marker, an object
 * count and the records. SaveBinaryData compresses the body unless a memory writer takes it, and
 * prefixes a 16-byte header. Loading gets the plain body through ReadBody or BodyFromContent,
 * checks it with a non-applying TBodyWalker and keeps it in one process-wide TKeptBody.
 * ApplyBinaryData then walks the kept body again and fills the database, so Prepare must come
 * before Apply. A pre-load fills only the Loadings and keeps the body for the completion that
 * reads the rest.
 */
#include "datastruct/BinaryProject.h"

#include <zlib.h>

#include <cstring>
#include <memory>

#include "baselib/File.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/ReadLimits.h"
#include "baselib/Signal.h"
#include "baselib/Utf8String.h"
#include "baselib/XMLNames.h"
#include "datastruct/BinaryCursor.h"
#include "datastruct/DataGroup.h"
#include "datastruct/FieldValue.h"
#include "datastruct/Kestrune.h"
#include "datastruct/KestruneObject.h"
#include "datastruct/LoadSaveProgressEvent.h"
#include "datastruct/ProjectFileWriter.h"
#include "datastruct/ProjectXmlReader.h"
#include "datastruct/Sprite.h"
#include "datastruct/Table.h"
#include "datastruct/TypeGroup.h"
#include "datastruct/XMLWriter.h"

namespace {

// Compared against the first four header bytes by ReadBody and BodyFromContent.
constexpr char kMagic[4] = {'K', 'B', 'I', 'N'};
// Magic, object count, body size and stored size, four little-endian bytes each, laid out by
// PutHeader.
constexpr uint32_t kHeaderSize = 16;
// Starting room of the body buffer; a larger body makes TBodyWriter grow it.
constexpr uint32_t kWriteReserve = 0x1E00000;  // 30 MiB
constexpr uint32_t kReadStep = 0x100000;       // stored bytes are read 1 MiB at a time
// The table a pre-load creates objects for and its completion reads past.
constexpr int kLoadingsTable = 21;

// Ids of the tree.
enum : uint16_t {
  // Name, id, order and last-modified head each object node; they stand for the four values
  // written before each record's fields, not for fields.
  kNodeName = 12,
  kNodeId = 13,
  kNodeOrder = 14,
  kNodeVersion = 17,
  kNodeProjectType = 53,
  kNodeRevision = 54,
  kNodeLastModified = 55,
  kNodeRoot = 100,
  kNodeGame = 116,
};

// ResolveFields passes over these ids, since ReadTable reads the four record values itself.
bool IsRecordHeaderId(uint16_t id) {
  return id == kNodeName || id == kNodeId || id == kNodeOrder || id == kNodeLastModified;
}

// The smallest encoding of one item of each list type, for checking counts against the bytes left.
uint32_t MinItemSize(int type) {
  // The sizes follow the writers: a rect is 4 ints (16), a sprite two 4-byte length words plus 5
  // ints (28), a link 2 ints plus 2 flags (10), a text two length words plus an int (12). For
  // example, 1000 points need 8000 bytes left. The default of 1 still limits a count to the bytes
  // left.
  switch (type) {
    case t_rects: return 16;
    case t_sprites: return 28;
    case t_points: return 8;
    case t_strings:
    case t_paths:
    case t_ints:
    case t_floats: return 4;
    case t_links: return 10;
    case t_texts: return 12;
    default: return 1;
  }
}

// The body of a pre-load, kept for its completion. One per process, like the reader's text.
struct TKeptBody {
  std::vector<uint8_t> body;
  // Set only after CheckBody has accepted body, and cleared by ReleaseBinaryData.
  bool kept = false;
};

TKeptBody& Kept() {
  // Function-local static shared by the Prepare, Apply and Release functions; built on first use.
  static TKeptBody kept;
  return kept;
}

// Does nothing without a receiver; the table is set only for per-table keys, and ProcessEvent
// handles the event before returning.
void SendProgress(wxEvtHandler* receiver, const wchar_t* key, TTableId tableId, bool perTable) {
  if (!receiver) return;
  LoadSaveProgressEvent event;
  event.SetKey(key);
  if (perTable) event.SetTable(tableId);
  receiver->ProcessEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Writing.

// Little-endian appends into a buffer that doubles its room as it grows.
class TBodyWriter {
 public:
  explicit TBodyWriter(TMemoryBuffer& buffer) : m_buffer(buffer) {}

  void Bytes(const void* bytes, uint32_t count) {
    // Computed in 64 bits so that a size plus count past UINT32_MAX is still seen as more than the
    // capacity.
    const uint64_t need = static_cast<uint64_t>(m_buffer.GetSize()) + count;
    if (need > m_buffer.GetCapacity()) {
      // Doubles the capacity, but grows it to at least 4 MiB beyond the need and at most
      // UINT32_MAX. When even that cap is below the need, nothing grows and the short Append below
      // marks the failure.
      uint64_t grow = static_cast<uint64_t>(m_buffer.GetCapacity()) * 2;
      if (grow < need + 0x400000) grow = need + 0x400000;
      if (grow > UINT32_MAX) grow = UINT32_MAX;
      if (grow >= need) m_buffer.EnsureCapacity(static_cast<uint32_t>(grow));
    }
    // Once set, the failure stays set; writing goes on and BuildBody checks IsFailed once at its
    // end.
    if (m_buffer.Append(bytes, count) != count && count != 0) m_failed = true;
  }
  void U8(uint8_t value) { Bytes(&value, 1); }
  void U16(uint16_t value) {
    const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    Bytes(b, 2);
  }
  void U32(uint32_t value) {
    uint8_t b[4];
    PutUInt32LE(b, value);
    Bytes(b, 4);
  }
  void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
  void F32(float value) {
    uint32_t u;
    std::memcpy(&u, &value, 4);
    U32(u);
  }
  // A 4-byte length and the bytes, with no terminator; ReadString reads the same layout.
  void String(const TUtf8String& text) {
    U32(text.GetSize());
    if (text.GetSize()) Bytes(text.GetData(), text.GetSize());
  }
  // List sizes are written as 32 bits.
  void Count(size_t count) { U32(static_cast<uint32_t>(count)); }
  bool IsFailed() const { return m_failed; }

 private:
  TMemoryBuffer& m_buffer;
  bool m_failed = false;
};

// Preorder: the id, the child count, then each child. ReadNode reads the count back as a signed
// 16-bit value and treats zero or less as a leaf.
void WriteNode(TBodyWriter& out, const TSchemaNode& node) {
  out.U16(node.id);
  out.U16(static_cast<uint16_t>(node.children.size()));
  for (const TSchemaNode& child : node.children) WriteNode(out, child);
}

// The order must match ReadSprite: path, pause, name, x, y, transparency mode and colour.
void WriteSprite(TBodyWriter& out, const TSprite& sprite) {
  out.String(sprite.GetPath());
  out.I32(sprite.GetPause());
  out.String(sprite.GetName());
  const TPoint position = sprite.GetPosition();
  out.I32(position.x);
  out.I32(position.y);
  out.I32(sprite.GetTransparency());
  out.U32(sprite.GetTransparencyColor());
}

// Index, table, link-any flag and parent flag, the order ReadLink reads.
void WriteLink(TBodyWriter& out, const TLink& link) {
  out.I32(link.GetTarget().GetIndex());
  out.I32(link.GetTarget().GetTable());
  out.U8(link.IsLinkAny() ? 1 : 0);
  out.U8(link.IsParentLink() ? 1 : 0);
}

void WriteRect(TBodyWriter& out, const TRect& rect) {
  out.I32(rect.x);
  out.I32(rect.y);
  out.I32(rect.width);
  out.I32(rect.height);
}

// Each case writes the layout ReadValue consumes for that type; t_none and other types write
// nothing.
void WriteValue(TBodyWriter& out, void* slot, int type) {
  switch (type) {
    case t_bool: out.U8(GetRefBool(slot) ? 1 : 0); break;
    case t_int: out.I32(GetRefInt(slot)); break;
    case t_string: out.String(GetRefString(slot)); break;
    case t_path: {
      // Stored paths use forward slashes from here on, in the database too.
      TUtf8String& path = GetRefPath(slot);
      // Each backslash is swapped for a slash in the stored string itself, byte for byte, so its
      // size does not change.
      char* data = const_cast<char*>(path.GetData());
      for (uint32_t i = 0; data && i < path.GetSize(); ++i)
        if (data[i] == '\\') data[i] = '/';
      out.String(path);
      break;
    }
    case t_float: out.F32(GetRefFloat(slot)); break;
    case t_rects: {
      const TRectVector& rects = GetRefVRect(slot);
      out.Count(rects.size());
      for (const TRect& rect : rects) WriteRect(out, rect);
      break;
    }
    case t_sprites: {
      const TSpriteVector& sprites = GetRefVSprite(slot);
      out.Count(sprites.size());
      for (const TSprite& sprite : sprites) WriteSprite(out, sprite);
      break;
    }
    case t_points: {
      const TPointVector& points = GetRefVPoint(slot);
      out.Count(points.size());
      for (const TPoint& point : points) {
        out.I32(point.x);
        out.I32(point.y);
      }
      break;
    }
    case t_strings:
    case t_paths: {
      // Both list kinds share one layout; only the accessor differs.
      const TStringVector& strings = type == t_strings ? GetRefVString(slot) : GetRefVPath(slot);
      out.Count(strings.size());
      for (const TUtf8String& text : strings) out.String(text);
      break;
    }
    case t_ints: {
      const TIntVector& ints = GetRefVInt(slot);
      out.Count(ints.size());
      for (int32_t value : ints) out.I32(value);
      break;
    }
    case t_floats: {
      const TFloatVector& floats = GetRefVFloat(slot);
      out.Count(floats.size());
      for (float value : floats) out.F32(value);
      break;
    }
    case t_point: {
      const TPoint& point = GetRefPoint(slot);
      out.I32(point.x);
      out.I32(point.y);
      break;
    }
    case t_rect: WriteRect(out, GetRefRect(slot)); break;
    case t_sprite: WriteSprite(out, GetRefSprite(slot)); break;
    case t_link: WriteLink(out, GetRefLink(slot)); break;
    case t_links: {
      const TLinkVector& links = GetRefLinks(slot);
      out.Count(links.size());
      for (const TLink& link : links) WriteLink(out, link);
      break;
    }
    case t_texts: {
      const TTextVector& texts = GetRefVText(slot);
      out.Count(texts.size());
      for (const TTextItem& item : texts) {
        out.String(item.text);
        out.String(item.sound);
        out.I32(item.languageId);
      }
      break;
    }
    default:
      break;
  }
}

// Values follow the prepared field order, the same order AddFieldNodes puts into the tree, so a
// reader matches the n-th field node to the n-th value.
void WriteValues(TBodyWriter& out, TDataGroup* group, const std::vector<const TFieldDescriptor*>& fields) {
  for (const TFieldDescriptor* field : fields) WriteValue(out, group->GetSlot(*field), field->GetType());
}

// Field ids are narrowed to the tree's 16-bit ids.
void AddFieldNodes(TSchemaNode& node, const std::vector<const TFieldDescriptor*>& fields) {
  for (const TFieldDescriptor* field : fields) node.children.push_back(TSchemaNode{static_cast<uint16_t>(field->GetId()), {}});
}

// The same test drives the object count and the records, so the count written matches the records
// that follow.
bool IsWritable(const TKestruneObject* object) {
  return object && object->GetDataGroup() && !object->GetDataGroup()->IsNotSaved();
}

// The body of the form in buffer; the number of table objects written in objectCount.
bool BuildBody(TKestrune& database, bool savegame, wxEvtHandler* progress, TMemoryBuffer& buffer,
               uint32_t& objectCount) {
  // Walk registers a loaded file's own version, so the current data version's schema is registered
  // again before any field list is prepared.
  database.RegisterTables(database.GetDataVersion());
  buffer.Reset(kWriteReserve);
  objectCount = 0;
  TKestruneObject* game = database.GetGameObjectPtr();
  // Returns before anything is written.
  if (!game || game->IsInvalid() || !game->GetDataGroup()->GetTypeGroup()) {
    KES_LOG_ERROR("The game object is invalid or has no type group; nothing is written");
    return false;
  }
  TDataGroup* gameGroup = game->GetDataGroup();
  TTypeGroup* gameTypeGroup = const_cast<TTypeGroup*>(gameGroup->GetTypeGroup());

  // The tree.
  TSchemaNode root{kNodeRoot, {}};
  // These three nodes stand for the three values written right after the tree, in the same order;
  // ReadHead reads them by position.
  root.children.push_back(TSchemaNode{kNodeProjectType, {}});
  root.children.push_back(TSchemaNode{kNodeRevision, {}});
  root.children.push_back(TSchemaNode{kNodeVersion, {}});
  SendProgress(progress, L"ProgressSave%s", -1, true);
  gameTypeGroup->PrepareFieldList(savegame, false, true);
  TSchemaNode gameNode{kNodeGame, {}};
  AddFieldNodes(gameNode, gameTypeGroup->GetPreparedFields());
  root.children.push_back(std::move(gameNode));
  for (TTable* table : database.GetTablesInOrder()) {
    TTypeGroup* typeGroup = const_cast<TTypeGroup*>(table->GetTypeGroup());
    if (!typeGroup) continue;
    typeGroup->PrepareFieldList(savegame, false, true);
    // A table that is not saved in this mode is left out of both the tree and the data. The data
    // loop below makes the same test, so the two stay in step.
    if (!typeGroup->IsSaved(savegame)) continue;
    // The object node holds the four record-header ids and then the field ids; the table node
    // wraps it under the table's description id.
    TSchemaNode objectNode{static_cast<uint16_t>(typeGroup->GetElementNameId()),
                           {{kNodeName, {}}, {kNodeId, {}}, {kNodeOrder, {}}, {kNodeLastModified, {}}}};
    AddFieldNodes(objectNode, typeGroup->GetPreparedFields());
    TSchemaNode tableNode{static_cast<uint16_t>(table->GetDescriptionId()), {}};
    tableNode.children.push_back(std::move(objectNode));
    root.children.push_back(std::move(tableNode));
  }

  TBodyWriter out(buffer);
  WriteNode(out, root);
  out.I32(database.GetProjectType());
  out.I32(database.GetRevision());
  out.I32(database.GetDataVersion());

  gameTypeGroup->PrepareFieldList(savegame, false, true);
  WriteValues(out, gameGroup, gameTypeGroup->GetPreparedFields());

  // Same tables in the same order as the tree loop, so the n-th table section belongs to the n-th
  // table node.
  for (TTable* table : database.GetTablesInOrder()) {
    SendProgress(progress, L"ProgressSave%s", table->GetTableId(), true);
    TTypeGroup* typeGroup = const_cast<TTypeGroup*>(table->GetTypeGroup());
    if (!typeGroup) continue;
    typeGroup->PrepareFieldList(savegame, false, true);
    if (!typeGroup->IsSaved(savegame)) continue;
    // ReadTable reads this word past without comparing it.
    out.U32(kBinaryTableMarker);
    uint32_t count = 0;
    // Writable objects are counted first, since the count comes before the records.
    for (const TKestruneObject* object : table->GetObjectList())
      if (IsWritable(object)) ++count;
    objectCount += count;
    out.U32(count);
    const auto& fields = typeGroup->GetPreparedFields();
    for (TKestruneObject* object : table->GetObjectList()) {
      if (!IsWritable(object)) continue;
      TDataGroup* group = object->GetDataGroup();
      // An empty name plus index, order and stamp is 16 bytes, the least ReadTable allows for each
      // record.
      out.String(group->GetName());
      out.I32(object->GetId().GetIndex());
      out.I32(object->GetOrder());
      out.I32(group->GetLastModified());
      WriteValues(out, group, fields);
    }
  }
  if (progress) SendProgress(progress, L"Speichern", -2, false);
  // On failure the buffer may hold a partial body; nothing of it is written out.
  if (out.IsFailed()) {
    KES_LOG_ERROR("Out of memory writing the binary project form");
    return false;
  }
  return true;
}

void PutHeader(uint8_t header[kHeaderSize], uint32_t objectCount, uint32_t bodySize, uint32_t storedSize) {
  std::memcpy(header, kMagic, 4);
  PutUInt32LE(header + 4, objectCount);
  PutUInt32LE(header + 8, bodySize);
  PutUInt32LE(header + 12, storedSize);
}

// ---------------------------------------------------------------------------------------------
// Reading.

// The version that the type groups describe at the moment.
int RegisteredVersion(TKestrune& database) {
  // The game type group's file version tells which schema is registered; without one, the data
  // version is used.
  const TTypeGroup* group = database.GetGameTypeGroup();
  return group ? group->GetFileVersion() : database.GetDataVersion();
}

// Walks a body: the tree, the header values, the game object's values and every table's objects.
// Checking (apply false) consumes every byte exactly as applying does, but changes nothing.
class TBodyWalker {
 public:
  // With apply false the cursor moves exactly as it would when applying, but no slot is written
  // and no object is created or recorded.
  TBodyWalker(TKestrune& database, const uint8_t* data, uint32_t size, bool apply, bool savegame, TLoadMode mode,
              wxEvtHandler* progress)
      : m_database(database), m_in(data, size), m_apply(apply), m_savegame(savegame), m_mode(mode),
        m_progress(progress) {}

  // Reads the tree and the three header values only.
  bool ReadHead(int32_t& version);
  bool Walk(int32_t* outVersion);

 private:
  bool ReadNode(TSchemaNode& node, int depth);
  bool Fail(const char* what) {
    KES_LOG_ERROR("The binary project data is damaged: %s (at byte %d of %d)", what, m_in.GetPosition(),
                  m_in.GetSize());
    return false;
  }
  bool ResolveFields(const TTypeGroup* typeGroup, const TSchemaNode& node, const char* owner,
                     std::vector<const TFieldDescriptor*>& fields);
  bool ReadGame(const TSchemaNode& node);
  bool ReadTable(const TSchemaNode& node);
  bool ReadValues(TKestruneObject* object, const std::vector<const TFieldDescriptor*>& fields, bool bookkeeping);
  bool ReadValue(void* slot, int type, TFieldId field, TKestruneObject* object, bool bookkeeping);
  bool ReadString(TUtf8String* target);
  bool ReadSprite(TSprite* sprite);
  bool ReadLink(TLink* link, TFieldId field);
  bool ReadCount(uint32_t& count, int type);
  void RecordLink(TKestruneObject* object, const TLink& link);
  void UnrecordLink(TKestruneObject* object, const TLink& link);

  TKestrune& m_database;
  TBinaryCursor m_in;
  bool m_apply;
  bool m_savegame;
  TLoadMode m_mode;
  wxEvtHandler* m_progress;
  // Filled by ReadHead, then iterated by Walk; the three ints below are the header values read
  // after the tree.
  TSchemaNode m_root;
  int32_t m_projectType = -1;
  int32_t m_revision = -1;
  int32_t m_version = -1;
};

bool TBodyWalker::ReadNode(TSchemaNode& node, int depth) {
  // Keeps the recursion bounded however deeply the tree is nested.
  if (depth > kMaxSchemaDepth) return Fail("the schema tree is nested too deeply");
  int16_t count = 0;
  if (!m_in.ReadUInt16(node.id) || !m_in.ReadInt16(count)) return Fail("the schema tree is cut short");
  if (count <= 0) return true;
  // Every child takes at least its id and its count.
  if (!m_in.Fits(static_cast<uint64_t>(count), 4)) return Fail("a schema node has more children than bytes left");
  // The children are sized before any of them is read, after the byte check has bounded their
  // number.
  node.children.resize(static_cast<size_t>(count));
  for (TSchemaNode& child : node.children)
    if (!ReadNode(child, depth + 1)) return false;
  return true;
}

// The three values follow the tree in the order BuildBody wrote them: project type, revision,
// version.
bool TBodyWalker::ReadHead(int32_t& version) {
  if (!ReadNode(m_root, 0)) return false;
  if (!m_in.ReadInt32(m_projectType) || !m_in.ReadInt32(m_revision) || !m_in.ReadInt32(m_version))
    return Fail("the project type, revision and version are missing");
  version = m_version;
  return true;
}

// Maps each field node to a descriptor in tree order, which is data order. An id the registered
// schema lacks, or a type without a binary form, fails the whole read.
bool TBodyWalker::ResolveFields(const TTypeGroup* typeGroup, const TSchemaNode& node, const char* owner,
                                std::vector<const TFieldDescriptor*>& fields) {
  fields.clear();
  for (const TSchemaNode& child : node.children) {
    if (IsRecordHeaderId(child.id)) continue;
    const TFieldDescriptor* descriptor = typeGroup ? typeGroup->FindField(child.id) : nullptr;
    if (!descriptor) {
      KES_LOG_ERROR("The binary project data names field %s (id: %d), which %s of version %d does not have",
                    std::string(TXMLNames::GetXMLNameUtf8(child.id)), static_cast<int>(child.id), std::string(owner),
                    m_version);
      return false;
    }
    const int type = descriptor->GetType();
    if (type < 0 || type > t_texts) {
      KES_LOG_ERROR("Field %d has no binary form (type %d)", static_cast<int>(child.id), type);
      return false;
    }
    fields.push_back(descriptor);
  }
  return true;
}

// For example, 10 rects need 160 bytes left after the count.
bool TBodyWalker::ReadCount(uint32_t& count, int type) {
  if (!m_in.ReadUInt32(count)) return Fail("a list count is cut short");
  if (!m_in.Fits(count, MinItemSize(type))) return Fail("a list has more items than bytes left");
  return true;
}

// With a null target the bytes are read past; length 0 clears the target.
bool TBodyWalker::ReadString(TUtf8String* target) {
  uint32_t size = 0;
  if (!m_in.ReadUInt32(size)) return Fail("a string is cut short");
  const uint8_t* bytes = m_in.Take(size);
  if (!bytes) return Fail("a string is longer than the bytes left");
  if (target) {
    const char* begin = reinterpret_cast<const char*>(bytes);
    if (size == 0) target->Clear();
    else target->Assign(begin, begin + size);
  }
  return true;
}

bool TBodyWalker::ReadSprite(TSprite* sprite) {
  TUtf8String path;
  TUtf8String name;
  int32_t pause = 0, x = 0, y = 0, mode = 0, color = 0;
  // Parts are read into locals, so the sprite is changed only after all of it was read.
  if (!ReadString(sprite ? &path : nullptr) || !m_in.ReadInt32(pause) || !ReadString(sprite ? &name : nullptr) ||
      !m_in.ReadInt32(x) || !m_in.ReadInt32(y) || !m_in.ReadInt32(mode) || !m_in.ReadInt32(color))
    return Fail("a sprite is cut short");
  if (sprite) {
    sprite->GetPath() = std::move(path);
    sprite->SetPause(static_cast<int16_t>(pause));
    sprite->GetName() = std::move(name);
    sprite->SetPosition(TPoint{x, y}, -1.0f);
    sprite->SetTransparency(mode, static_cast<uint32_t>(color));
  }
  return true;
}

bool TBodyWalker::ReadLink(TLink* link, TFieldId field) {
  int32_t index = 0, table = 0;
  uint8_t linkAny = 0, parentLink = 0;
  if (!m_in.ReadInt32(index) || !m_in.ReadInt32(table) || !m_in.ReadUInt8(linkAny) || !m_in.ReadUInt8(parentLink))
    return Fail("a link is cut short");
  // The table is narrowed to 8 bits.
  if (link) link->Set(index, static_cast<int8_t>(table), field, parentLink != 0, linkAny != 0);
  return true;
}

// A parent link becomes a pending parent record, any other link a record of the reverse-link
// index. A link with an empty target is recorded nowhere: there is no object whose parent it
// could set or whose referrers it could list, and every change of a link (setting, removing, the
// unrecording of a savegame's read below) passes over empty targets, so a record made for one
// would never be taken out again.
void TBodyWalker::RecordLink(TKestruneObject* object, const TLink& link) {
  if (link.GetTarget().IsEmpty()) return;
  if (link.IsParentLink())
    m_database.AddParentRecord(object->GetId(), link.GetTarget(), link.GetFieldId());
  else
    m_database.AddReferrerRecord(object->GetId(), link.GetTarget(), link.GetFieldId(), false);
}

// Removes only reverse-link records. Links with an empty target or a parent link are passed over,
// since RecordLink made no reverse-link record for them.
void TBodyWalker::UnrecordLink(TKestruneObject* object, const TLink& link) {
  if (link.GetTarget().IsEmpty() || link.IsParentLink()) return;
  m_database.RemoveReferrerRecord(object->GetId(), link.GetTarget(), link.GetFieldId());
}

// Reads one value; into slot when it is given, else past it.
bool TBodyWalker::ReadValue(void* slot, int type, TFieldId field, TKestruneObject* object, bool bookkeeping) {
  switch (type) {
    case t_bool: {
      uint8_t b = 0;
      if (!m_in.ReadUInt8(b)) return Fail("a value is cut short");
      if (slot) GetRefBool(slot) = b != 0;
      return true;
    }
    case t_int: {
      int32_t v = 0;
      if (!m_in.ReadInt32(v)) return Fail("a value is cut short");
      if (slot) GetRefInt(slot) = v;
      return true;
    }
    case t_string:
    case t_path:
      return ReadString(slot ? &GetRefString(slot) : nullptr);
    case t_float: {
      float v = 0;
      if (!m_in.ReadFloat(v)) return Fail("a value is cut short");
      if (slot) GetRefFloat(slot) = v;
      return true;
    }
    // Nothing was written for it, so nothing is read.
    case t_none:
      return true;
    case t_rects: {
      uint32_t count = 0;
      if (!ReadCount(count, type)) return false;
      TRectVector* rects = slot ? &GetRefVRect(slot) : nullptr;
      // Sized up front; ReadCount has bounded the count by the bytes left.
      if (rects) rects->resize(count);
      for (uint32_t i = 0; i < count; ++i) {
        TRect r;
        if (!m_in.ReadInt32(r.x) || !m_in.ReadInt32(r.y) || !m_in.ReadInt32(r.width) || !m_in.ReadInt32(r.height))
          return Fail("a rect is cut short");
        if (rects) (*rects)[i] = r;
      }
      return true;
    }
    case t_sprites: {
      uint32_t count = 0;
      if (!ReadCount(count, type)) return false;
      TSpriteVector* sprites = slot ? &GetRefVSprite(slot) : nullptr;
      if (sprites) sprites->resize(count);
      for (uint32_t i = 0; i < count; ++i)
        if (!ReadSprite(sprites ? &(*sprites)[i] : nullptr)) return false;
      return true;
    }
    case t_points: {
      uint32_t count = 0;
      if (!ReadCount(count, type)) return false;
      TPointVector* points = slot ? &GetRefVPoint(slot) : nullptr;
      if (points) points->resize(count);
      for (uint32_t i = 0; i < count; ++i) {
        TPoint p;
        if (!m_in.ReadInt32(p.x) || !m_in.ReadInt32(p.y)) return Fail("a point is cut short");
        if (points) (*points)[i] = p;
      }
      return true;
    }
    case t_strings:
    case t_paths: {
      uint32_t count = 0;
      if (!ReadCount(count, type)) return false;
      TStringVector* strings = slot ? (type == t_strings ? &GetRefVString(slot) : &GetRefVPath(slot)) : nullptr;
      if (strings) strings->resize(count);
      for (uint32_t i = 0; i < count; ++i)
        if (!ReadString(strings ? &(*strings)[i] : nullptr)) return false;
      return true;
    }
    case t_ints:
    case t_floats: {
      uint32_t count = 0;
      if (!ReadCount(count, type)) return false;
      // Without a slot the whole list is skipped in one step.
      if (!slot) return m_in.Skip(static_cast<uint64_t>(count) * 4) || Fail("a list is cut short");
      if (type == t_ints) {
        TIntVector& ints = GetRefVInt(slot);
        ints.resize(count);
        // The reads are not tested because ReadCount has shown that count × 4 bytes are left, so
        // every read succeeds.
        for (uint32_t i = 0; i < count; ++i) m_in.ReadInt32(ints[i]);
      } else {
        TFloatVector& floats = GetRefVFloat(slot);
        floats.resize(count);
        for (uint32_t i = 0; i < count; ++i) m_in.ReadFloat(floats[i]);
      }
      return true;
    }
    case t_point: {
      TPoint p;
      if (!m_in.ReadInt32(p.x) || !m_in.ReadInt32(p.y)) return Fail("a point is cut short");
      if (slot) GetRefPoint(slot) = p;
      return true;
    }
    case t_rect: {
      TRect r;
      if (!m_in.ReadInt32(r.x) || !m_in.ReadInt32(r.y) || !m_in.ReadInt32(r.width) || !m_in.ReadInt32(r.height))
        return Fail("a rect is cut short");
      if (slot) GetRefRect(slot) = r;
      return true;
    }
    case t_sprite:
      return ReadSprite(slot ? &GetRefSprite(slot) : nullptr);
    case t_link: {
      TLink read;
      // The link is read into a temporary, so the stored link changes only after the whole link
      // was read.
      if (!ReadLink(slot ? &read : nullptr, field)) return false;
      if (!slot) return true;
      TLink& link = GetRefLink(slot);
      // In a savegame the object may be one that ReadTable found already loaded with its links
      // recorded, so the old link's record is removed before it is overwritten.
      if (bookkeeping && m_savegame) UnrecordLink(object, link);
      link = read;
      // Link-any links are never recorded.
      if (bookkeeping && !link.IsLinkAny()) RecordLink(object, link);
      return true;
    }
    case t_links: {
      uint32_t count = 0;
      if (!ReadCount(count, type)) return false;
      TLinkVector* links = slot ? &GetRefLinks(slot) : nullptr;
      if (links) {
        // The old links' records are removed before resize and the reads overwrite them.
        if (bookkeeping && m_savegame)
          for (const TLink& old : *links) UnrecordLink(object, old);
        links->resize(count);
      }
      for (uint32_t i = 0; i < count; ++i)
        if (!ReadLink(links ? &(*links)[i] : nullptr, field)) return false;
      // New records are made only after all links of the list were read.
      if (links && bookkeeping)
        for (const TLink& link : *links) RecordLink(object, link);
      return true;
    }
    case t_texts: {
      uint32_t count = 0;
      if (!ReadCount(count, type)) return false;
      TTextVector* texts = slot ? &GetRefVText(slot) : nullptr;
      if (texts) texts->resize(count);
      for (uint32_t i = 0; i < count; ++i) {
        TTextItem* item = texts ? &(*texts)[i] : nullptr;
        int32_t language = -1;
        if (!ReadString(item ? &item->text : nullptr) || !ReadString(item ? &item->sound : nullptr) ||
            !m_in.ReadInt32(language))
          return Fail("a text item is cut short");
        if (item) item->languageId = language;
      }
      return true;
    }
    default:
      return Fail("a field has a type without a binary form");
  }
}

bool TBodyWalker::ReadValues(TKestruneObject* object, const std::vector<const TFieldDescriptor*>& fields,
                             bool bookkeeping) {
  // Without a group every slot is null and ReadValue only reads past.
  TDataGroup* group = (m_apply && object) ? object->GetDataGroup() : nullptr;
  for (const TFieldDescriptor* field : fields) {
    void* slot = group ? group->GetSlot(*field) : nullptr;
    if (!ReadValue(slot, field->GetType(), field->GetId(), object, bookkeeping)) return false;
  }
  return true;
}

bool TBodyWalker::ReadGame(const TSchemaNode& node) {
  if (m_apply) SendProgress(m_progress, L"ProgressLoad%s", -1, true);
  TKestruneObject* game = m_database.GetGameObjectPtr();
  TDataGroup* group = game ? game->GetDataGroup() : nullptr;
  const TTypeGroup* typeGroup = group ? group->GetTypeGroup() : nullptr;
  std::vector<const TFieldDescriptor*> fields;
  if (!ResolveFields(typeGroup, node, "the game object", fields)) return false;
  // In a completion the game's links were recorded by its pre-load, which read the same kept body
  // with bookkeeping on, so they are not recorded again.
  if (!ReadValues(game, fields, m_mode != kLoadCompletion)) return false;
  if (m_apply && group) {
    // The form stores neither the game object's name nor its stamp: the game object is left
    // without a name and with the stamp 0, whatever the database held before.
    group->SetIdentity(1, 1, 0, TUtf8String());
    // The load callback runs for projects only, never for savegames.
    if (!m_savegame && typeGroup) typeGroup->CallLoadCallback(game);
  }
  return true;
}

bool TBodyWalker::ReadTable(const TSchemaNode& node) {
  // An id of -2, like a failed lookup, means the database has no such table.
  const TTableId tableId = m_database.GetTableIdentifierByDescription(node.id, !m_apply);
  TTable* table = nullptr;
  if (tableId == -2 || !m_database.GetTable(tableId, table) || !table) {
    KES_LOG_ERROR("The binary project data holds table %d, which this database does not have",
                  static_cast<int>(node.id));
    return false;
  }
  // The table's single child is the object node that lists the fields of its records.
  if (node.children.empty()) return Fail("a table node has no object node");
  std::vector<const TFieldDescriptor*> fields;
  const std::string tableName = KesFormat("table %s", table->GetName());
  if (!ResolveFields(table->GetTypeGroup(), node.children[0], tableName.c_str(), fields)) return false;

  // In a pre-load only the Loadings are read, and the other tables are passed over without a
  // word; in its completion the Loadings are read past, since they exist already, but are
  // reported like every other table visited.
  const bool create = m_apply && (m_mode == kLoadPreLoad ? tableId == kLoadingsTable
                                                         : !(m_mode == kLoadCompletion && tableId == kLoadingsTable));
  if (m_apply && (m_mode != kLoadPreLoad || tableId == kLoadingsTable))
    SendProgress(m_progress, L"ProgressLoad%s", tableId, true);

  uint32_t marker = 0;
  int32_t count = 0;
  if (!m_in.ReadUInt32(marker) || !m_in.ReadInt32(count)) return Fail("a table section is cut short");
  // A record takes at least 16 bytes: an empty name's length word plus index, order and stamp.
  if (count < 0 || !m_in.Fits(static_cast<uint64_t>(count), 16)) return Fail("a table has more objects than bytes left");
  if (create && !m_savegame) table->SetVersionedIndex(-1);
  const TTypeGroup* typeGroup = table->GetTypeGroup();
  for (int32_t i = 0; i < count; ++i) {
    TUtf8String name;
    int32_t index = 0, order = 0, lastModified = 0;
    // The name is kept only when an object is made from it; otherwise it is read past.
    if (!ReadString(create ? &name : nullptr) || !m_in.ReadInt32(index) || !m_in.ReadInt32(order) ||
        !m_in.ReadInt32(lastModified))
      return Fail("an object record is cut short");
    TKestruneObject* object = nullptr;
    if (create) {
      // A savegame overwrites the project's objects found by index and table; savegame-only
      // tables, and indexes not found, get new objects.
      if (m_savegame && !table->IsSavegameOnly()) object = m_database.FindObjectById(TObjectId(index, tableId));
      if (!object || !object->GetDataGroup()) {
        object = table->CreateObjectForReading();
        // Only a new object takes its identity from the record; a found object keeps its own.
        if (object && object->GetDataGroup()) object->GetDataGroup()->SetIdentity(index, order, lastModified, std::move(name));
      }
      // An object without a group is dropped, so its values are read past.
      if (object && !object->GetDataGroup()) object = nullptr;
    }
    if (!ReadValues(object, fields, true)) return false;
    if (object) {
      if (!m_savegame && typeGroup) typeGroup->CallLoadCallback(object);
      table->ReserveIndex(object->GetId().GetIndex());
    }
  }
  return true;
}

bool TBodyWalker::Walk(int32_t* outVersion) {
  int32_t version = -1;
  if (!ReadHead(version)) return false;
  if (m_apply) {
    if (outVersion) *outVersion = version;
    if (version != m_database.GetDataVersion()) {
      // A completion finds the schema of the file registered by its pre-load, and the Loadings
      // read then keep their old-version values: only the game object needs its block again.
      if (RegisteredVersion(m_database) != version) m_database.RegisterTables(version);
      if (m_mode == kLoadCompletion) {
        TKestruneObject* game = m_database.GetGameObjectPtr();
        if (game && game->GetDataGroup()) game->GetDataGroup()->AllocateOldBlock();
      } else {
        m_database.AllocateOldBlocks();
      }
    }
    // Each applying walk takes the project type and revision from the file.
    m_database.SetProjectType(m_projectType);
    m_database.SetRevision(m_revision);
  }
  // Nodes are handled in tree order, which is data order. The header nodes carry no data here,
  // since ReadHead has read their values.
  for (const TSchemaNode& child : m_root.children) {
    switch (child.id) {
      case kNodeVersion:
      case kNodeProjectType:
      case kNodeRevision:
        break;
      case kNodeGame:
        if (!ReadGame(child)) return false;
        break;
      // Any other id is taken as a table description id.
      default:
        if (!ReadTable(child)) return false;
        break;
    }
  }
  return true;
}


// Checks the whole body against the schema of its own version without changing the database;
// the schema registered before is registered again afterwards.
bool CheckBody(TKestrune& database, const std::vector<uint8_t>& body, bool savegame, TLoadMode mode) {
  // The version must be known before the schema to check against can be chosen, so a first walker
  // reads only the head.
  int32_t version = -1;
  {
    TBodyWalker head(database, body.data(), static_cast<uint32_t>(body.size()), false, savegame, mode, nullptr);
    if (!head.ReadHead(version)) return false;
  }
  // The version word is never negative in a file this engine wrote; read unsigned, a word such
  // as FF FF FF FF is the far-future version it spells, not an ancient one.
  if (!database.CanReadDataVersion(static_cast<uint32_t>(version))) return false;
  const int registered = RegisteredVersion(database);
  // For example, with 5 registered and a file of version 4, version 4 is registered for the walk
  // and 5 again afterwards.
  if (version != registered) database.RegisterTables(version);
  TBodyWalker walker(database, body.data(), static_cast<uint32_t>(body.size()), false, savegame, mode, nullptr);
  const bool ok = walker.Walk(nullptr);
  if (version != registered) database.RegisterTables(registered);
  return ok;
}

// Inflates stored into body, which must come out at exactly bodySize bytes from all of stored.
bool InflateBody(const uint8_t* stored, size_t storedCount, uint32_t bodySize, std::vector<uint8_t>& body) {
  // Zero-initialised, so zlib uses its default allocators.
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    KES_LOG_ERROR("Failed to start inflating the binary project data");
    return false;
  }
  // Room grows with what the stream really yields, never on the header's word alone.
  size_t room = std::min<size_t>(bodySize, storedCount * 4 + 0x10000);
  // For example, a 100 MiB body from 1 MiB stored starts with 4 MiB plus 64 KiB of room.
  body.resize(room);
  CountAllocatedBytes(room);
  stream.next_in = const_cast<Bytef*>(stored);
  stream.avail_in = static_cast<uInt>(storedCount);
  int result = Z_OK;
  size_t produced = 0;
  while (result == Z_OK) {
    // Full buffer: at bodySize one more byte is probed; below it the room grows.
    if (produced == body.size()) {
      if (body.size() >= bodySize) {
        // Full, yet the stream goes on: more data than the header says.
        uint8_t extra;
        stream.next_out = &extra;
        stream.avail_out = 1;
        result = inflate(&stream, Z_NO_FLUSH);
        // Only an end of stream that yields no further byte means the output was exactly bodySize
        // bytes.
        if (result == Z_STREAM_END && stream.avail_out == 1) break;
        result = Z_DATA_ERROR;
        break;
      }
      // Room grows as 4, 9, 19 and so on, never past bodySize.
      body.resize(std::min<size_t>(bodySize, body.size() * 2 + 1));
      CountAllocatedBytes(body.size());
    }
    stream.next_out = body.data() + produced;
    stream.avail_out = static_cast<uInt>(body.size() - produced);
    const size_t before = produced;
    result = inflate(&stream, Z_NO_FLUSH);
    // inflate moves next_out forward, so the bytes produced so far are what is not left in the
    // buffer.
    produced = body.size() - stream.avail_out;
    CountInflatedBytes(produced - before);
    // With all input used, Z_BUF_ERROR means no further progress is possible.
    if (result == Z_BUF_ERROR && stream.avail_in == 0) break;  // input ends before the stream
  }
  const bool ended = result == Z_STREAM_END;
  const uInt left = stream.avail_in;
  inflateEnd(&stream);
  // The stream must end, yield exactly bodySize bytes and use every stored byte; trailing bytes
  // after the stream fail too.
  if (!ended || produced != bodySize || left != 0) {
    KES_LOG_ERROR("Failed to inflate the binary project data: %d of %d bytes from %d stored bytes%s",
                  static_cast<uint64_t>(produced), bodySize, static_cast<uint64_t>(storedCount),
                  ended ? "" : " (the stream is damaged or cut short)");
    body.clear();
    return false;
  }
  return true;
}

// A body or stored part larger than a project (or savegame) may be is refused before anything
// is read or allocated for it.
bool CheckFormSizes(uint32_t bodySize, uint32_t storedSize, uint32_t maxBytes, const std::string& name) {
  if (bodySize <= maxBytes && storedSize <= maxBytes) return true;
  KES_LOG_ERROR("The binary project file %s is too large: body %d bytes, stored %d bytes, at most %d allowed. "
                "File is corrupt.",
                name, bodySize, storedSize, maxBytes);
  return false;
}

// Reads the header and the stored bytes of the form from file and makes the body.
bool BodyFromContent(const uint8_t* content, size_t size, const std::string& name, uint32_t maxBytes,
                     std::vector<uint8_t>& body);

bool ReadBody(TKedFile& file, std::vector<uint8_t>& body) {
  // The limit depends on whether the file is a savegame.
  const uint32_t maxBytes = ProjectReadLimit(file.IsSavegame());
  if (file.GetFlags() & (kEntryCompressed | kEntryScrambled | kEntryHeaderScrambled | kEntryChunkCompressed)) {
    // An encoded container entry: the form lies in its decoded content.
    TMemoryBuffer content;
    if (!ReadProjectContent(file, std::wstring(), content, maxBytes)) return false;
    return BodyFromContent(content.GetData(), content.GetSize(), file.GetFileName().string(), maxBytes, body);
  }
  uint8_t header[kHeaderSize];
  if (file.Read(header, kHeaderSize) != kHeaderSize || std::memcmp(header, kMagic, 4) != 0) {
    KES_LOG_ERROR("The binary project file %s has no complete \"KBIN\" header", file.GetFileName().string());
    return false;
  }
  // Reads only the two size words; the object count at byte 4 is not used when reading.
  TBinaryCursor in(header + 8, 8);
  uint32_t bodySize = 0, storedSize = 0;
  in.ReadUInt32(bodySize);
  in.ReadUInt32(storedSize);
  if (!CheckFormSizes(bodySize, storedSize, maxBytes, file.GetFileName().string())) return false;
  // The stored bytes are read as they come, so that a size word alone never decides an allocation.
  std::vector<uint8_t> stored;
  // For example, 2.5 MiB stored are read as 1, 1 and 0.5 MiB; a short read ends the loop and is
  // caught below.
  while (stored.size() < storedSize) {
    const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(kReadStep, storedSize - stored.size()));
    const size_t at = stored.size();
    stored.resize(at + step);
    const uint32_t got = file.Read(stored.data() + at, step);
    stored.resize(at + got);
    if (got < step) break;
  }
  if (stored.size() != storedSize) {
    KES_LOG_ERROR("The binary project file %s is cut short: %d of %d stored bytes", file.GetFileName().string(),
                  static_cast<uint64_t>(stored.size()), storedSize);
    return false;
  }
  CountAllocatedBytes(storedSize);
  // Equal sizes mean the bytes were stored without compression, as SaveBinaryData writes them for
  // a memory writer.
  if (storedSize == bodySize) {
    body = std::move(stored);
    return true;
  }
  return InflateBody(stored.data(), stored.size(), bodySize, body);
}

// Makes the body from the whole form in memory (header and stored bytes).
bool BodyFromContent(const uint8_t* content, size_t size, const std::string& name, uint32_t maxBytes,
                     std::vector<uint8_t>& body) {
  if (size < kHeaderSize || std::memcmp(content, kMagic, 4) != 0) {
    KES_LOG_ERROR("The binary project file %s has no complete \"KBIN\" header", name);
    return false;
  }
  TBinaryCursor in(content + 8, 8);
  uint32_t bodySize = 0, storedSize = 0;
  in.ReadUInt32(bodySize);
  in.ReadUInt32(storedSize);
  if (!CheckFormSizes(bodySize, storedSize, maxBytes, name)) return false;
  // At least kHeaderSize, by the test above.
  const size_t available = size - kHeaderSize;
  // Content beyond storedSize is not read.
  if (available < storedSize) {
    KES_LOG_ERROR("The binary project file %s is cut short: %d of %d stored bytes", name,
                  static_cast<uint64_t>(available), storedSize);
    return false;
  }
  const uint8_t* stored = content + kHeaderSize;
  if (storedSize == bodySize) {
    CountAllocatedBytes(storedSize);
    body.assign(stored, stored + storedSize);
    return true;
  }
  return InflateBody(stored, storedSize, bodySize, body);
}

}  // namespace

void ReleaseBinaryData() {
  TKeptBody& kept = Kept();
  // Swapping with an empty vector frees the capacity too, not just the contents.
  std::vector<uint8_t>().swap(kept.body);
  kept.kept = false;
}

bool HasKeptBinaryData() { return Kept().kept; }

bool PrepareBinaryData(TKestrune& database, TKedFile& file, TLoadMode mode, TSignalSlot* signalSlot) {
  SendLoadingSignal(signalSlot);
  TKeptBody& kept = Kept();
  // A completion reads no file; it reuses the body that its pre-load kept.
  if (mode == kLoadCompletion) {
    if (!kept.kept) {
      KES_LOG_ERROR("There is no pre-loaded binary project to complete");
      return false;
    }
  } else if (mode == kLoadPreLoad || mode == kLoadFull) {
    // Any earlier body is dropped before the new one is read.
    ReleaseBinaryData();
    if (!ReadBody(file, kept.body)) {
      ReleaseBinaryData();
      return false;
    }
  } else {
    KES_LOG_ERROR("Invalid read mode %d", static_cast<int>(mode));
    return false;
  }
  // Every mode checks the body, a completion included, and a failed check frees it.
  if (!CheckBody(database, kept.body, file.IsSavegame(), mode)) {
    ReleaseBinaryData();
    return false;
  }
  kept.kept = true;
  return true;
}

bool PrepareBinaryContent(TKestrune& database, const uint8_t* content, size_t size, const std::string& name,
                          bool savegame, TLoadMode mode, TSignalSlot* signalSlot) {
  // Completions are refused, since this path always builds a new body.
  if (mode != kLoadPreLoad && mode != kLoadFull) {
    KES_LOG_ERROR("Invalid read mode %d", static_cast<int>(mode));
    return false;
  }
  SendLoadingSignal(signalSlot);
  TKeptBody& kept = Kept();
  ReleaseBinaryData();
  if (!BodyFromContent(content, size, name, ProjectReadLimit(savegame), kept.body) ||
      !CheckBody(database, kept.body, savegame, mode)) {
    ReleaseBinaryData();
    return false;
  }
  kept.kept = true;
  return true;
}

bool ApplyBinaryData(TKestrune& database, bool savegame, TLoadMode mode, int32_t* outVersion,
                     wxEvtHandler* progressHandler) {
  TKeptBody& kept = Kept();
  if (!kept.kept) {
    KES_LOG_ERROR("There is no checked binary project to read");
    return false;
  }
  TBodyWalker walker(database, kept.body.data(), static_cast<uint32_t>(kept.body.size()), true, savegame, mode,
                     progressHandler);
  const bool ok = walker.Walk(outVersion);
  // After a pre-load the game object keeps its old-version values for the version upgrade that
  // follows the completing read.
  if (mode != kLoadPreLoad || !ok) ReleaseBinaryData();
  return ok;
}

bool LoadBinaryData(TKestrune& database, TKedFile& file, TLoadMode mode, TSignalSlot* signalSlot, int32_t* outVersion,
                    wxEvtHandler* progressHandler) {
  // Prepare reads and checks, then Apply fills the database from the kept body.
  if (!PrepareBinaryData(database, file, mode, signalSlot)) return false;
  return ApplyBinaryData(database, file.IsSavegame(), mode, outVersion, progressHandler);
}

bool SaveBinaryData(TKestrune& database, const std::filesystem::path& fileName, wxEvtHandler* progressHandler,
                    bool savegame, TProjectFileWriter* writer) {
  TMemoryBuffer body;
  uint32_t objectCount = 0;
  // The destination is chosen by the writer's type: a memory writer, an XML writer's buffer, any
  // other open writer, or without a writer a replacement file.
  if (!BuildBody(database, savegame, progressHandler, body, objectCount)) return false;
  const uint32_t bodySize = body.GetSize();

  auto* buffered = dynamic_cast<TBufferedProjectFileWriter*>(writer);
  if (buffered) {
    // A memory writer keeps the plain form, in place of what it held (the XML declaration).
    TMemoryBuffer& out = buffered->GetBuffer();
    out.Reset(kHeaderSize + bodySize);
    uint8_t header[kHeaderSize];
    // Stored size equals body size, which tells the reader the bytes are not compressed.
    PutHeader(header, objectCount, bodySize, bodySize);
    out.Append(header, kHeaderSize);
    out.Append(body.GetData(), bodySize);
    if (out.GetSize() != kHeaderSize + bodySize) {
      KES_LOG_ERROR("Out of memory writing the binary project form");
      return false;
    }
    return true;
  }

  // Compresses in place, so the buffer's size afterwards is the stored size.
  if (!body.Compress()) return false;
  const uint32_t storedSize = body.GetSize();
  uint8_t header[kHeaderSize];
  PutHeader(header, objectCount, bodySize, storedSize);

  if (auto* xml = dynamic_cast<TXMLWriter*>(writer)) {
    // A file writer: its buffer takes the disk form in place of the text, and Finish writes it.
    TMemoryBuffer& out = xml->GetTextBuffer();
    out.Reset(kHeaderSize + storedSize);
    out.Append(header, kHeaderSize);
    out.Append(body.GetData(), storedSize);
    if (out.GetSize() != kHeaderSize + storedSize) {
      KES_LOG_ERROR("Out of memory writing the binary project form");
      return false;
    }
    return true;
  }
  if (writer) {
    // Any other writer with an open file receives the disk form at its place; its file stays open.
    if (!writer->IsOpened()) {
      KES_LOG_ERROR("The writer for the binary project form has no file and no buffer");
      return false;
    }
    if (writer->WriteBytes(header, kHeaderSize, false) != kHeaderSize ||
        writer->WriteBytes(body.GetData(), storedSize, false) != storedSize) {
      KES_LOG_ERROR("Failed to write the binary project form");
      return false;
    }
    return true;
  }

  // A new file beside fileName takes its place once every byte is on disk.
  TFile out;
  if (!out.CreateReplacement(fileName)) {
    KES_LOG_ERROR("failed to open file '%s' for saving: %s", fileName.string(), out.GetWriteErrorText());
    return false;
  }
  std::string why;
  const bool written = out.WriteBytes(header, kHeaderSize, false) == kHeaderSize &&
                       out.WriteBytes(body.GetData(), storedSize, false) == storedSize;
  if (!written || !out.ReplaceTarget(why)) {
    KES_LOG_ERROR("Failed to write the binary project file %s: %s", fileName.string(),
                  written ? why : out.GetWriteErrorText());
    return false;
  }
  return true;
}
