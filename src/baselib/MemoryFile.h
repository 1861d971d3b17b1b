// TMemoryFile: a whole file or container entry loaded into memory, allocated once at its length.
#pragma once

#include <cstdint>
#include <memory>

class TMemoryFile {
 public:
  TMemoryFile() = default;
  ~TMemoryFile() = default;
  TMemoryFile(const TMemoryFile&) = delete;
  TMemoryFile& operator=(const TMemoryFile&) = delete;

  void Free();
  // Keeps the storage when it holds at least n bytes, else allocates n; length becomes n.
  // False (and freed) when the allocation fails.
  bool Allocate(int32_t n);
  // The bytes; logs an error and returns null when there are none.
  uint8_t* GetBuffer();
  const uint8_t* GetBuffer() const;
  int32_t GetLength() const { return m_length; }

 private:
  std::unique_ptr<uint8_t[]> m_data;
  int32_t m_capacity = 0;
  int32_t m_length = 0;
};
