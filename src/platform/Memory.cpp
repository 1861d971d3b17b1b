#include "platform/Memory.h"

#include <cinttypes>
#include <cstdio>

namespace {
// The end of the user part of the x86-64 address space (47 bits).
constexpr uint64_t kUserSpaceEnd = 0x800000000000ULL;
}

int64_t PlatformLargestFreeAddressBlock() {
  FILE* f = std::fopen("/proc/self/maps", "r");
  if (!f) return 0;
  uint64_t largest = 0;
  uint64_t previousEnd = 0;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    uint64_t begin = 0, end = 0;
    if (std::sscanf(line, "%" SCNx64 "-%" SCNx64, &begin, &end) != 2) continue;
    if (begin >= kUserSpaceEnd) break;  // the vsyscall page lies above user space
    if (begin > previousEnd && begin - previousEnd > largest) largest = begin - previousEnd;
    if (end > previousEnd) previousEnd = end;
  }
  std::fclose(f);
  if (kUserSpaceEnd > previousEnd && kUserSpaceEnd - previousEnd > largest) largest = kUserSpaceEnd - previousEnd;
  return static_cast<int64_t>(largest);
}
