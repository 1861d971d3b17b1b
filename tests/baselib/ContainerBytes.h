// Containers built byte by byte for the reader tests: a header, a directory of hand-written
// records (scrambled with the password) and the data, so that broken directories can be made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "baselib/MemoryBuffer.h"

struct TRawRecord {
  uint32_t offset = 0, stored = 0, raw = 0, flags = 0;
};

inline void PutBE(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 3; k >= 0; --k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

inline std::vector<uint8_t> ContainerBytes(const std::vector<TRawRecord>& records, const std::vector<uint8_t>& data,
                                           const std::wstring& password, const char* end = "END") {
  std::vector<uint8_t> out = {'K', 'E', 'S', '3'};
  PutBE(out, static_cast<uint32_t>(records.size()));
  std::vector<uint8_t> dir = {'H', 'D', 'R'};
  for (const auto& r : records) {
    PutBE(dir, r.offset);
    PutBE(dir, r.stored);
    PutBE(dir, r.raw);
    PutBE(dir, r.flags);
  }
  dir.insert(dir.end(), end, end + 3);
  ScrambleBytes(dir.data(), dir.size(), password, nullptr);
  out.insert(out.end(), dir.begin(), dir.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}
