#include "datastruct/ProjectXmlReader.h"

#include <rapidxml/rapidxml.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "baselib/EntryContent.h"
#include "baselib/File.h"
#include "baselib/Log.h"
#include "baselib/MemoryBuffer.h"
#include "baselib/ReadLimits.h"
#include "baselib/Signal.h"
#include "baselib/StringConv.h"
#include "baselib/Utf8String.h"
#include "baselib/XMLNameIds.h"
#include "baselib/XMLNames.h"
#include "baselib/XmlCommon.h"
#include "datastruct/DataGroup.h"
#include "datastruct/FieldValue.h"
#include "datastruct/Kestrune.h"
#include "datastruct/KestruneObject.h"
#include "datastruct/LoadSaveProgressEvent.h"
#include "datastruct/Sprite.h"
#include "datastruct/Table.h"
#include "datastruct/TypeGroup.h"

using TXmlDocument = rapidxml::xml_document<char>;
using TXmlNode = rapidxml::xml_node<char>;
using TXmlAttribute = rapidxml::xml_attribute<char>;

// The messages of getting and parsing the text (decoding the entry, parsing it, the checks before
// the walk) are ReadXMLDoc's, whichever of its steps writes them. The entry's decoding
// (ReadProjectContent) also serves the binary form, which is known only once the entry is decoded;
// its messages are the same.
#define KES_LOG_READ_ERROR(...) KES_LOG_NAMED(kLogError, "TXMLProjectReader::ReadXMLDoc", __VA_ARGS__)

namespace {

constexpr char kErrorPrefix[] = "Error reading project file. ";
constexpr uint32_t kMaxChunkSize = 0x200000;  // 2,097,152 raw bytes
constexpr uint32_t kChunkEnd = 0xFFEEFFEE;
constexpr int kLoadingsTable = 21;
constexpr int kExcerptBytes = 64;


// The process-wide text and document of a pre-load, kept for its completion.
struct TKeptDocument {
  TMemoryBuffer text;
  std::unique_ptr<TXmlDocument> document;
  bool parsed = false;
};

TKeptDocument& Kept() {
  static TKeptDocument kept;
  return kept;
}

// Names to ids for the walk: an open-addressing table over the registered names, keyed by the
// bytes and length that the parser hands out, so that no name is measured or copied. It follows
// the registry: Sync rebuilds it whenever the number of registered names has changed, and the
// walk syncs it once per element, before the element's name and attributes are looked up.
class TNameTable {
 public:
  void Sync() {
    if (m_count != TXMLNames::GetNameCount()) [[unlikely]] Build();
  }
  [[gnu::always_inline]] int Find(const char* name, size_t size) const {
    if (!name || size == 0 || m_slots.empty()) return -1;
    const TKey key = KeyOf(name, size);
    for (uint32_t at = key.Hash() & m_mask;; at = (at + 1) & m_mask) {
      const TSlot& slot = m_slots[at];
      if (!slot.name) return -1;
      if (slot.key == key && (size <= 16 || SameMiddle(slot.name, name, size))) return slot.id;
    }
  }

 private:
  // The length with the first and the last eight bytes (fewer for shorter names), read whole:
  // for names of up to sixteen bytes they cover every byte, longer ones are told apart by the
  // bytes between.
  struct TKey {
    size_t size = 0;
    uint64_t head = 0;
    uint64_t tail = 0;
    bool operator==(const TKey& other) const = default;
    uint32_t Hash() const {
      const uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ ((tail + size) * 0xC2B2AE3D27D4EB4Full);
      return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
    }
  };
  struct TSlot {
    const char* name = nullptr;
    TKey key;
    int id = -1;
  };

  // Two names longer than sixteen bytes, whose first and last eight bytes agree, agree between
  // them: compared eight bytes at a time, in place (the last word may reach into the tail).
  static bool SameMiddle(const char* a, const char* b, size_t size) {
    for (size_t i = 8; i + 8 < size; i += 8) {
      uint64_t x = 0;
      uint64_t y = 0;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return false;
    }
    return true;
  }
  static TKey KeyOf(const char* name, size_t size) {
    TKey key;
    key.size = size;
    if (size >= 8) {
      std::memcpy(&key.head, name, 8);
      std::memcpy(&key.tail, name + size - 8, 8);
    } else if (size >= 4) {
      uint32_t a = 0;
      uint32_t b = 0;
      std::memcpy(&a, name, 4);
      std::memcpy(&b, name + size - 4, 4);
      key.head = a;
      key.tail = b;
    } else {
      for (size_t i = 0; i < size; ++i) key.head = (key.head << 8) | static_cast<uint8_t>(name[i]);
    }
    return key;
  }
  [[gnu::noinline]] void Build() {
    m_count = TXMLNames::GetNameCount();
    size_t capacity = 64;
    while (capacity < static_cast<size_t>(m_count) * 4) capacity *= 2;
    m_slots.assign(capacity, TSlot{});
    m_mask = static_cast<uint32_t>(capacity - 1);
    for (int id = 1; id <= m_count; ++id) {
      const char* name = TXMLNames::GetXMLNameUtf8(id);
      const size_t size = std::strlen(name);
      if (size == 0) continue;
      const TKey key = KeyOf(name, size);
      // The first id entered for a name keeps it, as in the registry.
      for (uint32_t at = key.Hash() & m_mask;; at = (at + 1) & m_mask) {
        TSlot& slot = m_slots[at];
        if (!slot.name) {
          slot = TSlot{name, key, id};
          break;
        }
        if (slot.key == key && std::memcmp(slot.name, name, size) == 0) break;
      }
    }
  }

  std::vector<TSlot> m_slots;
  uint32_t m_mask = 0;
  int m_count = -1;
};

// Built on the first lookup; constant-initialized, so that a lookup checks no guard.
constinit TNameTable g_names;

inline int NameId(const TXmlNode* node) { return g_names.Find(node->name(), node->name_size()); }
inline int NameId(const TXmlAttribute* attribute) { return g_names.Find(attribute->name(), attribute->name_size()); }

std::string NameOf(int id) { return TXMLNames::GetXMLNameUtf8(id); }

// The bytes of the text around a parse error: from four bytes before it (never before the start
// of the text), at most kExcerptBytes of them, up to the end of the text.
std::string ErrorExcerpt(const char* text, size_t length, const char* where) {
  if (!text) return std::string();
  const char* end = text + length;
  const char* from = where;
  if (!from || from < text || from > end) from = text;
  from = (from - text >= 4) ? from - 4 : text;
  size_t count = static_cast<size_t>(end - from);
  if (count > kExcerptBytes) count = kExcerptBytes;
  std::string excerpt(from, count);
  const size_t zero = excerpt.find('\0');
  if (zero != std::string::npos) excerpt.resize(zero);
  return excerpt;
}

// Parses text in place into document; false (with the message logged by the caller's format)
// when the text is too deeply nested or not well-formed. An end tag must close the element that
// is open: "<Scene>...</Nope>" is not well-formed.
bool ParseInPlace(TXmlDocument& document, char* text, size_t length, std::string& error, std::string& where,
                  size_t& offset) {
  if (ScanXMLDepth(text, length, kMaxXMLDepth) > kMaxXMLDepth) {
    error = KesFormat("elements nested deeper than %d levels", kMaxXMLDepth);
    where = ErrorExcerpt(text, length, text);
    offset = 0;
    return false;
  }
  try {
    document.parse<rapidxml::parse_validate_closing_tags>(text);
  } catch (const rapidxml::parse_error& e) {
    const char* at = e.where<char>();
    error = e.what();
    where = ErrorExcerpt(text, length, at);
    offset = (at && at >= text && at <= text + length) ? static_cast<size_t>(at - text) : 0;
    document.clear();
    return false;
  }
  return true;
}

// 32-bit results of 64-bit sums, wrapping like the two's-complement machine arithmetic that the
// format was written with, without signed overflow.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

bool IsListType(int type) {
  switch (type) {
    case t_rects:
    case t_sprites:
    case t_points:
    case t_strings:
    case t_ints:
    case t_paths:
    case t_floats:
    case t_links:
    case t_texts:
      return true;
    default:
      return false;
  }
}

void ToForwardSlashes(TUtf8String& text) {
  char* data = const_cast<char*>(text.GetData());
  for (uint32_t i = 0; data && i < text.GetSize(); ++i)
    if (data[i] == '\\') data[i] = '/';
}

TUtf8String AttributeText(const TXmlAttribute* attribute) {
  if (!attribute || attribute->value_size() == 0) return TUtf8String();
  return TUtf8String(attribute->value(), attribute->value() + attribute->value_size());
}

}  // namespace

// Where the walk is: before the root element, among the tables (and the game object), among the
// objects of a table, among the fields of an object, inside a sprite.
enum class TWalkState : uint8_t { kRoot, kTables, kObjects, kFields, kSpritePosition };

// The state of one walk over a project document.
struct TXMLReadState {
  TWalkState state = TWalkState::kRoot;
  TKestrune* database = nullptr;
  bool savegame = false;
  int rootElementId = 100;
  TLoadMode mode = kLoadFull;
  int32_t* versionOut = nullptr;
  TKestruneObject* currentObject = nullptr;
  TTable* currentTable = nullptr;
  const TTypeGroup* currentTypeGroup = nullptr;
  bool skip = false;
  int tableElementId = -1;
  int objectElementId = -1;
  int fieldElementId = -1;
  int fieldType = -1;
  void* valueSlot = nullptr;
  int spriteElementId = -1;
  bool error = false;
  int depth = 0;
  // The items of the open list element, each built from its defaults.
  TTextVector texts;
  TIntVector ints;
  TFloatVector floats;
  TPointVector points;
  TRectVector rects;
  TStringVector strings;
  TSpriteVector sprites;
  TStringVector paths;
  TLinkVector links;
  int itemCount = 0;
  // The sprite whose position element is expected: the field's own sprite, or an item.
  TSprite* fieldSprite = nullptr;
  int spriteItem = -1;
  TSignalSlot* signalReceiver = nullptr;
  wxEvtHandler* progressReceiver = nullptr;
  // The field attributes of the object element being started, with their ids.
  std::vector<std::pair<const TXmlAttribute*, int>> fieldAttributes;

  TSprite* CurrentSprite() {
    if (fieldSprite) return fieldSprite;
    if (spriteItem >= 0 && static_cast<size_t>(spriteItem) < sprites.size()) return &sprites[static_cast<size_t>(spriteItem)];
    return nullptr;
  }
  void CloseField() {
    fieldElementId = -1;
    fieldType = -1;
    valueSlot = nullptr;
    itemCount = 0;
  }
};

namespace {

template <typename... TArgs>
void WalkError(TXMLReadState& state, const char* format, const TArgs&... args) {
  state.error = true;
  if (!IsLogLevelEnabled(kLogError)) return;
  LogWrite(kLogError, __FILE__, __LINE__, "TXMLProjectReader::parseNodes",
           std::string(kErrorPrefix) + KesFormat(format, args...));
}

int32_t AttributeInt(const TXmlNode* node, int nameId, int32_t missing) {
  const TXmlAttribute* attribute = node->first_attribute(TXMLNames::GetXMLNameUtf8(nameId));
  return attribute ? ParseIntString(attribute->value()) : missing;
}


// ParseIntString of an attribute's value, with the usual value (up to nine digits, perhaps after
// a "-", and nothing else) read in place; any other value goes to ParseIntString itself.
[[gnu::always_inline]] inline int32_t AttributeValueInt(const TXmlAttribute* attribute) {
  const char* text = attribute->value();
  const size_t size = attribute->value_size();
  const size_t sign = (size > 0 && text[0] == '-') ? 1 : 0;
  if (size - sign - 1 < 9) {
    uint32_t value = 0;
    for (size_t i = sign; i < size; ++i) {
      const uint32_t digit = static_cast<unsigned char>(text[i]) - uint32_t{'0'};
      if (digit > 9) return ParseIntString(text);
      value = value * 10 + digit;
    }
    return sign ? -static_cast<int32_t>(value) : static_cast<int32_t>(value);
  }
  return ParseIntString(text);
}

// Stores an attribute's text into a scalar field. Other types are not read from attributes.
void ReadScalar(const TXmlAttribute* attribute, int type, void* slot) {
  if (!slot) return;
  const char* begin = attribute->value();
  const char* end = begin + attribute->value_size();
  switch (type) {
    case t_bool:
      GetRefBool(slot) = XMLRangeToBool(begin, end);
      break;
    case t_int:
      GetRefInt(slot) = AttributeValueInt(attribute);
      break;
    case t_string:
      GetRefString(slot) = AttributeText(attribute);
      break;
    case t_path: {
      TUtf8String& path = GetRefPath(slot);
      path = AttributeText(attribute);
      ToForwardSlashes(path);
      break;
    }
    case t_float:
      GetRefFloat(slot) = XMLRangeToFloat(begin, end);
      break;
    default:
      break;
  }
}

// An object element's attributes in one pass: name, id, order and lastModified are taken out
// (missing numbers count as -1), every other attribute is kept with its id for the fields.
struct TObjectAttributes {
  const TXmlAttribute* name = nullptr;
  int32_t index = -1;
  int32_t order = -1;
  int32_t lastModified = -1;
};

void SplitObjectAttributes(const TXmlNode* node, TObjectAttributes& header,
                           std::vector<std::pair<const TXmlAttribute*, int>>& fields) {
  fields.clear();
  for (const TXmlAttribute* a = node->first_attribute(); a; a = a->next_attribute()) {
    const int id = NameId(a);
    switch (id) {
      case kNameName: header.name = a; break;
      case kNameId: header.index = AttributeValueInt(a); break;
      case kNameOrder: header.order = AttributeValueInt(a); break;
      case kNameLastModified: header.lastModified = AttributeValueInt(a); break;
      default: fields.emplace_back(a, id); break;
    }
  }
}

// Every other attribute read as the value of the field it names.
void ReadFieldAttributes(TXMLReadState& state, const std::vector<std::pair<const TXmlAttribute*, int>>& fields) {
  TDataGroup* group = state.currentObject ? state.currentObject->GetDataGroup() : nullptr;
  if (!group || !state.currentTypeGroup) return;
  for (const auto& [attribute, id] : fields) {
    const TFieldDescriptor& descriptor = state.currentTypeGroup->GetTypeData(id);
    if (descriptor.GetId() < 0) continue;
    ReadScalar(attribute, descriptor.GetType(), group->GetSlot(descriptor));
  }
}

TSprite ReadSpriteAttributes(const TXmlNode* node) {
  TSprite sprite;
  TUtf8String path;
  TUtf8String name;
  int32_t pause = 0;
  int32_t mode = -1;
  int32_t color = 0;
  for (const TXmlAttribute* a = node->first_attribute(); a; a = a->next_attribute()) {
    switch (NameId(a)) {
      case kNamePath:
        path = AttributeText(a);
        ToForwardSlashes(path);
        break;
      case kNameName:
        name = AttributeText(a);
        break;
      case kNamePause:
        pause = AttributeValueInt(a);
        break;
      case kNameTransparency:
        mode = AttributeValueInt(a);
        break;
      case kNameTranspColor:
        color = AttributeValueInt(a);
        break;
      default:
        break;
    }
  }
  sprite.GetPath() = std::move(path);
  sprite.GetName() = std::move(name);
  sprite.SetPause(static_cast<int16_t>(pause));
  sprite.SetTransparency(mode, static_cast<uint32_t>(color));
  return sprite;
}

struct TRectEdges {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
};

TRectEdges ReadRectAttributes(const TXmlNode* node) {
  TRectEdges edges;
  for (const TXmlAttribute* a = node->first_attribute(); a; a = a->next_attribute()) {
    switch (NameId(a)) {
      case kNameTop: edges.top = AttributeValueInt(a); break;
      case kNameLeft: edges.left = AttributeValueInt(a); break;
      case kNameBottom: edges.bottom = AttributeValueInt(a); break;
      case kNameRight: edges.right = AttributeValueInt(a); break;
      default: break;
    }
  }
  return edges;
}

TPoint ReadPointAttributes(const TXmlNode* node, int32_t missing) {
  TPoint point{missing, missing};
  for (const TXmlAttribute* a = node->first_attribute(); a; a = a->next_attribute()) {
    const int id = NameId(a);
    if (id == kNameX) point.x = AttributeValueInt(a);
    else if (id == kNameY) point.y = AttributeValueInt(a);
  }
  return point;
}

TLink ReadLinkAttributes(const TXmlNode* node, int fieldId) {
  int32_t index = -1;
  int32_t table = -2;
  bool parentLink = false;
  bool linkAny = false;
  for (const TXmlAttribute* a = node->first_attribute(); a; a = a->next_attribute()) {
    const char* begin = a->value();
    const char* end = begin + a->value_size();
    switch (NameId(a)) {
      case kNameId: index = AttributeValueInt(a); break;
      case kNameTableId: table = AttributeValueInt(a); break;
      case kNameParentLink: parentLink = XMLRangeToBool(begin, end); break;
      case kNameLinkAny: linkAny = XMLRangeToBool(begin, end); break;
      default: break;
    }
  }
  TLink link;
  link.Set(index, static_cast<int8_t>(table), fieldId, parentLink, linkAny);
  return link;
}

// Records a link read into the current object: a parent link for the fix-up of parents, a plain
// link in the reverse-link index. LinkAny links (unless asked) and links with an empty target are
// recorded nowhere: an empty target has no object whose parent it could set or whose referrers it
// could list, and every change of a link (setting, removing, UnrecordLink below) passes over
// empty targets, so a record made for one would never be taken out again.
void RecordLink(TXMLReadState& state, const TLink& link, bool recordLinkAny) {
  if (link.IsLinkAny() && !recordLinkAny) return;
  if (link.GetTarget().IsEmpty()) return;
  const TObjectId& holder = state.currentObject->GetId();
  if (link.IsParentLink())
    state.database->AddParentRecord(holder, link.GetTarget(), link.GetFieldId());
  else
    state.database->AddReferrerRecord(holder, link.GetTarget(), link.GetFieldId(), false);
}

void UnrecordLink(TXMLReadState& state, const TLink& link) {
  if (link.GetTarget().IsEmpty() || link.IsParentLink()) return;
  state.database->RemoveReferrerRecord(state.currentObject->GetId(), link.GetTarget(), link.GetFieldId());
}

// Empties the items of a list field of the given type; only that type's items are ever filled
// while such a field is open, the others stay empty.
void ResetScratch(TXMLReadState& state, int type) {
  switch (type) {
    case t_texts: state.texts.clear(); break;
    case t_ints: state.ints.clear(); break;
    case t_floats: state.floats.clear(); break;
    case t_points: state.points.clear(); break;
    case t_rects: state.rects.clear(); break;
    case t_strings: state.strings.clear(); break;
    case t_sprites: state.sprites.clear(); break;
    case t_paths: state.paths.clear(); break;
    case t_links: state.links.clear(); break;
    default: break;
  }
  state.itemCount = 0;
}

// One item of the open list field, made from its defaults and the attributes present.
void ReadListItem(TXMLReadState& state, const TXmlNode* node, int id) {
  if (id < 0) return;  // an unregistered name is reported at its end
  switch (state.fieldType) {
    case t_ints: {
      const TXmlAttribute* a = node->first_attribute("int");
      if (a) {
        state.ints.push_back(AttributeValueInt(a));
        ++state.itemCount;
      }
      break;
    }
    case t_floats: {
      const TXmlAttribute* a = node->first_attribute(TXMLNames::GetXMLNameUtf8(kNameFloat));
      if (a) {
        state.floats.push_back(XMLRangeToFloat(a->value(), a->value() + a->value_size()));
        ++state.itemCount;
      }
      break;
    }
    case t_paths: {
      const TXmlAttribute* a = node->first_attribute(TXMLNames::GetXMLNameUtf8(kNamePath));
      if (a) {
        TUtf8String path = AttributeText(a);
        ToForwardSlashes(path);
        state.paths.push_back(std::move(path));
        ++state.itemCount;
      }
      break;
    }
    case t_strings: {
      const TXmlAttribute* a = node->first_attribute(TXMLNames::GetXMLNameUtf8(kNameText));
      if (a) {
        state.strings.push_back(AttributeText(a));
        ++state.itemCount;
      }
      break;
    }
    case t_points:
      state.points.push_back(ReadPointAttributes(node, -1));
      ++state.itemCount;
      break;
    case t_rects: {
      const TRectEdges e = ReadRectAttributes(node);
      TRect rect;
      rect.x = e.left;
      rect.y = e.top;
      rect.width = e.right >= e.left ? Wrap(static_cast<int64_t>(e.right) - e.left + 1) : 0;
      rect.height = e.bottom >= e.top ? Wrap(static_cast<int64_t>(e.bottom) - e.top + 1) : 0;
      state.rects.push_back(rect);
      ++state.itemCount;
      break;
    }
    case t_sprites:
      state.sprites.push_back(ReadSpriteAttributes(node));
      state.spriteItem = static_cast<int>(state.sprites.size()) - 1;
      state.fieldSprite = nullptr;
      state.spriteElementId = id;
      state.state = TWalkState::kSpritePosition;
      ++state.itemCount;
      break;
    case t_links:
      state.links.push_back(ReadLinkAttributes(node, state.fieldElementId));
      ++state.itemCount;
      break;
    case t_texts: {
      TTextItem item;
      item.languageId = -1;
      for (const TXmlAttribute* a = node->first_attribute(); a; a = a->next_attribute()) {
        switch (NameId(a)) {
          case kNameTextValue: item.text = AttributeText(a); break;
          case kNamePath: item.sound = AttributeText(a); break;
          case kNameInt: item.languageId = AttributeValueInt(a); break;
          default: break;
        }
      }
      state.texts.push_back(std::move(item));
      ++state.itemCount;
      break;
    }
    default:
      break;
  }
}

// A single-value field element carries its value in its own attributes.
void ReadSingleValue(TXMLReadState& state, const TXmlNode* node, int id) {
  void* slot = state.valueSlot;
  switch (state.fieldType) {
    case t_point:
      if (slot) GetRefPoint(slot) = ReadPointAttributes(node, -1);
      break;
    case t_rect: {
      if (!slot) break;
      const TRectEdges e = ReadRectAttributes(node);
      TRect& rect = GetRefRect(slot);
      rect.x = e.left;
      rect.y = e.top;
      if (e.right >= e.left) rect.width = Wrap(static_cast<int64_t>(e.right) - e.left + 1);
      if (e.bottom >= e.top) rect.height = Wrap(static_cast<int64_t>(e.bottom) - e.top + 1);
      break;
    }
    case t_sprite: {
      state.fieldSprite = slot ? &GetRefSprite(slot) : nullptr;
      if (state.fieldSprite) *state.fieldSprite = ReadSpriteAttributes(node);
      state.spriteItem = -1;
      state.spriteElementId = id;
      state.state = TWalkState::kSpritePosition;
      break;
    }
    case t_link: {
      if (!slot) break;
      TLink& link = GetRefLink(slot);
      if (state.savegame) UnrecordLink(state, link);
      link = ReadLinkAttributes(node, state.fieldElementId);
      RecordLink(state, link, false);
      break;
    }
    default:
      break;
  }
}

// Appends (for a new object) or, in a savegame, replaces the field's list with the items read.
template <typename TList>
void StoreList(TList& field, TList& items, bool replace) {
  if (replace) field.clear();
  field.reserve(field.size() + items.size());
  for (auto& item : items) field.push_back(std::move(item));
  items.clear();
}

void EndListField(TXMLReadState& state) {
  void* slot = state.valueSlot;
  if (!slot || !state.currentObject) {
    ResetScratch(state, state.fieldType);
    return;
  }
  const bool replace = state.savegame;
  switch (state.fieldType) {
    case t_ints: StoreList(GetRefVInt(slot), state.ints, replace); break;
    case t_floats: StoreList(GetRefVFloat(slot), state.floats, replace); break;
    case t_paths: StoreList(GetRefVPath(slot), state.paths, replace); break;
    case t_strings: StoreList(GetRefVString(slot), state.strings, replace); break;
    case t_points: StoreList(GetRefVPoint(slot), state.points, replace); break;
    case t_rects: StoreList(GetRefVRect(slot), state.rects, replace); break;
    case t_sprites: StoreList(GetRefVSprite(slot), state.sprites, replace); break;
    case t_texts: StoreList(GetRefVText(slot), state.texts, replace); break;
    case t_links: {
      TLinkVector& field = GetRefLinks(slot);
      if (state.savegame) {
        for (const TLink& old : field) UnrecordLink(state, old);
        field.clear();
      }
      field.reserve(field.size() + state.links.size());
      for (const TLink& link : state.links) {
        field.push_back(link);
        RecordLink(state, link, true);
      }
      state.links.clear();
      break;
    }
    default:
      break;
  }
  ResetScratch(state, state.fieldType);
}

void SendProgress(TXMLReadState& state, TTableId tableId) {
  if (!state.progressReceiver) return;
  LoadSaveProgressEvent event;
  event.SetKey(L"ProgressLoad%s");
  event.SetTable(tableId);
  state.progressReceiver->ProcessEvent(event);
}

}  // namespace

int32_t ParseIntString(const char* text) {
  if (!text) return 0;
  const char* p = text;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  // The usual text, up to nine digits and nothing after them, cannot reach the clamp.
  uint32_t small = 0;
  int digits = 0;
  for (; digits < 9 && static_cast<unsigned char>(p[digits] - '0') < 10; ++digits)
    small = small * 10 + static_cast<uint32_t>(p[digits] - '0');
  if (p[digits] == '\0') return negative ? -static_cast<int32_t>(small) : static_cast<int32_t>(small);
  int64_t value = 0;
  constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > kLimit) value = kLimit;
  }
  if (*p != '\0') {
    std::string shown(text, std::min<size_t>(std::strlen(text), 32));
    KES_LOG_WARNING("Invalid integer text \"%s\": read as %d", shown, static_cast<int32_t>(negative ? -std::min<int64_t>(value, kLimit) : std::min<int64_t>(value, kLimit - 1)));
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) value = std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

namespace {

// The marks of the scan's grammar ('<', '>', both quotes and the zero byte) of the text,
// sixty-four bytes at a time: Next(p) is the first mark at or after p. end is the place of the
// terminator that ends the text; no read passes it. Every state of the scan waits for one or
// two of the marks and passes over the others, which are rare where it waits, so that a mark
// costs a few instructions instead of a search of its own.
class TMarks {
 public:
  TMarks(const char* text, const char* end) : m_end(end) { Load(text); }

  const char* Next(const char* p) {
    if (p < m_base || p >= m_base + 64) Load(p);
    for (;;) {
      const uint64_t marks = m_bits & (~uint64_t{0} << (p - m_base));
      if (marks != 0) return m_base + __builtin_ctzll(marks);
      Load(m_base + 64);
      p = m_base;
    }
  }
  // The first mark at or after p that is c or the zero byte.
  const char* Find(const char* p, char c) {
    for (;; ++p) {
      p = Next(p);
      if (*p == c || *p == '\0') return p;
    }
  }

 private:
  void Load(const char* base) {
    m_base = base;
    uint64_t bits = 0;
    size_t i = 0;
#if defined(__SSE2__)
    if (m_end - base >= 64) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i open = _mm_set1_epi8('<');
      const __m128i close = _mm_set1_epi8('>');
      const __m128i dq = _mm_set1_epi8('"');
      const __m128i sq = _mm_set1_epi8('\'');
      for (; i < 64; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, zero), _mm_cmpeq_epi8(b, open)),
                                          _mm_or_si128(_mm_cmpeq_epi8(b, close), _mm_or_si128(_mm_cmpeq_epi8(b, dq),
                                                                                             _mm_cmpeq_epi8(b, sq))));
        bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hits))) << i;
      }
      m_bits = bits;
      return;
    }
#endif
    for (; i < 64 && base + i <= m_end; ++i) {
      const char c = base[i];
      if (c == '\0' || c == '<' || c == '>' || c == '"' || c == '\'') bits |= uint64_t{1} << i;
    }
    m_bits = bits;
  }

  const char* m_end;
  const char* m_base = nullptr;
  uint64_t m_bits = 0;
};

#if defined(__SSE2__)
// The usual stretches of a project text, sixty-four bytes at a time: element tags whose values
// are in double quotes, closing tags and the text between them. A block is taken whole only where
// the exact scan below could not read it otherwise: its '<' and '>' alternate, none of them lies
// between double quotes, no apostrophe opens a value in a tag, no '<' starts a comment, a
// declaration or the like, and no zero byte ends the text in it. Its tag starts and ends are then
// taken in order, as the exact scan takes them.
class TDepthBlocks {
 public:
  explicit TDepthBlocks(const char* end) : m_end(end) {}

  // Takes the blocks from p, which is outside any tag, while they qualify. p, depth and deepest
  // are left at the end of the last tag taken whole (or as they were), and the place returned is
  // the end of the block that did not qualify: the exact scan goes on from p to there before the
  // blocks are tried again. Stops at once at the start tag that takes deepest past limit.
  const char* Run(const char*& p, int& depth, int& deepest, int limit) const {
    const char* base = p;
    const char* cleanAt = p;
    int cleanDepth = depth;
    bool inTag = false;     // a tag runs on into the next block
    bool inQuote = false;   // and so does a double-quoted stretch
    bool startTag = false;  // the tag open last is an element's start tag
    while (m_end - base >= 64) {
      uint64_t lt = 0, gt = 0, dq = 0, rare = 0;
      for (int i = 0; i < 64; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        auto is = [&b](char c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(c)); };
        auto bits = [i](__m128i hits) {
          return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hits))) << i;
        };
        lt |= bits(is('<'));
        gt |= bits(is('>'));
        dq |= bits(is('"'));
        rare |= bits(_mm_or_si128(_mm_or_si128(is('\''), is('\0')), _mm_or_si128(is('!'), is('?'))));
      }
      // Apostrophes, zero bytes, '!' and '?' anywhere in the block leave it to the exact scan.
      const char next = base[64];
      const uint64_t tags = lt | gt;
      const uint64_t inTags = PrefixXor(tags) ^ (inTag ? ~uint64_t{0} : 0);
      const uint64_t quoted = PrefixXor(dq) ^ (inQuote ? ~uint64_t{0} : 0);
      if (rare != 0 || (lt & ~inTags) != 0 || (gt & inTags) != 0 || (tags & quoted) != 0 ||
          ((lt >> 63) != 0 && (next == '!' || next == '?')))
        break;
      for (uint64_t events = tags; events; events &= events - 1) {
        const int at = __builtin_ctzll(events);
        if (lt & (uint64_t{1} << at)) {
          startTag = base[at + 1] != '/';  // at most the first byte of the next block
          if (!startTag) {
            if (depth > 0) --depth;
          } else if (++depth > deepest) {
            deepest = depth;
            if (deepest > limit) return base + 64;
          }
        } else {
          if (startTag && base[at - 1] == '/') --depth;  // never the text's first byte: a tag is open
          cleanAt = base + at + 1;
          cleanDepth = depth;
        }
      }
      inTag = (inTags >> 63) != 0;
      inQuote = (quoted >> 63) != 0;
      base += 64;
      if (!inTag) {
        cleanAt = base;
        cleanDepth = depth;
      }
    }
    p = cleanAt;
    depth = cleanDepth;
    return base + 64;
  }

 private:
  // Bit i set where an odd number of the bits 0..i are.
  static uint64_t PrefixXor(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
  }

  const char* m_end;
};
#endif

}  // namespace

int ScanXMLDepth(const char* text, int limit) { return text ? ScanXMLDepth(text, std::strlen(text), limit) : 0; }

int ScanXMLDepth(const char* text, size_t length, int limit) {
  if (!text) return 0;
  TMarks marks(text, text + length);
  const char* p = text;
  int depth = 0;
  int deepest = 0;
  auto skipPast = [&p](const char* terminator) {
    const char* found = std::strstr(p, terminator);
    p = found ? found + std::strlen(terminator) : p + std::strlen(p);
  };
#if defined(__SSE2__)
  // The plain stretches go by whole blocks; the scan below takes the rest one mark at a time.
  const TDepthBlocks blocks(text + length);
  const char* exactUntil = text;
#endif
  for (;;) {
#if defined(__SSE2__)
    if (p >= exactUntil) {
      exactUntil = blocks.Run(p, depth, deepest, limit);
      if (deepest > limit) return deepest;
    }
#endif
    p = marks.Find(p, '<');
    if (*p == '\0') break;
    ++p;
    if (*p == '/') {  // a closing tag
      if (depth > 0) --depth;
      p = marks.Find(p, '>');
      if (*p == '\0') break;
      ++p;
    } else if (*p == '?') {  // declaration or processing instruction
      skipPast("?>");
    } else if (*p == '!') {
      if (p[1] == '-' && p[2] == '-') {
        p += 3;
        skipPast("-->");
      } else if (std::strncmp(p, "![CDATA[", 8) == 0) {
        p += 8;
        skipPast("]]>");
      } else if (std::strncmp(p, "!DOCTYPE", 8) == 0 &&
                 (p[8] == ' ' || p[8] == '\t' || p[8] == '\r' || p[8] == '\n')) {
        p += 9;
        while (*p && *p != '>') {
          if (*p == '[') {  // the internal subset, brackets nested
            ++p;
            int brackets = 1;
            while (*p && brackets > 0) {
              if (*p == '[') ++brackets;
              else if (*p == ']') --brackets;
              ++p;
            }
          } else {
            ++p;
          }
        }
        if (*p) ++p;
      } else {
        p = marks.Find(p, '>');
        if (*p == '\0') break;
        ++p;
      }
    } else {  // an element: its tag up to '>' outside quoted attribute values
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
      for (;;) {
        p = marks.Next(p);
        if (*p == '"' || *p == '\'') {
          const char* close = marks.Find(p + 1, *p);
          if (*close == '\0') return deepest;
          p = close + 1;
          continue;
        }
        if (*p == '<') {  // not a mark inside a tag
          ++p;
          continue;
        }
        break;
      }
      if (*p != '>') break;
      if (p > text && p[-1] == '/') --depth;
      ++p;
    }
  }
  return deepest;
}

namespace {

// The data version that a document's root element names, as written: a number beyond the 32-bit
// range keeps its value, so that the refusal names it; -1 when the root has no version.
int64_t DocumentVersion(const TXmlDocument& document) {
  const TXmlNode* root = document.first_node();
  while (root && root->type() != rapidxml::node_element) root = root->next_sibling();
  const TXmlAttribute* attribute = root ? root->first_attribute(TXMLNames::GetXMLNameUtf8(kNameVersion)) : nullptr;
  if (!attribute) return -1;
  const char* begin = attribute->value();
  const char* end = begin + attribute->value_size();
  int64_t version = 0;
  const auto [stop, error] = std::from_chars(begin, end, version);
  if (error == std::errc::result_out_of_range) return *begin == '-' ? INT64_MIN : INT64_MAX;
  return error == std::errc() ? version : ParseIntString(begin);
}

// A document of a data version newer than the database's own is refused before it is read.
bool IsReadableDocument(const TXmlDocument& document, const TKestrune* database) {
  return !database || database->CanReadDataVersion(DocumentVersion(document));
}

// The kept document stays only when it has an element to read (an empty text has none) and the
// database reads its data version.
bool KeepReadableDocument(const TKestrune* database) {
  const TXmlNode* root = Kept().document->first_node();
  while (root && root->type() != rapidxml::node_element) root = root->next_sibling();
  if (!root) {
    KES_LOG_READ_ERROR("%sThe file holds no element: it is empty or not a project.", kErrorPrefix);
  } else if (IsReadableDocument(*Kept().document, database)) {
    return true;
  }
  TXMLProjectReader::ReleaseDocument();
  return false;
}

}  // namespace

void TXMLProjectReader::ReleaseDocument() {
  TKeptDocument& kept = Kept();
  kept.document.reset();
  kept.text.Free();
  kept.parsed = false;
}

bool TXMLProjectReader::HasKeptDocument() { return Kept().parsed; }

bool ReadProjectContent(TFile& file, const std::wstring& givenPassword, TMemoryBuffer& content, uint32_t maxBytes) {
  content.Clear();
  if (!file.IsOpened() || !file.Seek(0, 0)) return false;
  const std::wstring& password = givenPassword.empty() ? file.GetPassword() : givenPassword;
  const bool packed = (file.GetFlags() & (kEntryCompressed | kEntryChunkCompressed)) != 0;
  // The size the content will have: a compressed entry's raw size from the directory, else the
  // bytes there are. Larger than a project (or savegame) can be, it is refused unread.
  const int64_t expected = packed ? file.GetRawSize() : file.GetLength();
  if (expected < 0 || expected > maxBytes) {
    KES_LOG_READ_ERROR("Invalid size of project file, size is %d, maximum size is %d. File is corrupt.", expected,
                       maxBytes);
    return false;
  }
  // Room for the whole content and the terminator the XML parser adds, so that neither moves it.
  // A raw size that zlib could not reach from the stored bytes is the directory's damage: nothing
  // is reserved for it.
  const bool plausible = !packed || expected <= file.GetLength() * 1032 + 64;
  if (plausible) content.Reset(static_cast<uint32_t>(expected) + 1);
  if (!file.IsChunkCompressed()) {
    // Whole zlib, scrambled, header-scrambled or plain: the entry decoder undoes them all.
    if (ReadEntryContent(file, content, password)) return true;
    KES_LOG_READ_ERROR(packed ? "Failed to uncompress buffer of project file. File is corrupt."
                              : "Failed to read buffer of project file. File is corrupt.");
    content.Clear();
    return false;
  }
  TMemoryBuffer chunk;
  std::vector<uint8_t> stored;
  for (;;) {
    uint8_t header[8];
    const uint32_t got = file.Read(header, 8);
    if (got == 0) break;
    if (got < 8) {
      KES_LOG_READ_ERROR("Invalid chunk, file is corrupt.");
      return false;
    }
    const uint32_t rawSize = (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) | (uint32_t{header[2]} << 8) | header[3];
    const uint32_t storedSize = (uint32_t{header[4]} << 24) | (uint32_t{header[5]} << 16) | (uint32_t{header[6]} << 8) | header[7];
    if (rawSize == kChunkEnd) break;
    // A full chunk of data that does not compress (a binary project form is compressed already)
    // comes out a little larger than its raw size: zlib's bound for a full chunk is the limit.
    if (storedSize > MaxCompressedChunkSize()) {
      KES_LOG_READ_ERROR("Invalid chunk size, compressed chunk size is %d, maximum chunk size is %d. File is corrupt.",
                         storedSize, MaxCompressedChunkSize());
      return false;
    }
    if (rawSize > kMaxChunkSize) {
      KES_LOG_READ_ERROR("Invalid chunk size, raw chunk size is %d, maximum chunk size is %d. File is corrupt.",
                         rawSize, kMaxChunkSize);
      return false;
    }
    // The chunks inflate to the entry's raw size and never beyond it.
    if (content.GetSize() + static_cast<uint64_t>(rawSize) > static_cast<uint64_t>(expected)) {
      KES_LOG_READ_ERROR("Invalid chunk size, the chunks hold more than the %d bytes of the entry. File is corrupt.",
                         expected);
      return false;
    }
    stored.resize(storedSize);
    const uint32_t read = storedSize ? file.Read(stored.data(), storedSize) : 0;
    if (read != storedSize) {
      KES_LOG_READ_ERROR("Invalid chunk size, expected chunk size is %d, read chunk size is %d. File is corrupt.",
                         storedSize, read);
      return false;
    }
    chunk.Reset(storedSize);
    chunk.Append(stored.data(), storedSize);
    if (file.IsScrambled()) {
      int32_t keyPosition = 0;
      if (!chunk.Scramble(password, &keyPosition, 0)) {
        KES_LOG_READ_ERROR("Failed to read buffer of project file. File is corrupt.");
        return false;
      }
    }
    if (!chunk.Uncompress(rawSize) || chunk.GetSize() != rawSize) {
      KES_LOG_READ_ERROR("Failed to uncompress buffer of project file. File is corrupt.");
      return false;
    }
    const uint64_t need = static_cast<uint64_t>(content.GetSize()) + rawSize + 1;
    if (need > content.GetCapacity() && need <= UINT32_MAX)
      content.EnsureCapacity(static_cast<uint32_t>(std::min<uint64_t>(UINT32_MAX, std::max<uint64_t>(need, 2ull * content.GetCapacity()))));
    if (content.Append(chunk.GetData(), rawSize) != rawSize && rawSize != 0) {
      KES_LOG_READ_ERROR("Out of memory reading the project file");
      return false;
    }
  }
  if (content.GetSize() != static_cast<uint64_t>(expected)) {
    KES_LOG_READ_ERROR("Invalid chunk size, the chunks hold %d bytes, the entry %d. File is corrupt.",
                       content.GetSize(), expected);
    content.Clear();
    return false;
  }
  return true;
}

bool IsBinaryProjectContent(const TMemoryBuffer& content) {
  return content.GetSize() >= 4 && std::memcmp(content.GetData(), "KBIN", 4) == 0;
}

bool TXMLProjectReader::PrepareXMLDoc(TKedFile& file, const std::wstring& password, TLoadMode mode) {
  if (mode == kLoadCompletion) return PrepareXMLDoc(mode);
  if (mode != kLoadPreLoad && mode != kLoadFull) {
    KES_LOG_READ_ERROR("Invalid read mode %d", static_cast<int>(mode));
    return false;
  }
  ReleaseDocument();
  TMemoryBuffer content;
  if (!ReadProjectContent(file, password, content, ProjectReadLimit(file.IsSavegame()))) return false;
  Kept().text.Swap(content);
  return ParseKeptText() && KeepReadableDocument(m_database);
}

bool TXMLProjectReader::PrepareXMLText(TMemoryBuffer& content, TLoadMode mode) {
  if (mode == kLoadCompletion) return PrepareXMLDoc(mode);
  if (mode != kLoadPreLoad && mode != kLoadFull) {
    KES_LOG_READ_ERROR("Invalid read mode %d", static_cast<int>(mode));
    return false;
  }
  ReleaseDocument();
  Kept().text.Swap(content);
  return ParseKeptText() && KeepReadableDocument(m_database);
}

bool TXMLProjectReader::PrepareXMLDoc(TLoadMode mode) {
  if (mode != kLoadCompletion) {
    KES_LOG_READ_ERROR("Invalid read mode %d", static_cast<int>(mode));
    return false;
  }
  if (!Kept().parsed) {
    KES_LOG_READ_ERROR("There is no pre-loaded project to complete");
    return false;
  }
  return true;
}

bool TXMLProjectReader::ParseKeptText() {
  TKeptDocument& kept = Kept();
  TMemoryBuffer& text = kept.text;
  const uint32_t length = text.GetSize();
  text.AppendByte(uint8_t{0});
  if (text.GetSize() != length + 1) {
    KES_LOG_READ_ERROR("Out of memory reading the project file");
    ReleaseDocument();
    return false;
  }
  kept.document = std::make_unique<TXmlDocument>();
  std::string error;
  std::string where;
  size_t offset = 0;
  if (!ParseInPlace(*kept.document, reinterpret_cast<char*>(text.GetData()), length, error, where, offset)) {
    KES_LOG_READ_ERROR("Failed to read buffer of project file. File is corrupt. Error: %s Position: %s", error, where);
    ReleaseDocument();
    return false;
  }
  kept.parsed = true;
  return true;
}

bool TXMLProjectReader::WalkXMLDoc(bool savegame, int rootElementId, TLoadMode mode, int32_t* versionOut,
                                   TSignalSlot* signalReceiver, wxEvtHandler* progressReceiver) {
  TKeptDocument& kept = Kept();
  if (!kept.parsed || !kept.document) {
    KES_LOG_READ_ERROR("There is no parsed project to read");
    return false;
  }
  TXMLReadState state;
  state.database = m_database;
  state.savegame = savegame;
  state.rootElementId = rootElementId;
  state.mode = mode;
  state.versionOut = versionOut;
  state.signalReceiver = signalReceiver;
  state.progressReceiver = progressReceiver;
  SendLoadingSignal(signalReceiver);
  parseNodes(kept.document->first_node(), state);
  // After a pre-load the game object keeps its old-version values: the completing read does not
  // read the game object again, and the version upgrade after it needs them.
  if (mode != kLoadPreLoad) ReleaseDocument();
  // The completion walks a text that its pre-load read, parsed and checked whole before anything
  // was replaced; what it cannot read of it is logged and passed over, and the rest of the game
  // is read all the same.
  return mode == kLoadCompletion || !state.error;
}

bool TXMLProjectReader::ReadXMLDoc(TKedFile& file, const std::wstring& password, int rootElementId, TLoadMode mode,
                                   int32_t* versionOut, TSignalSlot* signalReceiver, wxEvtHandler* progressReceiver,
                                   int /*tableCount*/) {
  if (!PrepareXMLDoc(file, password, mode)) return false;
  return WalkXMLDoc(file.IsSavegame(), rootElementId, mode, versionOut, signalReceiver, progressReceiver);
}

bool TXMLProjectReader::ReadXMLDoc(const std::wstring& text) {
  // The clipboard text is parsed in a document of its own, so that a kept pre-load survives.
  std::string utf8 = ToUtf8(text);
  const size_t length = utf8.size();
  std::vector<char> buffer(utf8.begin(), utf8.end());
  buffer.push_back('\0');
  auto document = std::make_unique<TXmlDocument>();
  std::string error;
  std::string where;
  size_t offset = 0;
  if (!ParseInPlace(*document, buffer.data(), length, error, where, offset)) {
    KES_LOG_ERROR("Failed to read buffer from clipboard. Error: %s Position: %d", error, offset);
    return false;
  }
  if (!IsReadableDocument(*document, m_database)) return false;
  TXMLReadState state;
  state.database = m_database;
  state.rootElementId = 100;
  state.mode = kLoadFull;
  parseNodes(document->first_node(), state);
  return !state.error;
}

namespace {

// What the walk does with an element on its way in and on its way out: a handler for each of
// its states, bound to them by StartElement and EndElement below. A start handler may rename the
// element (the savegame tables' names); false from it leaves the level at once.

// The root element: its version selects the schema, the tables follow it.
bool StartRoot(TXMLReadState& state, const TXmlNode* node, int& id) {
  if (id != state.rootElementId) {
    WalkError(state, "Expected tag %s but found %s", NameOf(state.rootElementId), std::string(node->name()));
    return false;
  }
  const int32_t version = AttributeInt(node, kNameVersion, -1);
  const int32_t projectType = AttributeInt(node, kNameProjectType, -1);
  const int32_t revision = AttributeInt(node, kNameRevision, -1);
  if (version == -1) {
    WalkError(state, "Missing file version.");
    return true;
  }
  if (state.versionOut) *state.versionOut = version;
  TKestruneObject* game = state.database->GetGameObjectPtr();
  if (version != state.database->GetDataVersion()) {
    // A completion finds the file's schema registered by its pre-load already.
    const TTypeGroup* gameGroup = state.database->GetGameTypeGroup();
    if (!gameGroup || gameGroup->GetFileVersion() != version) state.database->RegisterTables(version);
    if (game && game->GetDataGroup()) game->GetDataGroup()->AllocateOldBlock();
  }
  if (!state.savegame) {
    state.database->SetProjectType(projectType);
    state.database->SetRevision(revision);
  } else if (version != state.database->GetDataVersion()) {
    state.database->AllocateOldBlocks();
  }
  if (IsLayoutPermutationOn()) state.database->PermuteLayout();
  state.state = TWalkState::kTables;
  return true;
}

// The game object's element (or the clipboard's), among the tables: its fields follow.
void StartGameObject(TXMLReadState& state, const TXmlNode* node, int id) {
  SendProgress(state, -1);
  TKestruneObject* game = state.database->GetGameObjectPtr();
  TDataGroup* group = game ? game->GetDataGroup() : nullptr;
  const TTypeGroup* typeGroup = group ? group->GetTypeGroup() : nullptr;
  if (!state.skip) {
    if (!typeGroup) {
      WalkError(state, "Could not find type group for game object.");
    } else {
      state.currentObject = game;
      state.currentTypeGroup = typeGroup;
      TObjectAttributes header;
      SplitObjectAttributes(node, header, state.fieldAttributes);
      ReadFieldAttributes(state, state.fieldAttributes);
      // The element's name attribute is not read: the game object is left without a name.
      if (state.mode != kLoadCompletion) group->SetIdentity(1, 1, header.lastModified, TUtf8String());
    }
  }
  state.currentObject = game;
  state.objectElementId = id;
  state.currentTypeGroup = typeGroup;
  state.CloseField();
  state.state = TWalkState::kFields;
}

// A table element, or the game object's; a pre-load reads only the Loadings table, its
// completion every table but that one.
bool StartTable(TXMLReadState& state, const TXmlNode* node, int& id) {
  if (id == kNameGame || id == kNameClipboard) {
    if (state.mode == kLoadCompletion) state.skip = true;
    StartGameObject(state, node, id);
    return true;
  }
  const char* name = node->name();
  TTableId tableId = state.database->GetTableIdentifierByDescription(id, true);
  if (tableId == -2 && state.savegame) {
    const std::string_view text(name);
    if (text == "TextsSave") tableId = 24, id = 532;
    else if (text == "ActionsSave") tableId = 25, id = 534;
    else if (text == "AnimationsSave") tableId = 26, id = 536;
  }
  SendProgress(state, tableId);
  state.tableElementId = id;
  if ((state.mode == kLoadPreLoad && tableId != kLoadingsTable) ||
      (state.mode == kLoadCompletion && tableId == kLoadingsTable)) {
    state.state = TWalkState::kObjects;
    state.skip = true;
    return true;
  }
  TTable* table = nullptr;
  if (!state.database->GetTable(tableId, table) || !table) {
    WalkError(state, "Failed to get table %s (identifier %d).", std::string(name), tableId);
    return true;
  }
  const int32_t tableIdRead = AttributeInt(node, kNameTableId, -2);
  const int32_t versionedId = AttributeInt(node, kNameVersionedId, -1);
  if (tableIdRead != table->GetTableId()) {
    WalkError(state, "Table %s has invalid identifier. Expected identifier %d but found %d.", table->GetName(),
              table->GetTableId(), tableIdRead);
    return true;
  }
  if (!state.savegame) table->SetVersionedIndex(versionedId);
  if (!table->GetTypeGroup()) {
    WalkError(state, "Could not find type group for table %s", table->GetName());
    return true;
  }
  state.currentTable = table;
  state.currentTypeGroup = table->GetTypeGroup();
  state.state = TWalkState::kObjects;
  return true;
}

// An object element of the open table: a new object, or in a savegame the object it names.
bool StartObject(TXMLReadState& state, const TXmlNode* node, int& id) {
  if (state.skip) return true;
  if (id == -1 && state.savegame) {
    const std::string_view text(node->name());
    if (text == "TextSave") id = 531;
    else if (text == "ActionSave") id = 533;
    else if (text == "AnimationSave") id = 535;
  }
  state.objectElementId = id;
  state.CloseField();
  TObjectAttributes header;
  SplitObjectAttributes(node, header, state.fieldAttributes);
  state.currentObject = nullptr;
  if (!state.savegame || state.currentTable->IsSavegameOnly()) {
    TKestruneObject* object = state.currentTable->CreateObjectForReading();
    if (object && object->GetDataGroup()) {
      object->GetDataGroup()->SetIdentity(header.index, header.order, header.lastModified,
                                          AttributeText(header.name));
      state.currentObject = object;
    }
  } else {
    TKestruneObject* object =
        state.database->FindObjectById(TObjectId(header.index, state.currentTable->GetTableId()));
    if (object && object->GetDataGroup()) state.currentObject = object;
  }
  ReadFieldAttributes(state, state.fieldAttributes);
  state.state = TWalkState::kFields;
  return true;
}

// A field element of the open object, or an item of its open list field.
bool StartField(TXMLReadState& state, const TXmlNode* node, int& id) {
  if (state.skip) return true;
  if (!state.currentObject || !state.currentTypeGroup) {
    if (state.fieldElementId == -1) {
      state.fieldElementId = id;
      state.fieldType = -1;
    }
    return true;
  }
  if (state.fieldElementId == -1) {
    state.fieldElementId = id;
    const TFieldDescriptor& descriptor = state.currentTypeGroup->GetTypeData(id);
    state.fieldType = descriptor.GetId() >= 0 ? static_cast<int>(descriptor.GetType()) : -1;
    state.valueSlot = descriptor.GetId() >= 0 ? state.currentObject->GetDataGroup()->GetSlot(descriptor) : nullptr;
    state.itemCount = 0;
    if (IsListType(state.fieldType)) ResetScratch(state, state.fieldType);
    else ReadSingleValue(state, node, id);
  } else if (IsListType(state.fieldType)) {
    ReadListItem(state, node, id);
  }
  return true;
}

// Inside a sprite: its position; its cutting and transparency elements are passed over.
bool StartSpritePart(TXMLReadState& state, const TXmlNode* node, int& id) {
  if (state.skip) return true;
  if (id == kNameCutting || id == kNameTransparent) return true;
  if (id != kNamePosition) {
    WalkError(state, "Failed to read sprite. Expected tag %s but found %s.", NameOf(kNamePosition),
              std::string(node->name()));
    return true;
  }
  TPoint position = ReadPointAttributes(node, 0);
  if (TSprite* sprite = state.CurrentSprite()) sprite->SetPosition(position, -1.0f);
  return true;
}

// The end of the open table's element closes it; an object still open then fails the walk.
void EndObject(TXMLReadState& state, const TXmlNode* node, int id) {
  if (id == state.tableElementId) {
    if (state.currentObject) {
      state.error = true;
    } else {
      state.state = TWalkState::kTables;
      state.skip = false;
      state.currentTable = nullptr;
      state.currentTypeGroup = nullptr;
      state.tableElementId = -1;
    }
  } else if (!state.skip) {
    WalkError(state, "Found invalid end tag. Excepted %s (id: %d) but found %s (id: %d).",
              NameOf(state.tableElementId), state.tableElementId, std::string(node->name()), id);
  }
}

// The end of the open object (its load callback runs) or of its open field (a list is stored).
void EndField(TXMLReadState& state, const TXmlNode*, int id) {
  if (id == state.objectElementId) {
    if (state.currentObject && !state.savegame && state.currentTypeGroup)
      state.currentTypeGroup->CallLoadCallback(state.currentObject);
    if (state.currentTable) {
      if (state.currentObject) state.currentTable->ReserveIndex(state.currentObject->GetId().GetIndex());
      state.state = TWalkState::kObjects;
    } else {
      state.state = TWalkState::kTables;
      state.skip = false;
      state.currentTypeGroup = nullptr;
    }
    state.currentObject = nullptr;
    state.objectElementId = -1;
    state.CloseField();
  } else if (id == state.fieldElementId && !state.skip) {
    if (IsListType(state.fieldType)) EndListField(state);
    state.CloseField();
  }
}

// The end of the sprite goes back to the fields (closing a sprite field); its parts end quietly.
void EndSpritePart(TXMLReadState& state, const TXmlNode* node, int id) {
  if (id == state.spriteElementId) {
    state.fieldSprite = nullptr;
    state.spriteItem = -1;
    state.spriteElementId = -1;
    state.state = TWalkState::kFields;
    if (state.fieldType == t_sprite && id == state.fieldElementId) state.CloseField();
  } else if (id != kNamePosition && id != kNameCutting && id != kNameTransparent) {
    WalkError(state, "Found invalid end tag. Excepted %s (id: %d) or %s (id: %d) but found %s (id: %d).",
              NameOf(kNamePosition), static_cast<int>(kNamePosition), NameOf(state.fieldElementId),
              state.fieldElementId, std::string(node->name()), id);
  }
}

// The start handler of each state. The handlers are bound here rather than through an array of
// pointers, so that the compiler can inline them into the walk: an element costs no call.
bool StartElement(TXMLReadState& state, const TXmlNode* node, int& id) {
  switch (state.state) {
    case TWalkState::kRoot: return StartRoot(state, node, id);
    case TWalkState::kTables: return StartTable(state, node, id);
    case TWalkState::kObjects: return StartObject(state, node, id);
    case TWalkState::kFields: return StartField(state, node, id);
    case TWalkState::kSpritePosition: return StartSpritePart(state, node, id);
  }
  return true;
}

// The states that end their elements. Before the root and among the tables an element ends
// unchecked; the others first refuse an element of an unknown name.
bool EndsElements(TWalkState walkState) { return walkState != TWalkState::kRoot && walkState != TWalkState::kTables; }

void EndElement(TXMLReadState& state, const TXmlNode* node, int id) {
  switch (state.state) {
    case TWalkState::kObjects: return EndObject(state, node, id);
    case TWalkState::kFields: return EndField(state, node, id);
    case TWalkState::kSpritePosition: return EndSpritePart(state, node, id);
    case TWalkState::kRoot:
    case TWalkState::kTables: return;
  }
}

}  // namespace

void TXMLProjectReader::parseNodes(TXmlNode* node, TXMLReadState& state) {
  if (state.skip) return;
  if (++state.depth > kMaxXMLDepth) {
    WalkError(state, "Elements nested deeper than %d levels.", kMaxXMLDepth);
    --state.depth;
    return;
  }
  for (; node; node = node->next_sibling()) {
    if (node->type() != rapidxml::node_element) continue;
    g_names.Sync();
    int id = NameId(node);
    if (!StartElement(state, node, id)) {
      --state.depth;
      return;
    }

    if (node->first_node()) parseNodes(node->first_node(), state);

    // The element ends in the state that its start and its children left.
    if (!EndsElements(state.state)) continue;
    if (id == -1) {
      WalkError(state, "Found unknown tag: %s.", std::string(node->name()));
      --state.depth;
      return;
    }
    EndElement(state, node, id);
  }
  --state.depth;
}
