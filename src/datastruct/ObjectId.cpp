/*
 * Packs an object id into one int and back, and compares link values.
 */
#include "datastruct/ObjectId.h"

int PackObjectId(const TObjectId& id) {
  if (id.IsEmpty()) return -1;
  // Table -1 is stored as 0x7F, so index 5, table 3 packs to 5*128+3 = 643.
  const int table = id.GetTable() == -1 ? 0x7F : (id.GetTable() & 0x7F);
  return static_cast<int>(static_cast<uint32_t>(id.GetIndex()) << 7) + table;
}

TObjectId UnpackObjectId(int packed) {
  const int tableBits = packed & 0x7F;
  const int table = tableBits == 0x7F ? -1 : tableBits;
  // Packed -1 unpacks to index -1 and table -1, the empty id.
  const int index = packed >> 7;  // arithmetic shift keeps the sign
  return TObjectId(index, table);
}

bool TLink::IsEqual(const TLink& other) const {
  if (IsLinkAny() || other.IsLinkAny()) return IsLinkAny() && other.IsLinkAny();
  // Two unset targets are equal whatever their field and flags.
  if (m_target.IsEmpty() && other.m_target.IsEmpty()) return true;
  return m_target == other.m_target && m_field == other.m_field && IsParentLink() == other.IsParentLink();
}
