// MD5 message digest (RFC 1321) and its lowercase hexadecimal text; the key source of the
// scrambler. Also the small in-place string transforms of the base library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Incremental MD5.
class TMD5 {
 public:
  TMD5();
  void Update(const void* data, size_t size);
  void Final(uint8_t digest[16]);

 private:
  void Transform(const uint8_t block[64]);
  uint32_t m_state[4];
  uint64_t m_bits = 0;
  uint8_t m_buffer[64];
  size_t m_used = 0;
};

// Newly allocated 32-character lowercase hex text (release with free()); null when no memory.
char* GetMD5String(const uint8_t* data, int32_t count);
// Digest text of a whole file, or null when it cannot be opened (release with free()).
char* GetFileMD5String(const char* path);
// "%02x" of each digest byte, newly allocated (release with free()).
char* MD5DigestToString(const uint8_t digest[16]);
// The same as a std::string (no ownership juggling for our own callers).
std::string MD5Hex(const void* data, size_t size);

// In-place transforms of 8-bit strings; kept for completeness of the base library.
char* MixStringBytes(char* text);
void PermuteStringQuads(char* buffer, size_t length);
void ScrambleString(char* text);
int SwapStringQuads(char* text);
