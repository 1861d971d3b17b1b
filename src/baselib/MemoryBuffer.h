// TMemoryBuffer: a growable byte buffer with big-endian appends, zlib compression in place and
// the keyed scrambler. It carries project data, container directories and entries to and from files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <string>

class TMemoryBuffer {
 public:
  TMemoryBuffer() = default;
  ~TMemoryBuffer() = default;
  TMemoryBuffer(const TMemoryBuffer&) = delete;
  TMemoryBuffer& operator=(const TMemoryBuffer&) = delete;

  uint8_t* GetData() { return m_data.get(); }
  const uint8_t* GetData() const { return m_data.get(); }
  uint32_t GetSize() const { return m_size; }
  uint32_t GetCapacity() const { return m_data ? m_capacity : 0; }

  void Free();
  void Clear() { m_size = 0; }
  void Reset(uint32_t n);           // empty, with room for at least n bytes
  void Reserve(uint32_t n);         // exactly n bytes (content discarded) unless already there
  void EnsureCapacity(uint32_t n);  // room for n bytes, content kept
  // The content is the first n bytes of the room (no more than it holds), written at GetData().
  void SetSize(uint32_t n) { m_size = n < GetCapacity() ? n : GetCapacity(); }
  // Exchanges content and room with other (a reader taking over bytes decoded elsewhere).
  void Swap(TMemoryBuffer& other) noexcept {
    m_data.swap(other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
  }

  TMemoryBuffer& AppendByte(int8_t value);
  TMemoryBuffer& AppendByte(uint8_t value);
  TMemoryBuffer& AppendByte(int value);
  TMemoryBuffer& AppendUInt16(uint16_t value);
  TMemoryBuffer& AppendUInt16(int value);
  TMemoryBuffer& AppendUInt32(uint32_t value);
  TMemoryBuffer& AppendInt32(int32_t value);
  uint32_t Append(const void* bytes, uint32_t count);
  TMemoryBuffer& AppendString(const char* text);
  TMemoryBuffer& AppendString(const std::wstring& text);
  TMemoryBuffer& AppendString(const std::filesystem::path& path);
  // UTF-8 bytes after their count as a big-endian 16-bit number (texts below 65,536 bytes).
  TMemoryBuffer& AppendCountedString(const std::wstring& text);

  bool Compress();
  bool Uncompress(uint32_t expectedSize);
  bool Uncompress(TMemoryBuffer& target, uint32_t expectedSize) const;

  // XORs the bytes from offset to the end with the password's key; keyPosition (0..16) carries
  // the position in the key from call to call. Scrambling twice restores the bytes.
  bool Scramble(const std::wstring& password, int32_t* keyPosition, int32_t offset);

 private:
  // Makes room for `extra` more bytes when `replace` says so; false when that cannot be had.
  bool Grow(bool replace, uint64_t newCapacity);
  bool GrowFor(uint32_t count);

  std::unique_ptr<uint8_t[]> m_data;
  uint32_t m_size = 0;
  uint32_t m_capacity = 0;
};

// The 16 key bytes of a password: the first 16 hex characters of MD5(UTF-8 of the password).
// False for an empty password (nothing is scrambled then).
bool GetScrambleKey(const std::wstring& password, uint8_t key[16]);
// XORs size bytes with the key, starting at key position *keyPosition (0..16, 0 when null);
// stores the position after the last byte back.
void ScrambleWithKey(uint8_t* data, size_t size, const uint8_t key[16], int32_t* keyPosition);
// Both steps; always true (an empty password leaves data and position alone).
bool ScrambleBytes(uint8_t* data, size_t size, const std::wstring& password, int32_t* keyPosition);
