// The largest data the readers take in, by kind, and their accounting. A size beyond a bound
// (from a container directory, a file's length or a header) is refused with the reader's error
// before anything is allocated for it, so that a small file cannot make the program inflate or
// allocate gigabytes. The accounting counts, per thread, the bytes the readers inflated and the
// bytes they allocated for content, so that tests can see what reading a file cost.
#pragma once

#include <cstdint>

inline constexpr uint32_t kMaxProjectBytes = 256u << 20;   // a project: XML text or the binary body
inline constexpr uint32_t kMaxSavegameBytes = 128u << 20;  // a savegame's game state
inline constexpr uint32_t kMaxPictureBytes = 256u << 20;   // a picture file, and its decoded pixels

// The bound of a project reader: a savegame's or a project's.
inline uint32_t ProjectReadLimit(bool savegame) { return savegame ? kMaxSavegameBytes : kMaxProjectBytes; }

struct TReadAccounting {
  uint64_t inflated = 0;   // bytes that zlib produced
  uint64_t allocated = 0;  // bytes of every content buffer allocated, added up
};

// The calling thread's accounting since its last reset.
const TReadAccounting& GetReadAccounting();
void ResetReadAccounting();
void CountInflatedBytes(uint64_t bytes);
void CountAllocatedBytes(uint64_t bytes);
