// TPictureReader: buffered byte input of the program's own picture decoders (PCX, GIF): an open
// TFile, read through its Read operation in large steps so that byte-by-byte decoding stays cheap,
// or bytes in memory. It never reads past the end of the file or its container entry.
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

class TFile;

class TPictureReader {
 public:
  // Reads from the file's current position on; the file must stay open while the reader is used.
  explicit TPictureReader(TFile& file);
  TPictureReader(const uint8_t* data, size_t size);
  TPictureReader(const TPictureReader&) = delete;
  TPictureReader& operator=(const TPictureReader&) = delete;

  // One byte; false at the end of the data (the value is then left unchanged).
  bool ReadByte(uint8_t& value) {
    if (m_cur < m_end) {
      value = *m_cur++;
      return true;
    }
    return ReadByteSlow(value);
  }
  // Up to count bytes; the number read.
  uint32_t Read(void* buffer, uint32_t count);
  // Skips count bytes; false when the data ends first.
  bool Skip(uint32_t count);
  // Origin 0: from the start; origin 2: the position becomes the length minus the offset. False
  // when the position would lie outside the data.
  bool Seek(int64_t offset, int origin);
  int64_t GetLength() const { return m_length; }
  int64_t GetPosition() const;

 private:
  bool ReadByteSlow(uint8_t& value);
  bool Refill();

  TFile* m_file = nullptr;
  std::vector<uint8_t> m_buffer;
  const uint8_t* m_cur = nullptr;
  const uint8_t* m_end = nullptr;
  const uint8_t* m_base = nullptr;  // the byte at m_basePosition
  int64_t m_basePosition = 0;
  int64_t m_length = 0;
};
