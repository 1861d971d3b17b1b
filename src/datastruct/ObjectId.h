// The small value types of the project database: 24-bit integers, object ids (index within a
// table plus the table id), field ids and type codes, points, rectangles and links.
// All are plain values, copied by value; the packed forms are read through accessors.
#pragma once

#include <cstdint>
#include <vector>

#include "baselib/Geometry.h"
#include "baselib/Utf8String.h"

using TTableId = int;   // -1 game table, 0..35 data tables, -2 no table
using TFieldId = int;   // 117..793 game fields (38, 56, 57 structural)

// Value type codes of fields.
enum TFieldType : int {
  t_bool = 0,
  t_int = 1,
  t_string = 2,
  t_path = 3,
  t_float = 4,
  t_none = 5,
  t_rects = 6,
  t_sprites = 7,
  t_points = 8,
  t_strings = 9,
  t_ints = 10,
  t_paths = 11,
  t_floats = 12,
  t_point = 13,
  t_rect = 14,
  t_sprite = 15,
  t_link = 16,
  t_links = 17,
  t_texts = 18,
};

// A signed 24-bit integer in three bytes, least significant first.
struct TInt24 {
  uint8_t b[3] = {0, 0, 0};

  int Get() const {
    int32_t v = static_cast<int32_t>(b[0]) | (static_cast<int32_t>(b[1]) << 8) | (static_cast<int32_t>(b[2]) << 16);
    return (v & 0x800000) ? v - 0x1000000 : v;
  }
  void Set(int value) {
    const auto u = static_cast<uint32_t>(value);
    b[0] = static_cast<uint8_t>(u);
    b[1] = static_cast<uint8_t>(u >> 8);
    b[2] = static_cast<uint8_t>(u >> 16);
  }
  void SetZero() { b[0] = b[1] = b[2] = 0; }
  operator int() const { return Get(); }
  TInt24& operator=(int value) {
    Set(value);
    return *this;
  }
};

// An object's id: index (24-bit) and table (8-bit). The empty id has both at -1.
class TObjectId {
 public:
  TObjectId() { Set(-1, -1); }
  TObjectId(int index, int table) { Set(index, table); }

  void Set(int index, int table) {
    m_index.Set(index);
    m_table = static_cast<int8_t>(table);
  }
  int GetIndex() const { return m_index.Get(); }
  // Index -1 (the three bytes all set), tested without decoding.
  bool HasNoIndex() const { return (m_index.b[0] & m_index.b[1] & m_index.b[2]) == 0xFF; }
  int GetTable() const { return m_table; }
  void SetIndex(int index) { m_index.Set(index); }
  void SetTable(int table) { m_table = static_cast<int8_t>(table); }

  bool IsEmpty() const { return GetIndex() == -1 && m_table == -1; }
  bool operator==(const TObjectId& o) const { return GetIndex() == o.GetIndex() && m_table == o.m_table; }
  bool operator!=(const TObjectId& o) const { return !(*this == o); }

  static TObjectId Empty() { return TObjectId(); }
  static TObjectId GameObject() { return TObjectId(1, -1); }

 private:
  TInt24 m_index;
  int8_t m_table = -1;
};

// (index << 7) + (table & 0x7F), table -1 stored as 0x7F; the empty id packs to -1.
int PackObjectId(const TObjectId& id);
TObjectId UnpackObjectId(int packed);

class TProjectFileWriter;

// One link value: the linked object, the holding field and the flags
// parentLink (bit 0, the holder owns the target) and LinkAny (bit 1, a wildcard).
class TLink {
 public:
  enum : uint8_t { kParentLink = 1, kLinkAny = 2 };

  TLink() = default;
  TLink(const TObjectId& target, TFieldId field, bool owned)
      : m_target(target), m_field(static_cast<int16_t>(field)), m_flags(owned ? kParentLink : 0) {}
  explicit TLink(bool any) : m_flags(any ? kLinkAny : 0) {}

  void Set(int index, int table, TFieldId field, bool parentLink, bool linkAny) {
    m_target.Set(index, table);
    m_field = static_cast<int16_t>(field);
    m_flags = static_cast<uint8_t>((parentLink ? kParentLink : 0) | (linkAny ? kLinkAny : 0));
  }
  void Clear() {
    m_target = TObjectId();
    m_field = -1;
    m_flags = 0;
  }

  const TObjectId& GetTarget() const { return m_target; }
  TFieldId GetFieldId() const { return m_field; }
  bool IsParentLink() const { return (m_flags & kParentLink) != 0; }
  bool IsLinkAny() const { return (m_flags & kLinkAny) != 0; }
  uint8_t GetFlags() const { return m_flags; }

  void SetTarget(const TObjectId& target) { m_target = target; }
  void SetFieldId(TFieldId field) { m_field = static_cast<int16_t>(field); }
  void SetParentLink(bool on) { m_flags = static_cast<uint8_t>(on ? (m_flags | kParentLink) : (m_flags & ~kParentLink)); }
  void SetLinkAny(bool on) { m_flags = static_cast<uint8_t>(on ? (m_flags | kLinkAny) : (m_flags & ~kLinkAny)); }

  // LinkAny links equal each other only; two unset targets are equal; otherwise target,
  // field and parentLink must agree.
  bool IsEqual(const TLink& other) const;

  // Writes the link as an element named after the holding field (ProjectXmlWriting.cpp).
  void Write(TProjectFileWriter* writer, TFieldId field) const;

 private:
  TObjectId m_target;
  int16_t m_field = -1;
  uint8_t m_flags = 0;
};

// A list element for the field with one "Link" element per entry.
void WriteLinkList(TProjectFileWriter* writer, TFieldId field, const std::vector<TLink>& links);

// One entry of a text-list field: the text, its speech file and the id of its language.
struct TTextItem {
  TUtf8String text;
  TUtf8String sound;
  int32_t languageId = 0;
};
