// Questions about the process's own memory.
#pragma once

#include <cstdint>

// Size in bytes of the largest run of unmapped address space of this process (0 when unknown).
int64_t PlatformLargestFreeAddressBlock();
