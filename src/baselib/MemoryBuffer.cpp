/*
 * Implements TMemoryBuffer, a byte buffer with a size and a capacity below 4 GiB. It is filled by
 * big-endian integer and string appends, and it is compressed or uncompressed in place with zlib.
 * Every allocation goes through AllocateBytes. Appends grow the buffer through Grow and GrowFor,
 * which keep the contents and add a 4 MiB step. Reset and Reserve drop the contents instead.
 * Scramble XORs a byte range with a 16-byte key made from a password. It uses GetScrambleKey and
 * ScrambleWithKey, and a position the caller carries between calls.
 */
#include "baselib/MemoryBuffer.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "baselib/Log.h"
#include "baselib/MD5.h"
#include "baselib/ReadLimits.h"
#include "baselib/StringConv.h"

namespace {

constexpr uint64_t kGrowthStep = 0x400000;  // 4 MiB

// Returns null for more than UINT32_MAX bytes or when the allocation fails. A request for 0 bytes
// still allocates one byte, so a buffer of capacity 0 can have storage. Every request, even one
// that fails, is passed to CountAllocatedBytes first.
std::unique_ptr<uint8_t[]> AllocateBytes(uint64_t n) {
  if (n > UINT32_MAX) return nullptr;
  CountAllocatedBytes(n);
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n > 0 ? n : 1]);
}

}  // namespace

void TMemoryBuffer::Free() {
  m_data.reset();
  m_size = 0;
  m_capacity = 0;
}

// Empties the buffer and only reallocates when the capacity is below n. If that allocation fails,
// the capacity becomes 0.
void TMemoryBuffer::Reset(uint32_t n) {
  m_size = 0;
  if (m_capacity < n || !m_data) {
    m_data = AllocateBytes(n);
    m_capacity = m_data ? n : 0;
  }
}

// Unlike EnsureCapacity, a reallocation here drops the contents and sets the size to 0.
void TMemoryBuffer::Reserve(uint32_t n) {
  if (m_capacity >= n && m_data) return;
  m_data = AllocateBytes(n);
  m_capacity = m_data ? n : 0;
  m_size = 0;
}

// Keeps the contents. When memory runs out it logs the error and leaves the buffer as it was.
void TMemoryBuffer::EnsureCapacity(uint32_t n) {
  if (m_capacity >= n && m_data) return;
  auto fresh = AllocateBytes(n);
  if (!fresh) {
    KES_LOG_ERROR("Out of memory growing a buffer to %u bytes", n);
    return;
  }
  if (m_data && m_size) std::memcpy(fresh.get(), m_data.get(), m_size);
  m_data = std::move(fresh);
  m_capacity = n;
}

// With replace false, a buffer that has storage is left as it is and counts as success; only a
// buffer without storage is allocated. Contents are copied into the new block, and on failure the
// buffer keeps its old data.
bool TMemoryBuffer::Grow(bool replace, uint64_t newCapacity) {
  if (!replace && m_data) return true;
  if (m_data && newCapacity <= m_capacity) return true;
  if (newCapacity > UINT32_MAX) {
    KES_LOG_ERROR("Buffer cannot grow past 4 GiB (size %u)", m_size);
    return false;
  }
  auto fresh = AllocateBytes(newCapacity);
  if (!fresh) {
    KES_LOG_ERROR("Out of memory growing a buffer to %llu bytes", static_cast<unsigned long long>(newCapacity));
    return false;
  }
  if (m_data && m_size) std::memcpy(fresh.get(), m_data.get(), m_size);
  m_data = std::move(fresh);
  m_capacity = static_cast<uint32_t>(newCapacity);
  return true;
}

// For size 10, capacity 10 and count 5, the need of 15 exceeds 10, so 15 + 4194304 bytes are
// allocated.
bool TMemoryBuffer::GrowFor(uint32_t count) {
  const uint64_t need = static_cast<uint64_t>(m_size) + count;
  return Grow(need > m_capacity, need + kGrowthStep);
}

TMemoryBuffer& TMemoryBuffer::AppendByte(uint8_t value) {
  // The byte is only stored when growing succeeded; otherwise the append is dropped without a
  // sign.
  if (Grow(m_size >= m_capacity, static_cast<uint64_t>(m_size) + kGrowthStep)) m_data[m_size++] = value;
  return *this;
}

TMemoryBuffer& TMemoryBuffer::AppendByte(int8_t value) { return AppendByte(static_cast<uint8_t>(value)); }
TMemoryBuffer& TMemoryBuffer::AppendByte(int value) { return AppendByte(static_cast<uint8_t>(value)); }

TMemoryBuffer& TMemoryBuffer::AppendUInt16(uint16_t value) {
  // Most significant byte first, like AppendUInt32 below.
  if (Grow(static_cast<uint64_t>(m_size) + 2 >= m_capacity, static_cast<uint64_t>(m_size) + kGrowthStep)) {
    m_data[m_size++] = static_cast<uint8_t>(value >> 8);
    m_data[m_size++] = static_cast<uint8_t>(value);
  }
  return *this;
}

TMemoryBuffer& TMemoryBuffer::AppendUInt16(int value) { return AppendUInt16(static_cast<uint16_t>(value)); }

TMemoryBuffer& TMemoryBuffer::AppendUInt32(uint32_t value) {
  if (Grow(static_cast<uint64_t>(m_size) + 4 >= m_capacity, static_cast<uint64_t>(m_size) + kGrowthStep)) {
    m_data[m_size++] = static_cast<uint8_t>(value >> 24);
    m_data[m_size++] = static_cast<uint8_t>(value >> 16);
    m_data[m_size++] = static_cast<uint8_t>(value >> 8);
    m_data[m_size++] = static_cast<uint8_t>(value);
  }
  return *this;
}

TMemoryBuffer& TMemoryBuffer::AppendInt32(int32_t value) { return AppendUInt32(static_cast<uint32_t>(value)); }

// Returns 0 and leaves the size unchanged when the buffer cannot grow, so callers can compare the
// result with count.
uint32_t TMemoryBuffer::Append(const void* bytes, uint32_t count) {
  if (!GrowFor(count)) return 0;
  if (count) std::memcpy(m_data.get() + m_size, bytes, count);
  m_size += count;
  return count;
}

TMemoryBuffer& TMemoryBuffer::AppendString(const char* text) {
  if (text) Append(text, static_cast<uint32_t>(std::strlen(text)));
  else GrowFor(0);
  return *this;
}

TMemoryBuffer& TMemoryBuffer::AppendString(const std::wstring& text) {
  const std::string utf8 = ToUtf8(text);
  Append(utf8.data(), static_cast<uint32_t>(utf8.size()));
  return *this;
}

TMemoryBuffer& TMemoryBuffer::AppendString(const std::filesystem::path& path) {
  const std::string utf8 = path.string();
  Append(utf8.data(), static_cast<uint32_t>(utf8.size()));
  return *this;
}

// A 16-bit big-endian byte count followed by the UTF-8 bytes. Text over 65535 bytes is logged and
// appended not at all, not even its count.
TMemoryBuffer& TMemoryBuffer::AppendCountedString(const std::wstring& text) {
  const std::string utf8 = ToUtf8(text);
  if (utf8.size() > 0xFFFF) {
    KES_LOG_ERROR("Text of %llu bytes is too long for a counted string", static_cast<unsigned long long>(utf8.size()));
    return *this;
  }
  AppendUInt16(static_cast<uint16_t>(utf8.size()));
  Append(utf8.data(), static_cast<uint32_t>(utf8.size()));
  return *this;
}

bool TMemoryBuffer::Compress() {
  // A bound for zlib's worst case: for 1000 bytes this gives 12 + 1001 = 1013.
  const uint64_t destCapacity = 12 + static_cast<uint64_t>(static_cast<double>(m_size) * 1.001);
  auto dest = AllocateBytes(destCapacity);
  uLongf destLen = static_cast<uLongf>(destCapacity);
  // An empty buffer hands zlib a valid pointer with length 0.
  const Bytef* src = m_data ? m_data.get() : reinterpret_cast<const Bytef*>("");
  if (!dest || compress(dest.get(), &destLen, src, m_size) != Z_OK) {
    KES_LOG_ERROR("TMemoryBuffer::Compress failed (srclen: %d, destlen: %d)", m_size, destCapacity);
    return false;
  }
  m_data = std::move(dest);
  m_size = static_cast<uint32_t>(destLen);
  m_capacity = static_cast<uint32_t>(destCapacity);
  return true;
}

// Replaces the contents with the inflated data only on success; on failure the compressed data
// stays as it was.
bool TMemoryBuffer::Uncompress(uint32_t expectedSize) {
  auto dest = AllocateBytes(expectedSize);
  uLongf destLen = expectedSize;
  const Bytef* src = m_data ? m_data.get() : reinterpret_cast<const Bytef*>("");
  const int result = dest ? uncompress(dest.get(), &destLen, src, m_size) : Z_MEM_ERROR;
  if (dest) CountInflatedBytes(destLen);  // what zlib produced, also when it failed
  if (result != Z_OK) {
    KES_LOG_ERROR("TMemoryBuffer::Deompress failed (srclen: %d, destlen: %d)", m_size, expectedSize);
    return false;
  }
  m_data = std::move(dest);
  m_size = static_cast<uint32_t>(destLen);
  m_capacity = expectedSize;
  return true;
}

// Reuses the target's storage when it is large enough, and otherwise replaces it with a fresh
// block of size 0. On failure the target's size is left as it was before the call.
bool TMemoryBuffer::Uncompress(TMemoryBuffer& target, uint32_t expectedSize) const {
  if (target.m_capacity < expectedSize || !target.m_data) {
    target.m_data = AllocateBytes(expectedSize);
    target.m_capacity = target.m_data ? expectedSize : 0;
    target.m_size = 0;
  }
  uLongf destLen = expectedSize;
  const Bytef* src = m_data ? m_data.get() : reinterpret_cast<const Bytef*>("");
  const int result = target.m_data ? uncompress(target.m_data.get(), &destLen, src, m_size) : Z_MEM_ERROR;
  if (target.m_data) CountInflatedBytes(destLen);
  if (result != Z_OK) {
    KES_LOG_ERROR("TMemoryBuffer::Deompress failed (srclen: %d, destlen: %d)", m_size, expectedSize);
    return false;
  }
  target.m_size = static_cast<uint32_t>(destLen);
  return true;
}

// An empty password gives no key. The UTF-8 text is cut at its first NUL.
bool GetScrambleKey(const std::wstring& password, uint8_t key[16]) {
  if (password.empty()) return false;
  std::string utf8 = ToUtf8(password);
  const size_t zero = utf8.find('\0');
  if (zero != std::string::npos) utf8.resize(zero);
  const std::string digest = MD5Hex(utf8.data(), utf8.size());
  // The key is the first 16 characters of the hex digest text, not the raw digest bytes.
  std::memcpy(key, digest.data(), 16);
  return true;
}

// XOR, so a second run from the same start position restores the data. The position is kept so
// that a range can be scrambled in pieces. For example, position 14 and 5 bytes start at key byte
// 14 and end with position (14 + 5) % 16 = 3.
void ScrambleWithKey(uint8_t* data, size_t size, const uint8_t key[16], int32_t* keyPosition) {
  int32_t c = keyPosition ? *keyPosition : 0;
  // Positions outside 0..16 restart the key; 16 and 0 both start at key byte 0.
  if (c < 0 || c > 16) c = 0;
  if (size == 0) {
    if (keyPosition) *keyPosition = c;
    return;
  }
  const size_t start = static_cast<size_t>(c % 16);
  // The key repeated from the start position; whole 16-byte blocks XOR as two 64-bit words.
  uint8_t rotated[16];
  for (size_t k = 0; k < 16; ++k) rotated[k] = key[(start + k) % 16];
  uint64_t w0, w1;
  std::memcpy(&w0, rotated, 8);
  std::memcpy(&w1, rotated + 8, 8);
  size_t i = 0;
  // The key words and the data both go through memcpy, so the XOR matches the byte-wise XOR
  // whatever the byte order.
  for (; i + 16 <= size; i += 16) {
    uint64_t a, b;
    std::memcpy(&a, data + i, 8);
    std::memcpy(&b, data + i + 8, 8);
    a ^= w0;
    b ^= w1;
    std::memcpy(data + i, &a, 8);
    std::memcpy(data + i + 8, &b, 8);
  }
  for (size_t k = 0; i < size; ++i, ++k) data[i] ^= rotated[k];
  // Position after the last byte, 1..16 (16 when a full turn of the key has just been used).
  const size_t end = (start + size) % 16;
  if (keyPosition) *keyPosition = static_cast<int32_t>(end == 0 ? 16 : end);
}

bool ScrambleBytes(uint8_t* data, size_t size, const std::wstring& password, int32_t* keyPosition) {
  uint8_t key[16];
  // With no key, the data is left unchanged and the call still succeeds.
  if (!GetScrambleKey(password, key)) return true;
  ScrambleWithKey(data, size, key, keyPosition);
  return true;
}

// A negative offset is treated as 0. The range runs from offset to the end of the contents.
bool TMemoryBuffer::Scramble(const std::wstring& password, int32_t* keyPosition, int32_t offset) {
  if (offset < 0) offset = 0;
  if (!m_data || static_cast<uint32_t>(offset) >= m_size) {
    // An empty range: the position is stored back unchanged.
    return true;
  }
  return ScrambleBytes(m_data.get() + offset, m_size - static_cast<uint32_t>(offset), password, keyPosition);
}
