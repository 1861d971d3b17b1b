// TBinaryCursor: a bounds-checked little-endian reader over a byte range. Every read checks the
// bytes left first; a read that does not fit fails, leaves the cursor where it was and marks the
// cursor failed, so that a damaged body can be refused instead of read past its end.
#pragma once

#include <cstdint>
#include <cstring>

class TBinaryCursor {
 public:
  TBinaryCursor() = default;
  TBinaryCursor(const uint8_t* data, uint32_t size) : m_data(data), m_size(data ? size : 0) {}

  uint32_t GetPosition() const { return m_position; }
  uint32_t GetSize() const { return m_size; }
  uint32_t GetLeft() const { return m_size - m_position; }
  bool IsFailed() const { return m_failed; }
  bool IsAtEnd() const { return m_position == m_size; }
  void SetPosition(uint32_t position) {
    if (position <= m_size) m_position = position;
    else m_failed = true;
  }

  // True when count items of itemSize bytes each fit into what is left.
  bool Fits(uint64_t count, uint32_t itemSize) const {
    return count * static_cast<uint64_t>(itemSize) <= GetLeft();
  }

  bool Skip(uint64_t count) {
    if (count > GetLeft()) return Fail();
    m_position += static_cast<uint32_t>(count);
    return true;
  }
  // The address of the next count bytes (advancing past them), or null when they do not fit.
  const uint8_t* Take(uint32_t count) {
    if (count > GetLeft()) {
      Fail();
      return nullptr;
    }
    const uint8_t* at = m_data + m_position;
    m_position += count;
    return at;
  }
  bool ReadBytes(void* out, uint32_t count) {
    const uint8_t* at = Take(count);
    if (!at) return false;
    if (count) std::memcpy(out, at, count);
    return true;
  }
  bool ReadUInt8(uint8_t& value) {
    if (GetLeft() < 1) return Fail();
    value = m_data[m_position++];
    return true;
  }
  bool ReadUInt16(uint16_t& value) {
    if (GetLeft() < 2) return Fail();
    const uint8_t* p = m_data + m_position;
    value = static_cast<uint16_t>(p[0] | (p[1] << 8));
    m_position += 2;
    return true;
  }
  bool ReadInt16(int16_t& value) {
    uint16_t u = 0;
    if (!ReadUInt16(u)) return false;
    value = static_cast<int16_t>(u);
    return true;
  }
  bool ReadUInt32(uint32_t& value) {
    if (GetLeft() < 4) return Fail();
    const uint8_t* p = m_data + m_position;
    value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
            (static_cast<uint32_t>(p[3]) << 24);
    m_position += 4;
    return true;
  }
  bool ReadInt32(int32_t& value) {
    uint32_t u = 0;
    if (!ReadUInt32(u)) return false;
    value = static_cast<int32_t>(u);
    return true;
  }
  bool ReadFloat(float& value) {
    uint32_t u = 0;
    if (!ReadUInt32(u)) return false;
    std::memcpy(&value, &u, 4);
    return true;
  }

 private:
  bool Fail() {
    m_failed = true;
    return false;
  }

  const uint8_t* m_data = nullptr;
  uint32_t m_size = 0;
  uint32_t m_position = 0;
  bool m_failed = false;
};

// Little-endian appends for the binary project form.
inline void PutUInt32LE(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}
